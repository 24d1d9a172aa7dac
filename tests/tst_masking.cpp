// SPDX-License-Identifier: MIT
#include "masking/batch_check.h"
#include "masking/id_masking.h"
#include "masking/text_masking.h"
#include "masking/texts.h"
#include "platform/file_slot.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "tests/support/fakes.h"
#include "tests/support/fixtures.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

using namespace keyblot;
namespace texts = masking::texts;

namespace {

using ListOf = test::FileList;
using Fields = test::InfoTexts;

const QString P = texts::PatientId;
const QString S = texts::SampleId;

} // namespace

// Qt Test fixture for the masking core: inspection, the batch, the after-batch check and masking
// the rest, run on temporary copies of real sample files and on crafted files. The two members
// collect what the process hooks receive, so each test can check that nothing was reported and
// that the program was not ended.
class TestMasking : public QObject
{
    Q_OBJECT

    QStringList m_errors;
    // Exit codes passed to the end hook. The failure tests expect this to stay empty, because the
    // core returns its failure as a value and leaves ending the program to the caller.
    QList<int> m_ends;

private Q_SLOTS:
    // Qt Test calls this before each test function. It starts both lists empty and routes the
    // process hooks into them.
    void init();
    // Removes the hooks that init installed, so no later code can call lambdas that point at this
    // object.
    void cleanup();

    void fullPath_data();
    void fullPath();
    void inspection_data();
    void inspection();
    void inspectionWithoutCurrentEntry();
    void batchOnSamples_data();
    void batchOnSamples();
    void batchOnCraftedFiles();
    void batchReports_data();
    void batchReports();
    void batchWithNothingSelected();
    void batchStopsAtAMissingFile();
    void batchNotDoneUntilOnTheDisk();
    void checkAfterBatch_data();
    void checkAfterBatch();
    void maskTheRestStopsAtAVanishedFile();
};

void TestMasking::init()
{
    m_errors.clear();
    m_ends.clear();
    // Only the message text is kept; the first argument is dropped. The tests assert this list is
    // empty to show that nothing was reported as an error.
    platform::Process::setErrorSink([this](const QString &, const QString &m) { m_errors << m; });
    platform::Process::setEndHook([this](int code) { m_ends << code; });
}

void TestMasking::cleanup()
{
    platform::Process::resetHooks();
}

// At the root, FullPathOfSelection appends the name straight to the root, while BatchEntryPath
// always puts a separator between them, so the two expected paths differ. For a subdirectory both
// insert exactly one separator.
void TestMasking::fullPath_data()
{
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("inspected");
    QTest::addColumn<QString>("batched");
    const QString sep = platform::separator();
    const QString root = platform::systemRoot();
    QTest::newRow("root") << root << root + QStringLiteral("A.FCS")
                          << root + sep + QStringLiteral("A.FCS");
    const QString data = root + QStringLiteral("DATA");
    QTest::newRow("directory") << data << data + sep + QStringLiteral("A.FCS")
                               << data + sep + QStringLiteral("A.FCS");
}

void TestMasking::fullPath()
{
    QFETCH(QString, dir);
    ListOf list;
    list.dir = dir;
    list.current = QStringLiteral("A.FCS");
    QTEST(masking::FullPathOfSelection(list), "inspected");
    QTEST(masking::BatchEntryPath(dir, list.current), "batched");
}

// "order" is the sequence of field names written into fields.log. When the keyword is found,
// KeyWordStatus is written before Pt_Name; otherwise Pt_Name comes before KeyWordStatus.
void TestMasking::inspection_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("fileType");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("ptName");
    QTest::addColumn<QStringList>("order");

    const QStringList notFound{"CurrentFile", "FileType", "Pt_Name", "KeyWordStatus"};
    const QStringList found{"CurrentFile", "FileType", "KeyWordStatus", "Pt_Name"};
    // craftFcs puts the text part at byte offset 58; the 58 + 19 in batchOnCraftedFiles relies on
    // that. Byte numbers in the status texts count from 1.
    QTest::newRow("found") << test::craftFcs("\\$TOT\\5\\PATIENT ID\\J DOE\\$PAR\\2\\") << P
                           << "FCS"
                           << "'PATIENT ID' found"
                           << "J DOE" << found;
    // A file that is not FCS reports the keyword as not found in inspection, even though the batch
    // masks such a file (see notfcs.dat in batchOnCraftedFiles).
    QTest::newRow("not FCS, keyword present")
        << test::placed(3000, 301, "PATIENT ID\\J DOE\\") << P << "not FCS"
        << "'PATIENT ID' not found"
        << "not found" << notFound;
    QTest::newRow("only the other keyword") << test::craftFcs("\\SAMPLE ID\\S1\\") << P << "FCS"
                                            << "'PATIENT ID' not found"
                                            << "not found" << notFound;
    QTest::newRow("other keyword chosen") << test::craftFcs("\\SAMPLE ID\\S1\\") << S << "FCS"
                                          << "'SAMPLE ID' found"
                                          << "S1" << found;
    QTest::newRow("masked value") << test::craftFcs("\\PATIENT ID\\XXXXX\\") << P << "FCS"
                                  << "'PATIENT ID' found"
                                  << "XXXXX" << found;
    // Nothing stands between the two backslashes after the keyword, so the keyword counts as found
    // and the shown value is empty.
    QTest::newRow("empty value") << test::craftFcs("\\PATIENT ID\\\\$X\\1\\") << P << "FCS"
                                 << "'PATIENT ID' found"
                                 << "" << found;
    // The keyword stands where the value of $COM would be, so no value of its own can be located.
    QTest::newRow("no locatable value") << test::craftFcs("\\$COM\\PATIENT ID\\") << P << "FCS"
                                        << "'PATIENT ID' found, but no value can be located"
                                        << "no value can be located" << found;
    // The rule sees the first 2000 bytes under a backslash only: where the whole text part
    // holds the keyword, the status says where and Pt_Name shows its value.
    QTest::newRow("value under another delimiter")
        << test::craftFcs("|PATIENT ID|123456|$TOT|1|") << P << "FCS"
        << "'PATIENT ID' found, value at byte 71 (data set 1), but not as the batch looks for it"
        << "123456" << notFound;
    // Worked number: "\$COM\" (6 bytes), the 2000 c's and "\PATIENT ID\" (12 bytes) make 2018
    // bytes. 58 + 2018 = 2076 counted from 0, which is byte 2077 counted from 1.
    QTest::newRow("value after byte 2000")
        << test::craftFcs("\\$COM\\" + QByteArray(2000, 'c') + "\\PATIENT ID\\J DOE\\$TOT\\1\\")
        << P << "FCS"
        << "'PATIENT ID' not in the first 2000 bytes; found, value at byte 2077 (data set 1)"
        << "J DOE" << notFound;
    // The whole-text scan finds the keyword whatever its letter case, and the status marks it as
    // not matching what the batch looks for. 58 + 12 = 70 from 0 gives byte 71, the same as in the
    // pipe-delimited row.
    QTest::newRow("other letter case")
        << test::craftFcs("\\Patient ID\\J DOE\\$TOT\\1\\") << P << "FCS"
        << "'PATIENT ID' found, value at byte 71 (data set 1), but not as the batch looks for it"
        << "J DOE" << notFound;
    // The byte above 0x7F must come back as the matching Latin-1 character in Pt_Name.
    QTest::newRow("Latin-1 value")
        << test::craftFcs("\\PATIENT ID\\M\xfcller\\") << P << "FCS"
        << "'PATIENT ID' found" << QString::fromLatin1("M\xfcller") << found;
}

// Each row writes one file, makes it read-only, inspects it twice and checks that both passes give
// the same fields and write order. At the end the bytes must be unchanged and no error must have
// been reported.
void TestMasking::inspection()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, keyword);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.fcs"));
    test::writeFile(path, content);
    QFile(path).setPermissions(QFile::ReadOwner); // inspecting only reads

    ListOf list;
    list.dir = QDir::toNativeSeparators(dir.path());
    list.current = QStringLiteral("a.fcs");
    Fields fields;
    masking::MaskingState state;
    for (int pass = 0; pass < 2; ++pass) { // the same file twice writes the same texts
        // The log is cleared on every pass, so "order" is compared against this pass's writes
        // alone.
        fields.log.clear();
        QVERIFY(masking::InspectFile(state, keyword, list, fields));
        QCOMPARE(fields.CurrentFile, QDir::toNativeSeparators(path));
        // The state keeps the path that was shown, and it must equal the CurrentFile field
        // exactly.
        QCOMPARE(state.InspectPath, fields.CurrentFile);
        QTEST(fields.FileType, "fileType");
        QTEST(fields.KeyWordStatus, "status");
        QTEST(fields.Pt_Name, "ptName");
        QTEST(fields.log, "order");
        // Inspection must not leave the state's shared file handle open between passes.
        QVERIFY(!state.file1.isOpen());
    }
    QCOMPARE(test::readFile(path), content);
    QVERIFY(m_errors.isEmpty());
}

// With no current entry in the list, inspection still succeeds but writes no field and records no
// path.
void TestMasking::inspectionWithoutCurrentEntry()
{
    ListOf list;
    list.dir = QDir::tempPath();
    Fields fields;
    masking::MaskingState state;
    QVERIFY(masking::InspectFile(state, P, list, fields));
    QVERIFY(fields.log.isEmpty());
    QVERIFY(state.InspectPath.isEmpty());
}

// Every real file in one batch, for each keyword: a located value becomes a run of "X" and
// not one other byte changes; a second batch changes nothing.
void TestMasking::batchOnSamples_data()
{
    KEYBLOT_REQUIRE_SAMPLES();
    QTest::addColumn<QString>("keyword");
    QTest::newRow("SAMPLE ID") << S;
    QTest::newRow("PATIENT ID") << P;
}

void TestMasking::batchOnSamples()
{
    // Only SAMPLE ID has known values in the samples. For PATIENT ID the hash is empty, so every
    // sample must come out byte for byte as it went in.
    QFETCH(QString, keyword);
    // Values that are really there, between backslashes inside a backslash-delimited text part.
    const QHash<QString, QByteArray> values =
        keyword == S
            ? QHash<QString, QByteArray>{{"flowio__data1.fcs", "Default Patient ID"},
                                         {"flowcore__0877408774.B08", "Default Patient ID"},
                                         {"flowcore__060909.001", "NA"},
                                         {"flowcore__060909.002", "fitc"}}
            : QHash<QString, QByteArray>{};

    QTemporaryDir dir;
    ListOf list;
    list.dir = QDir::toNativeSeparators(dir.path());
    QHash<QString, QByteArray> before;
    for (const QString &name : test::sampleNames()) {
        before.insert(name, test::readFile(test::copySample(name, dir.path())));
        list.selected << int(list.names.size());
        list.names << name;
    }
    // Guards against a sample set that is missing or too small, which would make the comparisons
    // below prove nothing.
    QVERIFY(list.names.size() >= 20);

    masking::MaskingState state;
    Fields fields;
    QVERIFY(masking::MaskSelectedFiles(state, keyword, list, fields));
    QVERIFY(m_errors.isEmpty());
    for (const QString &name : list.names) {
        const QByteArray original = before.value(name);
        QByteArray expected = original;
        if (values.contains(name)) {
            const QByteArray value = values.value(name);
            // The search covers only the first 2000 bytes, the same window the batch reads. The
            // keyword, a backslash, the value and a backslash must appear together there.
            const QByteArray around = keyword.toLatin1() + '\\' + value + '\\';
            const qsizetype at = original.left(2000).indexOf(around);
            QVERIFY2(at >= 0, qPrintable(name));
            // The value starts one byte after the keyword, past its backslash. For "SAMPLE ID" (9
            // bytes) found at offset a, the X's start at a + 10 and run for the length of the
            // value.
            expected.replace(at + keyword.size() + 1, value.size(), QByteArray(value.size(), 'X'));
        }
        QCOMPARE(test::readFile(dir.filePath(name)), expected);
    }
    // A second batch on the already masked files must succeed and change nothing.
    QVERIFY(masking::MaskSelectedFiles(state, keyword, list, fields));
    for (const QString &name : list.names) {
        const QByteArray again = test::readFile(dir.filePath(name));
        // Masking only overwrites bytes, so every file keeps its size. Only files that had a value
        // differ from their originals.
        QCOMPARE(again.size(), before.value(name).size());
        QCOMPARE(again == before.value(name), !values.contains(name));
    }
}

// Small files whose every byte is known: exactly the value's bytes become "X".
void TestMasking::batchOnCraftedFiles()
{
    // from is the 0-based offset of the first byte that must become X, and length is how many. A
    // length of 0 means the file must stay exactly as written.
    struct Case
    {
        const char *name;
        QByteArray content;
        qsizetype from;
        qsizetype length;
    };
    const QByteArray eight = "J. DOE 7"; // eight bytes, a space among them
    // Only fcs.fcs, notfcs.dat and closing-at-2000.dat are masked. An empty value, another
    // delimiter, a different keyword, and a keyword or value that falls past byte 2000 all leave
    // their files untouched. fcs.fcs uses offset 58 + 19, where 19 is the length of
    // "\$TOT\5\PATIENT ID\".
    const QList<Case> cases = {
        {"fcs.fcs", test::craftFcs("\\$TOT\\5\\PATIENT ID\\" + eight + "\\$PAR\\2\\"), 58 + 19, 8},
        {"notfcs.dat", test::placed(2500, 301, "PATIENT ID\\" + eight + "\\"), 311, 8},
        {"empty.fcs", test::craftFcs("\\PATIENT ID\\\\$PAR\\2\\"), 0, 0},
        {"nobackslash.fcs", test::placed(2500, 1995, "ID\\") + "PATIENT ID\\far\\", 0, 0},
        {"pipes.fcs", test::craftFcs("|PATIENT ID|123456|$PAR|2|", 4000), 0, 0},
        {"other.fcs", test::craftFcs("\\SAMPLE ID\\S1\\"), 0, 0},
        {"value-at-2000.fcs", test::placed(2000, 1990, "PATIENT ID") + "\\ABC\\", 0, 0},
        {"closing-at-2000.dat", test::placed(2000, 1980, "PATIENT ID\\ABCDEFGH\\"), 1990, 8},
    };
    QTemporaryDir dir;
    ListOf list;
    list.dir = QDir::toNativeSeparators(dir.path());
    for (const Case &c : cases) {
        test::writeFile(dir.filePath(QLatin1String(c.name)), c.content);
        list.selected << int(list.names.size());
        list.names << QLatin1String(c.name);
    }
    masking::MaskingState state;
    Fields fields;
    QVERIFY(masking::MaskSelectedFiles(state, P, list, fields));
    QVERIFY(m_errors.isEmpty());
    for (const Case &c : cases) {
        QByteArray expected = c.content;
        if (c.length > 0) {
            // Checking the byte before from also confirms that the table's offsets line up with
            // the crafted content.
            QCOMPARE(expected.at(c.from - 1), '\\'); // the opening backslash stays
            expected.replace(c.from, c.length, QByteArray(c.length, 'X'));
        }
        QCOMPARE(test::readFile(dir.filePath(QLatin1String(c.name))), expected);
    }
}

// What each file shows while it is handled, and in which order the fields are written.
void TestMasking::batchReports_data()
{
    // "order" lists the field writes that come before the DONE banner, which the test removes
    // separately. In the found rows CurrentFile is written twice, then FileType, KeyWordStatus and
    // Pt_Name. In "not found", KeyWordStatus is written between the two CurrentFile writes and
    // Pt_Name is not written.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("fileType");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("ptNameWhileHandled");
    QTest::addColumn<QStringList>("order");

    QTest::newRow("found") << test::craftFcs("\\PATIENT ID\\J DOE\\") << "FCS"
                           << "found"
                           << "J DOE"
                           << QStringList{"CurrentFile", "CurrentFile", "FileType", "KeyWordStatus",
                                          "Pt_Name"};
    QTest::newRow("not FCS, found")
        << test::placed(2100, 40, "PATIENT ID\\ABC\\") << "FCS"
        << "found"
        << "ABC"
        << QStringList{"CurrentFile", "CurrentFile", "FileType", "KeyWordStatus", "Pt_Name"};
    QTest::newRow("empty value") << test::craftFcs("\\PATIENT ID\\\\") << "FCS"
                                 << "found"
                                 << ""
                                 << QStringList{"CurrentFile", "CurrentFile", "FileType",
                                                "KeyWordStatus", "Pt_Name"};
    QTest::newRow("not found") << test::craftFcs("\\SAMPLE ID\\S\\")
                               << "unknown; may still be 'FCS'"
                               << "NOT FOUND"
                               << "earlier text"
                               << QStringList{"CurrentFile", "KeyWordStatus", "CurrentFile",
                                              "FileType"};
    QTest::newRow("no locatable value")
        << test::craftFcs("|PATIENT ID|J DOE|") << "unknown; may still be 'FCS'"
        << "found, but no value can be located: not masked"
        << "not masked"
        << QStringList{"CurrentFile", "KeyWordStatus", "CurrentFile", "FileType", "Pt_Name"};
}

void TestMasking::batchReports()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    test::writeFile(dir.filePath(QStringLiteral("a.fcs")), content);
    ListOf list;
    list.dir = QDir::toNativeSeparators(dir.path());
    list.names = {QStringLiteral("a.fcs")};
    list.selected = {0};
    Fields fields;
    // A known earlier value, so a row that never writes Pt_Name while its file is handled can be
    // told apart.
    fields.Pt_Name = QStringLiteral("earlier text");
    masking::MaskingState state;
    QList<masking::BatchEntry> entries;
    // Passing a list makes the batch report one BatchEntry per handled file.
    QVERIFY(masking::MaskSelectedFiles(state, P, list, fields, &entries));
    QStringList notMasked;
    for (const masking::BatchEntry &e : std::as_const(entries)) {
        // Only entries whose value could not be located are collected. Only the "no locatable
        // value" row should produce one.
        if (e.where == masking::IdLocation::NoValue)
            notMasked.append(e.name.display());
    }
    QCOMPARE(notMasked, QTest::currentDataTag() == QLatin1String("no locatable value")
                            ? QStringList{QStringLiteral("a.fcs")}
                            : QStringList());
    // The shown path is the directory, a separator and the name, the same joining that
    // BatchEntryPath uses.
    QCOMPARE(fields.CurrentFile, list.dir + platform::separator() + QStringLiteral("a.fcs"));
    QTEST(fields.FileType, "fileType");
    QTEST(fields.KeyWordStatus, "status");
    QCOMPARE(fields.Pt_Name, texts::DoneBanner);
    // takeLast both checks that the banner was the final write and removes it, so the rest of the
    // log can be compared with "order".
    QCOMPARE(fields.log.takeLast(), QStringLiteral("Pt_Name")); // the DONE banner, last
    QTEST(fields.log, "order");
    const bool wrotePtName = fields.log.contains(QStringLiteral("Pt_Name"));
    QCOMPARE(wrotePtName, QTest::currentDataTag() != QLatin1String("not found"));
    QVERIFY(!state.file1.isOpen());
}

// Both passes select nothing: first with one name listed but unselected, then with no names at
// all. Each pass writes only the DONE banner to Pt_Name, leaves MaskCell empty and leaves the file
// on disk untouched.
void TestMasking::batchWithNothingSelected()
{
    QTemporaryDir dir;
    test::writeFile(dir.filePath(QStringLiteral("a.fcs")), test::craftFcs("\\PATIENT ID\\J DOE\\"));
    ListOf list;
    list.dir = QDir::toNativeSeparators(dir.path());
    list.names = {QStringLiteral("a.fcs")};
    masking::MaskingState state;
    for (const QStringList &names : {list.names, QStringList()}) {
        list.names = names;
        Fields fields;
        QVERIFY(masking::MaskSelectedFiles(state, P, list, fields));
        QCOMPARE(fields.log, QStringList{QStringLiteral("Pt_Name")});
        QCOMPARE(fields.Pt_Name, texts::DoneBanner);
    }
    QVERIFY(state.MaskCell.isEmpty());
    QCOMPARE(test::readFile(dir.filePath(QStringLiteral("a.fcs"))),
             test::craftFcs("\\PATIENT ID\\J DOE\\"));
}

// A selected file that vanished after the list was filled: the failure rule, with the files
// before it masked and the files after it untouched, and no banner.
void TestMasking::batchStopsAtAMissingFile()
{
    QTemporaryDir dir;
    const QByteArray content = test::craftFcs("\\PATIENT ID\\J DOE\\");
    ListOf list;
    list.dir = QDir::toNativeSeparators(dir.path());
    list.names = {QStringLiteral("1.fcs"), QStringLiteral("2.fcs"), QStringLiteral("3.fcs")};
    list.selected = {0, 1, 2};
    for (const QString &name : list.names)
        test::writeFile(dir.filePath(name), content);
    // The file is removed after the list is filled, so the batch meets a name that can no longer
    // be opened.
    QVERIFY(QFile::remove(dir.filePath(QStringLiteral("2.fcs"))));

    masking::MaskingState state;
    Fields fields;
    // Outcome tests false on failure and then carries the failure whose message is checked below.
    const masking::Outcome done = masking::MaskSelectedFiles(state, P, list, fields);
    QVERIFY(!done);
    QVERIFY(m_ends.isEmpty()); // the handler ends the program, not the core
    const QString message = done.failure->message();
    QVERIFY2(message.contains(QDir::toNativeSeparators(dir.filePath(QStringLiteral("2.fcs")))),
             qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("open")), qPrintable(message));
    QVERIFY2(message.contains(qt_error_string(ENOENT)), qPrintable(message));
    // Only 1.fcs came before the missing file, so the message counts 1 of the 3 selected files.
    QVERIFY2(message.contains(QStringLiteral("1 of the 3 selected files")), qPrintable(message));
    QVERIFY(fields.Pt_Name != texts::DoneBanner);
    // "J DOE" is five bytes long, so it becomes five X's between its backslashes.
    QVERIFY(test::readFile(dir.filePath(QStringLiteral("1.fcs"))).contains("\\XXXXX\\"));
    // The batch stops at the failure, so 3.fcs is never opened and keeps its original bytes.
    QCOMPARE(test::readFile(dir.filePath(QStringLiteral("3.fcs"))), content);
}

// The DONE banner comes only once the system has put what was written on the disk; when it
// cannot, the failure rule names the directory. Here the directory is moved away while its last
// file is in hand, so that it cannot be found to be put on the disk.
void TestMasking::batchNotDoneUntilOnTheDisk()
{
    // The test depends on the system writing a whole directory to disk at once, so it only runs on
    // Linux.
    if (QSysInfo::kernelType() != QLatin1String("linux"))
        QSKIP("only Linux puts written files on the disk for a whole directory at once");
    QTemporaryDir dir;
    const QString batch = dir.filePath(QStringLiteral("batch"));
    QVERIFY(QDir().mkpath(batch));
    ListOf list;
    list.dir = QDir::toNativeSeparators(batch);
    list.names = {QStringLiteral("1.fcs"), QStringLiteral("2.fcs")};
    list.selected = {0, 1};
    for (const QString &name : list.names)
        test::writeFile(QDir(batch).filePath(name), test::craftFcs("\\PATIENT ID\\J DOE\\"));
    Fields fields;
    int presented = 0;
    // onPresent runs each time a file's fields are presented. On the second call, which is while
    // the last file is in hand, the directory is renamed so the final write to disk cannot find
    // it.
    fields.onPresent = [&] {
        if (++presented == 2)
            QVERIFY(QDir().rename(batch, dir.filePath(QStringLiteral("moved"))));
    };
    masking::MaskingState state;
    const masking::Outcome done = masking::MaskSelectedFiles(state, P, list, fields);
    QVERIFY(!done);
    QVERIFY(m_ends.isEmpty()); // the handler ends the program, not the core
    const QString message = done.failure->message();
    // The message opens with the directory in native form exactly as the list holds it.
    QVERIFY2(message.startsWith(
                 QStringLiteral("Cannot finish writing the files in \"%1\": ").arg(list.dir)),
             qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("All 2 selected files had been handled")),
             qPrintable(message));
    QVERIFY(fields.Pt_Name != texts::DoneBanner);
    // Both were written all the same.
    for (const QString &name : list.names)
        QVERIFY(
            test::readFile(dir.filePath(QStringLiteral("moved/") + name)).contains("\\XXXXX\\"));
}

// Generates a main that runs TestMasking without a GUI application.
QTEST_GUILESS_MAIN(TestMasking)
namespace {

// Builds an FCS file with a single data set whose text part uses a backslash delimiter and holds
// the given keyword/value pairs.
QByteArray backslashFcs(const test::Pairs &pairs)
{
    test::FcsSet set;
    set.delimiter = '\\';
    set.keywords = pairs;
    return test::buildFcs({set});
}

// What checkBatch found, one word per finding: "unmasked@BYTE", "other:$FIL", "name",
// "no-value", "not-fcs", "unreadable", then "| " and the keywords it would mask.
QString described(const QList<masking::FileLeft> &left)
{
    QStringList words;
    for (const masking::FileLeft &file : left) {
        for (const masking::LeftFinding &f : file.findings) {
            switch (f.kind) {
            case masking::LeftKind::Unmasked:
                words << QStringLiteral("unmasked@%1").arg(f.byte);
                break;
            case masking::LeftKind::InOtherValue:
                words << QStringLiteral("other:") + QString::fromLatin1(f.keyword);
                break;
            case masking::LeftKind::InFileName:
                words << QStringLiteral("name");
                break;
            case masking::LeftKind::NoValue:
                words << QStringLiteral("no-value");
                break;
            case masking::LeftKind::NotFcs:
                words << QStringLiteral("not-fcs");
                break;
            case masking::LeftKind::Unreadable:
            case masking::LeftKind::CannotRead:
                words << QStringLiteral("unreadable");
                break;
            case masking::LeftKind::CrcNotVerifying:
                words << QStringLiteral("crc");
                break;
            case masking::LeftKind::Refused:
                words << QStringLiteral("refused");
                break;
            case masking::LeftKind::NotVouched:
                words << QStringLiteral("not-vouched@%1").arg(f.byte);
                break;
            }
        }
        QStringList keywords;
        for (const QByteArray &k : file.keywords)
            keywords << QString::fromLatin1(k);
        words << QStringLiteral("|") << keywords;
    }
    return words.join(QLatin1Char(' '));
}

} // namespace

// After the batch, the whole text part: what is left in a file, and what masking the rest
// would mask there.
void TestMasking::checkAfterBatch_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("left"); // described(); the byte is the value's, from 1

    const test::Pairs required = test::requiredKeywords();
    // 2100 c's in $COM push the pair past byte 2000, so the batch leaves it. indexOf returns the
    // offset of the backslash counted from 0; +1 reaches the value and +1 more counts from 1.
    const QByteArray late =
        backslashFcs(required + test::Pairs{{"$COM", QByteArray(2100, 'c')}, {"PATIENT ID", "JO"}});
    QTest::newRow("value after byte 2000")
        << "a.fcs" << late
        << QStringLiteral("unmasked@%1 | PATIENT ID").arg(late.indexOf("\\JO\\") + 2);
    QTest::newRow("masked fully by the batch")
        << "a.fcs" << backslashFcs(required + test::Pairs{{"PATIENT ID", "JANE DOE"}}) << "";
    // The value turns up in $FIL and $SRC in other letter cases. $FIL appears twice but is
    // reported only once, and both keywords are added to the ones masking the rest would mask.
    QTest::newRow("masked value also in $FIL, twice, and $SRC")
        << "a.fcs"
        << backslashFcs(required + test::Pairs{{"$FIL", "Jane Doe 1.fcs"},
                                               {"PATIENT ID", "JANE DOE"},
                                               {"$SRC", "jane doe"},
                                               {"$FIL", "jane doe"}})
        << "other:$FIL other:$SRC | PATIENT ID $FIL $SRC";
    // The batch masks the value inside the file, but the value is still found in the file name.
    QTest::newRow("masked value in the name only")
        << "JANE DOE.fcs" << backslashFcs(required + test::Pairs{{"PATIENT ID", "JANE DOE"}})
        << "name |";
    // "1000" is also the value of $TOT, so finding it there is treated as chance and nothing is
    // reported.
    QTest::newRow("a number that places the data is chance")
        << "a.fcs"
        << backslashFcs(test::Pairs{{"$BYTEORD", "1,2,3,4"},
                                    {"$DATATYPE", "I"},
                                    {"$MODE", "L"},
                                    {"$PAR", "1"},
                                    {"$TOT", "1000"},
                                    {"PATIENT ID", "1000"}})
        << "";
    // "AB" appears inside the $FIL value "AB.fcs", yet nothing is reported for that value.
    QTest::newRow("a short value is not looked for elsewhere")
        << "a.fcs" << backslashFcs(required + test::Pairs{{"$FIL", "AB.fcs"}, {"PATIENT ID", "AB"}})
        << "";
    // The name alone as a value: where a name would stand, it is no value the reader can
    // vouch for.
    QTest::newRow("keyword without a value")
        << "a.fcs" << test::craftFcs("\\$TOT\\1\\$COM\\PATIENT ID\\")
        << "no-value not-vouched@72 |";
    // A plain text file with no FCS header, reported as a single not-fcs finding with no keywords.
    QTest::newRow("not FCS") << "a.txt" << QByteArray("PATIENT ID\\J DOE\\") << "not-fcs |";
    // A name an ordinary reader takes for the keyword: nothing guesses where its value lies.
    const QByteArray variant = backslashFcs(required + test::Pairs{{"PATIENT ID", "JANE DOE"},
                                                                   {"$COM", QByteArray(2100, 'c')},
                                                                   {"PATIENT ID", "JO"},
                                                                   {"$PATIENT ID", "J SMITH"}});
    // Searching from 2000 finds the second pair. +10 for the keyword, +1 for its backslash and +1
    // to count from 1 gives +12. The $ name is reported at its own position counted from 1.
    QTest::newRow("the name with a $") << "a.fcs" << variant
                                       << QStringLiteral("unmasked@%1 not-vouched@%2 | PATIENT ID")
                                              .arg(variant.indexOf("PATIENT ID", 2000) + 12)
                                              .arg(variant.indexOf("$PATIENT ID") + 1);
}

// Runs the batch on one file, then checks what is left and what masking the rest leaves undone.
void TestMasking::checkAfterBatch()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, left);
    QTemporaryDir dir;
    test::writeFile(dir.filePath(name), content);
    // Every listed name is selected, so the single file is both handled and checked.
    const ListOf list = ListOf::allSelected(QDir::toNativeSeparators(dir.path()), {name});
    masking::MaskingState state;
    Fields fields;
    QList<masking::BatchEntry> entries;
    QVERIFY(masking::MaskSelectedFiles(state, P, list, fields, &entries));
    // One BatchEntry for the one selected file, which checkBatch needs as input.
    QCOMPARE(entries.size(), 1);
    const QByteArray afterBatch = test::readFile(dir.filePath(name));
    // The check reuses the state's file handle and text part left by the batch.
    const QList<masking::FileLeft> found =
        masking::checkBatch(P.toLatin1(), platform::NativePath::fromText(dir.path()), entries,
                            state.file1, state.textPart);
    QCOMPARE(described(found), left);
    QCOMPARE(test::readFile(dir.filePath(name)), afterBatch); // the check only reads

    // "Mask the rest" leaves to a person what the reader cannot vouch for.
    const masking::RestOutcome rest = masking::maskTheRest(
        found, dir.path(), platform::NativePath::fromText(dir.path()), state.file1);
    QVERIFY(rest);
    QStringList stillLeft;
    // Only the not-vouched findings are compared. What masking the rest leaves behind must be
    // exactly those, with the same byte positions, and nothing else of theirs.
    for (const QString &word : described(rest.left).split(QLatin1Char(' '))) {
        if (word.startsWith(QLatin1String("not-vouched")))
            stillLeft << word;
    }
    QStringList notVouched;
    for (const QString &word : left.split(QLatin1Char(' '))) {
        if (word.startsWith(QLatin1String("not-vouched")))
            notVouched << word;
    }
    QCOMPARE(stillLeft, notVouched);
}

// Masking the rest follows the failure rule: the file in hand and the step named, the files
// before it masked, those after it untouched.
void TestMasking::maskTheRestStopsAtAVanishedFile()
{
    QTemporaryDir dir;
    // The value lies past byte 2000, so the batch leaves it in place and checkBatch reports all
    // three files.
    const QByteArray late =
        backslashFcs(test::requiredKeywords() +
                     test::Pairs{{"$COM", QByteArray(2100, 'c')}, {"PATIENT ID", "JANE DOE"}});
    const QStringList names{QStringLiteral("1.fcs"), QStringLiteral("2.fcs"),
                            QStringLiteral("3.fcs")};
    for (const QString &name : names)
        test::writeFile(dir.filePath(name), late);
    const ListOf list = ListOf::allSelected(QDir::toNativeSeparators(dir.path()), names);
    masking::MaskingState state;
    Fields fields;
    QList<masking::BatchEntry> entries;
    QVERIFY(masking::MaskSelectedFiles(state, P, list, fields, &entries));
    const platform::NativePath native = platform::NativePath::fromText(dir.path());
    const QList<masking::FileLeft> left =
        masking::checkBatch(P.toLatin1(), native, entries, state.file1, state.textPart);
    QCOMPARE(left.size(), 3);
    QVERIFY(QFile::remove(dir.filePath(QStringLiteral("2.fcs"))));

    // Unlike in checkAfterBatch, the fields are passed here, so the rest is masked with progress
    // shown.
    const masking::RestOutcome rest =
        masking::maskTheRest(left, list.dir, native, state.file1, &fields);
    QVERIFY(!rest);
    QVERIFY(m_ends.isEmpty());
    const QString message = rest.failure->message();
    QVERIFY2(message.contains(QDir::toNativeSeparators(dir.filePath(QStringLiteral("2.fcs")))),
             qPrintable(message));
    // The failure names the open step first, then the path of the vanished file.
    QVERIFY2(message.startsWith(QStringLiteral("Cannot open")), qPrintable(message));
    // The system's words get a full stop, Keyblot's own sentences keep theirs.
    QVERIFY2(message.contains(QStringLiteral(".\n1 of the 3")), qPrintable(message));
    // A failure built directly: "verify" is the step, "a.fcs" is the subject, and the text already
    // ends with a full stop. The check shows that the message keeps that single full stop and then
    // starts a new line.
    const platform::Failure own{QStringLiteral("verify"),
                                QStringLiteral("a.fcs"),
                                QStringLiteral("Nothing was written."),
                                {}};
    QVERIFY2(
        own.message().startsWith(QStringLiteral("Cannot verify \"a.fcs\": Nothing was written.\n")),
        qPrintable(own.message()));
    QVERIFY2(message.contains(QStringLiteral("1 of the 3 files to mask had been masked before it")),
             qPrintable(message));
    QCOMPARE(test::readFile(dir.filePath(QStringLiteral("3.fcs"))), late);

    // The first is what the text scope makes of it.
    QTemporaryDir reference;
    // A fresh copy masked directly by maskTextFile with the Mask pass is the reference. 1.fcs from
    // masking the rest must match it byte for byte.
    test::writeFile(reference.filePath(QStringLiteral("1.fcs")), late);
    platform::FileSlot slot;
    QVERIFY(masking::maskTextFile(
                slot, platform::NativePath::fromText(reference.filePath(QStringLiteral("1.fcs"))),
                {"PATIENT ID"}, masking::TextPass::Mask)
                .ok());
    QCOMPARE(test::readFile(dir.filePath(QStringLiteral("1.fcs"))),
             test::readFile(reference.filePath(QStringLiteral("1.fcs"))));
}

#include "tst_masking.moc"
