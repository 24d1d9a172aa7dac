#pragma once

#include "platform/native_path.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace keyblot::cli {

// Documented in --help and the README; scripts rely on them.
enum ExitStatus {
    ExitOk = 0,
    ExitAttention = 1, // every file was handled, but something needs a person
    ExitUsage = 2,     // the command line is wrong: nothing was read or written
    ExitFailed = 3,    // a file or directory could not be read or written; the others were handled
};

enum class Command { Inspect, Mask, Audit };
enum class Format { Text, Tsv, Json };

struct Options
{
    Command command = Command::Inspect;
    QList<QByteArray> keywords;        // each at most once, in the order given
    QList<platform::NativePath> paths; // as the system passed them
    bool recursive = false;
    bool dryRun = false;
    bool showValues = false;
    bool quiet = false;
    Format format = Format::Text;
};

enum class ParseResult { Run, Help, Version, UsageError };

// arguments: the program's, argv[0] first, as the system passed them. On UsageError, message is
// one line saying what is wrong.
ParseResult parseOptions(const QList<platform::NativePath> &arguments, Options &options,
                         QString &message, QString &helpText);

QString commandName(Command command);

} // namespace keyblot::cli
