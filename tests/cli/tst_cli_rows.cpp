// SPDX-License-Identifier: MIT
#include "cli/file_job.h"
#include "cli/report_rows.h"
#include "tests/support/fcs_builder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace keyblot;
using cli::Command;

namespace {

// A valid FCS 3.0 file whose PATIENT ID value starts at byte 80.
QByteArray withPatient(const QByteArray &value)
{
    return test::craftFcs("\\$TOT\\100\\PATIENT ID\\" + value + "\\$PAR\\2\\");
}

// The text format's phrases, one by one.
QStringList phrases(const cli::FileRows &rows)
{
    // Each end in rows.wordEnds closes one phrase in rows.words, and the two-byte "; " separator
    // is skipped before the next one: for "ab; cde" with ends {2, 7}, the first slice is bytes 0
    // to 2 ("ab"), from becomes 4, and the second slice takes 3 bytes ("cde").
    QStringList all;
    qsizetype from = 0;
    for (const qsizetype end : rows.wordEnds) {
        all << QString::fromUtf8(rows.words.sliced(from, end - from));
        from = end + 2; // "; "
    }
    return all;
}

} // namespace

// One file handled in process as keyblot-cli handles it, and the rows made of its result.
class TestCliRows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rows_data();
    void rows();

private:
    // One temporary directory is shared by every row, so a row's name may already be there from an
    // earlier row: a file of the same name is truncated before it is written, and a directory that
    // already exists still passes mkpath.
    QTemporaryDir m_dir;
};

void TestCliRows::rows_data()
{
    QTest::addColumn<Command>("command");
    QTest::addColumn<bool>("textScope");
    QTest::addColumn<bool>("dryRun");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("file"); // none: name is a directory
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<bool>("attention");
    QTest::addColumn<bool>("masked");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("failure"); // %1: the path
    QTest::addColumn<bool>("listed");

    // These two differ only in the PATIENT ID value, and both values are 5 bytes, which is why the
    // expected phrases say "5 bytes at byte 80".
    const QByteArray patient = withPatient("J DOE");
    const QByteArray masked = withPatient("XXXXX");
    const QByteArray notes = test::placed(2000, 300, "\\PATIENT ID\\J DOE\\");
    // An empty failure string stands for "no failure expected" in the rows below.
    const QString none;
    QTest::newRow("header mask") << Command::Mask << false << false << "a.fcs" << patient
                                 << QStringList{"PATIENT ID masked, 5 bytes at byte 80"} << false
                                 << true << false << none << true;
    // Attention is expected here only because the file name repeats the value in lower case, while
    // the same bytes under "a.fcs" expect none.
    QTest::newRow("header mask: the name holds the value")
        << Command::Mask << false << false << "j doe 2.fcs" << patient
        << QStringList{"PATIENT ID masked, 5 bytes at byte 80",
                       "the file name holds the PATIENT ID value"}
        << true << true << false << none << true;
    QTest::newRow("header dry run: no FCS header")
        << Command::Mask << false << true << "notes.txt" << notes
        << QStringList{"no valid FCS header at its start: not masked; pass --any-file to mask "
                       "it"}
        << true << false << true << none << true;
    QTest::newRow("header inspect")
        << Command::Inspect << false << false << "b.fcs" << patient
        << QStringList{"FCS", "PATIENT ID found, value at byte 80, 5 bytes"} << false << false
        << false << none << true;
    QTest::newRow("text mask: masked before")
        << Command::Mask << true << false << "c.fcs" << masked
        << QStringList{"PATIENT ID found, nothing to mask, data set 1, primary TEXT, value at "
                       "byte 80, 5 bytes"}
        << false << false << false << none << true;
    QTest::newRow("text mask: not FCS")
        << Command::Mask << true << false << "notes.txt" << notes
        << QStringList{"not an FCS file: not written"} << true << false << false << none << true;
    // A file already masked gives the audit nothing to say: no phrases, and the file is not
    // listed.
    QTest::newRow("audit: nothing to clear")
        << Command::Audit << true << false << "d.fcs" << masked << QStringList() << false << false
        << false << none << false;
    QTest::newRow("audit: a value not masked")
        << Command::Audit << true << false << "e.fcs" << patient
        << QStringList{"PATIENT ID holds a value that is not masked (data set 1, primary TEXT, "
                       "value at byte 80, 5 bytes); to clear it: mask --scope text"}
        << true << false << false << none << true;
    // An empty file column makes the test create a directory under this name, and the expected
    // failure gets the native path put in for %1.
    QTest::newRow("a directory in a list")
        << Command::Mask << false << false << "folder" << QByteArray() << QStringList() << false
        << false << false
        << "cannot open \"%1\": It is a directory: add -r to handle the files under it" << true;
}

// Every row's words, and what the tally counts; under --quiet no rows, and the same counts.
void TestCliRows::rows()
{
    QFETCH(Command, command);
    QFETCH(bool, textScope);
    QFETCH(bool, dryRun);
    QFETCH(QString, name);
    QFETCH(QByteArray, file);
    QFETCH(QString, failure);
    QFETCH(bool, refused);
    QVERIFY(m_dir.isValid());
    const QString path = m_dir.filePath(name);
    // An empty byte array is how a row asks for a directory instead of a file.
    if (file.isEmpty()) {
        QVERIFY(QDir().mkpath(path));
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(file), file.size());
    }

    cli::Options options;
    options.command = command;
    options.keywords = {"PATIENT ID"};
    options.scope = textScope ? cli::Scope::Text : cli::Scope::Header;
    options.dryRun = dryRun;
    const platform::NativePath native = platform::NativePath::fromText(path);
    // The same options run twice, without and then with quiet, so the tally fields must match in
    // both passes while only the words and rows differ.
    for (const bool quiet : {false, true}) {
        options.quiet = quiet;
        cli::FileWork work;
        const cli::FileRows rows =
            cli::rowsFor(options, native, cli::handleFile(options, work, native));
        QTEST(rows.attention, "attention");
        QTEST(rows.masked, "masked");
        // Only whether a refusal is present is checked, not its wording.
        QCOMPARE(!rows.refusal.isEmpty(), refused);
        // When no failure is expected, both sides are empty; otherwise the %1 in the row's text
        // becomes the path with native separators, as the failure reports it.
        QCOMPARE(rows.failure ? rows.failure->text : QString(),
                 failure.isEmpty() ? QString() : failure.arg(QDir::toNativeSeparators(path)));
        QTEST(rows.listed, "listed");
        if (quiet) {
            QVERIFY(rows.words.isEmpty());
            QVERIFY(rows.rows.isEmpty());
        } else {
            // Only the non-quiet pass has phrases to split and compare.
            QTEST(phrases(rows), "words");
        }
        // The first pass may have masked the file, so its original bytes are written back before
        // the quiet pass; a directory row has nothing to restore.
        if (!file.isEmpty()) {
            QFile f(path); // a second pass finds the file as the first left it
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(f.write(file), file.size());
        }
    }
}

QTEST_GUILESS_MAIN(TestCliRows)
#include "tst_cli_rows.moc"
