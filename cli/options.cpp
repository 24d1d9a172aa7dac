// SPDX-License-Identifier: MIT
#include "options.h"

#include "cli/exit_status.h"
#include "cli/printable.h"

#include "masking/fcs_text.h"
#include "masking/identity_keywords.h"
#include "masking/text_masking.h"
#include "masking/texts.h"

#include "platform/system_words.h"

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
            names (hard links) are reported and not written: a copy made with
            %1 holds such names for the originals.
            Files named on the command line or in --files-from are written as
            named.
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

)";

// The parser works on text; an argument that is not text (a file name in Latin-1) is handed to
// it as a stand-in that no text argument can be, and taken back by its number afterwards.
const QChar StandIn = QChar(0xFFFF);

// The program's arguments as the parser's words, and what the parser gives back as paths and
// as text for messages.
class Words
{
public:
    explicit Words(const QList<platform::NativePath> &arguments) : m_arguments(arguments)
    {
        for (qsizetype i = 0; i < arguments.size(); ++i) {
            const QString text = arguments.at(i).text();
            const bool lossless = platform::NativePath::fromText(text) == arguments.at(i);
            m_words.append(lossless && !text.startsWith(StandIn)
                               ? text
                               : StandIn + QString::number(i) + StandIn);
        }
    }

    const QStringList &words() const { return m_words; }

    platform::NativePath path(const QString &word) const
    {
        if (word.startsWith(StandIn))
            return m_arguments.value(word.mid(1, word.size() - 2).toLongLong());
        return platform::NativePath::fromText(word);
    }

    // What the user typed as reports show names, and the stand-ins as the arguments they stand
    // for.
    QString readable(const QString &typed) const
    {
        QString text = printedText(typed);
        for (qsizetype i = 0; i < m_arguments.size(); ++i) {
            if (m_words.at(i).startsWith(StandIn))
                text.replace(m_words.at(i), printedPath(m_arguments.at(i)));
        }
        return text;
    }

private:
    const QList<platform::NativePath> &m_arguments;
    QStringList m_words;
};

// Every option, in the order --help lists them; optionTable holds one QCommandLineOption each.
enum class Opt {
    Keyword,
    Recursive,
    Format,
    ShowValues,
    DryRun,
    Quiet,
    Help,
    Version,
    FilesFrom,
    Null,
    Jobs,
    AnyFile,
    FollowLinks,
    AllowHardLinks,
    Scope,
    IdentityKeywords,
    Manifest,
};

QList<QCommandLineOption> optionTable()
{
    using O = QCommandLineOption;
    const auto s = [](const char *text) { return QString::fromUtf8(text); };
    const platform::SystemWords &words = platform::systemWords();
    return {
        O(s("keyword"),
          s("\"PATIENT ID\" or \"SAMPLE ID\"; any keyword with --scope text and for audit; "
            "repeatable. Default: \"PATIENT ID\" for inspect and mask, both for audit."),
          s("keyword")),
        O({s("r"), s("recursive")}, s("Handles the files under directories (links to "
                                      "directories inside them are not followed).")),
        O(s("format"),
          s("Report as text (default), tsv, json, jsonl or html (one page to read and print)."),
          s("format"), s("text")),
        O(s("show-values"), s("Prints the values found.")),
        O(s("dry-run"), s("mask: reports what would be written and writes nothing.")),
        O({s("q"), s("quiet")}, s("No report and no progress; errors still go to standard "
                                  "error.")),
        O({s("h"), s("help")}, s("Shows this help.")),
        O(s("version"), s("Shows the version.")),
        O(s("files-from"),
          s("Also handles the paths listed in <file>, one a line ('-': standard input); each "
            "is taken as if named on the command line. %1")
              .arg(s(words.listOfPaths)),
          s("file")),
        O({s("0"), s("null")},
          s("--files-from's paths end with a NUL byte, not a line end%1.").arg(s(words.nulList))),
        O({s("j"), s("jobs")},
          s("Files in hand at once (default %1; 1: one after the other). Reports keep the "
            "paths' order.")
              .arg(DefaultJobs),
          s("n")),
        O(s("any-file"), s("mask: also writes files that do not start with a valid FCS header.")),
        O(s("follow-links"), s("mask -r: writes through links to files met in directories, to "
                               "the files they lead to (which may lie outside the tree).")),
        O(s("allow-hard-links"), s("mask -r: also writes files met in directories that have "
                                   "other names (hard links), which are masked with them.")),
        O(s("scope"), s("mask and inspect: header (default) or text; see below."), s("scope"),
          s("header")),
        O(s("identity-keywords"),
          s("Adds the keywords that can name a person or a sample's source (%1 lists them); "
            "with --scope text and for audit.")
              .arg(s(words.reference))),
        O(s("manifest"),
          s("mask and audit: writes each file's SHA-256 after the run to <file>, as sha256sum "
            "-c reads it."),
          s("file")),
    };
}

// What the parser found, asked by option; the steps below read the command line through it.
struct Given
{
    const QCommandLineParser &parser;
    const QList<QCommandLineOption> &table;
    const Words &words;

    bool isSet(Opt option) const { return parser.isSet(table.at(int(option))); }
    QString value(Opt option) const { return parser.value(table.at(int(option))); }
    QStringList values(Opt option) const { return parser.values(table.at(int(option))); }
};

// --files-from, -0 and -j: where the paths come from besides the command line, and how many
// files are in hand at once.
bool readPathSource(const Given &given, Options &options, QString &message)
{
    options.hasFilesFrom = given.isSet(Opt::FilesFrom);
    if (options.hasFilesFrom) {
        const QStringList lists = given.values(Opt::FilesFrom);
        if (lists.size() > 1) {
            message = QStringLiteral("--files-from is given more than once: one list a run.");
            return false;
        }
        if (lists.first() != QLatin1String("-"))
            options.filesFrom = given.words.path(lists.first());
    }
    options.nullSeparated = given.isSet(Opt::Null);
    if (options.nullSeparated && !options.hasFilesFrom) {
        message = QStringLiteral("-0 tells how --files-from's list is separated: give the list "
                                 "with --files-from.");
        return false;
    }
    if (given.isSet(Opt::Jobs)) {
        bool number = false;
        options.jobs = given.value(Opt::Jobs).toInt(&number);
        if (!number || options.jobs < 1 || options.jobs > MaxJobs) {
            message = QStringLiteral("-j takes a number of files from 1 to %1, not \"%2\".")
                          .arg(MaxJobs)
                          .arg(given.words.readable(given.value(Opt::Jobs)));
            return false;
        }
    }
    return true;
}

// The command (the first positional argument) and the paths after it.
bool readCommandAndPaths(const Given &given, QStringList positional, Options &options,
                         QString &message)
{
    const QString name = given.words.readable(positional.takeFirst());
    if (const std::optional<Command> command = valueOf(CommandNames, name)) {
        options.command = *command;
    } else {
        message =
            QStringLiteral("Unknown command \"%1\": use %2.").arg(name, choices(CommandNames));
        return false;
    }
    if (positional.isEmpty() && !options.hasFilesFrom) {
        message = QStringLiteral("No file or directory given.");
        return false;
    }
    for (const QString &path : std::as_const(positional)) {
        if (path == QLatin1String("-")) {
            message = QStringLiteral("\"-\" is not a path: to read the paths from standard "
                                     "input, use --files-from -.");
            return false;
        }
        options.paths.append(given.words.path(path));
    }
    return true;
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
        if (options.command == Command::Mask && masking::asksForLayout(name)) {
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

// --scope, the keywords and --format: what each file is read for and how the report shows it.
// The keywords a scope takes depend on the command, so the command is read first.
bool readScopeKeywordsAndFormat(const Given &given, Options &options, QString &message)
{
    const QString scopeName = given.value(Opt::Scope);
    if (const std::optional<Scope> chosen = valueOf(ScopeNames, scopeName)) {
        options.scope = *chosen;
    } else {
        message = QStringLiteral("Unknown scope \"%1\": use %2.")
                      .arg(given.words.readable(scopeName), choices(ScopeNames));
        return false;
    }
    if (!readKeywords(given.values(Opt::Keyword), given.isSet(Opt::IdentityKeywords), options,
                      message)) {
        message = given.words.readable(message);
        return false;
    }
    const QString formatName = given.value(Opt::Format);
    if (const std::optional<Format> chosen = valueOf(FormatNames, formatName)) {
        options.format = *chosen;
    } else {
        message = QStringLiteral("Unknown format \"%1\": use %2.")
                      .arg(given.words.readable(formatName), choices(FormatNames));
        return false;
    }
    return true;
}

// The switches; --dry-run only where something would be written.
bool readSwitches(const Given &given, Options &options, QString &message)
{
    options.anyFile = given.isSet(Opt::AnyFile);
    options.followLinks = given.isSet(Opt::FollowLinks);
    options.allowHardLinks = given.isSet(Opt::AllowHardLinks);
    options.dryRun = given.isSet(Opt::DryRun);
    if (options.dryRun && options.command != Command::Mask) {
        message = QStringLiteral("--dry-run goes with mask only: %1 never writes.")
                      .arg(nameOf(CommandNames, options.command));
        return false;
    }
    options.recursive = given.isSet(Opt::Recursive);
    options.showValues = given.isSet(Opt::ShowValues);
    options.quiet = given.isSet(Opt::Quiet);
    if (given.isSet(Opt::Manifest)) {
        const QStringList manifests = given.values(Opt::Manifest);
        if (options.command == Command::Inspect) {
            message = QStringLiteral("--manifest goes with mask and audit: inspect lists no "
                                     "file's bytes.");
            return false;
        }
        if (manifests.size() > 1 || manifests.first().isEmpty()) {
            message = QStringLiteral("--manifest takes one file a run.");
            return false;
        }
        options.manifest = given.words.path(manifests.first());
    }
    return true;
}

} // namespace

ParseResult parseOptions(const QList<platform::NativePath> &arguments, Options &options,
                         QString &message, QString &helpText)
{
    const Words words(arguments);
    const QList<QCommandLineOption> table = optionTable();
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Masks the patient identifier in FCS files, as the Keyblot window does."));
    parser.addOptions(table);
    parser.addPositionalArgument(QStringLiteral("command"),
                                 choices(CommandNames) + QLatin1Char('.'));
    parser.addPositionalArgument(QStringLiteral("paths"), QStringLiteral("Files and directories."),
                                 QStringLiteral("PATH..."));
    helpText = parser.helpText() + QLatin1Char('\n') +
               QString::fromUtf8(Commands).arg(QLatin1String(platform::systemWords().linkedCopy)) +
               exitStatusHelp();

    if (!parser.parse(words.words())) {
        message = words.readable(parser.errorText());
        return ParseResult::UsageError;
    }
    const Given given{parser, table, words};
    if (given.isSet(Opt::Help))
        return ParseResult::Help;
    if (given.isSet(Opt::Version))
        return ParseResult::Version;
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty()) {
        message = QStringLiteral("No command given: use %1.").arg(choices(CommandNames));
        return ParseResult::UsageError;
    }
    // In this order, which decides the message when more than one thing is wrong.
    const bool read = readPathSource(given, options, message) &&
                      readCommandAndPaths(given, positional, options, message) &&
                      readScopeKeywordsAndFormat(given, options, message) &&
                      readSwitches(given, options, message);
    return read ? ParseResult::Run : ParseResult::UsageError;
}

} // namespace keyblot::cli
