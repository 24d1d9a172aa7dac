// SPDX-License-Identifier: MIT
// keyblot-cli's own rules in process: what a command line means, the message each wrong one
// gets, and the exit status a run ends with.
#include "cli/exit_status.h"
#include "cli/options.h"
#include "masking/identity_keywords.h"
#include "platform/native_path.h"

#include <QTest>

#include <optional>
#include <type_traits>

using namespace keyblot;
using namespace keyblot::cli;
using platform::NativePath;

namespace {

// Builds an argument list the way the parser receives it, with the program name in front so the
// words start at index 1. For example, {"mask", "a.fcs"} becomes three entries. Each word is
// turned into a NativePath from text.
QList<NativePath> commandLine(const QStringList &words)
{
    QList<NativePath> arguments{NativePath::fromText(QStringLiteral("keyblot-cli"))};
    for (const QString &word : words)
        arguments.append(NativePath::fromText(word));
    return arguments;
}

// An argument as the system passes it, from its bytes; none where arguments are text and
// the bytes are not.
template <typename Native = NativePath::Native>
std::optional<NativePath> nativeArgument(const QByteArray &bytes)
{
    // Chosen at compile time by the platform's native argument type. Where arguments are bytes,
    // the bytes are wrapped unchanged. Elsewhere they are decoded as UTF-8 first.
    if constexpr (std::is_same_v<Native, QByteArray>) {
        return NativePath(Native(bytes));
    } else {
        const QString text = QString::fromUtf8(bytes);
        // Decoding and re-encoding must give back the same bytes. A lone byte that is not valid
        // UTF-8, such as 0xe9 in "caf\xe9.fcs", would not survive the round trip. So nullopt is
        // returned, and the caller skips the test.
        if (text.toUtf8() != bytes)
            return std::nullopt;
        return NativePath::fromText(text);
    }
}

// Copies printable ASCII from 0x20 up to 0x7e as it is. Every other byte becomes a backslash, an x
// and two lowercase hex digits. For example, "NAM" followed by byte 0xc9 gives "NAM\xc9", the form
// the rows expect.
QString escaped(const QByteArray &bytes)
{
    QString text;
    for (char c : bytes) {
        // Casting to unsigned char keeps bytes of 0x80 and above in 128 to 255. Where char is
        // signed, they would otherwise be negative and print as a negative hex number.
        const auto byte = static_cast<unsigned char>(c);
        text += byte >= 0x20 && byte < 0x7f ? QString(QChar(byte))
                                            : QStringLiteral("\\x%1").arg(byte, 2, 16, QChar('0'));
    }
    return text;
}

// An Options in one line, so that a row says at a glance what a command line means.
QString described(const Options &options)
{
    QStringList keywords;
    for (const QByteArray &keyword : options.keywords)
        keywords.append(escaped(keyword));
    QStringList paths;
    for (const NativePath &path : options.paths)
        paths.append(path.text());
    QStringList on;
    // Set switches are printed in this table's order, not in the order they were typed. That is
    // why "--recursive --quiet" reads "-r -q" in the expected text.
    const std::pair<bool, const char *> switches[] = {
        {options.recursive, "-r"},
        {options.dryRun, "--dry-run"},
        {options.showValues, "--show-values"},
        {options.quiet, "-q"},
        {options.nullSeparated, "-0"},
        {options.anyFile, "--any-file"},
        {options.followLinks, "--follow-links"},
        {options.allowHardLinks, "--allow-hard-links"},
    };
    for (const auto &[set, name] : switches) {
        if (set)
            on.append(QString::fromLatin1(name));
    }
    // The first arg() fills %1 to %3 and the int arg() fills %4. The last arg() fills %5 and %6,
    // because each arg() call replaces the lowest placeholders still left.
    QString text = QStringLiteral("%1 scope=%2 format=%3 jobs=%4 keywords=%5 paths=%6")
                       .arg(nameOf(CommandNames, options.command),
                            nameOf(ScopeNames, options.scope), nameOf(FormatNames, options.format))
                       .arg(options.jobs)
                       .arg(keywords.join(QLatin1Char('|')), paths.join(QLatin1Char('|')));
    // An empty filesFrom is printed as "-". So the row for "--files-from -" reads list=- whether
    // the parser stores the dash or nothing.
    if (options.hasFilesFrom) {
        text +=
            QStringLiteral(" list=%1")
                .arg(options.filesFrom.isEmpty() ? QStringLiteral("-") : options.filesFrom.text());
    }
    if (!on.isEmpty())
        text += QLatin1Char(' ') + on.join(QLatin1Char(' '));
    return text;
}

// Builds the expected keyword text. The given keyword comes first, then each name in
// masking::IdentityKeywordNames in its own order. A name that matches the first exactly, case
// included, is skipped so it is not listed twice.
QString identityKeywordsAfter(const QString &first)
{
    QStringList names{first};
    for (const char *name : masking::IdentityKeywordNames) {
        if (QLatin1String(name) != first)
            names.append(QString::fromLatin1(name));
    }
    return names.join(QLatin1Char('|'));
}

} // namespace

// Each _data slot fills a table of rows, and QtTest runs the slot of the same name once per row.
// helpListsEveryExitStatus has no rows.
class TestCliUnits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void accepted_data();
    void accepted();
    void helpAndVersion_data();
    void helpAndVersion();
    void usageErrors_data();
    void usageErrors();
    void argumentsThatAreNotText_data();
    void argumentsThatAreNotText();
    void exitStatus_data();
    void exitStatus();
    void helpListsEveryExitStatus();
};

// Each row pairs a command line that must parse with the line described() gives for the resulting
// Options.
void TestCliUnits::accepted_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("meaning");
    // These are the values a run gets when no option sets scope, format or jobs.
    const QString defaults = QStringLiteral("scope=header format=text jobs=8");

    // Without --keyword, inspect reads PATIENT ID only, while audit reads both PATIENT ID and
    // SAMPLE ID.
    QTest::newRow("defaults") << QStringList{"inspect", "a.fcs"}
                              << "inspect " + defaults + " keywords=PATIENT ID paths=a.fcs";
    QTest::newRow("audit looks for both identifiers")
        << QStringList{"audit", "a.fcs", "b.fcs"}
        << "audit " + defaults + " keywords=PATIENT ID|SAMPLE ID paths=a.fcs|b.fcs";
    // In the header scope, keywords match regardless of case, keep their first position and are
    // stored as the file spells them. Here "sample id" becomes SAMPLE ID, and the later "SAMPLE
    // ID" is dropped as a repeat.
    QTest::newRow("header keywords in any case, each once, spelt as in the files")
        << QStringList{"mask",       "--keyword", "sample id", "--keyword",
                       "Patient ID", "--keyword", "SAMPLE ID", "a.fcs"}
        << "mask " + defaults + " keywords=SAMPLE ID|PATIENT ID paths=a.fcs";
    // In the text scope, the first spelling wins: "$fil" is kept and "$FIL" is dropped.
    QTest::newRow("text scope: any keyword, once in any case, as first given")
        << QStringList{"mask",      "--scope", "text",      "--keyword", "$fil",
                       "--keyword", "$FIL",    "--keyword", "Tube Name", "a.fcs"}
        << "mask scope=text format=text jobs=8 keywords=$fil|Tube Name paths=a.fcs";
    QTest::newRow("identity keywords follow those given")
        << QStringList{"audit", "--keyword", "TUBE NAME", "--identity-keywords", "a.fcs"}
        << "audit " + defaults + " keywords=" + identityKeywordsAfter("TUBE NAME") + " paths=a.fcs";
    QTest::newRow("inspect reads a layout keyword")
        << QStringList{"inspect", "--scope", "text", "--keyword", "$BEGINDATA", "a.fcs"}
        << "inspect scope=text format=text jobs=8 keywords=$BEGINDATA paths=a.fcs";
    // Keywords are stored as bytes, and described() escapes every byte outside printable ASCII. So
    // the expected text shows the bytes each keyword was turned into.
    QTest::newRow("keyword bytes: Latin-1 one a character, else UTF-8")
        << QStringList{"audit",
                       "--keyword",
                       QStringLiteral("NAM\u00c9"),
                       "--keyword",
                       QStringLiteral("\u540d"),
                       "a.fcs"}
        << "audit " + defaults + " keywords=NAM\\xc9|\\xe5\\x90\\x8d paths=a.fcs";
    // Every boolean switch plus -j and --format appear together here. This shows that none of them
    // excludes another for mask.
    QTest::newRow("every switch")
        << QStringList{"mask", "-r",         "--dry-run",      "--show-values",
                       "-q",   "--any-file", "--follow-links", "--allow-hard-links",
                       "-j",   "1",          "--format",       "jsonl",
                       "a.fcs"}
        << "mask scope=header format=jsonl jobs=1 keywords=PATIENT ID paths=a.fcs -r "
           "--dry-run --show-values -q --any-file --follow-links --allow-hard-links";
    // Long spellings set the same fields as the short ones, and "--name=value" works like a
    // separate value word. 256 is accepted as the top of the -j range.
    QTest::newRow("long forms and attached values")
        << QStringList{"mask",         "--recursive",  "--quiet", "--jobs=256",
                       "--format=tsv", "--scope=text", "a.fcs"}
        << "mask scope=text format=tsv jobs=256 keywords=PATIENT ID paths=a.fcs -r -q";
    // A list alone is enough: no named path is needed when --files-from is given.
    QTest::newRow("a list on standard input names the paths")
        << QStringList{"mask", "--files-from", "-"}
        << "mask " + defaults + " keywords=PATIENT ID paths= list=-";
    QTest::newRow("a list of NUL-ended paths besides named ones")
        << QStringList{"inspect", "a.fcs", "-0", "--files-from", "list"}
        << "inspect " + defaults + " keywords=PATIENT ID paths=a.fcs list=list -0";
    // After "--", words starting with a dash are taken as paths, even "--help".
    QTest::newRow("after --, a name that starts with a dash is a path")
        << QStringList{"mask", "--", "-r", "--help"}
        << "mask " + defaults + " keywords=PATIENT ID paths=-r|--help";
}

// A line that parses must return Run, leave the message empty and produce exactly the expected
// description.
void TestCliUnits::accepted()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, meaning);
    Options options;
    QString message;
    QString help;
    QCOMPARE(parseOptions(commandLine(arguments), options, message, help), ParseResult::Run);
    QCOMPARE(message, QString());
    QCOMPARE(described(options), meaning);
}

// These rows set precedence. Help wins over an invalid command line and over --version, whichever
// comes first. An unknown option wins over help.
void TestCliUnits::helpAndVersion_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<ParseResult>("result");
    QTest::newRow("help alone") << QStringList{"--help"} << ParseResult::Help;
    QTest::newRow("help beats a wrong command line")
        << QStringList{"blot", "-j", "0", "-h"} << ParseResult::Help;
    QTest::newRow("help before version") << QStringList{"--version", "--help"} << ParseResult::Help;
    QTest::newRow("version") << QStringList{"mask", "--version"} << ParseResult::Version;
    QTest::newRow("an unknown option beats help")
        << QStringList{"--help", "--force"} << ParseResult::UsageError;
}

// The help text is filled in for every result in these rows, even UsageError, and it must start
// with "Usage: ".
void TestCliUnits::helpAndVersion()
{
    QFETCH(QStringList, arguments);
    QFETCH(ParseResult, result);
    Options options;
    QString message;
    QString help;
    QCOMPARE(parseOptions(commandLine(arguments), options, message, help), result);
    QVERIFY(help.startsWith(QStringLiteral("Usage: ")));
}

void TestCliUnits::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    const QString use = QStringLiteral("use inspect, mask or audit.");
    // Shared start of the -j message. The rejected value follows it in quotes, exactly as given.
    const QString jobs = QStringLiteral("-j takes a number of files from 1 to 256, not ");

    QTest::newRow("unknown option")
        << QStringList{"mask", "--force", "a.fcs"} << "Unknown option 'force'.";
    QTest::newRow("option without its value")
        << QStringList{"mask", "a.fcs", "--format"} << "Missing value after '--format'.";
    QTest::newRow("no command") << QStringList{} << "No command given: " + use;
    QTest::newRow("two lists") << QStringList{"mask", "--files-from", "a", "--files-from", "b"}
                               << "--files-from is given more than once: one list a run.";
    QTest::newRow("-0 without a list")
        << QStringList{"mask", "-0", "a.fcs"}
        << "-0 tells how --files-from's list is separated: give the list with --files-from.";
    // The range is 1 to 256, so 0 and 257 are the nearest values rejected.
    QTest::newRow("-j 0") << QStringList{"mask", "-j", "0", "a.fcs"} << jobs + "\"0\".";
    QTest::newRow("-j past the most")
        << QStringList{"mask", "-j", "257", "a.fcs"} << jobs + "\"257\".";
    QTest::newRow("-j not a number")
        << QStringList{"mask", "--jobs=2x", "a.fcs"} << jobs + "\"2x\".";
    QTest::newRow("unknown command")
        << QStringList{"blot", "a.fcs"} << "Unknown command \"blot\": " + use;
    QTest::newRow("no path") << QStringList{"mask"} << "No file or directory given.";
    QTest::newRow("- as a path")
        << QStringList{"inspect", "a.fcs", "-"}
        << "\"-\" is not a path: to read the paths from standard input, use --files-from -.";
    QTest::newRow("unknown scope") << QStringList{"mask", "--scope", "all", "a.fcs"}
                                   << "Unknown scope \"all\": use header or text.";
    QTest::newRow("header scope: unknown keyword")
        << QStringList{"inspect", "--keyword", "$FIL", "a.fcs"}
        << "Unknown keyword \"$FIL\": use \"PATIENT ID\" or \"SAMPLE ID\", or --scope text "
           "for any keyword.";
    // Control bytes in a rejected keyword come back escaped in the message, so the ESC byte shows
    // as \x1b.
    QTest::newRow("keyword that would move the cursor, printed escaped")
        << QStringList{"mask", "--keyword", "\x1b[8mPATIENT ID", "a.fcs"}
        << "Unknown keyword \"\\x1b[8mPATIENT ID\": use \"PATIENT ID\" or \"SAMPLE ID\", or "
           "--scope text for any keyword.";
    QTest::newRow("empty keyword")
        << QStringList{"audit", "--keyword", "", "a.fcs"} << "An empty --keyword names nothing.";
    // The layout check ignores case: "$tot" is refused like its upper-case form.
    QTest::newRow("mask of a layout keyword, any case")
        << QStringList{"mask", "--scope", "text", "--keyword", "$tot", "a.fcs"}
        << "Cannot mask $tot: it says where the file's parts lie or how its data is stored, "
           "and the file would become unreadable.";
    // The reader weighs the offsets written without "$" too, and "next data" asks for NEXTDATA.
    QTest::newRow("mask of an offset without $, in words")
        << QStringList{"mask", "--scope", "text", "--keyword", "next data", "a.fcs"}
        << "Cannot mask next data: it says where the file's parts lie or how its data is "
           "stored, and the file would become unreadable.";
    // In the header scope, --identity-keywords is refused for mask. The row at 143 shows audit
    // accepting it.
    QTest::newRow("identity keywords in the header scope")
        << QStringList{"mask", "--identity-keywords", "a.fcs"}
        << "--identity-keywords goes with --scope text or audit: the header scope reads "
           "PATIENT ID and SAMPLE ID only.";
    QTest::newRow("unknown format")
        << QStringList{"audit", "--format", "xml", "a.fcs"}
        << "Unknown format \"xml\": use text, tsv, json, jsonl or html.";
    QTest::newRow("dry run of inspect") << QStringList{"inspect", "--dry-run", "a.fcs"}
                                        << "--dry-run goes with mask only: inspect never writes.";
    // More than one thing wrong: the list and -j first, then the command and its paths, then
    // what is read, then the switches.
    QTest::newRow("-j before the command")
        << QStringList{"blot", "-j", "0", "a.fcs"} << jobs + "\"0\".";
    // With two faults, the unknown command is reported and the unknown scope is not.
    QTest::newRow("the command before the scope")
        << QStringList{"blot", "--scope", "all", "a.fcs"} << "Unknown command \"blot\": " + use;
    QTest::newRow("the scope before the keywords")
        << QStringList{"mask", "--keyword", "NAME", "--scope", "all", "a.fcs"}
        << "Unknown scope \"all\": use header or text.";
    QTest::newRow("the format before --dry-run")
        << QStringList{"audit", "--dry-run", "--format", "xml", "a.fcs"}
        << "Unknown format \"xml\": use text, tsv, json, jsonl or html.";
}

// Every row must end in UsageError with exactly the expected message.
void TestCliUnits::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    Options options;
    QString said;
    QString help;
    QCOMPARE(parseOptions(commandLine(arguments), options, said, help), ParseResult::UsageError);
    QCOMPARE(said, message);
}

// Names copied from older systems are Latin-1 bytes: the parser sees stand-ins for them, and
// they come back byte for byte, or printed escaped in a message.
void TestCliUnits::argumentsThatAreNotText_data()
{
    // Arguments are given as raw bytes here, so they can hold bytes that are not UTF-8.
    QTest::addColumn<QList<QByteArray>>("arguments");
    QTest::addColumn<QByteArray>("path"); // the first path, else the list's, as given
    QTest::addColumn<QString>("message"); // empty: accepted
    // The path must come back from the parser byte for byte, although it is not valid UTF-8.
    QTest::newRow("a path") << QList<QByteArray>{"mask", "caf\xe9.fcs", "b.fcs"}
                            << QByteArray("caf\xe9.fcs") << QString();
    QTest::newRow("a list") << QList<QByteArray>{"mask", "--files-from", "l\xefste"}
                            << QByteArray("l\xefste") << QString();
    // These bytes are valid UTF-8, and they too must come back unchanged, compared by bytes at the
    // end of the test.
    QTest::newRow("text that looks like a stand-in") << QList<QByteArray>{"mask", "\xef\xbf\xbf"
                                                                                  "0\xef\xbf\xbf"}
                                                     << QByteArray("\xef\xbf\xbf"
                                                                   "0\xef\xbf\xbf")
                                                     << QString();
    // In these rows the path column is empty, so only the message is checked, and the bad bytes
    // appear escaped in it.
    QTest::newRow("a command") << QList<QByteArray>{"bl\xf6t", "a.fcs"} << QByteArray()
                               << "Unknown command \"bl\\xf6t\": use inspect, mask or audit.";
    QTest::newRow("a value") << QList<QByteArray>{"mask", "-j", "\xb2", "a.fcs"} << QByteArray()
                             << "-j takes a number of files from 1 to 256, not \"\\xb2\".";
}

// Builds the native argument list directly instead of through commandLine(). The whole row is
// skipped if any of its arguments cannot be passed on this system.
void TestCliUnits::argumentsThatAreNotText()
{
    QFETCH(QList<QByteArray>, arguments);
    QFETCH(QByteArray, path);
    QFETCH(QString, message);
    QList<NativePath> native{NativePath::fromText(QStringLiteral("keyblot-cli"))};
    for (const QByteArray &bytes : std::as_const(arguments)) {
        const std::optional<NativePath> argument = nativeArgument(bytes);
        if (!argument)
            QSKIP("This system passes arguments as text.");
        native.append(*argument);
    }
    Options options;
    QString said;
    QString help;
    const ParseResult result = parseOptions(native, options, said, help);
    QCOMPARE(said, message);
    // An empty expected message means the line must be accepted, and any other message means a
    // usage error.
    QCOMPARE(result, message.isEmpty() ? ParseResult::Run : ParseResult::UsageError);
    // The first named path is compared if there is one; otherwise the list's path is compared.
    if (!path.isEmpty())
        QCOMPARE(options.paths.isEmpty() ? options.filesFrom : options.paths.first(),
                 *nativeArgument(path));
}

// Precedence, from strongest: a usage error, then a stop, then a failure (any failed file or a cut
// report), then a need for attention, then Ok. The codes checked are 0, 1, 2 and 3.
void TestCliUnits::exitStatus_data()
{
    QTest::addColumn<int>("failed");
    QTest::addColumn<int>("attention");
    QTest::addColumn<bool>("usageError");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<bool>("reportCut");
    QTest::addColumn<ExitStatus>("status");
    QTest::addColumn<int>("code"); // -1: the platform's, 128 plus the signal

    QTest::newRow("nothing to say") << 0 << 0 << false << false << false << ExitStatus::Ok << 0;
    QTest::newRow("needs a person")
        << 0 << 2 << false << false << false << ExitStatus::Attention << 1;
    QTest::newRow("a failure") << 1 << 0 << false << false << false << ExitStatus::Failed << 3;
    QTest::newRow("a failure beats needs a person")
        << 2 << 5 << false << false << false << ExitStatus::Failed << 3;
    QTest::newRow("a cut report is a failure")
        << 0 << 0 << false << false << true << ExitStatus::Failed << 3;
    QTest::newRow("a cut report beats needs a person")
        << 0 << 1 << false << false << true << ExitStatus::Failed << 3;
    // A stop's code depends on the platform, so -1 leaves it unchecked.
    QTest::newRow("stopped") << 0 << 0 << false << true << false << ExitStatus::Stopped << -1;
    QTest::newRow("a stop beats a failure and a cut report")
        << 1 << 1 << false << true << true << ExitStatus::Stopped << -1;
    QTest::newRow("a usage error comes first")
        << 0 << 0 << true << false << false << ExitStatus::Usage << 2;
}

// Only the counters and flags that the rows set are filled in; the rest of Tally and RunEnd keep
// their defaults.
void TestCliUnits::exitStatus()
{
    QFETCH(int, failed);
    QFETCH(int, attention);
    QFETCH(bool, usageError);
    QFETCH(bool, stopped);
    QFETCH(bool, reportCut);
    QFETCH(ExitStatus, status);
    QFETCH(int, code);
    Tally tally;
    tally.failed = failed;
    tally.attention = attention;
    RunEnd end;
    end.usageError = usageError;
    end.stopped = stopped;
    end.reportCut = reportCut;
    QCOMPARE(exitStatusFor(tally, end), status);
    // The numeric code is checked only for statuses that have a fixed one.
    if (code >= 0)
        QCOMPARE(exitCode(status), code);
}

// The lines that scripts are written from: every status, in order, none past the width.
void TestCliUnits::helpListsEveryExitStatus()
{
    Options options;
    QString message;
    QString help;
    // The result is not checked here; only the help text is needed.
    parseOptions(commandLine({QStringLiteral("--help")}), options, message, help);
    // start must be above zero, so the heading follows other text.
    const qsizetype start = help.indexOf(QStringLiteral("\nExit status:\n"));
    QVERIFY(start > 0);
    // 14 is the length of "\nExit status:\n": one newline, the 12 characters of "Exit status:",
    // then another newline. So the cut starts on the first line after the heading, and blank lines
    // are dropped.
    const QStringList lines = help.mid(start + 14).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QStringList codes;
    for (const QString &line : lines) {
        // Every line after the heading, continuation lines included, must fit in 78 characters.
        QVERIFY2(line.size() <= 78, qPrintable(line));
        // Lines starting with five spaces continue the entry above them. On any other line the
        // code is the second field when split on two spaces. So "  130, 143  …" yields "130, 143",
        // since the first field is empty.
        if (!line.startsWith(QStringLiteral("     ")))
            codes.append(line.section(QStringLiteral("  "), 1, 1));
    }
    // Entries must list exactly these codes, in this order.
    QCOMPARE(codes, (QStringList{"0", "1", "2", "3", "130, 143"}));
    // The help text must end with this line, so nothing comes after the exit status list.
    QVERIFY(help.endsWith(QStringLiteral("the rest were not handled\n")));
}

// The tests run without a GUI application object.
QTEST_GUILESS_MAIN(TestCliUnits)
#include "tst_cli_units.moc"
