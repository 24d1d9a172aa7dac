// SPDX-License-Identifier: MIT
#include "masking/file_pass.h"
#include "masking/header_scan.h"
#include "platform/file_slot.h"
#include "tests/support/fcs_builder.h"
#include "tests/support/fixtures.h"

#include <QTemporaryDir>
#include <QTest>

using namespace keyblot;
using masking::HeaderScan;
using masking::IdLocation;

// Tests HeaderScan, which holds a fixed-size header window and finds a keyword's value in it,
// together with the file pass that masks that value. Each test builds a fresh HeaderScan and fills
// its window with setHeaderWindow or ReadHeaderWindow. It then calls LocateIdValue and checks the
// result together with KeyPos, OpenDelimPos, CloseDelimPos, ValueLen and IdValueText. Windows that
// do not start with a valid FCS header follow a plain backslash rule; valid headers restrict the
// value to their declared text part. The metatype declarations let IdLocation, PassMode and
// WriteRule travel in QTest data columns.
Q_DECLARE_METATYPE(IdLocation)
Q_DECLARE_METATYPE(masking::PassMode)
Q_DECLARE_METATYPE(masking::WriteRule)

namespace {

// The file with other text-part offsets in its header.
QByteArray withOffsets(QByteArray file, int begin, int end)
{
    // Overwrites the two 8-byte header fields at byte offsets 10 and 18 in place, so the file
    // keeps its length; 59, for example, becomes six spaces then "59". The numbers used here fit
    // in 8 characters, so nothing shifts.
    file.replace(10, 8, QByteArray::number(begin).rightJustified(8, ' '));
    file.replace(18, 8, QByteArray::number(end).rightJustified(8, ' '));
    return file;
}

} // namespace

// Each *_data slot supplies rows to the test slot of the same name, which QTest runs once per row.
class TestHeaderScan : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void signature_data();
    void signature();
    void locate_data();
    void locate();
    void fieldsKeptWhenKeywordAbsent();
    void textPartOfValidHeader_data();
    void textPartOfValidHeader();
    void readsOnlyTheWindow_data();
    void readsOnlyTheWindow();
    void samples_data();
    void samples();
    void passOnBytes_data();
    void passOnBytes();
};

// The signature check is exact and case-sensitive on the first three bytes: "FCS" followed by
// anything passes. Lower or mixed case, a leading space, or no bytes at all fail.
void TestHeaderScan::signature_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<bool>("expected");
    QTest::newRow("FCS3.0") << QByteArray("FCS3.0    ") << true;
    QTest::newRow("FCS then anything") << QByteArray("FCSxyz") << true;
    QTest::newRow("lower case") << QByteArray("fcs3.0") << false;
    QTest::newRow("mixed case") << QByteArray("FcS3.0") << false;
    QTest::newRow("leading space") << QByteArray(" FCS3.0") << false;
    QTest::newRow("empty file") << QByteArray() << false;
}

void TestHeaderScan::signature()
{
    QFETCH(QByteArray, start);
    QFETCH(bool, expected);
    HeaderScan scan;
    scan.setHeaderWindow(start);
    // setHeaderWindow always yields a window of HeaderSize bytes, even from an empty array, so the
    // signature check never reads past its end.
    QCOMPARE(scan.HeaderWindow.size(), masking::HeaderSize);
    QCOMPARE(scan.HasFcsSignature(), expected);
}

// Windows without a valid FCS header: the plain backslash rule.
void TestHeaderScan::locate_data()
{
    QTest::addColumn<QByteArray>("window");
    QTest::addColumn<QByteArray>("keyword");
    QTest::addColumn<IdLocation>("where");
    QTest::addColumn<int>("keyPos");
    QTest::addColumn<int>("openPos");
    QTest::addColumn<int>("closePos");
    QTest::addColumn<int>("valueLen");
    QTest::addColumn<QByteArray>("value");

    using test::placed;
    const QByteArray P = "PATIENT ID";
    const QByteArray S = "SAMPLE ID";
    // Positions are 1-based. The 10-byte keyword sits at 301–310 and the opening backslash at 311.
    // "J DOE" fills 312–316, so the closing backslash is at 317 and ValueLen is 5.
    QTest::newRow("worked example") << placed(2000, 301, P + "\\J DOE\\") << P << IdLocation::Found
                                    << 301 << 311 << 317 << 5 << QByteArray("J DOE");
    // Keyword matching is case-sensitive.
    QTest::newRow("other letter case not found")
        << placed(2000, 301, "Patient ID\\J DOE\\") << P << IdLocation::Absent << 0 << 0 << 0 << 0
        << QByteArray();
    QTest::newRow("sample id") << placed(2000, 40, S + "\\NA\\") << S << IdLocation::Found << 40
                               << 49 << 52 << 2 << QByteArray("NA");
    // Under the plain rule the first occurrence is taken even though it lies inside a $COM value.
    // The keyword is at 20–29, the backslash at 30, "first" at 31–35 and the close at 36.
    QTest::newRow("first occurrence wins, inside a value")
        << placed(2000, 10, "\\$COM\\see PATIENT ID\\first\\PATIENT ID\\second\\") << P
        << IdLocation::Found << 20 << 30 << 36 << 5 << QByteArray("first");
    // The opening delimiter is the first backslash after the keyword, not the byte right after it.
    // " NUMBER" spans 110–116, so the open is at 117, "12 34" at 118–122 and the close at 123.
    QTest::newRow("longer keyword passed over")
        << placed(2000, 100, "PATIENT ID NUMBER\\12 34\\") << P << IdLocation::Found << 100 << 117
        << 123 << 5 << QByteArray("12 34");
    QTest::newRow("empty value") << placed(2000, 100, P + "\\\\next\\") << P << IdLocation::Found
                                 << 100 << 110 << 111 << 0 << QByteArray();
    // A second backslash is not an escape: the value stops at the first backslash after the
    // opening one.
    QTest::newRow("doubled backslash ends the value")
        << placed(2000, 100, P + "\\AB\\\\CD\\") << P << IdLocation::Found << 100 << 110 << 113 << 2
        << QByteArray("AB");
    QTest::newRow("closing backslash at 2000")
        << placed(2000, 1980, P + "\\ABCDEFGH\\") << P << IdLocation::Found << 1980 << 1990 << 1999
        << 8 << QByteArray("ABCDEFGH");
    // Keyword at 1991–2000 fills the window to its last byte, so it is found but no delimiter fits
    // after it: NoValue with only KeyPos set.
    QTest::newRow("keyword at 1991 has no room for a value")
        << placed(2000, 1991, P) << P << IdLocation::NoValue << 1991 << 0 << 0 << 0 << QByteArray();
    // At 1992 the keyword would end at 2001, past the window, so it does not count as found at
    // all.
    QTest::newRow("keyword at 1992 runs past the window")
        << placed(2000, 1992, P) << P << IdLocation::Absent << 0 << 0 << 0 << 0 << QByteArray();
    // Without an opening backslash the close search must not restart at position 1.
    QTest::newRow("no backslash after the keyword")
        << placed(2000, 1, "\\A\\") + QByteArray() << P << IdLocation::Absent << 0 << 0 << 0 << 0
        << QByteArray();
    // Backslashes before the keyword are ignored; with none after it, the result is NoValue and
    // OpenDelimPos stays 0.
    QTest::newRow("backslashes only before the keyword")
        << placed(2000, 1, "\\AB\\ " + P + " no value") << P << IdLocation::NoValue << 6 << 0 << 0
        << 0 << QByteArray();
    QTest::newRow("opening backslash only")
        << placed(2000, 500, P + "\\unterminated") << P << IdLocation::NoValue << 500 << 510 << 0
        << 0 << QByteArray();
    // A short input is padded to the full window, and the padding does not disturb a value that
    // closes inside the input.
    QTest::newRow("short file keeps filler spaces")
        << (P + "\\J\\") << P << IdLocation::Found << 1 << 11 << 13 << 1 << QByteArray("J");
    // The padding adds no backslash, so a value left open at the end of a short input has no
    // close.
    QTest::newRow("short file ends inside the value")
        << (P + "\\JOHN") << P << IdLocation::NoValue << 1 << 11 << 0 << 0 << QByteArray();
    // Binary data between two backslashes is no value, whatever the window holds.
    QTest::newRow("control byte in the value")
        << placed(2000, 100, P + "\\AB" + QByteArray(1, '\0') + "CD\\") << P << IdLocation::NoValue
        << 100 << 110 << 116 << 5 << QByteArray();
    QTest::newRow("DEL in the value")
        << placed(2000, 100, P + "\\AB\x7f\\") << P << IdLocation::NoValue << 100 << 110 << 114 << 3
        << QByteArray();
    // TAB, LF and CR are accepted as text, while NUL and DEL make the value NoValue.
    QTest::newRow("TAB, LF and CR stand in text")
        << placed(2000, 100, P + "\\A\tB\nC\rD\\") << P << IdLocation::Found << 100 << 110 << 118
        << 7 << QByteArray("A\tB\nC\rD");
}

// Positions are compared for every result; the value text only for Found.
void TestHeaderScan::locate()
{
    QFETCH(QByteArray, window);
    QFETCH(QByteArray, keyword);
    QFETCH(IdLocation, where);
    HeaderScan scan;
    scan.setHeaderWindow(window);
    QCOMPARE(scan.LocateIdValue(keyword), where);
    QTEST(int(scan.KeyPos), "keyPos");
    QTEST(int(scan.OpenDelimPos), "openPos");
    QTEST(int(scan.CloseDelimPos), "closePos");
    QTEST(int(scan.ValueLen), "valueLen");
    if (where == IdLocation::Found)
        QTEST(scan.IdValueText(), "value");
}

// Shows that an Absent result resets only KeyPos. OpenDelimPos, CloseDelimPos and ValueLen keep
// the previous call's 311, 317 and 5, so callers must check the result before reading them. The
// zeros in locate's Absent rows come from a fresh HeaderScan.
void TestHeaderScan::fieldsKeptWhenKeywordAbsent()
{
    HeaderScan scan;
    scan.setHeaderWindow(test::placed(2000, 301, "PATIENT ID\\J DOE\\"));
    QCOMPARE(scan.LocateIdValue("PATIENT ID"), IdLocation::Found);
    scan.setHeaderWindow("FCS nothing here");
    QCOMPARE(scan.LocateIdValue("PATIENT ID"), IdLocation::Absent);
    QCOMPARE(int(scan.KeyPos), 0);
    QCOMPARE(int(scan.OpenDelimPos), 311);
    QCOMPARE(int(scan.CloseDelimPos), 317);
    QCOMPARE(int(scan.ValueLen), 5);
}

// A window that starts with a valid FCS header: a value counts only inside its text part,
// and only when that part is delimited by backslashes.
void TestHeaderScan::textPartOfValidHeader_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<IdLocation>("where");
    QTest::addColumn<QByteArray>("value");

    // With a valid header the text part's own delimiter must be a backslash; the value "J DOE"
    // lies between $BEGINDATA's value and $TOT.
    QTest::newRow("backslash text part")
        << test::craftFcs("\\$BEGINDATA\\0\\PATIENT ID\\J DOE\\$TOT\\10\\") << IdLocation::Found
        << QByteArray("J DOE");
    QTest::newRow("other delimiter, backslashes only in the data")
        << test::craftFcs("|$TOT|10|PATIENT ID|123456|$PAR|2|") << IdLocation::NoValue
        << QByteArray();
    QTest::newRow("other delimiter, backslashes inside a value")
        << test::craftFcs("/$FIL/C:\\DATA\\A.FCS/PATIENT ID/123/$X/C:\\B\\C/")
        << IdLocation::NoValue << QByteArray();
    // The value's close must fall inside the declared text part, here within one byte of its end.
    QTest::newRow("closing backslash past the text part")
        << test::craftFcs("\\$TOT\\10\\PATIENT ID\\J DOE") << IdLocation::NoValue << QByteArray();
    QByteArray badOffsets = test::craftFcs("|$TOT|1|", 0);
    // Bytes 10–17 hold the text part's begin offset; letters there make the header invalid, so the
    // plain rule applies to the bytes appended after it.
    badOffsets.replace(10, 8, "   abc  ");
    QTest::newRow("unreadable offsets: not a valid header, plain rule")
        << badOffsets + "PATIENT ID\\plain\\" << IdLocation::Found << QByteArray("plain");
    // Not a valid header either, and the text part's own delimiter is not a backslash: the
    // first two backslashes after the keyword lie in the event data.
    QTest::newRow("prefix before the header: event data between backslashes")
        << QByteArray(128, '\0') + test::craftFcs("|$TOT|10|PATIENT ID|123456|$PAR|2|")
        << IdLocation::NoValue << QByteArray();

    // The keyword is where its text stands as a keyword name.
    QTest::newRow("the keyword's text first inside another value")
        << test::craftFcs("\\$COM\\PATIENT ID removed\\PATIENT ID\\John Doe\\") << IdLocation::Found
        << QByteArray("John Doe");
    // Inside a valid header the keyword counts only as a whole keyword name. A match at the start
    // of "PATIENT IDTYPE" or inside a $COM value is passed over for the later exact name.
    QTest::newRow("the keyword's text first as the start of a longer keyword")
        << test::craftFcs("\\PATIENT IDTYPE\\MRN\\PATIENT ID\\123456789\\") << IdLocation::Found
        << QByteArray("123456789");
    QTest::newRow("the keyword's text never stands as a keyword name")
        << test::craftFcs("\\$COM\\PATIENT ID removed\\PATIENT IDTYPE\\MRN\\")
        << IdLocation::NoValue << QByteArray();
    QTest::newRow("control byte in the value") << test::craftFcs("\\PATIENT ID\\J\x01"
                                                                 "DOE\\$TOT\\10\\")
                                               << IdLocation::NoValue << QByteArray();

    // Declared offsets one byte off, as some writers declare them, are taken; two are not.
    const QByteArray text = "\\$TOT\\10\\PATIENT ID\\J DOE\\";
    // The crafted text part starts at offset 58 and the end offset is inclusive. This text is 26
    // bytes, so end is 83, the offset of its last backslash.
    const int begin = 58, end = begin + int(text.size()) - 1;
    // The tolerance is one byte either side: begin 59 or 57 is accepted, begin 60 is not.
    QTest::newRow("begin one byte past the delimiter")
        << withOffsets(test::craftFcs(text), begin + 1, end) << IdLocation::Found
        << QByteArray("J DOE");
    QTest::newRow("begin one byte before the delimiter")
        << withOffsets(test::craftFcs(text), begin - 1, end) << IdLocation::Found
        << QByteArray("J DOE");
    QTest::newRow("begin two bytes past the delimiter")
        << withOffsets(test::craftFcs(text), begin + 2, end) << IdLocation::NoValue << QByteArray();
    // With end 82 the closing backslash at 83 is one byte past the declared end and still
    // accepted; with end 81 it is two bytes past and rejected.
    QTest::newRow("closing backslash one byte past the end")
        << withOffsets(test::craftFcs(text), begin, end - 1) << IdLocation::Found
        << QByteArray("J DOE");
    QTest::newRow("closing backslash two bytes past the end")
        << withOffsets(test::craftFcs(text), begin, end - 2) << IdLocation::NoValue << QByteArray();
}

void TestHeaderScan::textPartOfValidHeader()
{
    QFETCH(QByteArray, file);
    QFETCH(IdLocation, where);
    HeaderScan scan;
    scan.setHeaderWindow(file);
    QCOMPARE(scan.LocateIdValue("PATIENT ID"), where);
    if (where == IdLocation::Found)
        QTEST(scan.IdValueText(), "value");
}

// Rows cover no content, less than the window, exactly the window, and far more than it.
void TestHeaderScan::readsOnlyTheWindow_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("short") << QByteArray("FCS3.0 short");
    QTest::newRow("exactly 2000") << QByteArray(2000, 'a');
    QTest::newRow("longer") << QByteArray(70000, '\\');
}

// ReadHeaderWindow leaves the slot open after reading, so the test closes it itself. The window
// must equal the first 2000 bytes, padded with spaces when the file is shorter. For 70000
// backslashes only 2000 are kept; for "exactly 2000" no padding is added.
void TestHeaderScan::readsOnlyTheWindow()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.fcs"));
    test::writeFile(path, content);
    platform::FileSlot slot;
    masking::StepFailure failure;
    HeaderScan scan;
    QVERIFY(scan.ReadHeaderWindow(slot, platform::NativePath::fromText(path),
                                  HeaderScan::Open::ForReading, failure));
    QVERIFY(slot.isOpen());
    QByteArray expected = content.left(2000);
    expected += QByteArray(2000 - expected.size(), ' ');
    QCOMPARE(scan.HeaderWindow, expected);
    QVERIFY(slot.close());
}

// The real files: the plain "first two backslashes" rule would point into event data in
// several of them; the located value must always lie inside the declared text part.
void TestHeaderScan::samples_data()
{
    // Every row needs the sample files from test::samplesDir.
    KEYBLOT_REQUIRE_SAMPLES();
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("keyword");
    QTest::addColumn<IdLocation>("where");
    QTest::addColumn<QByteArray>("value");
    const QByteArray S = "SAMPLE ID";
    QTest::newRow("data1 SAMPLE ID")
        << "flowio__data1.fcs" << S << IdLocation::Found << QByteArray("Default Patient ID");
    QTest::newRow("0877408774.B08 SAMPLE ID")
        << "flowcore__0877408774.B08" << S << IdLocation::Found << QByteArray("Default Patient ID");
    QTest::newRow("060909.001 SAMPLE ID")
        << "flowcore__060909.001" << S << IdLocation::Found << QByteArray("NA");
    QTest::newRow("3FITC_4PE '/' delimiter")
        << "flowio__3FITC_4PE_004.fcs" << S << IdLocation::NoValue << QByteArray();
    // data1 holds the text "Default Patient ID", but only as a value and in other letter case, so
    // the PATIENT ID keyword is Absent.
    QTest::newRow("data1 PATIENT ID")
        << "flowio__data1.fcs" << QByteArray("PATIENT ID") << IdLocation::Absent << QByteArray();
}

void TestHeaderScan::samples()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, keyword);
    QFETCH(IdLocation, where);
    HeaderScan scan;
    // Only the first 2000 bytes are used, the same window ReadHeaderWindow would keep.
    scan.setHeaderWindow(test::readFile(test::samplesDir() + QLatin1Char('/') + name).left(2000));
    QVERIFY(scan.HasFcsSignature());
    QCOMPARE(scan.LocateIdValue(keyword), where);
    if (where == IdLocation::Found)
        QTEST(scan.IdValueText(), "value");
}

void TestHeaderScan::passOnBytes_data()
{
    using masking::PassMode;
    using masking::WriteRule;
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<PassMode>("mode");
    QTest::addColumn<WriteRule>("rule");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QStringList>("findings");
    QTest::addColumn<bool>("withheld");

    // Builds a crafted file whose PATIENT ID value is the given bytes, then overwrites its first
    // six bytes with the version string.
    const auto fcs = [](const QByteArray &value, const QByteArray &version = "FCS3.0") {
        QByteArray file = test::craftFcs("\\$TOT\\100\\PATIENT ID\\" + value + "\\$PAR\\2\\");
        return file.replace(0, 6, version);
    };
    const QByteArray plain = fcs("J DOE");
    // Masking writes one 'X' per value byte, so "J DOE" becomes "XXXXX" and the file's length and
    // offsets stay the same.
    QTest::newRow("mask: the value's bytes only")
        << plain << PassMode::Mask << WriteRule::FcsHeaderOnly << "a.fcs" << fcs("XXXXX")
        << QStringList() << false;
    QTest::newRow("dry run: nothing written")
        << plain << PassMode::DryRun << WriteRule::FcsHeaderOnly << "a.fcs" << plain
        << QStringList() << false;
    // The name "j doe 2.fcs" holds the value in other letter case. It is still reported as a
    // finding while the file is masked as usual.
    QTest::newRow("the name holds the value: masked, and found")
        << plain << PassMode::Mask << WriteRule::FcsHeaderOnly << "j doe 2.fcs" << fcs("XXXXX")
        << QStringList{"value-in-file-name"} << false;
    // A rejected value leaves the bytes untouched and is reported as a no-value finding.
    QTest::newRow("a control byte: no value, nothing written")
        << fcs("J\x01"
               "DOE")
        << PassMode::Mask << WriteRule::FcsHeaderOnly << "a.fcs"
        << fcs("J\x01"
               "DOE")
        << QStringList{"no-value"} << false;
    // The header scope's rule is the window's: any version whose header declares a text part.
    QTest::newRow("version 9.9 is masked")
        << fcs("J DOE", "FCS9.9") << PassMode::Mask << WriteRule::FcsHeaderOnly << "a.fcs"
        << fcs("XXXXX", "FCS9.9") << QStringList() << false;
    const QByteArray notes = test::placed(2000, 300, "\\PATIENT ID\\J DOE\\");
    // Under FcsHeaderOnly a window without an FCS header is withheld unwritten; AnyFile masks it
    // by the plain rule.
    QTest::newRow("no FCS header: withheld") << notes << PassMode::Mask << WriteRule::FcsHeaderOnly
                                             << "a.txt" << notes << QStringList() << true;
    QTest::newRow("no FCS header, any file: masked")
        << notes << PassMode::Mask << WriteRule::AnyFile << "a.txt"
        << test::placed(2000, 300, "\\PATIENT ID\\XXXXX\\") << QStringList() << false;
}

// The pass on bytes in memory: what it writes, and what it reports as needing a person.
void TestHeaderScan::passOnBytes()
{
    // MemoryAccess works on the test's own array, so after the pass file holds what was written,
    // and it is compared with expected.
    QFETCH(QByteArray, file);
    QFETCH(masking::PassMode, mode);
    QFETCH(masking::WriteRule, rule);
    QFETCH(QString, fileName);
    QFETCH(QByteArray, expected);
    QFETCH(bool, withheld);
    HeaderScan scan;
    masking::MemoryAccess bytes(file);
    const masking::FileResult result = masking::runFilePass(
        scan, bytes, {"PATIENT ID"}, mode, rule, platform::NativePath::fromText(fileName));
    QVERIFY(result.ok());
    QCOMPARE(file, expected);
    QCOMPARE(result.withheld, withheld);
    // Attention is raised exactly when the file was withheld or any finding was reported.
    QCOMPARE(result.attention, withheld || !result.findings.isEmpty());
    QStringList kinds;
    for (const masking::Finding &f : result.findings)
        kinds << masking::findingKindName(f.kind);
    QTEST(kinds, "findings");
}

// Runs the tests without creating a GUI application.
QTEST_GUILESS_MAIN(TestHeaderScan)
#include "tst_header_scan.moc"
