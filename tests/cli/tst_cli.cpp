// SPDX-License-Identifier: MIT
#include "masking/id_masking.h"
#include "masking/window_io.h"
#include "tests/support/fakes.h"
#include "tests/support/fixtures.h"
#include "tests/support/native_files.h"
#include "tests/support/process_run.h"
#include "tests/support/unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace keyblot;
using test::craftFcs;
using test::placed;
using test::readFile;
using test::writeFile;

namespace {

// Runs the built keyblot-cli as a child process and checks its exit status, its standard output
// and error, and the bytes it leaves in the files. Test files are built by craftFcs around one
// keyword and value, so a masked file is compared against the same call with one X per byte of the
// value. agreesWithWindow holds the command line to the window's masking::MaskSelectedFiles byte
// for byte. The other tests cover walk order, dry runs, a failing file in a tree, audits, names
// that are not text, hidden values, usage errors and file lists. Statuses seen are 0, 1 while
// something is reported for a person, 2 for a wrong command line and 3 when a file could not be
// done.
const QByteArray P = "PATIENT ID";
const QByteArray S = "SAMPLE ID";

struct Run : test::ProcessRun
{
    QList<QByteArray> errLines() const
    {
        // Trimmed first, so an empty standard error gives no lines rather than one empty line, and
        // a final newline adds none; usageErrors counts these lines exactly.
        return err.trimmed().isEmpty() ? QList<QByteArray>{} : err.trimmed().split('\n');
    }
};

Run cli(const QStringList &arguments, const QString &workingDirectory = {})
{
    // Relative paths in arguments, such as "tree" or "list.txt", resolve against workingDirectory
    // when one is given.
    return {test::runProcess(QStringLiteral(KEYBLOT_CLI), arguments, workingDirectory)};
}

// The fields of a TSV report's rows, by column name.
QList<QHash<QByteArray, QByteArray>> tsvRows(const QByteArray &out)
{
    // The first line names the columns. Example: "path\taction" over "tree/A.fcs\twould-mask"
    // gives one row {path: tree/A.fcs, action: would-mask}; a row with fewer fields gets empty
    // values from value(i).
    QList<QByteArray> lines = out.trimmed().split('\n');
    const QList<QByteArray> columns = lines.takeFirst().split('\t');
    QList<QHash<QByteArray, QByteArray>> rows;
    for (const QByteArray &line : std::as_const(lines)) {
        const QList<QByteArray> fields = line.split('\t');
        QHash<QByteArray, QByteArray> row;
        for (qsizetype i = 0; i < columns.size(); ++i)
            row.insert(columns.at(i), fields.value(i));
        rows.append(row);
    }
    return rows;
}

QStringList keywordArguments(const QList<QByteArray> &keywords)
{
    QStringList arguments;
    // {P, S} gives "--keyword", "PATIENT ID", "--keyword", "SAMPLE ID": each keyword is one
    // argument, its space kept inside.
    for (const QByteArray &k : keywords)
        arguments << QStringLiteral("--keyword") << QString::fromLatin1(k);
    return arguments;
}

// A text part holding keyword's value, and the same bytes after masking.
QByteArray textWith(const QByteArray &keyword, const QByteArray &value)
{
    // Backslash is the delimiter here; an empty value leaves two delimiters side by side, and "J
    // DOE" masked is the same call with "XXXXX".
    return craftFcs("\\$TOT\\100\\" + keyword + "\\" + value + "\\$PAR\\2\\");
}

} // namespace

class TestCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void agreesWithWindow_data();
    void agreesWithWindow();
    void dryRunWritesNothing();
    void failingFileDoesNotEndTheRun_data();
    void failingFileDoesNotEndTheRun();
    void auditFindsWhatNeedsAPerson();
    void namesThatAreNotText();
    void valuesOnlyWithShowValues_data();
    void valuesOnlyWithShowValues();
    void usageErrors_data();
    void usageErrors();
    void listsAsEditorsWriteThem_data();
    void listsAsEditorsWriteThem();
    void listInAnsi();
};

void TestCli::initTestCase()
{
    // KEYBLOT_CLI is the tool's path, built into the test; without the tool every row would fail
    // for that reason alone.
    QVERIFY2(QFile::exists(QStringLiteral(KEYBLOT_CLI)), KEYBLOT_CLI);
    // The tool needs no display at all.
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("QT_QPA_PLATFORM");
}

void TestCli::agreesWithWindow_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<QByteArray>>("keywords");
    QTest::addColumn<bool>("changes");

    // Each sample runs with each keyword alone and with both, three rows per sample.
    const QList<QList<QByteArray>> keywordSets = {{P}, {S}, {P, S}};
    if (!test::samplesPresent())
        qWarning("no sample files in %s: only the crafted rows run",
                 qPrintable(test::samplesDir()));
    // The samples whose SAMPLE ID value lies in a backslash-delimited text part.
    const QSet<QString> maskedBySampleId = {
        QStringLiteral("flowio__data1.fcs"), QStringLiteral("flowcore__0877408774.B08"),
        QStringLiteral("flowcore__060909.001"), QStringLiteral("flowcore__060909.002")};
    for (const QString &name : test::sampleNames()) {
        const QByteArray bytes = readFile(QDir(test::samplesDir()).filePath(name));
        for (const QList<QByteArray> &keywords : keywordSets) {
            // Only the four listed samples change, and only when SAMPLE ID is asked; every other
            // sample row must come back unchanged.
            const bool changes = keywords.contains(S) && maskedBySampleId.contains(name);
            QTest::addRow("%s %s", qPrintable(name), keywords.join('+').constData())
                << bytes << keywords << changes;
        }
    }

    for (const QByteArray &k : {P, S}) {
        // "missing backslash" has no delimiter after the value and stays as it is; "not FCS" puts
        // a delimited value in bytes not crafted as FCS and is still masked; a '|'-delimited FCS
        // is left alone. The other keyword is absent from these bytes, so asking both gives the
        // same result.
        const struct
        {
            const char *name;
            QByteArray bytes;
            bool changes;
        } crafted[] = {
            {"found", textWith(k, "J DOE 1954"), true},
            {"empty value", textWith(k, ""), false},
            {"missing backslash", placed(3000, 200, k + "\\J DOE 1954"), false},
            {"not FCS", placed(2500, 301, k + "\\J DOE\\"), true},
            {"'|'-delimited FCS", craftFcs("|$TOT|100|" + k + "|J DOE|$PAR|2|", 2000), false},
        };
        for (const auto &c : crafted) {
            QTest::addRow("%s %s", c.name, k.constData())
                << c.bytes << QList<QByteArray>{k} << c.changes;
            QTest::addRow("%s %s, both asked", c.name, k.constData())
                << c.bytes << QList<QByteArray>{P, S} << c.changes;
        }
    }
    // One keyword's text inside the other's value: each masking must see what the one before wrote.
    const QByteArray nested = craftFcs("\\PATIENT ID\\SAMPLE ID 7\\SAMPLE ID\\S-42\\$PAR\\2\\");
    // PATIENT ID's value is "SAMPLE ID 7", so masking one keyword rewrites text the other would
    // match; both orders must agree with the window.
    QTest::newRow("nested, patient first") << nested << QList<QByteArray>{P, S} << true;
    QTest::newRow("nested, sample first") << nested << QList<QByteArray>{S, P} << true;
}

void TestCli::agreesWithWindow()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<QByteArray>, keywords);
    QFETCH(bool, changes);

    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("cli")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("window")));
    const QString name = QStringLiteral("data.fcs");
    const QString byCli = dir.filePath(QStringLiteral("cli/") + name);
    const QString byWindow = dir.filePath(QStringLiteral("window/") + name);
    writeFile(byCli, bytes);
    writeFile(byWindow, bytes);

    // The window writes any file it is given; the command line does so with --any-file.
    const Run run = cli(QStringList{QStringLiteral("mask"), QStringLiteral("--any-file")} +
                        keywordArguments(keywords) + QStringList{byCli});
    // Either status passes, since what is compared is the bytes; anything on standard error fails
    // the row.
    QVERIFY2(run.status == 0 || run.status == 1, run.err.constData());
    QVERIFY2(run.err.isEmpty(), run.err.constData());

    // The window masks with one batch per keyword, in the same order.
    masking::MaskingState state;
    // The window side gets its own copy through a file list: the directory in native separators
    // and the one name.
    const masking::FileListSource entry = test::FileList{
        QDir::toNativeSeparators(dir.filePath(QStringLiteral("window"))), {name}, {}, {0}};
    test::InfoTexts fields;
    fields.logWrites = false;
    for (const QByteArray &k : keywords) {
        const masking::Outcome done =
            masking::MaskSelectedFiles(state, QString::fromLatin1(k), entry, fields);
        // failure is read only when done is false.
        QVERIFY2(done, done ? "" : qPrintable(done.failure->message()));
    }

    const QByteArray masked = readFile(byCli);
    // Both sides agree byte for byte, the file changes exactly when the row says so, and its size
    // stays the same because masking overwrites in place.
    QCOMPARE(masked, readFile(byWindow));
    QCOMPARE(masked != bytes, changes);
    QCOMPARE(masked.size(), bytes.size());
}

void TestCli::dryRunWritesNothing()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("tree/sub")));
    const QStringList names = {QStringLiteral("tree/b.fcs"), QStringLiteral("tree/A.fcs"),
                               QStringLiteral("tree/sub/c.fcs"), QStringLiteral("tree/c.fcs")};
    for (const QString &name : names)
        writeFile(dir.filePath(name), textWith(P, "J DOE 1954"));

    // Run from dir with the relative "tree", so the report's paths come out relative and can be
    // compared as written.
    const Run run = cli({QStringLiteral("mask"), QStringLiteral("--dry-run"), QStringLiteral("-r"),
                         QStringLiteral("--format"), QStringLiteral("tsv"), QStringLiteral("tree")},
                        dir.path());
    QCOMPARE(run.status, 0);
    QVERIFY2(run.err.isEmpty(), run.err.constData());
    // A dry run reports would-mask for each file, yet every file still holds its value.
    for (const QString &name : names)
        QCOMPARE(readFile(dir.filePath(name)), textWith(P, "J DOE 1954"));

    // Sorted by name within a directory, files before subdirectories.
    QStringList order;
    for (const auto &row : tsvRows(run.out)) {
        QCOMPARE(row.value("action"), QByteArray("would-mask"));
        order << QDir::fromNativeSeparators(QString::fromUtf8(row.value("path")));
    }
    // The tree's own files by name first, then those of sub.
    QCOMPARE(order, QStringList({QStringLiteral("tree/A.fcs"), QStringLiteral("tree/b.fcs"),
                                 QStringLiteral("tree/c.fcs"), QStringLiteral("tree/sub/c.fcs")}));
}

void TestCli::failingFileDoesNotEndTheRun_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("read-only file") << QStringLiteral("read-only");
    QTest::newRow("dangling link") << QStringLiteral("dangling");
}

void TestCli::failingFileDoesNotEndTheRun()
{
    QFETCH(QString, kind);
    // Writing is never refused to root, whatever the mode bits say.
    if (kind == QLatin1String("read-only") && !test::runWherePermissionsBind())
        return;
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("tree/sub")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("outside")));
    const QByteArray original = textWith(P, "J DOE 1954");
    const QString first = dir.filePath(QStringLiteral("tree/a.fcs"));
    const QString failing = dir.filePath(QStringLiteral("tree/b.fcs"));
    const QString last = dir.filePath(QStringLiteral("tree/sub/c.fcs"));
    const QString outside = dir.filePath(QStringLiteral("outside/d.fcs"));
    // outside/d.fcs lies beyond the tree and is reachable only through tree/link.
    for (const QString &path : {first, last, outside})
        writeFile(path, original);
    // Links to directories inside the tree are not followed.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("outside")),
                        dir.filePath(QStringLiteral("tree/link"))));

    if (kind == QLatin1String("read-only")) {
        writeFile(failing, original);
        // Read-only to owner and group: masking b.fcs must fail while a.fcs before it and
        // sub/c.fcs after it are still masked.
        QVERIFY(QFile::setPermissions(failing, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    } else {
        // gone.fcs is never created, so b.fcs is a link that leads nowhere.
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone.fcs")), failing));
        if (!QFileInfo(failing).isSymbolicLink())
            QSKIP("QFile::link makes a shortcut here, a file of its own");
    }

    const Run run =
        cli({QStringLiteral("mask"), QStringLiteral("-r"), dir.filePath(QStringLiteral("tree"))});
    // Status 3 for the one failed file, and exactly one standard error line naming it, in native
    // separators and the local encoding.
    QCOMPARE(run.status, 3);
    const QList<QByteArray> errors = run.errLines();
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(QDir::toNativeSeparators(failing).toLocal8Bit()),
             errors.first().constData());
    QCOMPARE(readFile(first), textWith(P, "XXXXXXXXXX"));
    QCOMPARE(readFile(last), textWith(P, "XXXXXXXXXX"));
    // d.fcs is unchanged: the link to its directory was not followed.
    QCOMPARE(readFile(outside), original);
    if (kind == QLatin1String("read-only"))
        QCOMPARE(readFile(failing), original);
}

void TestCli::auditFindsWhatNeedsAPerson()
{
    QTemporaryDir dir;
    const QString tree = dir.filePath(QStringLiteral("tree"));
    QVERIFY(QDir().mkpath(tree));
    auto put = [&](const char *name, const QByteArray &bytes) {
        writeFile(QDir(tree).filePath(QLatin1String(name)), bytes);
    };
    // One case per file: masked and clean give no finding, and neither does an empty value;
    // unmasked.fcs keeps its value; novalue.fcs puts PATIENT ID behind '|'; run3-jdoe.fcs has its
    // value "JDoe" in the name as well.
    put("masked.fcs", textWith(P, "XXXXX"));
    put("clean.fcs", craftFcs("\\$TOT\\100\\$PAR\\2\\"));
    put("empty.fcs", textWith(S, ""));
    put("unmasked.fcs", textWith(S, "S-77 B"));
    put("novalue.fcs", craftFcs("|$TOT|100|PATIENT ID|J DOE|", 2000));
    put("run3-jdoe.fcs", textWith(P, "JDoe"));
    put("x-ab-y.fcs", textWith(P, "ab")); // too short to be matched against the name

    auto findings = [&](const Run &run) {
        QSet<QString> found;
        for (const auto &row : tsvRows(run.out)) {
            // Each row becomes "file keyword finding", e.g. "unmasked.fcs SAMPLE ID unmasked", so
            // the findings compare as a set in any order.
            found << QFileInfo(QString::fromUtf8(row.value("path"))).fileName() + QLatin1Char(' ') +
                         QString::fromUtf8(row.value("keyword")) + QLatin1Char(' ') +
                         QString::fromUtf8(row.value("finding"));
        }
        return found;
    };
    const QStringList audit = {QStringLiteral("audit"), QStringLiteral("-r"),
                               QStringLiteral("--format"), QStringLiteral("tsv"), tree};

    // The audit reads the whole text part: the value behind another delimiter is seen too.
    Run run = cli(audit);
    QCOMPARE(run.status, 1);
    QCOMPARE(findings(run), QSet<QString>({
                                QStringLiteral("unmasked.fcs SAMPLE ID unmasked"),
                                QStringLiteral("novalue.fcs PATIENT ID unmasked"),
                                QStringLiteral("run3-jdoe.fcs PATIENT ID unmasked"),
                                QStringLiteral("run3-jdoe.fcs PATIENT ID value-in-file-name"),
                                QStringLiteral("x-ab-y.fcs PATIENT ID unmasked"),
                            }));

    // Masking reports the name while it still knows the value; afterwards only a person can help.
    const QStringList both = {QStringLiteral("--keyword"), QString::fromLatin1(P),
                              QStringLiteral("--keyword"), QString::fromLatin1(S), tree};
    // Masking both keywords in the default scope masks run3-jdoe.fcs, but its name still holds the
    // value, so the status stays 1.
    run = cli(QStringList{QStringLiteral("mask"), QStringLiteral("-r")} + both);
    QCOMPARE(run.status, 1);
    // From "run3-jdoe.fcs:" to the end of that line is this file's report.
    const QByteArray nameLine = run.out.mid(run.out.indexOf("run3-jdoe.fcs:")).split('\n').first();
    QVERIFY2(nameLine.contains("PATIENT ID masked") &&
                 nameLine.contains("the file name holds the PATIENT ID value"),
             run.out.constData());
    // The header scope cannot see a value behind another delimiter: the audit still does.
    run = cli(audit);
    QCOMPARE(run.status, 1);
    // Only the value behind '|' is left; the value-in-file-name finding went with the masked
    // value.
    QCOMPARE(findings(run), QSet<QString>({QStringLiteral("novalue.fcs PATIENT ID unmasked")}));

    // "--scope text" reaches the value behind '|' too, so the next audit finds nothing and exits
    // 0.
    run = cli(QStringList{QStringLiteral("mask"), QStringLiteral("--scope"), QStringLiteral("text"),
                          QStringLiteral("-r")} +
              both);
    QCOMPARE(run.status, 0);
    run = cli(audit);
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out.trimmed().split('\n').size(), 1); // the header only
}

// A folder and a file named in Latin-1 are walked, audited and masked, also when the file is
// named on the command line by its bytes; reports show such names with U+FFFD.
void TestCli::namesThatAreNotText()
{
    QTemporaryDir dir;
    const test::NativeTreeRemover remover(QFile::encodeName(dir.path()));
    const QString tree = dir.filePath(QStringLiteral("tree"));
    QVERIFY(QDir().mkpath(tree));
    // \xfc is one Latin-1 byte that is not valid UTF-8, so neither the folder nor the file name is
    // text.
    const QByteArray folder = QFile::encodeName(tree) + "/M\xfcller";
    const QByteArray file = folder + "/Patient_M\xfcller.fcs";
    if (!test::makeNativeDirectory(folder))
        QSKIP("this system takes only names that are text");
    const QByteArray value = "M\xfcller"; // the name holds the value, read one byte per character
    QVERIFY(test::writeNativeFile(file, textWith(P, value)));
    writeFile(QDir(tree).filePath(QStringLiteral("plain.fcs")), textWith(P, "J DOE"));
    // How reports show the path under the tree: each byte that is not text written as backslash, x
    // and two hex digits, never the raw byte.
    const QByteArray shown = "M\\xfcller/Patient_M\\xfcller.fcs";

    Run run = cli({QStringLiteral("audit"), QStringLiteral("-r"), QStringLiteral("--format"),
                   QStringLiteral("tsv"), tree});
    QCOMPARE(run.status, 1);
    QVERIFY2(run.out.contains(shown + "\tyes\tPATIENT ID\t"), run.out.constData());
    QVERIFY2(run.out.contains("\tvalue-in-file-name\t"), run.out.constData());
    QVERIFY(!run.out.contains("\xfc"));

    run = cli({QStringLiteral("mask"), QStringLiteral("-r"), tree});
    QCOMPARE(run.status, 1); // the name holds the value
    QVERIFY2(run.err.isEmpty(), run.err.constData());
    // Six X for the six bytes of the value, read one byte per character; plain.fcs's "J DOE" gives
    // five.
    QCOMPARE(test::readNativeFile(file), textWith(P, "XXXXXX"));
    QCOMPARE(readFile(QDir(tree).filePath(QStringLiteral("plain.fcs"))), textWith(P, "XXXXX"));

    // Named on the command line: the shell hands over the bytes as they are.
    QVERIFY(test::writeNativeFile(file, textWith(P, "J DOE")));
    QProcess shell;
    // printf turns the octal \374 into the same single byte as \xfc, so the tool gets the name as
    // raw bytes; $0 is the tool and $1 the tree.
    shell.start(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"),
         QStringLiteral("exec \"$0\" mask \"$1/$(printf 'M\\374ller/Patient_M\\374ller.fcs')\""),
         QStringLiteral(KEYBLOT_CLI), tree});
    QVERIFY(shell.waitForFinished(60000));
    QVERIFY2(shell.exitCode() == 0, shell.readAllStandardError().constData());
    QVERIFY(shell.readAllStandardOutput().contains(shown));
    // The new value "J DOE" is not in the name, so the run exits 0 and masks five bytes.
    QCOMPARE(test::readNativeFile(file), textWith(P, "XXXXX"));
}

void TestCli::valuesOnlyWithShowValues_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Three formats times three commands gives nine rows; mask gets --dry-run so the file keeps
    // its value for the second run.
    for (const char *format : {"text", "tsv", "json"}) {
        for (const char *command : {"inspect", "mask", "audit"}) {
            QStringList arguments = {QLatin1String(command), QStringLiteral("--format"),
                                     QLatin1String(format)};
            if (qstrcmp(command, "mask") == 0)
                arguments << QStringLiteral("--dry-run");
            QTest::addRow("%s %s", command, format) << arguments;
        }
    }
}

void TestCli::valuesOnlyWithShowValues()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir dir;
    const QByteArray value = "Zq\xe9-4711"; // Latin-1: not text, so shown escaped
    const QString path = dir.filePath(QStringLiteral("data.fcs"));
    writeFile(path, textWith(P, value));
    // JSON escapes the backslash itself, so the report's \xe9 appears as \\xe9 there.
    const QByteArray shown =
        arguments.contains(QStringLiteral("json")) ? "Zq\\\\xe9-4711" : "Zq\\xe9-4711";

    Run run = cli(arguments + QStringList{path});
    QVERIFY2(run.status == 0 || run.status == 1, run.err.constData());
    QVERIFY(!run.out.isEmpty());
    // Without --show-values the readable part of the value appears in neither stream.
    QVERIFY(!run.out.contains("4711"));
    QVERIFY(!run.err.contains("4711"));

    run = cli(arguments + QStringList{QStringLiteral("--show-values"), path});
    QVERIFY2(run.out.contains(shown), run.out.constData());
    if (arguments.contains(QStringLiteral("json"))) {
        QJsonParseError error;
        // With --show-values the escaped value must still leave valid JSON.
        QJsonDocument::fromJson(run.out, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
    }
}

void TestCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    const QString file = QStringLiteral("data.fcs");
    QTest::newRow("unknown keyword")
        << QStringList{QStringLiteral("mask"), QStringLiteral("--keyword"), QStringLiteral("NAME"),
                       file}
        << 2;
    QTest::newRow("unknown format")
        << QStringList{QStringLiteral("mask"), QStringLiteral("--format"), QStringLiteral("xml"),
                       file}
        << 2;
    QTest::newRow("unknown command") << QStringList{QStringLiteral("blot"), file} << 2;
    QTest::newRow("unknown option")
        << QStringList{QStringLiteral("mask"), QStringLiteral("--force"), file} << 2;
    QTest::newRow("no path") << QStringList{QStringLiteral("mask")} << 2;
    QTest::newRow("dry run outside mask")
        << QStringList{QStringLiteral("audit"), QStringLiteral("--dry-run"), file} << 2;
    QTest::newRow("directory without -r")
        << QStringList{QStringLiteral("mask"), file, QStringLiteral("sub")} << 2;
    // Status 3, not 2: data.fcs is still masked and only missing.fcs fails.
    QTest::newRow("missing file") << QStringList{QStringLiteral("mask"),
                                                 QStringLiteral("missing.fcs"), file}
                                  << 3;
}

void TestCli::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("sub")));
    const QString path = dir.filePath(QStringLiteral("data.fcs"));
    writeFile(path, textWith(P, "J DOE"));

    const Run run = cli(arguments, dir.path());
    QCOMPARE(run.status, status);
    // A usage error ends GNU-style, with the way to the help.
    QCOMPARE(run.errLines().size(), status == 2 ? 2 : 1);
    if (status == 2)
        QCOMPARE(run.errLines().last(), QByteArray("Try 'keyblot-cli --help'."));
    // A wrong command line touches nothing; a missing file does not stop the others.
    QCOMPARE(readFile(path), textWith(P, status == 2 ? "J DOE" : "XXXXX"));
    if (status == 2)
        QVERIFY(run.out.isEmpty());
}

void TestCli::listsAsEditorsWriteThem_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::newRow("Notepad: CRLF, a byte order mark, a blank line")
        << QByteArray("\xef\xbb\xbf"
                      "a.fcs\r\n\r\nM\xc3\xbcller.fcs\r\n");
    QTest::newRow("CRLF, no line end at the end") << QByteArray("a.fcs\r\nM\xc3\xbcller.fcs");
    QTest::newRow("LF, blank lines") << QByteArray("\na.fcs\n\n\nM\xc3\xbcller.fcs\n");
}

// A list saved by a Windows editor names the same files as one written on Linux: a carriage
// return ends a line, a byte order mark is no part of the first name, a blank line is no path.
void TestCli::listsAsEditorsWriteThem()
{
    QFETCH(QByteArray, list);
    QTemporaryDir dir;
    const QStringList files = {dir.filePath(QStringLiteral("a.fcs")),
                               dir.filePath(QStringLiteral("M\u00fcller.fcs"))};
    for (const QString &file : files)
        writeFile(file, textWith(P, "J DOE"));
    writeFile(dir.filePath(QStringLiteral("list.txt")), list);

    const Run run =
        cli({QStringLiteral("mask"), QStringLiteral("--files-from"), QStringLiteral("list.txt")},
            dir.path());
    QVERIFY2(run.err.isEmpty(), run.err.constData());
    QCOMPARE(run.status, 0);
    for (const QString &file : files)
        QCOMPARE(readFile(file), textWith(P, "XXXXX"));
    // The last summary line starts "2 files": the blank lines and the byte order mark added no
    // paths.
    QVERIFY2(run.out.trimmed().split('\n').last().startsWith("2 files"), run.out.constData());
}

// A list saved as "ANSI" (Windows-1252) is read in the system's code page where there is one
// (Windows), refused with one line saying to save it as UTF-8, or its names taken as the bytes
// they are (Linux, where the UTF-8 name is then another file); never with a byte turned into
// U+FFFD.
void TestCli::listInAnsi()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("M\u00fcller.fcs"));
    writeFile(file, textWith(P, "J DOE"));
    // The list holds the single Latin-1 byte, while the file on disk is named in UTF-8.
    writeFile(dir.filePath(QStringLiteral("list.txt")), "M\xfcller.fcs\r\n");

    const Run run =
        cli({QStringLiteral("inspect"), QStringLiteral("--files-from"), QStringLiteral("list.txt")},
            dir.path());
    // EF BF BD is U+FFFD in UTF-8: no output may hold it.
    QVERIFY2(!(run.out + run.err).contains("\xef\xbf\xbd"), (run.out + run.err).constData());
    // Each accepted status is one behaviour: 0 read in the code page, 2 refused with the UTF-8
    // advice, 3 taken as bytes and not found.
    switch (run.status) {
    case 0:
        QVERIFY2(run.out.contains("M\xc3\xbcller.fcs"), run.out.constData());
        break;
    case 2:
        QCOMPARE(run.errLines().size(), 2);
        QVERIFY2(run.errLines().first().endsWith(": save it as UTF-8"), run.err.constData());
        break;
    default:
        QCOMPARE(run.status, 3);
        QCOMPARE(run.err, QByteArray("keyblot-cli: cannot open \"M\\xfcller.fcs\": No such file "
                                     "or directory\n"));
    }
    // inspect never writes, so the file holds "J DOE" whichever way the list was read.
    QCOMPARE(readFile(file), textWith(P, "J DOE"));
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
