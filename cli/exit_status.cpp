// SPDX-License-Identifier: MIT
#include "exit_status.h"

#include "platform/interruption.h"
#include "platform/system_words.h"

#include <QStringList>

namespace keyblot::cli {

namespace {

struct Meaning
{
    const char *codes; // as --help shows them
    const char *text;
};

// One line each; --help wraps them.
constexpr Meaning Meanings[] = {
    {"0", "done; nothing needs attention"},
    {"1", "done, but something needs a person (audit: a finding; mask: a keyword with no "
          "locatable value, a file name that holds the value, a file it would not write: a "
          "link, a hard link, a file that is not FCS, or in the text scope a text part that "
          "cannot be read or a CRC that does not verify)"},
    {"2", "usage error: nothing was read or written"},
    {"3", "a file or directory could not be read or written (or, in the text scope, another "
          "run held it), what was written could not be put on the disk, or the report could "
          "not be written; the others were handled"},
    // How a run is stopped is said in the system's words.
    {"130, 143", "%1: the files in hand were finished and reported, with the summary, which says "
                 "how many files were not reached; the rest were not handled"},
};

constexpr qsizetype HelpWidth = 78;
constexpr qsizetype HelpIndent = 5;

} // namespace

ExitStatus exitStatusFor(const Tally &tally, const RunEnd &end)
{
    if (end.usageError)
        return ExitStatus::Usage;
    if (end.stopped)
        return ExitStatus::Stopped;
    if (end.reportCut || tally.failed > 0)
        return ExitStatus::Failed;
    if (tally.attention > 0)
        return ExitStatus::Attention;
    return ExitStatus::Ok;
}

int exitCode(ExitStatus status)
{
    return status == ExitStatus::Stopped ? platform::interruptedExitStatus() : int(status);
}

QString exitStatusHelp()
{
    QString help = QStringLiteral("Exit status:\n");
    for (const Meaning &meaning : Meanings) {
        // "  3  a file or ...", then indented lines of at most HelpWidth characters.
        QString line = QStringLiteral("  %1  ").arg(QLatin1String(meaning.codes));
        bool lineStarts = true;
        const QString text =
            QString::fromLatin1(meaning.text)
                .replace(QLatin1String("%1"), QLatin1String(platform::systemWords().stopped));
        for (const QString &word : text.split(QLatin1Char(' '))) {
            if (!lineStarts && line.size() + 1 + word.size() > HelpWidth) {
                help += line + QLatin1Char('\n');
                line = QString(HelpIndent, QLatin1Char(' '));
                lineStarts = true;
            }
            if (!lineStarts)
                line += QLatin1Char(' ');
            line += word;
            lineStarts = false;
        }
        help += line + QLatin1Char('\n');
    }
    return help;
}

} // namespace keyblot::cli
