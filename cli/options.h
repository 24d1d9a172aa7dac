#pragma once

#include "cli/names.h"
#include "platform/native_path.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace keyblot::cli {

enum class Command { Inspect, Mask, Audit };
inline constexpr Named<Command> CommandNames[] = {
    {Command::Inspect, "inspect"},
    {Command::Mask, "mask"},
    {Command::Audit, "audit"},
};

enum class Format { Text, Tsv, Json };
inline constexpr Named<Format> FormatNames[] = {
    {Format::Text, "text"},
    {Format::Tsv, "tsv"},
    {Format::Json, "json"},
};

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

} // namespace keyblot::cli
