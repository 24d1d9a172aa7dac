// SPDX-License-Identifier: MIT
#include "options.h"

#include "cli/printable.h"

#include "masking/fcs_text.h"
#include "masking/identity_keywords.h"
#include "masking/text_masking.h"
#include "masking/texts.h"

#include <QCommandLineParser>

namespace keyblot::cli {

namespace {

const char *const Commands = R"(Commands:
  inspect   One line per file: whether it starts with "FCS" and, for each keyword,
            whether it was found, where its value starts (1-based byte) and how long
            it is; with --scope text, each occurrence in each data set. Only reads.
  mask      Overwrites each located value with "X" in place, exactly as the window's
            batch does; with --scope text, every occurrence in the whole text part.
            Only files that start with a valid FCS header are written (--any-file:
            in the header scope, any file). A file that fails is reported and the
            run goes on. Under a directory, links to files and files with several
            names (hard links) are reported and not written: a copy made with cp -r
            or cp -al holds such names for the originals. Files named on the
            command line or in --files-from are written as named.
  audit     Reads the whole text part of each file, whatever scope masked it, and
            lists every value of a keyword that is not empty and not all "X", the
            keywords and file names that hold such a value (case-insensitive; values
            shorter than 3 characters are ignored) and the text parts that cannot be
            read, each with what would clear it. Only reads. PATIENT ID and SAMPLE ID
            by default.

Scopes (mask and inspect):
  header    The window's reading: the first 2000 bytes, backslash delimiters,
            PATIENT ID or SAMPLE ID. The default.
  text      The whole text part of every data set under its own delimiter, primary
            and supplemental TEXT; any keyword. A file that does not start with a
            valid FCS header is never written, and a CRC that verified before
            masking (the standard's CRC-16/KERMIT, or XMODEM, CCITT-FALSE or
            AUG-CCITT) is rewritten in the same CRC so that it verifies after.
            mask holds each file's lock while it works on it: a file that another
            run holds fails and is left alone.

Values are printed only with --show-values: reports are kept and shared, and
must not become a copy of the identifiers. In names and values, control
characters and bytes that are not UTF-8 are printed escaped ("\x1b", "\xfc"),
in every format and on standard error.

Exit status:
  0  done; nothing needs attention
  1  done, but something needs a person (audit: a finding; mask: a keyword
     with no locatable value, a file name that holds the value, a file it
     would not write: a link, a hard link, a file that is not FCS, or in the
     text scope a text part that cannot be read or a CRC that does not verify)
  2  usage error: nothing was read or written
  3  a file or directory could not be read or written (or, in the text
     scope, another run held it), what was written could not be put on the
     disk, or the report could not be written; the others were handled
  130, 143  stopped by Ctrl-C (SIGINT) or SIGTERM: the files in hand were
     finished and reported, with the summary, which says how many files
     were not reached; the rest were not handled
)";

} // namespace

namespace {

// The parser works on text; an argument that is not text (a file name in Latin-1) is handed to
// it as a stand-in that no text argument can be, and taken back by its number afterwards.
const QChar StandIn = QChar(0xFFFF);

QString standIn(qsizetype index)
{
    return StandIn + QString::number(index) + StandIn;
}

// The keywords the run looks for, in the order given, each once. The header scope knows its two;
// the whole text part takes any name, but mask refuses the ones that say where the parts lie.
bool readKeywords(const QStringList &values, bool identity, Options &options, QString &message)
{
    const auto add = [&](const QByteArray &name) {
        for (const QByteArray &k : std::as_const(options.keywords)) {
            if (masking::fcs::sameName(k, name))
                return;
        }
        options.keywords.append(name);
    };
    for (const QString &value : values) {
        if (!options.wholeText()) {
            // The option may name a keyword in any letter case; the files are still matched
            // exactly.
            QByteArray chosen;
            for (const QString &known : {masking::texts::PatientId, masking::texts::SampleId}) {
                if (value.compare(known, Qt::CaseInsensitive) == 0)
                    chosen = known.toLatin1();
            }
            if (chosen.isEmpty()) {
                message = QStringLiteral("Unknown keyword \"%1\": use \"PATIENT ID\" or "
                                         "\"SAMPLE ID\", or --scope text for any keyword.")
                              .arg(value);
                return false;
            }
            add(chosen);
            continue;
        }
        // Keyword names are ASCII in the standard; one byte per character keeps older ones.
        bool oneByte = true;
        for (QChar c : value)
            oneByte = oneByte && c.unicode() <= 0xff;
        const QByteArray name = oneByte ? value.toLatin1() : value.toUtf8();
        if (name.isEmpty()) {
            message = QStringLiteral("An empty --keyword names nothing.");
            return false;
        }
        if (options.command == Command::Mask && masking::isLayoutKeyword(name)) {
            message = QStringLiteral("Cannot mask %1: it says where the file's parts lie or how "
                                     "its data is stored, and the file would become unreadable.")
                          .arg(value);
            return false;
        }
        add(name);
    }
    if (identity) {
        if (!options.wholeText()) {
            message = QStringLiteral("--identity-keywords goes with --scope text or audit: the "
                                     "header scope reads PATIENT ID and SAMPLE ID only.");
            return false;
        }
        for (const QByteArray &name : masking::identityKeywords())
            add(name);
    }
    if (options.keywords.isEmpty()) {
        options.keywords.append(masking::texts::PatientId.toLatin1());
        if (options.command == Command::Audit)
            options.keywords.append(masking::texts::SampleId.toLatin1());
    }
    return true;
}

} // namespace

ParseResult parseOptions(const QList<platform::NativePath> &arguments, Options &options,
                         QString &message, QString &helpText)
{
    QStringList words;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString text = arguments.at(i).text();
        const bool lossless = platform::NativePath::fromText(text) == arguments.at(i);
        words.append(lossless && !text.startsWith(StandIn) ? text : standIn(i));
    }
    const auto fromParser = [&](const QString &text) {
        if (text.startsWith(StandIn)) {
            const qsizetype index = text.mid(1, text.size() - 2).toLongLong();
            return arguments.value(index);
        }
        return platform::NativePath::fromText(text);
    };
    // Messages show what the user typed as reports show names, and the stand-ins as the
    // arguments they stand for.
    const auto readable = [&](const QString &typed) {
        QString text = printedText(typed);
        for (qsizetype i = 0; i < arguments.size(); ++i) {
            if (words.at(i).startsWith(StandIn))
                text.replace(words.at(i), printedPath(arguments.at(i)));
        }
        return text;
    };

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Masks the patient identifier in FCS files, as the Keyblot window does."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help."));
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("Shows the version."));
    const QCommandLineOption keyword(
        QStringLiteral("keyword"),
        QStringLiteral("\"PATIENT ID\" or \"SAMPLE ID\"; any keyword with --scope text and "
                       "for audit; repeatable. Default: \"PATIENT ID\" for inspect and mask, "
                       "both for audit."),
        QStringLiteral("keyword"));
    const QCommandLineOption scope(
        QStringLiteral("scope"),
        QStringLiteral("mask and inspect: header (default) or text; see below."),
        QStringLiteral("scope"), QStringLiteral("header"));
    const QCommandLineOption identityKeywords(
        QStringLiteral("identity-keywords"),
        QStringLiteral("Adds the keywords that can name a person or a sample's source (man "
                       "keyblot-cli lists them); with --scope text and for audit."));
    const QCommandLineOption recursive(
        {QStringLiteral("r"), QStringLiteral("recursive")},
        QStringLiteral("Handles the files under directories (links to directories inside "
                       "them are not followed)."));
    const QCommandLineOption format(QStringLiteral("format"),
                                    QStringLiteral("Report as text (default), tsv, json or jsonl."),
                                    QStringLiteral("format"), QStringLiteral("text"));
    const QCommandLineOption showValues(QStringLiteral("show-values"),
                                        QStringLiteral("Prints the values found."));
    const QCommandLineOption dryRun(
        QStringLiteral("dry-run"),
        QStringLiteral("mask: reports what would be written and writes nothing."));
    const QCommandLineOption quiet({QStringLiteral("q"), QStringLiteral("quiet")},
                                   QStringLiteral("No report and no progress; errors still "
                                                  "go to standard error."));
    const QCommandLineOption filesFrom(
        QStringLiteral("files-from"),
        QStringLiteral("Also handles the paths listed in <file>, one a line ('-': standard "
                       "input); each is taken as if named on the command line."),
        QStringLiteral("file"));
    const QCommandLineOption nullSeparated(
        {QStringLiteral("0"), QStringLiteral("null")},
        QStringLiteral("--files-from's paths end with a NUL byte, not a line feed (find "
                       "-print0)."));
    const QCommandLineOption jobs({QStringLiteral("j"), QStringLiteral("jobs")},
                                  QStringLiteral("Files in hand at once (default %1; 1: one "
                                                 "after the other). Reports keep the paths' order.")
                                      .arg(DefaultJobs),
                                  QStringLiteral("n"));
    const QCommandLineOption anyFile(
        QStringLiteral("any-file"),
        QStringLiteral("mask: also writes files that do not start with a valid FCS header."));
    const QCommandLineOption followLinks(
        QStringLiteral("follow-links"),
        QStringLiteral("mask -r: writes through links to files met in directories, to the "
                       "files they lead to (which may lie outside the tree)."));
    const QCommandLineOption allowHardLinks(
        QStringLiteral("allow-hard-links"),
        QStringLiteral("mask -r: also writes files met in directories that have other names "
                       "(hard links), which are masked with them."));
    parser.addOptions({keyword, recursive, format, showValues, dryRun, quiet, help, version});
    parser.addOptions({filesFrom, nullSeparated, jobs, anyFile, followLinks, allowHardLinks});
    parser.addOptions({scope, identityKeywords});
    parser.addPositionalArgument(QStringLiteral("command"),
                                 choices(CommandNames) + QLatin1Char('.'));
    parser.addPositionalArgument(QStringLiteral("paths"), QStringLiteral("Files and directories."),
                                 QStringLiteral("PATH..."));
    helpText = parser.helpText() + QLatin1Char('\n') + QString::fromUtf8(Commands);

    if (!parser.parse(words)) {
        message = readable(parser.errorText());
        return ParseResult::UsageError;
    }
    if (parser.isSet(help))
        return ParseResult::Help;
    if (parser.isSet(version))
        return ParseResult::Version;

    QStringList positional = parser.positionalArguments();
    if (positional.isEmpty()) {
        message = QStringLiteral("No command given: use %1.").arg(choices(CommandNames));
        return ParseResult::UsageError;
    }
    options.hasFilesFrom = parser.isSet(filesFrom);
    if (options.hasFilesFrom) {
        const QStringList lists = parser.values(filesFrom);
        if (lists.size() > 1) {
            message = QStringLiteral("--files-from is given more than once: one list a run.");
            return ParseResult::UsageError;
        }
        if (lists.first() != QLatin1String("-"))
            options.filesFrom = fromParser(lists.first());
    }
    options.nullSeparated = parser.isSet(nullSeparated);
    if (options.nullSeparated && !options.hasFilesFrom) {
        message = QStringLiteral("-0 tells how --files-from's list is separated: give the list "
                                 "with --files-from.");
        return ParseResult::UsageError;
    }
    if (parser.isSet(jobs)) {
        bool number = false;
        options.jobs = parser.value(jobs).toInt(&number);
        if (!number || options.jobs < 1 || options.jobs > MaxJobs) {
            message = QStringLiteral("-j takes a number of files from 1 to %1, not \"%2\".")
                          .arg(MaxJobs)
                          .arg(readable(parser.value(jobs)));
            return ParseResult::UsageError;
        }
    }
    options.anyFile = parser.isSet(anyFile);
    options.followLinks = parser.isSet(followLinks);
    options.allowHardLinks = parser.isSet(allowHardLinks);
    const QString name = readable(positional.takeFirst());
    if (const std::optional<Command> command = valueOf(CommandNames, name)) {
        options.command = *command;
    } else {
        message =
            QStringLiteral("Unknown command \"%1\": use %2.").arg(name, choices(CommandNames));
        return ParseResult::UsageError;
    }
    if (positional.isEmpty() && !options.hasFilesFrom) {
        message = QStringLiteral("No file or directory given.");
        return ParseResult::UsageError;
    }
    for (const QString &path : std::as_const(positional)) {
        if (path == QLatin1String("-")) {
            message = QStringLiteral("\"-\" is not a path: to read the paths from standard "
                                     "input, use --files-from -.");
            return ParseResult::UsageError;
        }
        options.paths.append(fromParser(path));
    }

    const QString scopeName = parser.value(scope);
    if (const std::optional<Scope> chosen = valueOf(ScopeNames, scopeName)) {
        options.scope = *chosen;
    } else {
        message = QStringLiteral("Unknown scope \"%1\": use %2.")
                      .arg(readable(scopeName), choices(ScopeNames));
        return ParseResult::UsageError;
    }
    if (!readKeywords(parser.values(keyword), parser.isSet(identityKeywords), options, message)) {
        message = readable(message);
        return ParseResult::UsageError;
    }

    const QString formatName = parser.value(format);
    if (const std::optional<Format> chosen = valueOf(FormatNames, formatName)) {
        options.format = *chosen;
    } else {
        message = QStringLiteral("Unknown format \"%1\": use %2.")
                      .arg(readable(formatName), choices(FormatNames));
        return ParseResult::UsageError;
    }

    options.dryRun = parser.isSet(dryRun);
    if (options.dryRun && options.command != Command::Mask) {
        message = QStringLiteral("--dry-run goes with mask only: %1 never writes.").arg(name);
        return ParseResult::UsageError;
    }
    options.recursive = parser.isSet(recursive);
    options.showValues = parser.isSet(showValues);
    options.quiet = parser.isSet(quiet);
    return ParseResult::Run;
}

} // namespace keyblot::cli
