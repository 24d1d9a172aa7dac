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
            batch does. A file that fails is reported and the run goes on.
  audit     Lists the files that still hold a value that is not all "X", the files
            where a keyword is present but no value can be located, and the files
            whose name holds a value (case-insensitive; values shorter than 3
            characters are ignored). Only reads. Both keywords by default.

Values are printed only with --show-values: reports are kept and shared, and
must not become a copy of the identifiers. File names are printed as they are.

Exit status:
  0  done; nothing needs attention
  1  done, but something needs a person (audit: a finding; mask: a keyword
     with no locatable value, or a file name that holds the value)
  2  usage error: nothing was read or written
  3  a file or directory could not be read or written; the others were handled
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
    parser.addOptions({keyword, recursive, format, showValues, dryRun, quiet, help, version});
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
    const QString name = readable(positional.takeFirst());
    if (const std::optional<Command> command = valueOf(CommandNames, name)) {
        options.command = *command;
    } else {
        message =
            QStringLiteral("Unknown command \"%1\": use %2.").arg(name, choices(CommandNames));
        return ParseResult::UsageError;
    }
    if (positional.isEmpty()) {
        message = QStringLiteral("No file or directory given.");
        return ParseResult::UsageError;
    }
    for (const QString &path : std::as_const(positional))
        options.paths.append(fromParser(path));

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
