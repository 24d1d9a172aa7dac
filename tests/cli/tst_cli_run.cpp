// SPDX-License-Identifier: MIT
// How keyblot-cli goes through a run: where its paths come from, what it refuses to write in a
// tree, many files in flight, stop requests, a closed output and the progress line.
#include "tests/support/fixtures.h"
#include "tests/support/native_files.h"
#include "tests/support/process_run.h"
#include "tests/walk_fixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace keyblot;
using test::craftFcs;
using test::readFile;
using test::writeFile;

namespace {

using Run = test::ProcessRun;

Run cli(const QStringList &arguments, const QString &workingDirectory, const QByteArray &input = {})
{
    return test::runProcess(QStringLiteral(KEYBLOT_CLI), arguments, workingDirectory, input);
}

// A shell line run with keyblot-cli as $0 and the arguments after it as $1...
Run shell(const QString &line, const QStringList &arguments, const QString &workingDirectory,
          const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    return test::runProcess(QStringLiteral("/bin/bash"),
                            QStringList{QStringLiteral("-c"), line, QStringLiteral(KEYBLOT_CLI)} +
                                arguments,
                            workingDirectory, {}, environment);
}

const QByteArray Unmasked = craftFcs("\\$TOT\\100\\PATIENT ID\\J DOE 1954\\$PAR\\2\\");
const QByteArray Masked = craftFcs("\\$TOT\\100\\PATIENT ID\\XXXXXXXXXX\\$PAR\\2\\");

// count files of Unmasked in dir, named f0000.fcs and on.
QStringList makeFiles(const QString &dir, int count)
{
    QDir().mkpath(dir);
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        paths << QDir(dir).filePath(QStringLiteral("f%1.fcs").arg(i, 4, 10, QLatin1Char('0')));
        writeFile(paths.last(), Unmasked);
    }
    return paths;
}

} // namespace

class TestCliRun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void usageErrors_data();
    void usageErrors();
    void filesFrom_data();
    void filesFrom();
    void directoryInAList_data();
    void directoryInAList();
    void fileNamedAndInATreeIsHandledOnce_data();
    void fileNamedAndInATreeIsHandledOnce();
    void directoryNamedAfterTheValue_data();
    void directoryNamedAfterTheValue();
    void treeRefusals_data();
    void treeRefusals();
    void jobsChangeNothingButTheTime();
    void closedOutputStillMasksEveryFile_data();
    void closedOutputStillMasksEveryFile();
    void stopRequestEndsAtAWholeLine();
    void stoppedRunSaysSoInEveryFormat_data();
    void stoppedRunSaysSoInEveryFormat();
    void textScopeWritesNothingItCannotFinish_data();
    void textScopeWritesNothingItCannotFinish();
    void progressStaysOnScreen_data();
    void progressStaysOnScreen();
};

void TestCliRun::initTestCase()
{
    QVERIFY2(QFile::exists(QStringLiteral(KEYBLOT_CLI)), KEYBLOT_CLI);
    qunsetenv("KEYBLOT_PROGRESS_DELAY_MS");
}

void TestCliRun::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("message");
    const QString file = QStringLiteral("data.fcs");
    QTest::newRow("'-' alone") << QStringList{QStringLiteral("mask"), QStringLiteral("-")}
                               << QByteArray("use --files-from -");
    QTest::newRow("-0 without a list")
        << QStringList{QStringLiteral("mask"), QStringLiteral("-0"), file}
        << QByteArray("give the list with --files-from");
    QTest::newRow("-j 0") << QStringList{QStringLiteral("mask"), QStringLiteral("-j"),
                                         QStringLiteral("0"), file}
                          << QByteArray("-j takes a number");
    QTest::newRow("-j not a number")
        << QStringList{QStringLiteral("mask"), QStringLiteral("--jobs"), QStringLiteral("many"),
                       file}
        << QByteArray("-j takes a number");
    QTest::newRow("a list that is not there")
        << QStringList{QStringLiteral("mask"), QStringLiteral("--files-from"),
                       QStringLiteral("missing.txt"), file}
        << QByteArray("No such file or directory");
}

void TestCliRun::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, message);
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("data.fcs")), Unmasked);
    const Run run = cli(arguments, dir.path());
    QCOMPARE(run.status, 2);
    const QList<QByteArray> lines = run.err.trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.first().contains(message), run.err.constData());
    QCOMPARE(lines.last(), QByteArray("Try 'keyblot-cli --help'."));
    QCOMPARE(readFile(dir.filePath(QStringLiteral("data.fcs"))), Unmasked);
}

void TestCliRun::filesFrom_data()
{
    QTest::addColumn<bool>("nul");
    QTest::addColumn<bool>("fromStandardInput");
    QTest::newRow("lines, from a file") << false << false;
    QTest::newRow("lines, from standard input") << false << true;
    QTest::newRow("NUL, from a file") << true << false;
    QTest::newRow("NUL, from standard input") << true << true;
}

// Listed paths join the ones named, in one run with one summary; a path in the list that is
// not there fails alone. With NUL, a name may hold a line feed, or end in a carriage return
// (which ends a line in a list of lines).
void TestCliRun::filesFrom()
{
    QFETCH(bool, nul);
    QFETCH(bool, fromStandardInput);
    QTemporaryDir dir;
    const test::NativeTreeRemover remover(QFile::encodeName(dir.path()));
    const QByteArray root = QFile::encodeName(dir.path());
    QList<QByteArray> listed = {root + "/with space.fcs", root + "/M\xfcller.fcs",
                                root + "/missing.fcs"};
    if (nul)
        listed << root + "/line\nfeed.fcs" << root + "/carriage return.fcs\r";
    for (const QByteArray &path : listed) {
        if (!path.endsWith("missing.fcs"))
            QVERIFY(test::writeNativeFile(path, Unmasked));
    }
    const QString named = dir.filePath(QStringLiteral("named.fcs"));
    writeFile(named, Unmasked);

    const char separator = nul ? '\0' : '\n';
    QByteArray list;
    for (const QByteArray &path : listed)
        list += path + separator;
    list += separator; // an empty entry is passed over
    QStringList arguments = {QStringLiteral("mask"), named, QStringLiteral("--files-from")};
    if (fromStandardInput) {
        arguments << QStringLiteral("-");
    } else {
        arguments << dir.filePath(QStringLiteral("list"));
        writeFile(arguments.last(), list);
    }
    if (nul)
        arguments << QStringLiteral("--null");
    const Run run = cli(arguments, dir.path(), fromStandardInput ? list : QByteArray());

    QCOMPARE(run.status, 3); // the missing one
    QCOMPARE(run.err.trimmed().split('\n').size(), 1);
    QVERIFY2(run.err.contains("missing.fcs"), run.err.constData());
    for (const QByteArray &path : listed) {
        if (!path.endsWith("missing.fcs"))
            QCOMPARE(test::readNativeFile(path), Masked);
    }
    QCOMPARE(readFile(named), Masked);
    const QByteArray summary = run.out.trimmed().split('\n').last();
    QVERIFY2(summary.startsWith(QByteArray::number(listed.size() + 1) + " files"),
             run.out.constData());
}

void TestCliRun::directoryInAList_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("status");
    QTest::newRow("mask") << QStringList{QStringLiteral("mask")} << 3;
    QTest::newRow("mask, text scope")
        << QStringList{QStringLiteral("mask"), QStringLiteral("--scope"), QStringLiteral("text")}
        << 3;
    QTest::newRow("audit") << QStringList{QStringLiteral("audit")} << 3;
    QTest::newRow("mask -r walks it")
        << QStringList{QStringLiteral("mask"), QStringLiteral("-r")} << 0;
}

// A list is not checked path by path before the run: a directory in it without -r is a failure
// of its own, saying what would handle it, and the other paths are handled.
void TestCliRun::directoryInAList()
{
    QFETCH(QStringList, options);
    QFETCH(int, status);
    QTemporaryDir dir;
    const QStringList inside = makeFiles(dir.filePath(QStringLiteral("folder")), 1);
    const QString named = dir.filePath(QStringLiteral("named.fcs"));
    writeFile(named, Unmasked);
    writeFile(dir.filePath(QStringLiteral("list")), "folder\nnamed.fcs\n");
    const Run run = cli(
        options + QStringList{QStringLiteral("--files-from"), QStringLiteral("list")}, dir.path());
    QCOMPARE(run.status, status);
    const bool walked = status == 0;
    if (!walked)
        QCOMPARE(run.err, QByteArray("keyblot-cli: cannot open \"folder\": It is a directory: add "
                                     "-r to handle the files under it\n"));
    if (options.first() == QLatin1String("mask")) {
        QCOMPARE(readFile(named), Masked);
        QCOMPARE(readFile(inside.first()), walked ? Masked : Unmasked);
    }
}

void TestCliRun::fileNamedAndInATreeIsHandledOnce_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("list"); // --files-from, when not empty
    QTest::addColumn<QByteArrayList>("reported");
    QTest::newRow("named before its tree")
        << QStringList{QStringLiteral("tree/sub/b.fcs"), QStringLiteral("tree")} << QByteArray()
        << QByteArrayList{"tree/sub/b.fcs", "tree/a.fcs"};
    QTest::newRow("named after its tree, spelt otherwise")
        << QStringList{QStringLiteral("tree"), QStringLiteral("./tree/a.fcs")} << QByteArray()
        << QByteArrayList{"tree/a.fcs", "tree/sub/b.fcs"};
    QTest::newRow("named through a link to its directory")
        << QStringList{QStringLiteral("tree"), QStringLiteral("link/a.fcs")} << QByteArray()
        << QByteArrayList{"tree/a.fcs", "tree/sub/b.fcs"};
    QTest::newRow("in a list") << QStringList{QStringLiteral("tree")}
                               << QByteArray("tree/sub/b.fcs\ntree/a.fcs\n")
                               << QByteArrayList{"tree/a.fcs", "tree/sub/b.fcs"};
}

// A file named alone and also met in a tree named in the same run is one file: handled and
// reported once, where it comes first.
void TestCliRun::fileNamedAndInATreeIsHandledOnce()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, list);
    QFETCH(QByteArrayList, reported);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("tree/sub")));
    writeFile(dir.filePath(QStringLiteral("tree/a.fcs")), Unmasked);
    writeFile(dir.filePath(QStringLiteral("tree/sub/b.fcs")), Unmasked);
    QVERIFY(QFile::link(QStringLiteral("tree"), dir.filePath(QStringLiteral("link"))));
    if (!list.isEmpty()) {
        writeFile(dir.filePath(QStringLiteral("list")), list);
        arguments << QStringLiteral("--files-from") << QStringLiteral("list");
    }
    const Run run =
        cli(QStringList{QStringLiteral("inspect"), QStringLiteral("-r")} + arguments, dir.path());
    QCOMPARE(run.status, 0);
    QList<QByteArray> lines = run.out.trimmed().split('\n');
    QCOMPARE(lines.takeLast(), QByteArray::number(reported.size()) + " files");
    QByteArrayList paths;
    for (const QByteArray &line : std::as_const(lines))
        paths << line.left(line.indexOf(": "));
    QCOMPARE(paths, reported);
}

void TestCliRun::directoryNamedAfterTheValue_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reported"); // in the output; "" for nothing of the kind

    const QString tree = QStringLiteral("study");
    const QString file = QStringLiteral("study/j doe 1954/visit 2/a.fcs");
    const QByteArray named = "a directory's name holds the PATIENT ID value";
    QTest::newRow("mask -r") << QStringList{QStringLiteral("mask"), QStringLiteral("-r"), tree} << 1
                             << named;
    QTest::newRow("mask -r --scope text")
        << QStringList{QStringLiteral("mask"), QStringLiteral("-r"), QStringLiteral("--scope"),
                       QStringLiteral("text"), tree}
        << 1 << named;
    QTest::newRow("audit -r") << QStringList{QStringLiteral("audit"), QStringLiteral("-r"), tree}
                              << 1 << QByteArray("also stands in a directory's name");
    // The user named it: the path as given is theirs (and the audit still finds the value).
    QTest::newRow("the named root's own name is not looked at")
        << QStringList{QStringLiteral("audit"), QStringLiteral("-r"),
                       QStringLiteral("study/j doe 1954")}
        << 1 << QByteArray();
    QTest::newRow("a file named by its path")
        << QStringList{QStringLiteral("mask"), file} << 0 << QByteArray();
}

// A study laid out by patients' names: the value in a directory's name between the named root
// and the file is left there, and said.
void TestCliRun::directoryNamedAfterTheValue()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, reported);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("study/j doe 1954/visit 2")));
    writeFile(dir.filePath(QStringLiteral("study/j doe 1954/visit 2/a.fcs")), Unmasked);
    const Run run = cli(arguments, dir.path());
    QTEST(run.status, "status");
    QCOMPARE(run.out.contains("directory's name"), !reported.isEmpty());
    QVERIFY2(run.out.contains(reported), run.out);
}

void TestCliRun::treeRefusals_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("named"); // the file is named on the command line, not walked to
    QTest::addColumn<bool>("written");
    QTest::addColumn<QByteArray>("reported");

    const QStringList none;
    QTest::newRow("a link to a file outside")
        << QStringLiteral("link") << none << false << false << QByteArray("pass --follow-links");
    QTest::newRow("a link, --follow-links")
        << QStringLiteral("link") << QStringList{QStringLiteral("--follow-links")} << false << true
        << QByteArray("PATIENT ID masked");
    QTest::newRow("a link named") << QStringLiteral("link") << none << true << true
                                  << QByteArray("PATIENT ID masked");
    QTest::newRow("a hard link") << QStringLiteral("hard") << none << false << false
                                 << QByteArray("2 names (hard links)");
    QTest::newRow("a hard link, --allow-hard-links")
        << QStringLiteral("hard") << QStringList{QStringLiteral("--allow-hard-links")} << false
        << true << QByteArray("PATIENT ID masked");
    QTest::newRow("a hard link named")
        << QStringLiteral("hard") << none << true << true << QByteArray("PATIENT ID masked");
    QTest::newRow("a dry run says so too")
        << QStringLiteral("hard") << QStringList{QStringLiteral("--dry-run")} << false << false
        << QByteArray("2 names (hard links)");
    const QStringList textScope{QStringLiteral("--scope"), QStringLiteral("text")};
    QTest::newRow("a link, text scope") << QStringLiteral("link") << textScope << false << false
                                        << QByteArray("pass --follow-links");
    QTest::newRow("a hard link, text scope") << QStringLiteral("hard") << textScope << false
                                             << false << QByteArray("2 names (hard links)");
    QTest::newRow("not FCS") << QStringLiteral("text") << none << false << false
                             << QByteArray("pass --any-file");
    QTest::newRow("not FCS named")
        << QStringLiteral("text") << none << true << false << QByteArray("pass --any-file");
    QTest::newRow("not FCS, --any-file")
        << QStringLiteral("text") << QStringList{QStringLiteral("--any-file")} << false << true
        << QByteArray("PATIENT ID masked");
}

// A copy made with cp -r keeps links, one made with cp -al shares the files: under -r, mask
// writes neither unless told, and says why. What is named is written as named.
void TestCliRun::treeRefusals()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, options);
    QFETCH(bool, named);
    QFETCH(bool, written);
    QFETCH(QByteArray, reported);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("tree")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("originals")));
    const QString original = dir.filePath(QStringLiteral("originals/a.fcs"));
    const QString inTree = dir.filePath(QStringLiteral("tree/a.fcs"));
    const QString neighbour = dir.filePath(QStringLiteral("tree/b.fcs"));
    writeFile(neighbour, Unmasked);
    QByteArray bytes = Unmasked;
    QByteArray maskedBytes = Masked;
    if (kind == QLatin1String("text")) {
        bytes = "notes: PATIENT ID\\J DOE 1954\\ to ask about";
        maskedBytes = "notes: PATIENT ID\\XXXXXXXXXX\\ to ask about";
        writeFile(inTree, bytes);
    } else {
        writeFile(original, bytes);
        if (kind == QLatin1String("link"))
            QVERIFY(QFile::link(original, inTree));
        else
            QVERIFY(test::makeHardLink(QFile::encodeName(original), QFile::encodeName(inTree)));
    }

    const QString target = named ? inTree : dir.filePath(QStringLiteral("tree"));
    const Run run = cli(QStringList{QStringLiteral("mask"), QStringLiteral("-r")} + options +
                            QStringList{target},
                        dir.path());
    QVERIFY2(run.out.contains(reported), run.out.constData());
    QVERIFY2(run.err.isEmpty(), run.err.constData());
    QCOMPARE(run.status, written ? 0 : 1); // a refusal needs a person
    const QString holder = kind == QLatin1String("text") ? inTree : original;
    const bool dryRun = options.contains(QStringLiteral("--dry-run"));
    QCOMPARE(readFile(holder), written && !dryRun ? maskedBytes : bytes);
    if (!named)
        QCOMPARE(readFile(neighbour), dryRun ? Unmasked : Masked);
}

// Many files in flight give the bytes and the report of one file after the other, in the
// paths' order, failures in the middle included.
void TestCliRun::jobsChangeNothingButTheTime()
{
    KEYBLOT_REQUIRE_SAMPLES();
    QTemporaryDir dir;
    QStringList listed;
    for (const QString &side : {QStringLiteral("one"), QStringLiteral("four")}) {
        const QString tree = dir.filePath(side + QStringLiteral("/tree"));
        QVERIFY(QDir().mkpath(tree + QStringLiteral("/sub")));
        const QStringList names = test::sampleNames();
        for (qsizetype i = 0; i < names.size(); ++i)
            test::copySample(names.at(i), i % 2 ? tree : tree + QStringLiteral("/sub"));
        makeFiles(tree + QStringLiteral("/crafted"), 20);
        // Failures in the middle: a dangling link in the walk, a missing file in the list.
        QVERIFY(QFile::link(QStringLiteral("gone.fcs"), tree + QStringLiteral("/m-dangling.fcs")));
        writeFile(dir.filePath(side + QStringLiteral("/list")),
                  "tree/crafted/f0003.fcs\ntree/m-missing.fcs\ntree/crafted/f0001.fcs\n");
    }
    const QStringList arguments = {
        QStringLiteral("mask"),         QStringLiteral("-r"),        QStringLiteral("--keyword"),
        QStringLiteral("PATIENT ID"),   QStringLiteral("--keyword"), QStringLiteral("SAMPLE ID"),
        QStringLiteral("--format"),     QStringLiteral("tsv"),       QStringLiteral("tree"),
        QStringLiteral("--files-from"), QStringLiteral("list"),      QStringLiteral("-j")};
    const Run one =
        cli(arguments + QStringList{QStringLiteral("1")}, dir.filePath(QStringLiteral("one")));
    const Run four =
        cli(arguments + QStringList{QStringLiteral("4")}, dir.filePath(QStringLiteral("four")));
    QCOMPARE(one.status, 3);
    QCOMPARE(four.status, 3);
    QCOMPARE(four.out, one.out);
    QCOMPARE(four.err, one.err);
    QVERIFY(one.out.contains("m-dangling.fcs") && one.out.contains("m-missing.fcs"));
    QVERIFY(one.out.contains("\tmasked\t"));

    QDir tree(dir.filePath(QStringLiteral("one/tree")));
    QDirIterator it(tree.path(), QDir::Files, QDirIterator::Subdirectories);
    int compared = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        const QString other =
            dir.filePath(QStringLiteral("four/tree/")) + tree.relativeFilePath(path);
        QVERIFY2(readFile(path) == readFile(other), qPrintable(path));
        ++compared;
    }
    QVERIFY(compared > 20);
}

void TestCliRun::closedOutputStillMasksEveryFile_data()
{
    QTest::addColumn<QString>("line");
    // The reader quits before the run writes a byte: every write meets a closed pipe.
    QTest::newRow("the reader went away")
        << QStringLiteral("{ sleep 0.5; \"$0\" mask -r tree; echo $? > status; } | true");
    QTest::newRow("standard output closed")
        << QStringLiteral("\"$0\" mask -r tree >&-; echo $? > status");
}

void TestCliRun::closedOutputStillMasksEveryFile()
{
    QFETCH(QString, line);
    QTemporaryDir dir;
    const QStringList files = makeFiles(dir.filePath(QStringLiteral("tree")), 300);
    const Run run = shell(line, {}, dir.path());
    QCOMPARE(run.status, 0);
    QCOMPARE(readFile(dir.filePath(QStringLiteral("status"))).trimmed(), QByteArray("3"));
    QVERIFY2(run.err.contains("cannot write the report"), run.err.constData());
    for (const QString &file : files)
        QCOMPARE(readFile(file), Masked);
}

// A run stopped while its output is held up ends with every line whole, the summary last, and
// each file either masked and reported, or untouched.
void TestCliRun::stopRequestEndsAtAWholeLine()
{
    QTemporaryDir dir;
    const QStringList files = makeFiles(dir.filePath(QStringLiteral("tree")), 3000);
    QProcess process;
    process.setWorkingDirectory(dir.path());
    process.start(QStringLiteral(KEYBLOT_CLI),
                  {QStringLiteral("mask"), QStringLiteral("-r"), QStringLiteral("-j"),
                   QStringLiteral("4"), QStringLiteral("tree")});
    QVERIFY(process.waitForStarted());
    // Nothing is read meanwhile: the pipe fills and the run waits to write.
    QThread::msleep(1000);
    QCOMPARE(QProcess::execute(QStringLiteral("kill"),
                               {QStringLiteral("-TERM"), QString::number(process.processId())}),
             0);
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 143);
    const QByteArray out = process.readAllStandardOutput();
    QVERIFY(out.endsWith('\n'));
    QList<QByteArray> lines = out.trimmed().split('\n');
    const QByteArray summary = lines.takeLast();
    QVERIFY2(summary.contains(" files, "), summary.constData());
    QVERIFY(lines.size() < files.size());
    // Workers stop after their file in hand, so the files handled need not be the first ones;
    // each is reported once, in the paths' order.
    QSet<QString> reported;
    QString last;
    for (const QByteArray &line : std::as_const(lines)) {
        const qsizetype colon = line.indexOf(": ");
        QVERIFY2(colon > 0 && line.mid(colon) == ": PATIENT ID masked, 10 bytes at byte 80",
                 line.constData());
        const QString path = dir.filePath(QString::fromUtf8(line.left(colon)));
        QVERIFY(path > last);
        last = path;
        reported.insert(path);
    }
    for (const QString &file : files)
        QCOMPARE(readFile(file), reported.contains(file) ? Masked : Unmasked);
}

void TestCliRun::stoppedRunSaysSoInEveryFormat_data()
{
    QTest::addColumn<QString>("format");
    for (const char *format : {"text", "tsv", "json", "jsonl"})
        QTest::newRow(format) << QString::fromLatin1(format);
}

// The report itself says that the run was stopped and what it did not reach, not only standard
// error and the exit status: a report kept alone must not pass for a whole run.
void TestCliRun::stoppedRunSaysSoInEveryFormat()
{
    QFETCH(QString, format);
    QTemporaryDir dir;
    makeFiles(dir.filePath(QStringLiteral("tree")), 3000);
    QProcess process;
    process.setWorkingDirectory(dir.path());
    process.start(QStringLiteral(KEYBLOT_CLI),
                  {QStringLiteral("mask"), QStringLiteral("-r"), QStringLiteral("-j"),
                   QStringLiteral("4"), QStringLiteral("--format"), format,
                   QStringLiteral("tree")});
    QVERIFY(process.waitForStarted());
    QThread::msleep(1000); // the output is not read: the run waits to write
    QCOMPARE(QProcess::execute(QStringLiteral("kill"),
                               {QStringLiteral("-TERM"), QString::number(process.processId())}),
             0);
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 143);
    const QByteArray out = process.readAllStandardOutput();
    const QByteArray last = out.trimmed().split('\n').last();
    const QByteArray words = "stopped by SIGTERM: ";
    if (format == QLatin1String("text") || format == QLatin1String("tsv")) {
        QVERIFY2(last.contains(words) && last.contains(" not reached, and the rest of the tree"),
                 last.constData());
        if (format == QLatin1String("tsv"))
            QCOMPARE(last.split('\t').at(11), QByteArray("stopped"));
        return;
    }
    QJsonObject summary;
    if (format == QLatin1String("json")) {
        const QJsonDocument document = QJsonDocument::fromJson(out);
        QVERIFY2(document.isArray(), out.right(300).constData());
        summary = document.array().last().toObject().value(QStringLiteral("summary")).toObject();
    } else {
        summary =
            QJsonDocument::fromJson(last).object().value(QStringLiteral("summary")).toObject();
    }
    const QJsonObject stopped = summary.value(QStringLiteral("stopped")).toObject();
    QCOMPARE(stopped.value(QStringLiteral("signal")).toString(), QStringLiteral("SIGTERM"));
    QVERIFY(stopped.value(QStringLiteral("not_reached")).isDouble());
    QCOMPARE(stopped.value(QStringLiteral("tree_cut")).toBool(), true);
    QVERIFY(summary.value(QStringLiteral("text")).toString().contains(QLatin1String(words)));
}

void TestCliRun::textScopeWritesNothingItCannotFinish_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QByteArray>("reason");
    // The CRC field lies past the limit, the values before it.
    QTest::newRow("a file size limit")
        << QStringLiteral("ulimit -f 100; \"$0\" mask --scope text data.fcs")
        << QByteArray("cannot write \"data.fcs\": File too large");
    QTest::newRow("another run holds the file")
        << QStringLiteral("flock data.fcs \"$0\" mask --scope text data.fcs")
        << QByteArray("cannot lock \"data.fcs\": Another run holds it");
}

// What stops a text-scope pass before its writes are done is a reported failure, and leaves
// the file as it was: never a file whose values are "X" under a CRC of the old ones.
void TestCliRun::textScopeWritesNothingItCannotFinish()
{
    QFETCH(QString, line);
    QFETCH(QByteArray, reason);
    if (line.startsWith(QLatin1String("flock")) &&
        QStandardPaths::findExecutable(QStringLiteral("flock")).isEmpty())
        QSKIP("no flock program");
    test::FcsSet set;
    set.keywords = {{"PATIENT ID", "J DOE 1954"}, {"$TOT", "100"}};
    set.dataSize = 200000;
    QList<test::FcsLayout> layout;
    QByteArray file = test::buildFcs({set}, &layout);
    quint16 crc = 0; // CRC-16/KERMIT, bit by bit
    for (char c : file.left(layout.first().crcAt)) {
        crc ^= uchar(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0x8408) : quint16(crc >> 1);
    }
    file.replace(layout.first().crcAt, 8, QByteArray::number(crc).rightJustified(8, '0'));
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("data.fcs")), file);
    const Run run = shell(line, {}, dir.path());
    QCOMPARE(run.status, 3);
    QVERIFY2(run.err.contains(reason), run.err.constData());
    QVERIFY2(run.out.contains("1 failed"), run.out.constData());
    QCOMPARE(readFile(dir.filePath(QStringLiteral("data.fcs"))), file);
}

void TestCliRun::progressStaysOnScreen_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("toFile");
    QTest::addColumn<bool>("listing");
    // audit lists nothing for masked files: a run with no report lines.
    for (const bool toFile : {false, true}) {
        const char *where = toFile ? "report to a file" : "report to the terminal";
        QTest::addRow("%s, many lines", where) << QStringLiteral("mask") << toFile << false;
        QTest::addRow("%s, no lines", where) << QStringLiteral("audit") << toFile << false;
    }
    // The audit would flag the empty files as not FCS; inspect only reads.
    QTest::newRow("a long listing") << QStringLiteral("inspect") << true << true;
}

// On a terminal of 40 columns (script makes one), the first draw delay set to none.
void TestCliRun::progressStaysOnScreen()
{
    QFETCH(QString, command);
    QFETCH(bool, toFile);
    QFETCH(bool, listing);
    if (QStandardPaths::findExecutable(QStringLiteral("script")).isEmpty())
        QSKIP("no script program to run on a terminal");
    QTemporaryDir dir;
    const QStringList files = makeFiles(dir.filePath(QStringLiteral("tree")), 400);
    if (listing) {
        for (int i = 0; i < 2100; ++i)
            writeFile(dir.filePath(QStringLiteral("tree/e%1.txt").arg(i)), QByteArray());
    }
    if (command == QLatin1String("audit"))
        QCOMPARE(
            cli({QStringLiteral("mask"), QStringLiteral("-r"), QStringLiteral("tree")}, dir.path())
                .status,
            0);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KEYBLOT_PROGRESS_DELAY_MS"), QStringLiteral("0"));
    const QString run = QStringLiteral("stty cols 40; '%1' %2 -r -j 2 tree%3; echo status $?")
                            .arg(QStringLiteral(KEYBLOT_CLI), command,
                                 toFile ? QStringLiteral(" > report") : QString());
    const Run terminal =
        shell(QStringLiteral("script -qec \"$1\" /dev/null"), {run}, dir.path(), environment);
    QCOMPARE(terminal.status, 0);
    const QByteArray screen = terminal.out;
    QVERIFY2(screen.contains("status 0"), screen.constData());

    // Draws start with a carriage return; each fits the terminal's 40 columns.
    QList<QByteArray> draws;
    for (const QByteArray &part : screen.split('\r')) {
        const QByteArray draw = part.split('\n').first();
        if (draw.contains("files/s") || draw.contains("listing:"))
            draws << draw;
    }
    QVERIFY2(!draws.isEmpty(), screen.constData());
    for (const QByteArray &draw : std::as_const(draws))
        QVERIFY2(draw.size() < 40, draw.constData());
    if (listing)
        QVERIFY2(screen.contains("listing: 1,024 entries"), screen.constData());
    // A report that goes elsewhere never erases it: the one clearing is the run's end.
    const qsizetype clearings = screen.count("\r" + QByteArray(8, ' '));
    if (toFile || command == QLatin1String("audit"))
        QVERIFY2(clearings <= 1, screen.constData());
    if (toFile) {
        const QByteArray report = readFile(dir.filePath(QStringLiteral("report")));
        QVERIFY(report.contains(listing ? "2500 files" : "400 files"));
        QVERIFY(!report.contains('\r'));
    }
}

QTEST_GUILESS_MAIN(TestCliRun)
#include "tst_cli_run.moc"
