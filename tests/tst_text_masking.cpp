// SPDX-License-Identifier: MIT
#include "masking/fcs_crc.h"
#include "masking/identity_keywords.h"
#include "masking/text_audit.h"
#include "masking/text_masking.h"
#include "platform/file_slot.h"
#include "platform/process.h"
#include "tests/support/fcs_builder.h"
#include "tests/support/fixtures.h"
#include "tests/support/unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace keyblot;
using namespace keyblot::masking;
using fcs::ByteRange;
using test::buildFcs;
using test::FcsLayout;
using test::FcsSet;
using test::Pairs;

Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(CrcAction)
Q_DECLARE_METATYPE(fcs::CrcVariant)

namespace {

const QByteArray P = "PATIENT ID";

FcsSet setOf(const Pairs &pairs, char delimiter = '/')
{
    FcsSet set;
    set.delimiter = delimiter;
    set.keywords = pairs;
    return set;
}

// The CRC as the standard describes it, one bit at a time: independent of the table the
// masking uses. The other variants the same way, most significant bit first.
quint16 referenceCrc(const QByteArray &bytes, fcs::CrcVariant variant = fcs::CrcVariant::Kermit)
{
    if (variant == fcs::CrcVariant::Kermit) {
        quint16 crc = 0;
        for (char ch : bytes) {
            crc ^= uchar(ch);
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 1) ? quint16((crc >> 1) ^ 0x8408) : quint16(crc >> 1);
        }
        return crc;
    }
    quint16 crc = variant == fcs::CrcVariant::Xmodem       ? 0
                  : variant == fcs::CrcVariant::CcittFalse ? 0xffff
                                                           : 0x1d0f;
    for (char ch : bytes) {
        crc ^= quint16(uchar(ch) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    return crc;
}

struct Pass
{
    bool ok = false;
    FileResult result;
    QByteArray after;
};

// The positioned writes a pass did (DryRun: would do), and the bytes in them: each CRC field
// rewritten, then each value.
int writesOf(const FileResult &r)
{
    int n = int(r.maskedValues());
    for (const CrcChange &c : r.crcs)
        n += c.action == CrcAction::Updated && c.after != c.before ? 1 : 0;
    return n;
}

qint64 bytesOf(const FileResult &r)
{
    qint64 n = 0;
    for (const ValueChange &v : r.changes)
        n += v.write ? v.value.size : 0;
    for (const CrcChange &c : r.crcs)
        n += c.action == CrcAction::Updated && c.after != c.before ? c.after.size() : 0;
    return n;
}

QString reasonOf(const FileResult &r)
{
    return r.failure ? r.failure->reason : QString();
}

Pass maskFile(const QString &path, const QList<QByteArray> &keywords,
              TextPass pass = TextPass::Mask)
{
    Pass p;
    platform::FileSlot file;
    p.result = maskTextFile(file, platform::NativePath::fromText(path), keywords, pass);
    p.ok = p.result.ok();
    p.after = test::readFile(path);
    return p;
}

// The supplemental TEXT declared to run past the file's end: it cannot be read.
QByteArray pastTheEnd(QByteArray file)
{
    const qsizetype at = file.indexOf("$ENDSTEXT/") + 10;
    file.replace(at, 10, QByteArray::number(file.size() + 50).rightJustified(10, '0'));
    return file;
}

// A primary TEXT that ends on PATIENT ID's value, with its declared end one byte late, on
// the first byte of the supplemental TEXT that follows at once.
QByteArray endOnSupplemental(const QByteArray &patient, const QByteArray &sample)
{
    const QByteArray supplemental = "/SAMPLE ID/" + sample + "/";
    const auto number = [](qint64 v) { return QByteArray::number(v).rightJustified(4, '0'); };
    const auto text = [&](qint64 sb, qint64 se) {
        return "/$TOT/10/$BEGINSTEXT/" + number(sb) + "/$ENDSTEXT/" + number(se) + "/PATIENT ID/" +
               patient + "/";
    };
    const qint64 textEnd = 58 + text(0, 0).size() - 1;
    const qint64 sb = textEnd + 1;
    const qint64 se = sb + supplemental.size() - 1;
    return test::fcsHeader(58, textEnd + 1, se + 1, se + 64, "FCS3.1") + text(sb, se) +
           supplemental + test::eventBytes(64);
}

// Findings as "kind keyword [other] | remedy", easy to type into a table.
QStringList describe(const QList<Finding> &findings)
{
    QStringList out;
    for (const Finding &f : findings) {
        QString line = findingKindName(f.kind);
        if (!f.keyword.isEmpty())
            line += QLatin1Char(' ') + QString::fromLatin1(f.keyword);
        if (!f.otherKeyword.isEmpty())
            line += QLatin1Char(' ') + QString::fromLatin1(f.otherKeyword);
        out << line + QStringLiteral(" | ") + f.remedy;
    }
    return out;
}

QList<Finding> auditBytes(QByteArray bytes, const QList<QByteArray> &keywords,
                          const QString &fileName)
{
    MemoryAccess access(bytes);
    return auditText(fcs::readText(access), keywords, fileName);
}

// Bytes in memory whose writes can be made to fail or to land wrong.
class FaultyAccess : public MemoryAccess
{
public:
    enum Fault { WriteRefused, WriteLandsWrong };
    FaultyAccess(QByteArray &bytes, Fault fault) : MemoryAccess(bytes), m_fault(fault) {}
    bool writeAt(qint64 offset, const QByteArray &bytes) override
    {
        if (m_fault == WriteRefused)
            return false;
        return MemoryAccess::writeAt(offset, QByteArray(bytes.size(), 'Y'));
    }
    QString errorString() const override { return QStringLiteral("No space left on device"); }

private:
    Fault m_fault;
};

// Bytes in memory whose writes stop after a number of them, as a pass killed there would.
class StoppingAccess : public MemoryAccess
{
public:
    StoppingAccess(QByteArray &bytes, int writes) : MemoryAccess(bytes), m_left(writes) {}
    bool writeAt(qint64 offset, const QByteArray &bytes) override
    {
        return m_left-- > 0 && MemoryAccess::writeAt(offset, bytes);
    }
    QString errorString() const override { return QStringLiteral("Killed"); }

private:
    int m_left;
};

// Bytes in memory that another run masks for its own keyword the moment this one asks for the
// lock, as a run that held it until then would have; or whose lock another run holds.
class ContendedAccess : public MemoryAccess
{
public:
    ContendedAccess(QByteArray &bytes, QByteArray otherKeyword, bool held)
        : MemoryAccess(bytes), m_bytes(bytes), m_otherKeyword(std::move(otherKeyword)), m_held(held)
    {}
    bool lock() override
    {
        ++locks;
        if (!m_otherKeyword.isEmpty() && locks == 1) {
            MemoryAccess other(m_bytes);
            otherRun = maskText(other, {m_otherKeyword}, TextPass::Mask);
        }
        return !m_held;
    }
    QString errorString() const override { return QStringLiteral("Another run holds it"); }
    int locks = 0;
    FileResult otherRun;

private:
    QByteArray &m_bytes;
    QByteArray m_otherKeyword;
    bool m_held;
};

} // namespace

class TestTextMasking : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        test::writeFile(path, bytes);
        return path;
    }

private Q_SLOTS:
    void masks_data();
    void masks();
    void writesNothing_data();
    void writesNothing();
    void failuresAfterTheCheck();
    void crcKnownAnswer();
    void crc_data();
    void crc();
    void crcForms_data();
    void crcForms();
    void anotherRunAtTheLock_data();
    void anotherRunAtTheLock();
    void stoppedPassIsFinished();
    void audit_data();
    void audit();
    void identityKeywords();
    void secondWitness_data();
    void secondWitness();
    void samples_data();
    void samples();
};

// The file masked, next to the same file built with the values already "X": the two must be
// byte for byte the same.
void TestTextMasking::masks_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArrayList>("keywords");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("writes");

    const QByteArrayList patient = {P};
    for (char d : {'\\', '/', '|', '#', '!', '\x0c', '\t', '\n', '\x1e'}) {
        const QByteArray escaped = QByteArray("J") + d + "DOE";
        QTest::addRow("delimiter 0x%02x, escape pair masked", uchar(d))
            << buildFcs({setOf({{"$COM", QByteArray(2100, 'c')}, {P, escaped}, {"$TOT", "10"}}, d)})
            << patient
            << buildFcs(
                   {setOf({{"$COM", QByteArray(2100, 'c')}, {P, "XXXXXX"}, {"$TOT", "10"}}, d)})
            << 1;
    }

    FcsSet first = setOf({{P, "J DOE"}, {"$TOT", "10"}});
    first.supplemental = {{"patient id", "J DOE 1957"}};
    FcsSet second = setOf({{"Patient Id", "4711"}, {"$COM", "J DOE"}}, '|');
    FcsSet firstX = setOf({{P, "XXXXX"}, {"$TOT", "10"}});
    firstX.supplemental = {{"patient id", "XXXXXXXXXX"}};
    FcsSet secondX = setOf({{"Patient Id", "XXXX"}, {"$COM", "J DOE"}}, '|');
    QTest::newRow("every occurrence, every segment and data set, any letter case")
        << buildFcs({first, second}) << patient << buildFcs({firstX, secondX}) << 3;
    QTest::newRow("several keywords")
        << buildFcs({setOf({{"$FIL", "jd.fcs"}, {P, "J"}, {"$OP", "Dr No"}})})
        << QByteArrayList{"$op", "$FIL", P}
        << buildFcs({setOf({{"$FIL", "XXXXXX"}, {P, "X"}, {"$OP", "XXXXX"}})}) << 3;
    QTest::newRow("empty value left as it is")
        << buildFcs({setOf({{P, ""}, {"$TOT", "10"}})}) << patient
        << buildFcs({setOf({{P, ""}, {"$TOT", "10"}})}) << 0;
    QTest::newRow("masked value left as it is")
        << buildFcs({setOf({{P, "XXXXX"}})}) << patient << buildFcs({setOf({{P, "XXXXX"}})}) << 0;
    QTest::newRow("partly masked value")
        << buildFcs({setOf({{P, "XXJ"}})}) << patient << buildFcs({setOf({{P, "XXX"}})}) << 1;
    QTest::newRow("value of spaces")
        << buildFcs({setOf({{P, " "}})}) << patient << buildFcs({setOf({{P, "X"}})}) << 1;
    QTest::newRow("unterminated last value, to the end of the segment")
        << test::craftFcs("/$TOT/10/PATIENT ID/J DOE") << patient
        << test::craftFcs("/$TOT/10/PATIENT ID/XXXXX") << 1;
    QTest::newRow("the keyword's name as another keyword's value")
        << buildFcs({setOf({{"$COM", "PATIENT ID"}, {P, "J"}, {"NOTE", P}})}) << patient
        << buildFcs({setOf({{"$COM", "PATIENT ID"}, {P, "X"}, {"NOTE", P}})}) << 1;
    QTest::newRow("no such keyword") << buildFcs({setOf({{"$TOT", "10"}})}) << patient
                                     << buildFcs({setOf({{"$TOT", "10"}})}) << 0;

    // Only a value's bytes: never a delimiter, nor a byte of the next segment.
    QTest::newRow("TEXT end one byte late, on the supplemental TEXT's delimiter")
        << endOnSupplemental("J DOE", "S1") << QByteArrayList{P, "SAMPLE ID"}
        << endOnSupplemental("XXXXX", "XX") << 2;
    QTest::newRow("doubled delimiter at the TEXT's declared end")
        << test::craftFcs("/$TOT/10/PATIENT ID/J DOE//") << patient
        << test::craftFcs("/$TOT/10/PATIENT ID/XXXXXX/") << 1;
    QTest::newRow("space delimiter doubled in the name")
        << test::craftFcs(" $TOT 10 PATIENT  ID J  DOE ") << patient
        << test::craftFcs(" $TOT 10 PATIENT  ID XXXXXX ") << 1;
    QTest::newRow("value starting with an escaped delimiter")
        << buildFcs({setOf({{"$FIL", "/data/run1.fcs"}, {P, "J"}})}) << QByteArrayList{"$FIL"}
        << buildFcs({setOf({{"$FIL", QByteArray(16, 'X')}, {P, "J"}})}) << 1;

    // $BEGINSTEXT 0 with an end: no supplemental TEXT, the primary masked as any other.
    QTest::newRow("supplemental TEXT begin 0, end on the primary's last byte")
        << test::zeroSupplementalBegin({{"$FIL", "J DOE 1.fcs"}, {"$OP", "Dr No"}, {P, "J DOE"}})
        << QByteArrayList{P, "$FIL", "$OP"}
        << test::zeroSupplementalBegin({{"$FIL", "XXXXXXXXXXX"}, {"$OP", "XXXXX"}, {P, "XXXXX"}})
        << 3;

    // A broken supplemental TEXT: the primary is masked, the broken part is not touched.
    FcsSet broken = setOf({{P, "J DOE"}});
    broken.supplemental = {{"SAMPLE ID", "S1"}};
    FcsSet brokenX = setOf({{P, "XXXXX"}});
    brokenX.supplemental = broken.supplemental;
    const QByteArray withBroken = pastTheEnd(buildFcs({broken}));
    const QByteArray expectedBroken = pastTheEnd(buildFcs({brokenX}));
    QTest::newRow("broken supplemental TEXT not touched")
        << withBroken << QByteArrayList{P, "SAMPLE ID"} << expectedBroken << 1;
}

void TestTextMasking::masks()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArrayList, keywords);
    QFETCH(QByteArray, expected);
    QFETCH(int, writes);
    const QString path = write(QStringLiteral("masks.fcs"), file);

    const Pass dry = maskFile(path, keywords, TextPass::DryRun);
    QVERIFY(dry.ok);
    QCOMPARE(dry.after, file);
    QCOMPARE(writesOf(dry.result), writes);
    QVERIFY(!dry.result.wrote);

    const Pass once = maskFile(path, keywords);
    QVERIFY2(once.ok, qPrintable(reasonOf(once.result)));
    QCOMPARE(once.after, expected);
    QCOMPARE(writesOf(once.result), writes);
    QCOMPARE(once.result.wrote, writes > 0);
    QCOMPARE(bytesOf(once.result), bytesOf(dry.result));
    // The check masks the reading's own bytes for a while: after it they are the file's again.
    for (const Pass *pass : {&dry, &once}) {
        for (const fcs::DataSet &set : pass->result.reading.dataSets) {
            for (const fcs::TextSegment &segment : set.segments) {
                if (segment.storageAt >= 0)
                    QCOMPARE(segment.bytes, file.mid(segment.range.offset, segment.range.size));
            }
        }
    }

    const Pass twice = maskFile(path, keywords);
    QVERIFY(twice.ok);
    QCOMPARE(twice.after, expected);
    QCOMPARE(writesOf(twice.result), 0);
}

void TestTextMasking::writesNothing_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArrayList>("keywords");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<Step>("step");

    const QByteArray plain = buildFcs({setOf({{P, "J DOE"}, {"$TOT", "10"}})});
    QByteArray notFcs = plain;
    notFcs[0] = 'X';
    QTest::newRow("no FCS header") << notFcs << QByteArrayList{P} << false << true << Step::Open;
    QByteArray fcs1 = plain;
    fcs1.replace(0, 6, "FCS1.0");
    QTest::newRow("FCS1.0") << fcs1 << QByteArrayList{P} << false << true << Step::Open;
    QTest::newRow("\"X\" as the delimiter")
        << test::craftFcs(test::textSegment(
               'X', test::requiredKeywords() +
                        Pairs{{"$BEGINDATA", "0"}, {"$ENDDATA", "0"}, {P, "J DOE"}}))
        << QByteArrayList{P} << false << false << Step::Verify;
    QTest::newRow("a keyword that lays out the data")
        << plain << QByteArrayList{P, "$tot"} << false << false << Step::Verify;
    QTest::newRow("$P3R") << plain << QByteArrayList{"$P3R"} << false << false << Step::Verify;
    QTest::newRow("$P12DATATYPE, any letter case")
        << plain << QByteArrayList{P, "$p12DataType"} << false << false << Step::Verify;
    QTest::newRow("$P2G and $CSV1FLAG")
        << plain << QByteArrayList{"$P2G", "$CSV1FLAG"} << false << false << Step::Verify;
    // The reader weighs an offset written without "$" against the one with it: an "X" there
    // would make the TEXT unreadable.
    const QByteArray bare = buildFcs({setOf({{P, "J DOE"}, {"$TOT", "10"}, {"NEXTDATA", "0"}})});
    QTest::newRow("NEXTDATA without $, asked in words")
        << bare << QByteArrayList{P, "Next_Data"} << false << false << Step::Verify;
    // Inside a value to mask, a name that the reader cannot vouch for: an "X" over it would
    // hide the name, and leave what a reader that does not undo the doubled "/" takes for its
    // value.
    QTest::newRow("a name inside a value to mask")
        << buildFcs({setOf({{"$COM", "ward/PATIENT ID/J DOE"}, {P, "J DOE"}, {"$TOT", "10"}})})
        << QByteArrayList{P, "$COM"} << false << false << Step::Verify;
    QTest::newRow("read-only file with a value")
        << plain << QByteArrayList{P} << true << false << Step::Write;
    QTest::newRow("read-only file without one")
        << plain << QByteArrayList{"SAMPLE ID"} << true << true << Step::Open;
}

void TestTextMasking::writesNothing()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArrayList, keywords);
    QFETCH(bool, readOnly);
    QFETCH(bool, ok);
    // Writing is never refused to root, whatever the mode bits say.
    if (readOnly && !test::runWherePermissionsBind())
        return;
    const QString path = write(QStringLiteral("nothing.fcs"), file);
    if (readOnly) {
        QVERIFY(QFile(path).setPermissions(QFile::ReadOwner));
        QFile probe(path);
        if (probe.open(QIODevice::ReadWrite)) {
            probe.close();
            QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
            QSKIP("file permissions do not bind this process (root)");
        }
    }
    const Pass pass = maskFile(path, keywords);
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    QCOMPARE(pass.ok, ok);
    QCOMPARE(pass.after, file);
    QVERIFY(!pass.result.wrote);
    if (!ok) {
        QTEST(pass.result.failure->step, "step");
        QVERIFY(!pass.result.failure->reason.isEmpty());
        QVERIFY(pass.result.failure->context.isEmpty()); // nothing was written
    }
}

void TestTextMasking::failuresAfterTheCheck()
{
    const QByteArray plain = buildFcs({setOf({{P, "J DOE"}, {"$SRC", "ward 4"}})});
    QByteArray bytes = plain;
    FaultyAccess refused(bytes, FaultyAccess::WriteRefused);
    FileResult result;
    result = maskText(refused, {P, "$SRC"}, TextPass::Mask);
    QVERIFY(!result.ok());
    QCOMPARE(result.failure->step, Step::Write);
    QCOMPARE(reasonOf(result), QStringLiteral("No space left on device"));
    QVERIFY(!result.wrote);

    FaultyAccess wrong(bytes, FaultyAccess::WriteLandsWrong);
    result = maskText(wrong, {P}, TextPass::Mask);
    QVERIFY(!result.ok());
    QCOMPARE(result.failure->step, Step::ReadBack);
    QVERIFY(result.wrote);
}

void TestTextMasking::crcKnownAnswer()
{
    // The check value of CRC-16/KERMIT, the CRC that FCS 3.x defines.
    QCOMPARE(referenceCrc("123456789"), quint16(0x2189));
    QCOMPARE(fcs::crc16(0, "123456789", 9), quint16(0x2189));
    QCOMPARE(fcs::crc16(fcs::crc16(0, "1234", 4), "56789", 5), quint16(0x2189));
    // And of the variants that writers use besides, given whole and in pieces.
    const struct
    {
        fcs::CrcVariant variant;
        quint16 check;
    } checks[] = {{fcs::CrcVariant::Kermit, 0x2189},
                  {fcs::CrcVariant::Xmodem, 0x31c3},
                  {fcs::CrcVariant::CcittFalse, 0x29b1},
                  {fcs::CrcVariant::AugCcitt, 0xe5cc}};
    for (const auto &c : checks) {
        QCOMPARE(referenceCrc("123456789", c.variant), c.check);
        fcs::CrcSums whole;
        whole.add("123456789", 9);
        QCOMPARE(whole.value(c.variant), c.check);
        fcs::CrcSums pieces;
        pieces.add("1234", 4);
        pieces.add("", 0);
        pieces.add("56789", 5);
        QCOMPARE(pieces.value(c.variant), c.check);
        const QByteArray long_ = test::eventBytes(100000);
        fcs::CrcSums big;
        big.add(long_.constData(), long_.size());
        QCOMPARE(big.value(c.variant), referenceCrc(long_, c.variant));
    }
}

// A data set whose CRC field verifies before masking verifies after it, in the field's own
// form; one that does not verify, and fields that hold no CRC, are left as they were.
void TestTextMasking::crc_data()
{
    QTest::addColumn<QString>("form");    // printf form of the field, "" for fixed text
    QTest::addColumn<QByteArray>("text"); // the field when form is ""
    QTest::addColumn<bool>("valid");      // the field holds the right CRC
    QTest::addColumn<CrcAction>("action");
    QTest::addColumn<fcs::CrcVariant>("variant");
    const fcs::CrcVariant K = fcs::CrcVariant::Kermit;

    QTest::newRow("decimal, zeros") << "%08u" << QByteArray() << true << CrcAction::Updated << K;
    QTest::newRow("decimal, spaces") << "%8u" << QByteArray() << true << CrcAction::Updated << K;
    QTest::newRow("decimal, left-aligned")
        << "%-8u" << QByteArray() << true << CrcAction::Updated << K;
    QTest::newRow("hexadecimal, upper case")
        << "%08X" << QByteArray() << true << CrcAction::Updated << K;
    QTest::newRow("hexadecimal, lower case")
        << "%8x" << QByteArray() << true << CrcAction::Updated << K;
    QTest::newRow("does not verify")
        << "%08u" << QByteArray() << false << CrcAction::NotVerifying << K;
    QTest::newRow("not computed") << "" << QByteArray("00000000") << false << CrcAction::None << K;
    QTest::newRow("blank") << "" << QByteArray("        ") << false << CrcAction::None << K;
    QTest::newRow("no number") << "" << QByteArray("FCS3.0  ") << false << CrcAction::None << K;
    // Writers that use another CRC on the same polynomial: rewritten in theirs.
    QTest::newRow("CRC-16/AUG-CCITT, hexadecimal")
        << "%08X" << QByteArray() << true << CrcAction::Updated << fcs::CrcVariant::AugCcitt;
    QTest::newRow("CRC-16/CCITT-FALSE, decimal")
        << "%8u" << QByteArray() << true << CrcAction::Updated << fcs::CrcVariant::CcittFalse;
    QTest::newRow("CRC-16/XMODEM, hexadecimal")
        << "%-8x" << QByteArray() << true << CrcAction::Updated << fcs::CrcVariant::Xmodem;
    QTest::newRow("CRC-16/AUG-CCITT that does not verify")
        << "%08X" << QByteArray() << false << CrcAction::NotVerifying << fcs::CrcVariant::AugCcitt;
}

void TestTextMasking::crc()
{
    QFETCH(QString, form);
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(CrcAction, action);
    QFETCH(fcs::CrcVariant, variant);
    QList<FcsLayout> layout;
    FcsSet set = setOf({{"$TOT", "10"}, {P, "J DOE"}});
    set.supplemental = {{"$SRC", "ward 4"}};
    set.dataSize = 3000;
    // The second data set keeps no CRC: only the first one's field may change.
    QByteArray file = buildFcs({set, setOf({{P, "K ROE"}})}, &layout);
    const qint64 at = layout.first().crcAt;
    const auto field = [&](const QByteArray &bytes) {
        const quint16 crc = quint16(referenceCrc(bytes.left(at), variant) + (valid ? 0 : 1));
        return form.isEmpty() ? text
                              : QByteArray(qPrintable(QString::asprintf(qPrintable(form), crc)));
    };
    file.replace(at, 8, field(file));
    const QString path = write(QStringLiteral("crc.fcs"), file);

    const Pass pass = maskFile(path, {P, "$SRC"});
    QVERIFY2(pass.ok, qPrintable(reasonOf(pass.result)));
    QCOMPARE(pass.result.crcs.size(), 2);
    QTEST(pass.result.crcs.first().action, "action");
    QCOMPARE(pass.result.crcs.last().action, CrcAction::None);
    QCOMPARE(pass.result.maskedValues(), 3);
    const QByteArray fieldAfter = pass.after.mid(at, 8);
    if (action == CrcAction::Updated) {
        // A hexadecimal field without letters does not show their case: upper case then.
        const bool letters = file.mid(at, 8).toUpper() != file.mid(at, 8).toLower();
        QCOMPARE(fieldAfter, letters ? field(pass.after) : field(pass.after).toUpper());
        QCOMPARE(pass.result.crcs.first().variant, variant);
        QCOMPARE(writesOf(pass.result), 4);
    } else {
        QCOMPARE(fieldAfter, file.mid(at, 8));
        QCOMPARE(writesOf(pass.result), 3);
    }
    // Nothing else but the values and the field.
    for (qsizetype i = 0; i < file.size(); ++i) {
        if (pass.after[i] != file[i])
            QVERIFY((pass.after[i] == 'X') || (i >= at && i < at + 8));
    }
}

void TestTextMasking::anotherRunAtTheLock_data()
{
    QTest::addColumn<QByteArray>("mine");  // this pass's keyword
    QTest::addColumn<QByteArray>("other"); // the other run's, "" for none
    QTest::addColumn<bool>("held");        // the other run still holds the lock
    QTest::addColumn<int>("locks");        // times this pass asks for it
    QTest::addColumn<int>("planned");      // positioned writes this pass made or would make
    // The other run rewrote the CRC over its own "X": this pass, planned before, would have
    // written one over the old bytes. It reads again under the lock and starts afresh.
    QTest::newRow("another keyword masked before the lock")
        << P << QByteArray("SAMPLE ID") << false << 1 << 2;
    QTest::newRow("the same keyword masked before the lock") << P << P << false << 1 << 0;
    QTest::newRow("no other run") << P << QByteArray() << false << 1 << 2;
    QTest::newRow("held by another run: nothing written") << P << QByteArray() << true << 1 << 2;
    QTest::newRow("nothing to write: the lock is not asked for")
        << QByteArray("OPERATOR") << QByteArray() << true << 0 << 0;
}

void TestTextMasking::anotherRunAtTheLock()
{
    QFETCH(QByteArray, mine);
    QFETCH(QByteArray, other);
    QFETCH(bool, held);
    QList<FcsLayout> layout;
    FcsSet set = setOf({{"$TOT", "10"}, {P, "J DOE"}, {"SAMPLE ID", "JD-1954"}});
    set.dataSize = 3000;
    QByteArray file = buildFcs({set}, &layout);
    const qint64 at = layout.first().crcAt;
    file.replace(at, 8, QByteArray::number(referenceCrc(file.left(at))).rightJustified(8, '0'));
    const QByteArray before = file;

    ContendedAccess access(file, other, held);
    const FileResult result = maskText(access, {mine}, TextPass::Mask);
    QTEST(access.locks, "locks");
    QTEST(writesOf(result), "planned");
    if (held && access.locks > 0) {
        QVERIFY(result.failure);
        QCOMPARE(result.failure->step, Step::Lock);
        QCOMPARE(file, before);
        return;
    }
    QVERIFY2(result.ok(), qPrintable(reasonOf(result)));
    // Whatever the two runs did, the CRC verifies over the bytes they left.
    QCOMPARE(file.mid(at, 8),
             QByteArray::number(referenceCrc(file.left(at))).rightJustified(8, '0'));
    const bool masksMine = mine == P;
    QCOMPARE(file.contains("J DOE"), !masksMine);
    QCOMPARE(file.contains("JD-1954"), other != "SAMPLE ID");
}

namespace {

enum CrcForm { NulPadded, Prefixed, PrefixedRight, LateEnd, Alike, Wrong };

QByteArray crcText(int form, quint16 crc)
{
    switch (form) {
    case NulPadded:
        return QByteArray::number(crc, 16).toUpper().leftJustified(8, '\0');
    case Prefixed:
        return "0x" + QByteArray::number(crc, 16).toUpper().rightJustified(6, '0');
    case PrefixedRight:
        return ("0x" + QByteArray::number(crc, 16)).rightJustified(8, ' ');
    default:
        return QByteArray::number(crc).rightJustified(8, '0');
    }
}

} // namespace

// Fields in the forms some writers use: each verifies after masking in its own form. One that
// reads alike in decimal and hexadecimal cannot be rewritten: the values are masked all the
// same and the field is reported. The audit checks the CRC as the pass does.
void TestTextMasking::crcForms_data()
{
    QTest::addColumn<int>("form");
    QTest::addColumn<CrcAction>("action");
    QTest::newRow("hexadecimal, NUL-padded") << int(NulPadded) << CrcAction::Updated;
    QTest::newRow("0x, zero-padded") << int(Prefixed) << CrcAction::Updated;
    QTest::newRow("0x, lower case, right-aligned") << int(PrefixedRight) << CrcAction::Updated;
    QTest::newRow("DATA's declared end on the field's first byte")
        << int(LateEnd) << CrcAction::Updated;
    QTest::newRow("reads alike in decimal and hexadecimal") << int(Alike) << CrcAction::FormUnknown;
    QTest::newRow("does not verify") << int(Wrong) << CrcAction::NotVerifying;
}

void TestTextMasking::crcForms()
{
    QFETCH(int, form);
    QFETCH(CrcAction, action);
    QList<FcsLayout> layout;
    QByteArray file = buildFcs({setOf({{"$TOT", "10"}, {P, "J DOE"}})}, &layout);
    const FcsLayout l = layout.first();
    const auto crcOf = [&](const QByteArray &bytes) {
        return fcs::crc16(0, bytes.constData(), l.crcAt);
    };
    QByteArray masked = file;
    masked.replace(masked.indexOf("J DOE"), 5, "XXXXX");
    if (form == LateEnd) {
        const QByteArray end = QByteArray::number(l.dataEnd + 1).rightJustified(10, '0');
        for (QByteArray *bytes : {&file, &masked}) {
            bytes->replace(bytes->indexOf("$ENDDATA/") + 9, 10, end);
            test::setHeaderField(*bytes, 0, 3, l.dataEnd + 1);
        }
    }
    if (form == Alike) {
        // DATA tuned until the CRC reads alike in both bases and the masked one does not.
        for (int v = 0; v < 0x10000; ++v) {
            for (QByteArray *bytes : {&file, &masked}) {
                (*bytes)[l.dataBegin] = char(v & 0xff);
                (*bytes)[l.dataBegin + 1] = char(v >> 8);
            }
            if (crcOf(file) <= 9 && crcOf(masked) > 9)
                break;
        }
        QVERIFY(crcOf(file) <= 9 && crcOf(masked) > 9);
    }
    const QByteArray field = crcText(form, quint16(crcOf(file) + (form == Wrong ? 1 : 0)));
    file.replace(l.crcAt, 8, field);
    QCOMPARE(referenceCrc(file.left(l.crcAt)), crcOf(file));
    const QString path = write(QStringLiteral("forms.fcs"), file);
    const auto audit = [&] {
        FileResult read;
        platform::FileSlot slot;
        readTextFile(slot, platform::NativePath::fromText(path), {P}, read, true);
        auditFile(read, {P}, platform::NativePath::fromText(QStringLiteral("forms.fcs")));
        return describe(read.findings).join(QLatin1Char('\n'));
    };
    const QString crcFinding = QStringLiteral("crc-not-verifying | ") + crcRemedy();
    QCOMPARE(audit().contains(crcFinding), form == Wrong);

    const Pass pass = maskFile(path, {P});
    QVERIFY2(pass.ok, qPrintable(reasonOf(pass.result)));
    QCOMPARE(pass.result.crcs.size(), 1);
    QCOMPARE(pass.result.crcs.first().action, action);
    QCOMPARE(pass.result.crcs.first().field.offset, l.crcAt);
    const QByteArray expected = action == CrcAction::Updated ? crcText(form, crcOf(masked)) : field;
    QCOMPARE(pass.after.mid(l.crcAt, 8), expected);
    QCOMPARE(pass.after.left(l.crcAt), masked.left(l.crcAt));
    QCOMPARE(describe(pass.result.findings).contains(crcFinding), action != CrcAction::Updated);
    QCOMPARE(audit().contains(crcFinding), action != CrcAction::Updated);
}

// A pass stopped after any of its writes (a kill, a full disk) leaves a file that the next
// pass finishes to the same bytes, its CRC verifying; a CRC left over values that an earlier
// pass masked without rewriting it is never passed over in silence.
void TestTextMasking::stoppedPassIsFinished()
{
    QList<FcsLayout> layout;
    FcsSet set = setOf({{P, "J DOE"}, {"$TOT", "10"}, {"$SRC", "ward 4"}});
    set.supplemental = {{"$OP", "Dr No"}};
    QByteArray file = buildFcs({set}, &layout);
    const qint64 at = layout.first().crcAt;
    const auto withCrc = [&](QByteArray bytes) {
        const quint16 crc = referenceCrc(bytes.left(at), fcs::CrcVariant::AugCcitt);
        bytes.replace(at, 8, QByteArray::number(crc, 16).toUpper().rightJustified(8, '0'));
        return bytes;
    };
    file = withCrc(file);
    const QList<QByteArray> keywords = {P, "$SRC", "$OP"};
    QByteArray expected = file;
    FileResult result;
    {
        MemoryAccess access(expected);
        result = maskText(access, keywords, TextPass::Mask);
        QVERIFY(result.ok());
        QCOMPARE(writesOf(result), 4);
        QCOMPARE(expected, withCrc(expected));
    }

    for (int done = 0; done < 4; ++done) {
        QByteArray bytes = file;
        StoppingAccess stopped(bytes, done);
        result = maskText(stopped, keywords, TextPass::Mask);
        QVERIFY(!result.ok());
        QCOMPARE(result.failure->step, Step::Write);
        MemoryAccess access(bytes);
        result = maskText(access, keywords, TextPass::Mask);
        QVERIFY2(result.ok(), qPrintable(reasonOf(result)));
        QCOMPARE(bytes, expected);
        QCOMPARE(result.crcs.first().action, done == 0 ? CrcAction::Updated : CrcAction::Resumed);
    }

    // The values "X" and the CRC still that of the values they replaced: reported, not
    // written, whether something is left to mask or not.
    for (const QList<QByteArray> &again : {keywords, QList<QByteArray>{P, "SAMPLE ID"}}) {
        QByteArray stale = expected;
        stale.replace(at, 8, file.mid(at, 8));
        const QByteArray before = stale;
        MemoryAccess access(stale);
        result = maskText(access, again, TextPass::Mask);
        QVERIFY(result.ok());
        QCOMPARE(stale, before);
        QCOMPARE(result.crcs.size(), 1);
        QCOMPARE(result.crcs.first().action, CrcAction::NotVerifying);
        QVERIFY(result.crcs.first().valuesMasked);
    }
}

void TestTextMasking::audit_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArrayList>("keywords");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QStringList>("findings");

    const QByteArrayList patient = {P};
    const QString name = QStringLiteral("tube 7.fcs");
    const QString mask = QStringLiteral("unmasked PATIENT ID | mask --scope text");
    QTest::newRow("masked") << buildFcs({setOf({{P, "XXXXX"}})}) << patient << name
                            << QStringList();
    QTest::newRow("empty") << buildFcs({setOf({{P, ""}})}) << patient << name << QStringList();
    QTest::newRow("absent") << buildFcs({setOf({{"$TOT", "1"}})}) << patient << name
                            << QStringList();
    QTest::newRow("unmasked, other letter case")
        << buildFcs({setOf({{"patient id", "J DOE"}})}) << patient << name
        << QStringList{QStringLiteral("unmasked patient id | mask --scope text")};
    QTest::newRow("also in another keyword's value, any letter case")
        << buildFcs({setOf({{P, "J DOE"}, {"$FIL", "j doe 1957.fcs"}, {"$COM", "J DOE again"}})})
        << patient << name
        << QStringList{
               mask,
               QStringLiteral("value-in-other-keyword PATIENT ID $FIL | add --keyword '$FIL'"),
               QStringLiteral("value-in-other-keyword PATIENT ID $COM | add --keyword '$COM'")};
    QTest::newRow("also in another data set")
        << buildFcs({setOf({{P, "J DOE"}}), setOf({{"$SRC", "J DOE"}})}) << patient << name
        << QStringList{mask, QStringLiteral(
                                 "value-in-other-keyword PATIENT ID $SRC | add --keyword '$SRC'")};
    // One value inside another, found in the same pass; Latin-1 letters in either case.
    QTest::newRow("values within values, Latin-1 letter case")
        << buildFcs({setOf({{P, "ANNA M\xdcLLER"},
                            {"SAMPLE ID", "NNA"},
                            {"$COM", "for anna m\xfcller"},
                            {"$FIL", "xnna.fcs"}})})
        << QByteArrayList{P, "SAMPLE ID"} << name
        << QStringList{
               mask,
               QStringLiteral("value-in-other-keyword PATIENT ID $COM | add --keyword '$COM'"),
               QStringLiteral("unmasked SAMPLE ID | mask --scope text"),
               QStringLiteral("value-in-other-keyword SAMPLE ID $COM | add --keyword '$COM'"),
               QStringLiteral("value-in-other-keyword SAMPLE ID $FIL | add --keyword '$FIL'")};
    QTest::newRow("named keywords are not searched for each other")
        << buildFcs({setOf({{P, "J DOE"}, {"$FIL", "J DOE.fcs"}})}) << QByteArrayList{P, "$FIL"}
        << name << QStringList{mask, QStringLiteral("unmasked $FIL | mask --scope text")};
    QTest::newRow("in the file's name, spaces around the value not counted")
        << buildFcs({setOf({{P, "  tube 7 "}})}) << patient << name
        << QStringList{mask, QStringLiteral("value-in-file-name PATIENT ID | rename the file")};
    // Mask refuses layout keywords: the audit never advises them.
    QTest::newRow("a number in a layout keyword is chance")
        << buildFcs({setOf({{"$P1R", "262144"}, {"$P1B", "2620"}, {P, "262"}})}) << patient << name
        << QStringList{mask};
    QTest::newRow("two characters are not looked for")
        << buildFcs({setOf({{P, "JD"}, {"$COM", "JD"}})}) << patient << QStringLiteral("JD.fcs")
        << QStringList{mask};
    QTest::newRow("a quote in a keyword's name")
        << buildFcs({setOf({{P, "J DOE"}, {"DOCTOR'S NOTE", "J DOE"}})}) << patient << name
        << QStringList{mask, QStringLiteral("value-in-other-keyword PATIENT ID DOCTOR'S NOTE | "
                                            "add --keyword 'DOCTOR'\"'\"'S NOTE'")};
    FcsSet broken = setOf({{P, "XXXXX"}});
    broken.supplemental = {{P, "J DOE"}};
    const QByteArray withBroken = pastTheEnd(buildFcs({broken}));
    const QString unreadable = QStringLiteral(
        "unreadable | check the file by other means, or leave it out of what you share");
    QTest::newRow("supplemental TEXT that cannot be read")
        << withBroken << patient << name << QStringList{unreadable};
    QByteArray loop = buildFcs({setOf({{P, "XXXXX"}}), setOf({{P, "J DOE"}})});
    loop.replace(loop.indexOf("$NEXTDATA/") + 10, 10, "0000000010");
    QTest::newRow("chain of data sets broken")
        << loop << patient << name << QStringList{unreadable};
    // The comma's reading holds none of the keywords every TEXT holds: the TEXT's is taken.
    QTest::newRow("TEXT begin on a comma, one reading without a full TEXT")
        << test::beginOnComma(setOf({{"$COM", "1,2,3,4"}, {P, "J DOE"}})) << patient << name
        << QStringList{"unmasked PATIENT ID | mask --scope text"};
    QTest::newRow("TEXT begin one byte early, on a comma, read from the delimiter after")
        << test::beginOnComma(setOf(test::requiredKeywords() + Pairs{{P, "J DOE"}})) << patient
        << name << QStringList{mask};
    QTest::newRow("space delimiter doubled in the name")
        << test::craftFcs(" $TOT 10 PATIENT  ID J  DOE ") << patient << name << QStringList{mask};
    QTest::newRow("$NEXTDATA twice, differently")
        << buildFcs({setOf({{"$nextdata", "0"}}), setOf({{P, "J DOE"}})}) << patient << name
        << QStringList{unreadable};
    QTest::newRow("not FCS")
        << QByteArray("PATIENT ID\\J DOE\\") << patient << name
        << QStringList{QStringLiteral(
               "not-fcs | check the file by other means, or leave it out of what you share")};
}

void TestTextMasking::audit()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArrayList, keywords);
    QFETCH(QString, fileName);
    QCOMPARE(describe(auditBytes(file, keywords, fileName)), [] {
        QFETCH(QStringList, findings);
        return findings;
    }());
}

void TestTextMasking::identityKeywords()
{
    const QList<QByteArray> set = masking::identityKeywords();
    QCOMPARE(set.size(), 27);
    for (const char *k : {"PATIENT ID",
                          "SAMPLE ID",
                          "$SRC",
                          "$SMNO",
                          "$OP",
                          "$EXP",
                          "$FIL",
                          "$PROJ",
                          "$LAST_MODIFIER",
                          "FILENAME",
                          "SAMPLE_NAME",
                          "GROUPNAME",
                          "EXPERIMENT NAME",
                          "TUBE NAME",
                          "TUBENAME",
                          "LAST_LAST_MODIFIER",
                          "EXPORT USER NAME",
                          "LOGIN NAME",
                          "CASE NUMBER",
                          "@SAMPLEID1",
                          "@SAMPLEID2",
                          "@SAMPLEID3",
                          "@SAMPLEID4",
                          "@BARCODE",
                          "GTI$USERNAME",
                          "GTI$FULLUSERNAME",
                          "GTI$SAMPLEID"}) {
        QVERIFY2(set.contains(QByteArray(k)), k);
        QVERIFY(!isLayoutKeyword(k));
    }
    // The audit's exact words, as a report prints them.
    const QList<Finding> f =
        auditBytes(buildFcs({setOf({{P, "J DOE"}, {"$FIL", "J DOE.fcs"}})}), {P}, QString());
    QCOMPARE(f.size(), 2);
    QCOMPARE(f[1].text, QStringLiteral("the value of PATIENT ID also stands in $FIL"));
    QCOMPARE(f[1].remedy, QStringLiteral("add --keyword '$FIL'"));
    // Placed where masking it would write: in $FIL.
    QCOMPARE(f[1].at,
             buildFcs({setOf({{P, "J DOE"}, {"$FIL", "J DOE.fcs"}})}).indexOf("J DOE.fcs"));
}

// Files on which the reader alone reads nothing unmasked while an ordinary reader shows a
// value, and files that must stay clean. findings: "kind keyword" of the audit's not-vouched
// and unmasked findings, in order; "*": some finding, whichever part sees it (the reader may
// come to read it, or refuse it).
void TestTextMasking::secondWitness_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArrayList>("keywords");
    QTest::addColumn<QStringList>("findings");

    const QByteArrayList ids = {P, "$SRC", "$FIL"};
    const QString notVouched = QStringLiteral("name-not-vouched-for ");
    const auto withRequired = [](const Pairs &pairs) {
        return setOf(test::requiredKeywords() + pairs);
    };

    // A writer that does not double the delimiters in a value: the reader swaps names and
    // values from there to the next one.
    QByteArray unescaped = buildFcs({withRequired(
        {{"$FIL", "runs/x.fcs"}, {P, "John Smith"}, {"$SRC", "Smith, John"}, {"$COM", "a/b"}})});
    unescaped.replace("runs//x.fcs", "runs/xx.fcs").replace("a//b", "a/bb");
    QTest::newRow("unescaped delimiters")
        << unescaped << ids
        << QStringList{"unmasked $FIL", notVouched + "PATIENT ID", notVouched + "$SRC"};

    // Pairs in ANALYSIS, which only the header places.
    QByteArray analysis = buildFcs({withRequired({{P, "XXXX"}})});
    const QByteArray pairs = "/PATIENT ID/John Smith/$SRC/Smith/";
    test::setHeaderField(analysis, 0, 4, analysis.size());
    test::setHeaderField(analysis, 0, 5, analysis.size() + pairs.size() - 1);
    analysis += pairs;
    QTest::newRow("pairs in ANALYSIS") << analysis << ids << QStringList{"*"};

    QTest::newRow("$PATIENT ID") << buildFcs({withRequired({{"$PATIENT ID", "John Smith"}})}) << ids
                                 << QStringList{notVouched + "PATIENT ID"};
    QTest::newRow("SRC without $")
        << buildFcs({withRequired({{"SRC", "Smith"}})}) << ids << QStringList{notVouched + "$SRC"};
    QTest::newRow("no-break space after the name")
        << buildFcs({withRequired({{"PATIENT ID\xa0", "John Smith"}})}) << ids
        << QStringList{notVouched + "PATIENT ID"};
    QTest::newRow("UTF-8 no-break space before the name, lower case")
        << buildFcs({withRequired({{"\xc2\xa0patient id", "John Smith"}})}) << ids
        << QStringList{notVouched + "PATIENT ID"};

    // NEXTDATA without "$" reaches a second data set that $NEXTDATA does not.
    QList<test::FcsLayout> layouts;
    QByteArray nextData = buildFcs(
        {withRequired({{"NEXTDATA", "0000000000"}}), withRequired({{P, "John Smith"}})}, &layouts);
    const qsizetype own = nextData.indexOf("/$NEXTDATA/") + 11;
    nextData.replace(nextData.indexOf("/NEXTDATA/") + 10, 10,
                     nextData.mid(own, 10)); // where $NEXTDATA pointed
    nextData.replace(own, 10, "0000000000");
    QTest::newRow("NEXTDATA without $") << nextData << ids << QStringList{"*"};

    // The TEXT's begin two or three bytes off: on the spaces before it, or inside it.
    for (int slip : {-3, -2, 2, 3}) {
        FcsSet set = withRequired({{P, "John Smith"}});
        set.keywords.prepend({"$BEGINDATA", "0"}); // the place a slip lands in
        set.gap = 3;
        QList<test::FcsLayout> at;
        QByteArray slipped = buildFcs({set}, &at);
        slipped.replace(slipped.indexOf("/$BEGINDATA/0/"), 14, "/$COM/--0000/");
        test::setHeaderField(slipped, 0, 0, at.first().textBegin + slip);
        QTest::newRow(qPrintable(QStringLiteral("TEXT begin %1 bytes off").arg(slip)))
            << slipped << ids << QStringList{"*"};
    }

    // A name that holds the delimiter, doubled as the format escapes it, and a value whose
    // delimiter is not: every pair after them shifts, the offsets of the supplemental TEXT with
    // them. There "PATIENT ID" stands with its space doubled too, where the reader reads nothing.
    FcsSet spaced = withRequired({{"A  B", "J DOE"}, {"A  B", "XXX"}});
    spaced.delimiter = ' ';
    spaced.version = "FCS2.0"; // which requires none of the offsets that are lost
    spaced.crc.clear();
    spaced.supplemental = {{"PATIENT  ID", "John Smith"}};
    QTest::newRow("a name that holds the delimiter")
        << buildFcs({spaced}).replace("J  DOE", "J DOEE") << ids
        << QStringList{notVouched + "PATIENT ID"};

    // An empty value under " ", with the header's begin one byte late, on a "$": a reader that
    // takes the header at its word reads "$" as the delimiter, and "SRC" there holds the text
    // up to the next "$".
    FcsSet late = withRequired({{"PATIENT_ID", "XX"}, {"$SRC", ""}});
    late.delimiter = ' ';
    QList<test::FcsLayout> lateAt;
    QByteArray lateBegin = buildFcs({late}, &lateAt);
    test::setHeaderField(lateBegin, 0, 0, lateAt.first().textBegin + 1);
    QTest::newRow("a name read under two delimiters")
        << lateBegin << ids << QStringList{notVouched + "$SRC"};

    // A value whose first "/" its writer did not double reads as an empty value and a name; a
    // reader that allows no empty value reads the pair as "/" and the value on. Before a
    // standard name the pair is an empty value, as real files write it (checked in samples).
    QTest::newRow("an empty value, or one that begins with the delimiter")
        << buildFcs({withRequired({{"$SRC", "/JJ"},
                                   {"$COM", "a/b"},
                                   {"$COM", "/JJ"},
                                   {"$COM", "a/b"},
                                   {P, "XX"}})})
               .replace("///JJ/", "//JJJ/")
        << ids << QStringList{notVouched + "$SRC"};

    // "J DOE " from a writer that does not double delimiters, under " ": the reader reads "J"
    // and a name "DOE" with an empty value, and cannot tell it from the value run short.
    FcsSet runOn = withRequired({{"$SRC", "J"}, {"DOE", ""}, {"PATIENT_ID", "XX"}});
    runOn.delimiter = ' ';
    QTest::newRow("a value that may run on")
        << buildFcs({runOn}) << ids
        << QStringList{QStringLiteral("unmasked $SRC"), notVouched + "$SRC"};

    // Undoubled "," in $BYTEORD swap names and values, one in $COM swaps them back, and one in
    // $SRC's "J,KK" cuts its value short: a layout keyword's name read as a value says the
    // segment's values cannot be vouched for.
    QByteArray swapped =
        buildFcs({setOf(test::requiredKeywords() + Pairs{{"$COM", "a,b"}, {"$SRC", "J,KK"}}, ',')});
    swapped.replace("1,,2,,3,,4", "1,2,3,4XXX").replace("a,,b", "a,bb").replace("J,,KK", "J,KKK");
    QTest::newRow("names and values swapped")
        << swapped << ids << QStringList{QStringLiteral("unmasked $SRC"), notVouched + "$SRC"};

    // What the reader reads as the name: its value is reported, nothing more.
    for (const char *form : {"PATIENT_ID", "PATIENTID", "Patient-ID"}) {
        QTest::newRow(form) << buildFcs({withRequired({{form, "John Smith"}})}) << ids
                            << QStringList{QStringLiteral("unmasked ") + form};
    }
    // A value that is the name and nothing else: without the reader's parse it is where a name
    // would stand, as in a file whose delimiters are not doubled.
    QTest::newRow("a value that is the name alone")
        << buildFcs({withRequired({{"$COM", "Patient ID"}})}) << ids
        << QStringList{notVouched + "PATIENT ID"};

    // Clean.
    QTest::newRow("masked") << buildFcs({withRequired({{P, "XXXX"}, {"SAMPLE_ID", "XX"}})})
                            << ids + QByteArrayList{"SAMPLE ID"} << QStringList();
    // Event data is binary and not looked through where the reader placed it.
    QList<test::FcsLayout> placed;
    FcsSet withData = withRequired({{P, "XXXX"}});
    withData.dataSize = 200;
    QByteArray inData = buildFcs({withData}, &placed);
    inData.replace(placed.first().dataBegin + 10, 24, "/PATIENT ID/John Smith/");
    QTest::newRow("masked, the name in DATA") << inData << ids << QStringList();
    // Words of a value, delimited by spaces in a TEXT delimited by "/": every reader of that
    // TEXT shows them as part of the value.
    QTest::newRow("the name among a value's words")
        << buildFcs({withRequired({{P, "XXXX"}, {"$COM", "ask for the patient id at the desk"}})})
        << ids << QStringList();
}

void TestTextMasking::secondWitness()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArrayList, keywords);
    QFETCH(QStringList, findings);
    const auto audited = [&](QByteArray bytes) {
        MemoryAccess access(bytes);
        FileResult r = maskText(access, keywords, TextPass::DryRun);
        auditFile(r, keywords, platform::NativePath::fromText(QStringLiteral("a.fcs")));
        QStringList out;
        for (const Finding &f : std::as_const(r.findings)) {
            if (f.kind == FindingKind::NotVouched || f.kind == FindingKind::Unmasked)
                out << findingKindName(f.kind) + QLatin1Char(' ') + QString::fromLatin1(f.keyword);
            if (f.kind == FindingKind::NotVouched) {
                // The place named holds the name, or "$" and the name.
                const QByteArray there = bytes.mid(f.at, f.keyword.size() + 1).toUpper();
                const QByteArray name = f.keyword.startsWith('$') ? f.keyword.mid(1) : f.keyword;
                if (!there.contains(name.left(3).toUpper()))
                    out << QStringLiteral("misplaced at %1").arg(f.at);
            }
        }
        return std::make_pair(out, r.attention);
    };
    const auto [before, attention] = audited(file);
    if (findings == QStringList{QStringLiteral("*")})
        QVERIFY2(attention, "the audit says clean");
    else
        QCOMPARE(before.join(QStringLiteral(", ")), findings.join(QStringLiteral(", ")));

    // mask masks what the reader located, writes nothing else, and still reports the rest.
    QByteArray masked = file;
    MemoryAccess access(masked);
    const FileResult pass = maskText(access, keywords, TextPass::Mask);
    QCOMPARE(masked.size(), file.size());
    for (qsizetype i = 0; i < file.size(); ++i) {
        if (masked[i] != file[i])
            QVERIFY(
                std::any_of(pass.changes.cbegin(), pass.changes.cend(),
                            [&](const ValueChange &v) { return v.write && v.value.contains(i); }));
    }
    QStringList left; // what masking cannot clear
    for (const QString &f : before) {
        if (f.startsWith(QStringLiteral("name-not-vouched-for")))
            left << f;
    }
    QCOMPARE(!pass.unvouched.isEmpty(), !left.isEmpty());
    if (!left.isEmpty())
        QVERIFY(pass.attention);
    const auto [after, stillAttention] = audited(masked);
    if (findings != QStringList{QStringLiteral("*")})
        QCOMPARE(after.join(QStringLiteral(", ")), left.join(QStringLiteral(", ")));
    else if (!stillAttention)
        QVERIFY2(!masked.contains("Smith"), "clean, with a value in the clear");
}

// Every real sample masked with the identity keywords: the bytes that change are exactly the
// values' bytes that were not "X" (counted by hand), each now "X"; the audit then finds
// nothing but the one supplemental TEXT that is no text; a second pass writes nothing.
void TestTextMasking::samples_data()
{
    KEYBLOT_REQUIRE_SAMPLES();
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("changed");
    QTest::addColumn<QStringList>("findings");

    const QStringList none;
    const auto row = [&](const char *name, int changed, const QStringList &findings = {}) {
        QTest::newRow(name) << QString::fromLatin1(name) << changed << findings;
    };
    row("cellengine-r__5k.fcs", 12);
    row("citrus__Patient11_diseased_pop2.fcs", 0);
    row("cyanofilter__2019-03-25_at_12-37-08pm_Rstarted.fcs", 604);
    row("cytoflow__Accuri_-_C6.fcs", 48);
    row("cytoflow__Applied_Biosystems_-_Attune.fcs", 87);
    row("cytopy__004.fcs", 41);
    row("fcsparser__Cytek_xP5.fcs", 25); // SampleID, read as SAMPLE ID
    row("fcsparser__EY_2013-07-19_PBS_FCS_2.0_Custom_Without_Add_Well_A1.001.fcs", 68);
    row("fcsparser__EY_2013-07-19_PBS_FCS_3.1_Custom_Without_Add_Well_A1.001.fcs", 49);
    row("fcsparser__FCS3.0_Custom_Compatible.fcs", 70);
    row("fcsparser__FCS_3.0_Fortessa_PBS_Specimen_001_A1_A01.fcs", 99);
    row("fcsparser__HTS_BD_LSR_II_Mixed_Specimen_001_D6_D06.fcs", 106);
    row("fcsparser__SG_2014-09-26_Duplicate_Names.fcs", 78);
    row("fcsparser__Sample_Well_A02.fcs", 55);
    // Its supplemental TEXT is a zip archive, not keywords: nobody can vouch for it.
    row("fcsparser__cyflow_cube_8.fcs", 20,
        {QStringLiteral(
            "unreadable | check the file by other means, or leave it out of what you share")});
    row("fcsparser__fcs1_cleaned.lmd", 71);
    row("fcsparser__sample_header.fcs", 52);
    row("flowcal__Data001.fcs", 34);
    row("flowcal__Data002.fcs", 59);
    row("flowcal__Data003.fcs", 11);
    row("flowcore__060909.001", 12);
    row("flowcore__060909.002", 18);
    row("flowcore__0877408774.B08", 71);
    row("flowcytometrytools__EY_2013-07-19_PBS_FCS_3.1_Well_A1.001.fcs", 30);
    row("flowio__3FITC_4PE_004.fcs", 26);
    row("flowio__B01_KC-A-W---91-US.fcs", 51);
    row("flowio__G11.fcs", 36);
    // After data set 1's DATA, outside every segment, its writer keeps a copy of the TEXT's
    // lines, the operator's name and the sample's number among them.
    const QString notVouched = QStringLiteral(
        " where the reader cannot vouch for it | look at that byte with another FCS reader and "
        "remove the value by other means, or leave the file out of what you share");
    row("flowio__coulter.lmd", 128,
        {QStringLiteral("'$OP' stands at byte 355398") + notVouched,
         QStringLiteral("'$SMNO' stands at byte 355599") + notVouched});
    row("flowio__data1.fcs", 47);
    row("flowio__data_start_offset_discrepancy_example.fcs", 48); // EXPERIMENT_NAME, TUBE_NAME
    row("flowio__variable_int_example.fcs", 48);
    row("flowkit__test_comp_example.fcs", 74);
    row("flowspy__D10.FCS", 148);
    row("flowtime__0_A08.fcs", 96);
    row("jrmoynihan-flow__real-8-parameters.data.fcs", 6);
    row("luciernaga__INF071_Ctrl_Tetramer.fcs", 129);
    row("mccleanlab__2019-09-06_KS_Msn2mutants_light-induction_plate01_Experiment_Plate01_F11.fcs",
        48);
    row("tasbe__07-29-11_A_006_P3.fcs", 72);
}

void TestTextMasking::samples()
{
    QFETCH(QString, name);
    QFETCH(int, changed);
    const QList<QByteArray> ids = masking::identityKeywords();
    const QString path = test::copySample(name, m_dir.path());
    const QByteArray before = test::readFile(path);

    const Pass pass = maskFile(path, ids);
    QVERIFY2(pass.ok, qPrintable(reasonOf(pass.result)));
    QCOMPARE(pass.after.size(), before.size());
    int differing = 0;
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (pass.after[i] == before[i])
            continue;
        ++differing;
        QCOMPARE(pass.after[i], 'X');
        bool inValue = false;
        for (const ValueChange &v : pass.result.changes)
            inValue = inValue || (v.write && v.value.contains(i));
        QVERIFY(inValue);
    }
    QCOMPARE(differing, changed);
    for (const CrcChange &c : pass.result.crcs)
        QCOMPARE(c.action, CrcAction::None); // no sample keeps a CRC

    platform::FileSlot file;
    FileResult read = readTextFile(file, platform::NativePath::fromText(path), ids);
    QVERIFY(!read.failure);
    auditFile(read, ids, platform::NativePath::fromText(QFileInfo(path).fileName()));
    QStringList found;
    for (const Finding &f : std::as_const(read.findings))
        found << (f.kind == FindingKind::NotVouched ? f.text + QStringLiteral(" | ") + f.remedy
                                                    : describe({f}).constFirst());
    QTEST(found, "findings");

    const Pass again = maskFile(path, ids);
    QVERIFY(again.ok);
    QCOMPARE(writesOf(again.result), 0);
    QCOMPARE(again.after, pass.after);
}

QTEST_GUILESS_MAIN(TestTextMasking)
#include "tst_text_masking.moc"
