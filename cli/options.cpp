#include "options.h"

#include "masking/texts.h"

#include <QCommandLineParser>

namespace keyblot::cli {

namespace {

const char *const Commands = R"(Commands:
  inspect   One line per file: whether it starts with "FCS" and, for each keyword,
            whether it was found, where its value starts (1-based byte) and how long
            it is. Only reads.
  mask      Overwrites each located value with "X" in place, exactly as the window's
            batch does, in files that start with a valid FCS header (--any-file: in
            any file). A file that fails is reported and the run goes on. Under a
            directory, links to files and files with several names (hard links) are
            reported and not written: a copy made with cp -r or cp -al holds such
            names for the originals. Files named on the command line or in
            --files-from are written as named.
  audit     Lists the files that still hold a value that is not all "X", the files
            where a keyword is present but no value can be located, and the files
            whose name holds a value (case-insensitive; values shorter than 3
            characters are ignored). Only reads. Both keywords by default.

Values are printed only with --show-values: reports are kept and shared, and
must not become a copy of the identifiers. File names are printed as they are.

Exit status:
  0  done; nothing needs attention
  1  done, but something needs a person (audit: a finding; mask: a keyword
     with no locatable value, a file name that holds the value, or a file it
     would not write: a link, a hard link, a file that is not FCS)
  2  usage error: nothing was read or written
  3  a file or directory could not be read or written, or what was written
     could not be put on the disk; the others were handled
  130, 143  stopped by Ctrl-C (SIGINT) or SIGTERM: the files in hand were
     finished and reported, with the summary; the rest were not handled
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
    // Messages show the stand-ins as the arguments are shown.
    const auto readable = [&](QString text) {
        for (qsizetype i = 0; i < arguments.size(); ++i) {
            if (words.at(i).startsWith(StandIn))
                text.replace(words.at(i), arguments.at(i).display());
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
        QStringLiteral("\"PATIENT ID\" or \"SAMPLE ID\"; repeatable. Default: \"PATIENT ID\" "
                       "for inspect and mask, both for audit."),
        QStringLiteral("keyword"));
    const QCommandLineOption recursive(
        {QStringLiteral("r"), QStringLiteral("recursive")},
        QStringLiteral("Handles the files under directories (links to directories inside "
                       "them are not followed)."));
    const QCommandLineOption format(QStringLiteral("format"),
                                    QStringLiteral("Report as text (default), tsv or json."),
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

    // The option may name a keyword in any letter case; the files are still matched exactly.
    for (const QString &value : parser.values(keyword)) {
        QByteArray chosen;
        for (const QString &known : {masking::texts::PatientId, masking::texts::SampleId}) {
            if (value.compare(known, Qt::CaseInsensitive) == 0)
                chosen = known.toLatin1();
        }
        if (chosen.isEmpty()) {
            message = QStringLiteral("Unknown keyword \"%1\": use \"PATIENT ID\" or \"SAMPLE ID\".")
                          .arg(readable(value));
            return ParseResult::UsageError;
        }
        if (!options.keywords.contains(chosen))
            options.keywords.append(chosen);
    }
    if (options.keywords.isEmpty()) {
        options.keywords.append(masking::texts::PatientId.toLatin1());
        if (options.command == Command::Audit)
            options.keywords.append(masking::texts::SampleId.toLatin1());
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
