// SPDX-License-Identifier: MIT
#include "masking/fcs_text.h"
#include "masking/text_masking.h"
#include "platform/file_slot.h"
#include "platform/process.h"
#include "tests/support/fcs_builder.h"
#include "tests/support/fixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace keyblot;
using namespace keyblot::masking::fcs;
using test::buildFcs;
using test::FcsLayout;
using test::FcsSet;
using test::setHeaderField;

// Tests the FCS TEXT reader. Files are built by the test builder or crafted by hand and read
// through readText over memory; one sparse file is read through a counting access, and real
// samples through readTextFile. Each data-driven row gives the outcome, the first problem in
// reading order, the number of data sets and where PATIENT ID's value must be found; crafted
// checks that value's decoded bytes and its byte range against an independent search of the file.
// The helpers edit a built file's header fields and fixed-width offset keywords in place, so that
// each row moves one offset away from what the builder wrote. The metatype declarations let
// ReadOutcome and TextProblem travel in QTest's data columns.
Q_DECLARE_METATYPE(ReadOutcome)
Q_DECLARE_METATYPE(TextProblem)

namespace {

// The keyword whose value most rows look for.
const QByteArray P = "PATIENT ID";

// Taken by value, so MemoryAccess reads a copy that lives for the whole call.
TextReading readBytes(QByteArray bytes)
{
    masking::MemoryAccess access(bytes);
    return readText(access);
}

// The first problem met: each data set's segments, then the data set itself.
TextProblem firstProblem(const TextReading &r)
{
    // Segments come before their data set's own problem, and data sets in file order; the first
    // problem not None wins.
    for (const DataSet &set : r.dataSets) {
        for (const TextSegment &segment : set.segments) {
            if (segment.problem != TextProblem::None)
                return segment.problem;
        }
        if (set.problem != TextProblem::None)
            return set.problem;
    }
    return TextProblem::None;
}

// Notes sit both on the data set and on each segment, so both lists are searched.
bool hasNote(const TextReading &r, TextNote note)
{
    for (const DataSet &set : r.dataSets) {
        for (const NoteAt &n : set.notes)
            if (n.note == note)
                return true;
        for (const TextSegment &segment : set.segments) {
            for (const NoteAt &n : segment.notes)
                if (n.note == note)
                    return true;
        }
    }
    return false;
}

// Replaces the fixed-width value of an offset keyword the builder wrote.
void setOffsetKeyword(QByteArray &file, const QByteArray &name, const QByteArray &value,
                      char delimiter = '/')
{
    // The value starts after the name and its delimiter. A name not found gives indexOf -1, so at
    // equals name.size() and the check below fails: for $NEXTDATA, -1 + 9 + 1 = 9.
    const qsizetype at = file.indexOf(name + delimiter) + name.size() + 1;
    QVERIFY(at > name.size());
    // Replaces exactly 10 bytes with the value zero-padded: "10" becomes "0000000010", so the file
    // keeps its length and every other offset holds.
    file.replace(at, 10, value.rightJustified(10, '0'));
}

// A primary TEXT whose last value ends with an escaped delimiter and no closing one, and
// right after it a supplemental TEXT without a delimiter of its own: a reader that takes the
// byte before as the supplemental TEXT's delimiter takes a byte of the primary's value.
QByteArray sharedByteInAValue()
{
    const QByteArray supplemental = "SAMPLE ID/S1/";
    // Offsets are 4 digits wide, so the TEXT's length does not depend on sb and se.
    const auto text = [](qint64 sb, qint64 se) {
        return "/$TOT/10/PATIENT ID/J DOE/$BEGINSTEXT/" +
               QByteArray::number(sb).rightJustified(4, '0') + "/$ENDSTEXT/" +
               QByteArray::number(se).rightJustified(4, '0') + "/$COM/ab//";
    };
    // The TEXT is 67 bytes, so textEnd is 124, the supplemental TEXT runs 125 to 137 and DATA 138
    // to 201.
    const qint64 textEnd = 58 + text(0, 0).size() - 1;
    const qint64 sb = textEnd + 1;
    const qint64 se = sb + supplemental.size() - 1;
    QByteArray file = "FCS3.1    ";
    // The header's six offsets: TEXT, DATA, then ANALYSIS as 0.
    for (qint64 offset : {qint64(58), textEnd, se + 1, se + 64, qint64(0), qint64(0)})
        file += test::headerNumber(offset);
    file += text(sb, se) + supplemental + QByteArray(64, '\0');
    return file;
}

FcsSet withKeywords(const test::Pairs &pairs, char delimiter = '/')
{
    FcsSet set;
    set.delimiter = delimiter;
    set.keywords = pairs;
    return set;
}

// set with analysis after its DATA as its ANALYSIS, placed by the header.
QByteArray withAnalysis(FcsSet set, const QByteArray &analysis)
{
    set.crc.clear();
    QByteArray file = buildFcs({set});
    // Fields 4 and 5 are ANALYSIS's begin and end: for a 300-byte file and 30 bytes of analysis,
    // 300 to 329, right after the built file.
    setHeaderField(file, 0, 4, file.size());
    setHeaderField(file, 0, 5, file.size() + analysis.size() - 1);
    return file + analysis;
}

// Two data sets, the second holding pairs, and in the first's TEXT "NEXTDATA" without "$"
// pointing there (next true) or saying 0, while "$NEXTDATA" says 0.
QByteArray bareNextData(const test::Pairs &first, const test::Pairs &second, bool next)
{
    QList<FcsLayout> layout;
    // The bare name goes in with a 10-digit placeholder so that setOffsetKeyword can overwrite it
    // in place.
    QByteArray file = buildFcs(
        {withKeywords(first + test::Pairs{{"NEXTDATA", "0000000000"}}), withKeywords(second)},
        &layout);
    // The name without "$" stands first in the TEXT: its value is the one found first.
    setOffsetKeyword(file, "NEXTDATA", QByteArray::number(next ? layout[1].base : 0));
    // Found by its "$", so this edits only the keyword the builder wrote.
    setOffsetKeyword(file, "$NEXTDATA", "0");
    return file;
}

// Counts the reads and remembers where they went.
class CountingAccess : public masking::RandomAccess
{
public:
    // Forwards every call to inner; only read is watched.
    explicit CountingAccess(masking::RandomAccess &inner) : m_inner(inner) {}
    qint64 size() override { return m_inner.size(); }
    qint64 read(qint64 offset, char *data, qint64 size) override
    {
        // Records the offset and the size asked for, not the count returned.
        reads.append({offset, size});
        return m_inner.read(offset, data, size);
    }
    bool writeAt(qint64 offset, const QByteArray &bytes) override
    {
        return m_inner.writeAt(offset, bytes);
    }
    QString errorString() const override { return m_inner.errorString(); }

    QList<ByteRange> reads;

private:
    masking::RandomAccess &m_inner;
};

} // namespace

class TestFcsText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void delimiters_data();
    void delimiters();
    void crafted_data();
    void crafted();
    void slippedBeginsNeverReadWithoutTheValue();
    void keywordNamesIgnoreAsciiCaseOnly();
    void readsTextNeverData();
    void samples_data();
    void samples();
};

// Every delimiter met in real files, each with an escaped delimiter in a value, an empty value
// and an identifier after byte 2000.
void TestFcsText::delimiters_data()
{
    // Control bytes and whitespace as well as printing signs: the reader takes whatever byte
    // follows the header.
    QTest::addColumn<char>("delimiter");
    QTest::newRow("backslash") << '\\';
    QTest::newRow("slash") << '/';
    QTest::newRow("pipe") << '|';
    QTest::newRow("hash") << '#';
    QTest::newRow("exclamation mark") << '!';
    QTest::newRow("form feed") << '\x0c';
    QTest::newRow("tab") << '\t';
    QTest::newRow("line feed") << '\n';
    QTest::newRow("record separator") << '\x1e';
}

void TestFcsText::delimiters()
{
    QFETCH(char, delimiter);
    // A value holding the delimiter itself, which the builder writes doubled.
    const QByteArray escaped = QByteArray("C:") + delimiter + "data";
    // The 2100-byte comment pushes PATIENT ID's value past byte 2000.
    const QByteArray file = buildFcs({withKeywords(
        {{"$FIL", escaped}, {"EMPTY", ""}, {"$COM", QByteArray(2100, 'c')}, {P, "J DOE"}},
        delimiter)});
    const TextReading r = readBytes(file);
    QCOMPARE(r.outcome(), ReadOutcome::Complete);
    QCOMPARE(r.dataSets.size(), 1);
    QCOMPARE(r.dataSets[0].delimiter, delimiter);
    const TextSegment &text = r.dataSets[0].segments[0];

    const QList<Occurrence> fil = occurrencesOf(r, {"$FIL"});
    QCOMPARE(fil.size(), 1);
    const TextKeyword &f = text.keywords[fil[0].keyword];
    QCOMPARE(text.value(f, delimiter), escaped);
    // The raw bytes keep the doubled delimiter: one byte more than the decoded value.
    QCOMPARE(text.rawValue(f).size(), escaped.size() + 1); // the doubled delimiter
    // The range begins at the value's first byte, not at the delimiter before it.
    QCOMPARE(text.valueRange(f).offset, file.indexOf("C:"));

    const QList<Occurrence> empty = occurrencesOf(r, {"EMPTY"});
    QCOMPARE(empty.size(), 1);
    QCOMPARE(text.keywords[empty[0].keyword].valueSize, 0);

    const QList<Occurrence> id = occurrencesOf(r, {P});
    QCOMPARE(id.size(), 1);
    const ByteRange value = text.valueRange(text.keywords[id[0].keyword]);
    // The value begins right after the name and one delimiter byte.
    QCOMPARE(value.offset, file.indexOf(P + delimiter) + P.size() + 1);
    QVERIFY(value.offset > 2000);
    QCOMPARE(file.mid(value.offset, value.size), QByteArray("J DOE"));
}

void TestFcsText::crafted_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<ReadOutcome>("outcome");
    QTest::addColumn<TextProblem>("problem");
    QTest::addColumn<int>("dataSets");
    QTest::addColumn<QByteArray>("value"); // PATIENT ID's value, decoded; "-" for none
    QTest::addColumn<int>("dataSet");      // where it is
    QTest::addColumn<int>("segment");
    // TextNote values go in as ints so that -1 can stand for none.
    QTest::addColumn<int>("note"); // a TextNote the reading must carry, -1 for none

    const test::Pairs id = {{"$TOT", "10"}, {P, "J DOE"}};
    const test::Pairs noId = {{"$TOT", "10"}, {"$CYT", "bench"}};
    QList<FcsLayout> layout;
    // layout records where the builder placed TEXT and DATA, which the rows below shift.
    const QByteArray plain = buildFcs({withKeywords(id)}, &layout);
    const FcsLayout l = layout.first();
    const int none = -1;
    const auto note = [](TextNote n) { return int(n); };
    const auto complete = ReadOutcome::Complete;
    const auto partial = ReadOutcome::Partial;
    const auto ok = TextProblem::None;

    QTest::newRow("plain") << plain << complete << ok << 1 << QByteArray("J DOE") << 0 << 0 << none;
    QTest::newRow("escaped delimiter in the value")
        << buildFcs({withKeywords({{P, "J/DOE"}})}) << complete << ok << 1 << QByteArray("J/DOE")
        << 0 << 0 << none;
    QTest::newRow("empty value as a doubled delimiter")
        << buildFcs({withKeywords({{"EMPTY", ""}, {P, "J DOE"}})}) << complete << ok << 1
        << QByteArray("J DOE") << 0 << 0 << none;
    QTest::newRow("empty identifier") << buildFcs({withKeywords({{P, ""}, {"$TOT", "10"}})})
                                      << complete << ok << 1 << QByteArray() << 0 << 0 << none;
    QTest::newRow("other letter case")
        << buildFcs({withKeywords({{"Patient Id", "J DOE"}})}) << complete << ok << 1
        << QByteArray("J DOE") << 0 << 0 << none;
    FcsSet supplemental = withKeywords(noId);
    supplemental.supplemental = {{"$SRC", "ward"}, {P, "J DOE"}};
    QTest::newRow("in supplemental TEXT")
        << buildFcs({supplemental}) << complete << ok << 1 << QByteArray("J DOE") << 0 << 1 << none;
    // Data set 2, segment 1: the reader must follow $NEXTDATA through two data sets before it.
    QTest::newRow("in the supplemental TEXT of a third data set")
        << buildFcs({withKeywords(noId), withKeywords(noId), supplemental}) << complete << ok << 3
        << QByteArray("J DOE") << 2 << 1 << none;
    FcsSet gap = withKeywords(id);
    gap.gap = 100;
    QTest::newRow("TEXT after a gap of spaces")
        << buildFcs({gap}) << complete << ok << 1 << QByteArray("J DOE") << 0 << 0 << none;

    // Header offsets one byte from where the delimiters are.
    QByteArray early = plain;
    // Begin 57 lands on the header's last digit; the row expects the reader to move the begin and
    // still read the TEXT, with BeginMoved.
    setHeaderField(early, 0, 0, l.textBegin - 1); // byte 57: a digit of the header
    QTest::newRow("TEXT begin one byte early")
        << early << complete << ok << 1 << QByteArray("J DOE") << 0 << 0
        << note(TextNote::BeginMoved);
    QByteArray late = plain;
    // Begin 59 lands on the first name's "$" instead of the delimiter; the reading must still find
    // the value.
    setHeaderField(late, 0, 0, l.textBegin + 1); // the first name's "$"
    QTest::newRow("TEXT begin one byte late") << late << complete << ok << 1 << QByteArray("J DOE")
                                              << 0 << 0 << note(TextNote::BeginMoved);
    QByteArray endEarly = plain;
    setHeaderField(endEarly, 0, 1, l.textEnd - 1);
    QTest::newRow("TEXT end one byte early")
        << endEarly << complete << ok << 1 << QByteArray("J DOE") << 0 << 0
        << note(TextNote::EndOneByteEarly);
    QByteArray endLate = plain;
    setHeaderField(endLate, 0, 1, l.textEnd + 1);
    QTest::newRow("TEXT end one byte late") << endLate << complete << ok << 1 << QByteArray("J DOE")
                                            << 0 << 0 << note(TextNote::EndOneByteLate);
    // The TEXT ends on the value with no closing delimiter; the value still reads whole.
    QTest::newRow("unterminated last value")
        << test::craftFcs("/$TOT/10/PATIENT ID/J DOE") << complete << ok << 1 << QByteArray("J DOE")
        << 0 << 0 << note(TextNote::UnterminatedValue);
    QTest::newRow("padding after the last delimiter")
        << test::craftFcs(QByteArray("/$TOT/10/PATIENT ID/J DOE/") + QByteArray(30, ' '))
        << complete << ok << 1 << QByteArray("J DOE") << 0 << 0 << note(TextNote::TrailingPadding);
    QByteArray repeats = plain;
    // Supplemental offsets equal the primary's: the row expects one segment, not the same pairs
    // twice.
    setOffsetKeyword(repeats, "$BEGINSTEXT", QByteArray::number(l.textBegin));
    setOffsetKeyword(repeats, "$ENDSTEXT", QByteArray::number(l.textEnd));
    QTest::newRow("supplemental TEXT repeating the primary")
        << repeats << complete << ok << 1 << QByteArray("J DOE") << 0 << 0
        << note(TextNote::SupplementalRepeats);

    // A begin of 0 is no supplemental TEXT, whatever the end says: never one that overlaps
    // the header and the primary.
    QTest::newRow("supplemental TEXT begin 0, end on the primary's last byte")
        << test::zeroSupplementalBegin({{"$FIL", "J DOE 1.fcs"}, {P, "J DOE"}}) << complete << ok
        << 1 << QByteArray("J DOE") << 0 << 0 << note(TextNote::SupplementalBeginZero);

    // A begin one byte off counts only where the TEXT reads as one; two readings of a TEXT
    // that lacks the keywords every TEXT holds are one too many.
    test::Pairs required = test::requiredKeywords();
    // A TEXT carrying the required keywords, begun on a comma: one reading holds them all, so the
    // begin counts as moved.
    QTest::newRow("TEXT begin one byte early, on a comma that reads as a delimiter")
        << test::beginOnComma(withKeywords(required + id)) << complete << ok << 1
        << QByteArray("J DOE") << 0 << 0 << note(TextNote::BeginMoved);
    // Two or three bytes off, no begin the reader tries is the TEXT's: before it, in spaces
    // that a space delimiter reads as names; after it, inside the first keyword's name, where
    // a letter reads as a delimiter.
    const auto slipped = [](test::Pairs pairs, char delimiter, int gap, const QByteArray &version,
                            int slip) {
        FcsSet set = withKeywords(pairs, delimiter);
        set.gap = gap;
        set.version = version;
        QList<FcsLayout> layout;
        QByteArray file = buildFcs({set}, &layout);
        setHeaderField(file, 0, 0, layout.first().textBegin + slip);
        return file;
    };
    const test::Pairs patientFirst = test::Pairs{{P, "J DOE"}} + required;
    test::Pairs numbered = patientFirst;
    int k = 0;
    // Values shaped like offsets, keywords, delimiters and padding, which a slipped begin could
    // read as names.
    for (const char *value : {"0", "run 12", "$X", "L", "ab/c", "  "})
        numbered.append({"$P" + QByteArray::number(++k) + "N", value});
    // Begin 2 bytes early in a 6-byte gap of spaces: the row expects EmptyName and no value.
    QTest::newRow("TEXT begin 2 bytes early, in spaces")
        << slipped(numbered, '/', 6, "FCS2.0", -2) << partial << TextProblem::EmptyName << 1
        << QByteArray("-") << 0 << 0 << none;
    test::Pairs second = required;
    // PATIENT ID second, after the first required keyword, so a late begin lands inside that
    // keyword's name.
    second.insert(1, {P, "J DOE"});
    QTest::newRow("TEXT begin 3 bytes late, inside a name")
        << slipped(second, '\\', 6, "FCS3.1", 3) << partial << TextProblem::NotText << 1
        << QByteArray("-") << 0 << 0 << none;
    QTest::newRow("TEXT begin 2 bytes late, inside a name")
        << slipped(patientFirst, '/', 0, "FCS2.0", 2) << partial << TextProblem::NotText << 1
        << QByteArray("-") << 0 << 0 << none;
    // Only one reading is possible here, so the comma begin is taken though the TEXT lacks the
    // required keywords.
    QTest::newRow("TEXT begin on a comma, one reading without a full TEXT")
        << test::beginOnComma(withKeywords({{"$COM", "1,2,3,4"}, {P, "J DOE"}})) << complete << ok
        << 1 << QByteArray("J DOE") << 0 << 0 << note(TextNote::BeginMoved);
    // Escaped delimiters: in a name, where a space delimiter doubles within "PATIENT ID", and
    // at a value's start, after the name's delimiter.
    QTest::newRow("space delimiter doubled in a name")
        << buildFcs({withKeywords({{"$TOT", "10"}, {"PATIENT  ID", "JDOE"}}, ' ')}) << complete
        << ok << 1 << QByteArray("JDOE") << 0 << 0 << none;
    QTest::newRow("value starting with an escaped delimiter")
        << buildFcs({withKeywords({{P, "/J DOE"}, {"$FIL", "/data/run1.fcs"}})}) << complete << ok
        << 1 << QByteArray("/J DOE") << 0 << 0 << none;
    // The builder's own $NEXTDATA and this one agree on 0, so no conflict.
    QTest::newRow("$NEXTDATA twice, the same")
        << buildFcs({withKeywords({{"$NEXTDATA", "0"}, {P, "J DOE"}})}) << complete << ok << 1
        << QByteArray("J DOE") << 0 << 0 << none;

    // ANALYSIS in the TEXT's form is read as its pairs; in another form it is not a segment.
    QTest::newRow("keyword pairs in ANALYSIS")
        << withAnalysis(withKeywords(noId), "/$SRC/ward 4/PATIENT ID/J DOE/") << complete << ok << 1
        << QByteArray("J DOE") << 0 << 1 << none;
    FcsSet beside = withKeywords(noId);
    beside.supplemental = {{"$SRC", "ward"}};
    QTest::newRow("keyword pairs in ANALYSIS, after a supplemental TEXT")
        << withAnalysis(beside, "/PATIENT ID/J DOE/") << complete << ok << 1 << QByteArray("J DOE")
        << 0 << 2 << none;
    QTest::newRow("ANALYSIS in another form")
        << withAnalysis(withKeywords(noId), "<gate name=\"P1\">PATIENT ID/J DOE/</gate>")
        << complete << ok << 1 << QByteArray("-") << 0 << 0 << none;
    QTest::newRow("ANALYSIS under another delimiter")
        << withAnalysis(withKeywords(noId), "|PATIENT ID|J DOE|") << complete << ok << 1
        << QByteArray("-") << 0 << 0 << none;
    // An ANALYSIS that does not end on its delimiter is not taken as a segment.
    QTest::newRow("ANALYSIS whose last value is not closed")
        << withAnalysis(withKeywords(noId), "/PATIENT ID/J DOE") << complete << ok << 1
        << QByteArray("-") << 0 << 0 << none;

    // Broken parts: an outcome that says what is wrong, what can be read is read.
    QTest::newRow("TEXT past the end of the file")
        << plain.left(l.textEnd - 10) << partial << TextProblem::PastEndOfFile << 1
        << QByteArray("-") << 0 << 0 << none;
    // Next data 10 points into the first data set's own header, which the row expects refused with
    // NextDataInside.
    QByteArray loop = buildFcs({withKeywords(id), withKeywords(noId)});
    setOffsetKeyword(loop, "$NEXTDATA", "10");
    QTest::newRow("$NEXTDATA pointing back into its data set")
        << loop << partial << TextProblem::NextDataInside << 1 << QByteArray("J DOE") << 0 << 0
        << none;
    // One data set more than MaxDataSets, PATIENT ID only in the last: the reading stops at
    // MaxDataSets and never sees it.
    QList<FcsSet> many(MaxDataSets + 1, withKeywords(noId));
    many.last() = withKeywords(id);
    QTest::newRow("more data sets than the reader follows")
        << buildFcs(many) << partial << TextProblem::TooManyDataSets << MaxDataSets
        << QByteArray("-") << 0 << 0 << none;
    QByteArray pastEnd = plain;
    // Points far past the file's end; data set 0 is still read and PATIENT ID found there.
    setOffsetKeyword(pastEnd, "$NEXTDATA", "99999999");
    QTest::newRow("$NEXTDATA past the end of the file")
        << pastEnd << partial << TextProblem::PastEndOfFile << 1 << QByteArray("J DOE") << 0 << 0
        << none;
    // Two places for the next data set: a reader may take either.
    QTest::newRow("$NEXTDATA twice, in another letter case and differently")
        << buildFcs({withKeywords({{"$NextData", "0"}}), withKeywords(id)}) << partial
        << TextProblem::ConflictingOffsets << 1 << QByteArray("-") << 0 << 0 << none;
    // Without "$": a reader that drops it may follow either.
    QTest::newRow("NEXTDATA without $ to a second data set, $NEXTDATA 0")
        << bareNextData(noId, id, true) << partial << TextProblem::ConflictingOffsets << 1
        << QByteArray("-") << 0 << 0 << none;
    // The bare keyword agrees with $NEXTDATA at 0, so there is nothing to choose and the reading
    // is complete.
    QTest::newRow("NEXTDATA without $, 0 as $NEXTDATA says")
        << bareNextData(id, noId, false) << complete << ok << 1 << QByteArray("J DOE") << 0 << 0
        << none;
    // The bare beginstext says 4000 while $BEGINSTEXT says otherwise: two places to read, so no
    // value is found.
    QTest::newRow("beginstext without $, other than $BEGINSTEXT")
        << buildFcs({withKeywords(id + test::Pairs{{"beginstext", "4000"}})}) << partial
        << TextProblem::ConflictingOffsets << 1 << QByteArray("-") << 0 << 0 << none;
    QByteArray badStext = plain;
    // Padded to "000000012x": a value that is not a number; the primary is still read.
    setOffsetKeyword(badStext, "$BEGINSTEXT", "12x");
    QTest::newRow("$BEGINSTEXT not a number")
        << badStext << partial << TextProblem::BadOffsetKeyword << 1 << QByteArray("J DOE") << 0
        << 0 << none;
    QByteArray backwards = plain;
    // The end set 5 bytes before the begin.
    setHeaderField(backwards, 0, 1, l.textBegin - 5);
    QTest::newRow("TEXT begin after its end") << backwards << partial << TextProblem::BeginAfterEnd
                                              << 1 << QByteArray("-") << 0 << 0 << none;
    QByteArray inHeader = plain;
    // Begin 20 falls within the 58-byte header.
    setHeaderField(inHeader, 0, 0, 20);
    QTest::newRow("TEXT inside the header") << inHeader << partial << TextProblem::OverlapsHeader
                                            << 1 << QByteArray("-") << 0 << 0 << none;
    QByteArray huge = plain;
    // An end 10 bytes past MaxSegmentBytes from the begin.
    setHeaderField(huge, 0, 1, l.textBegin + MaxSegmentBytes + 10);
    QTest::newRow("TEXT over 64 MiB")
        << huge << partial << TextProblem::TooLarge << 1 << QByteArray("-") << 0 << 0 << none;
    QByteArray overlap = plain;
    // The header and $BEGINDATA agree, so the only fault left is DATA starting inside TEXT.
    setHeaderField(overlap, 0, 2, l.textBegin + 10);
    setOffsetKeyword(overlap, "$BEGINDATA", QByteArray::number(l.textBegin + 10));
    QTest::newRow("DATA inside TEXT")
        << overlap << partial << TextProblem::Overlap << 1 << QByteArray("-") << 0 << 0 << none;
    // The primary's last bytes "ab//" end it on its own delimiter, which the supplemental
    // TEXT, placed one byte early, shares.
    QTest::newRow("supplemental TEXT one byte late, into the primary's last value")
        << sharedByteInAValue() << complete << ok << 1 << QByteArray("J DOE") << 0 << 0
        << note(TextNote::SharedBoundaryByte);
    // Two slips at one end are one too many: past the file's end, then a stray byte.
    QByteArray twoSlips = plain.left(l.textEnd + 1) + "Q";
    // The end one byte past the file's end, which already has one stray byte after the TEXT: two
    // slips, and the row expects NameWithoutValue.
    setHeaderField(twoSlips, 0, 1, l.textEnd + 2);
    QTest::newRow("TEXT end past the file's end, then a stray byte")
        << twoSlips << partial << TextProblem::NameWithoutValue << 1 << QByteArray("-") << 0 << 0
        << none;
    QByteArray oneSlip = plain.left(l.textEnd + 1);
    // The file ends at the TEXT's last byte and the end says one further: one slip, read as
    // EndOneByteLate.
    setHeaderField(oneSlip, 0, 1, l.textEnd + 1);
    QTest::newRow("TEXT end one byte past the file's end")
        << oneSlip << complete << ok << 1 << QByteArray("J DOE") << 0 << 0
        << note(TextNote::EndOneByteLate);
    QTest::newRow("a name with no value")
        << test::craftFcs("/PATIENT ID/J DOE/$ORPHAN") << partial << TextProblem::NameWithoutValue
        << 1 << QByteArray("-") << 0 << 0 << none;
    QTest::newRow("two delimiters where a name begins")
        << test::craftFcs("///PATIENT ID/J DOE/") << partial << TextProblem::EmptyName << 1
        << QByteArray("-") << 0 << 0 << none;
    // The explicit length keeps the NUL bytes, which would end a C string literal.
    QTest::newRow("delimiter byte 0")
        << test::craftFcs(QByteArray("\0PATIENT ID\0J DOE\0", 18)) << partial
        << TextProblem::BadDelimiter << 1 << QByteArray("-") << 0 << 0 << none;

    // No valid header: nothing is read.
    QByteArray notFcs = plain;
    // A lower-case first byte is enough for the reading to treat the file as not FCS.
    notFcs[0] = 'f';
    QTest::newRow("not FCS") << notFcs << ReadOutcome::NotFcs << TextProblem::NotFcs << 1
                             << QByteArray("-") << 0 << 0 << none;
    QByteArray fcs4 = plain;
    fcs4.replace(0, 6, "FCS4.0");
    // A version the reader does not take: NotFcs, with UnsupportedVersion as the cause.
    QTest::newRow("FCS4.0") << fcs4 << ReadOutcome::NotFcs << TextProblem::UnsupportedVersion << 1
                            << QByteArray("-") << 0 << 0 << none;
    QByteArray letters = plain;
    // Bytes 10 to 17 hold the first header offset; letters in it give BadHeader.
    letters.replace(10, 8, "   5a   ");
    QTest::newRow("offset not a number") << letters << ReadOutcome::NotFcs << TextProblem::BadHeader
                                         << 1 << QByteArray("-") << 0 << 0 << none;
    // 40 bytes stop before the 58-byte header ends.
    QTest::newRow("header cut short")
        << plain.left(40) << ReadOutcome::NotFcs << TextProblem::BadHeader << 1 << QByteArray("-")
        << 0 << 0 << none;
    QTest::newRow("empty file") << QByteArray() << ReadOutcome::NotFcs << TextProblem::NotFcs << 1
                                << QByteArray("-") << 0 << 0 << none;
}

void TestFcsText::crafted()
{
    QFETCH(QByteArray, file);
    QFETCH(int, note);
    QFETCH(QByteArray, value);
    const TextReading r = readBytes(file);
    QTEST(r.outcome(), "outcome");
    QTEST(firstProblem(r), "problem");
    QTEST(int(r.dataSets.size()), "dataSets");
    // -1 asks for no note; any other value must appear on a data set or segment.
    if (note >= 0)
        QVERIFY2(hasNote(r, TextNote(note)), qPrintable(noteName(TextNote(note))));

    const QList<Occurrence> found = occurrencesOf(r, {P});
    // "-" means the reading must hold no PATIENT ID at all.
    if (value == "-") {
        QVERIFY(found.isEmpty());
        return;
    }
    QCOMPARE(found.size(), 1);
    QTEST(found[0].dataSet, "dataSet");
    QTEST(found[0].segment, "segment");
    const DataSet &set = r.dataSets[found[0].dataSet];
    const TextSegment &segment = set.segments[found[0].segment];
    const TextKeyword &k = segment.keywords[found[0].keyword];
    QCOMPARE(segment.value(k, set.delimiter), value);
    // The value's range is where an independent search of the file finds it.
    const QByteArray raw = QByteArray(value).replace("/", "//");
    const ByteRange range = segment.valueRange(k);
    // The search starts at the keyword's name so it cannot match the same bytes earlier; an empty
    // value skips it, since indexOf of nothing finds the start.
    if (!raw.isEmpty())
        QCOMPARE(range.offset, file.indexOf(raw, file.indexOf(segment.name(k).toByteArray())));
    // Still checked for an empty value: the range must have size 0.
    QCOMPARE(file.mid(range.offset, range.size), raw);
}

// A TEXT begin two or three bytes off in 300 generated files, each of its own delimiter,
// padding, keywords and values: the reading either holds PATIENT ID's value or says the
// primary TEXT cannot be read, never reads as a TEXT without it.
void TestFcsText::slippedBeginsNeverReadWithoutTheValue()
{
    const char delimiters[] = {'/', '\\', '|', '\x0c', ' ', '!'};
    const QByteArray words[] = {"1,2,3,4", "A B", "0", "run 12", "$X", "L", "ab/c", "  "};
    int unread = 0;
    for (int n = 0; n < 300; ++n) {
        // n mod 6 cycles through the six delimiters, space among them.
        const char delimiter = delimiters[n % std::size(delimiters)];
        test::Pairs pairs = test::requiredKeywords();
        // 0 to 6 extra $PnN keywords, their values drawn from words.
        for (int k = 0; k < n % 7; ++k)
            pairs.append(
                {"$P" + QByteArray::number(k + 1) + "N", words[(n * 3 + k) % std::size(words)]});
        // PATIENT ID moves through the list as n grows, so a slipped begin meets it at different
        // places.
        pairs.insert((n / 7) % pairs.size(), {P, "J DOE"});
        FcsSet set = withKeywords(pairs, delimiter);
        // Gaps of 0, 3, 6 or 9 spaces before the TEXT.
        set.gap = (n / 3) % 4 * 3;
        set.version = n % 2 ? "FCS3.1" : "FCS2.0";
        QList<FcsLayout> layout;
        const QByteArray file = buildFcs({set}, &layout);
        for (int slip : {-3, -2, 2, 3}) {
            QByteArray slipped = file;
            setHeaderField(slipped, 0, 0, layout.first().textBegin + slip);
            const TextReading r = readBytes(slipped);
            const QList<Occurrence> found = occurrencesOf(r, {P});
            // A primary that cannot be read passes; only a primary read with no problem must hold
            // the value.
            if (r.dataSets.first().segments.value(0).problem != TextProblem::None) {
                ++unread;
                continue;
            }
            QVERIFY2(found.size() == 1,
                     qPrintable(QStringLiteral("file %1, slip %2").arg(n).arg(slip)));
            const TextSegment &text = r.dataSets.first().segments.first();
            QCOMPARE(text.value(text.keywords[found[0].keyword], delimiter), QByteArray("J DOE"));
        }
    }
    // At least one of the 1200 slipped readings must be refused, so the refusal branch is
    // exercised.
    QVERIFY(unread > 0);
}

void TestFcsText::keywordNamesIgnoreAsciiCaseOnly()
{
    QVERIFY(sameName("PATIENT ID", "patient id"));
    QVERIFY(sameName("$fil", "$FIL"));
    // A trailing space makes a different name.
    QVERIFY(!sameName("PATIENT ID", "PATIENT ID "));
    QVERIFY(!sameName("PATIENT_ID", "PATIENT ID"));
    // Only ASCII letters fold: these two bytes stay distinct.
    QVERIFY(!sameName("\xc9", "\xe9")); // Latin-1 letters: bytes
}

// One read for a header and a primary TEXT that fit in the first read, one per segment
// otherwise, and none in DATA, however large it is.
void TestFcsText::readsTextNeverData()
{
    QTemporaryDir dir;
    FcsSet small = withKeywords({{P, "J DOE"}});
    FcsSet big = withKeywords({{"$COM", QByteArray(20000, 'c')}, {P, "J DOE"}});
    big.supplemental = {{"SAMPLE ID", "S1"}};
    // 2^30 - 1 = 1073741823, past the 8 digits a header field can hold.
    const qint64 dataEnd = (qint64(1) << 30) - 1; // 1 GiB of DATA, sparse
    for (const FcsSet &set : {small, big}) {
        QList<FcsLayout> layout;
        QByteArray bytes = buildFcs({set}, &layout);
        // Beyond 99,999,999 bytes only the keywords hold DATA's offsets.
        setHeaderField(bytes, 0, 2, 0);
        setHeaderField(bytes, 0, 3, 0);
        setOffsetKeyword(bytes, "$ENDDATA", QByteArray::number(dataEnd));
        const QString path = dir.filePath(QStringLiteral("sparse.fcs"));
        test::writeFile(path, bytes);
        QFile grow(path);
        // Grows the file to 1 GiB; the new bytes are never written.
        QVERIFY(grow.resize(dataEnd + 1));

        platform::FileSlot slot;
        QVERIFY(slot.open(platform::NativePath::fromText(path), platform::FileSlot::Access::Read));
        masking::SlotAccess file(slot);
        CountingAccess counting(file);
        const TextReading r = readText(counting);
        QCOMPARE(r.outcome(), ReadOutcome::Complete);
        QCOMPARE(occurrencesOf(r, {P}).size(), 1);
        // Small: one 4 KiB read holds header and TEXT. Big: the first 4 KiB, the rest of the
        // 20000-byte primary, then the supplemental TEXT.
        QCOMPARE(counting.reads.size(), set.supplemental.isEmpty() ? 1 : 3);
        // The first read takes 4 KiB whatever follows; a primary TEXT that runs past them is
        // read on from there; every other read stays in its segment's window.
        QCOMPARE(counting.reads.first(), (ByteRange{0, 4096}));
        if (counting.reads.size() > 1)
            QCOMPARE(counting.reads[1].offset, 4096);
        for (const ByteRange &read : counting.reads.mid(1))
            QVERIFY(read.end() <= layout.first().dataBegin + 1);
    }
}

// The real samples, with what a reading by hand (a hex dump, a throwaway script) shows.
// Positions are 1-based; the supplemental column gives its keyword count, -1 for none and -2
// for one that cannot be read.
void TestFcsText::samples_data()
{
    // The rows need the sample files; the macro deals with them being absent before any column is
    // added.
    KEYBLOT_REQUIRE_SAMPLES();
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<char>("delimiter");
    QTest::addColumn<int>("dataSets");
    QTest::addColumn<int>("keywords");     // in the first primary TEXT
    QTest::addColumn<int>("supplemental"); // in the first data set
    QTest::addColumn<QByteArray>("keyword");
    QTest::addColumn<int>("dataSet");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<QByteArray>("value");

    // Puts a row's columns in the order samples fetches them.
    const auto row = [](const char *name, const char *version, char d, int sets, int keywords,
                        int supplemental, const char *keyword, int set, qint64 at,
                        const QByteArray &value) {
        QTest::newRow(name) << QString::fromLatin1(name) << QByteArray(version) << d << sets
                            << keywords << supplemental << QByteArray(keyword) << set << at
                            << value;
    };
    row("cellengine-r__5k.fcs", "FCS3.1", '/', 1, 143, -1, "$FIL", 0, 852, "5k.fcs");
    row("citrus__Patient11_diseased_pop2.fcs", "FCS3.0", '\\', 1, 28, -1, "$TOT", 0, 344, "107");
    row("cyanofilter__2019-03-25_at_12-37-08pm_Rstarted.fcs", "FCS3.0", '/', 6, 364, -1, "$FIL", 5,
        1594236, "C:\\Users\\User\\Documents\\Backup data\\2019-03-25_at_12-37-08pm.fcs");
    row("cytoflow__Accuri_-_C6.fcs", "FCS3.0", '/', 1, 141, -1, "$PROJ", 0, 2317,
        "20110420_132102");
    row("cytoflow__Applied_Biosystems_-_Attune.fcs", "FCS3.0", '/', 1, 186, -1, "$SMNO", 0, 2265,
        "");
    row("cytopy__004.fcs", "FCS3.0", '\x1e', 1, 40, -1, "$TOT", 0, 303, "12751");
    row("fcsparser__Cytek_xP5.fcs", "FCS3.0", '\\', 1, 81, -1, "$FIL", 0, 469,
        "3215apc 100004.fcs");
    row("fcsparser__EY_2013-07-19_PBS_FCS_2.0_Custom_Without_Add_Well_A1.001.fcs", "FCS2.0", '\\',
        1, 209, -1, "$OP", 0, 3306, "Eugene");
    row("fcsparser__EY_2013-07-19_PBS_FCS_3.1_Custom_Without_Add_Well_A1.001.fcs", "FCS3.1", '/', 1,
        165, -1, "$PROJ", 0, 429, "PBS_FCS_3.1_Custom_Without_Add");
    row("fcsparser__FCS3.0_Custom_Compatible.fcs", "FCS3.0", '\\', 1, 118, -1, "$SRC", 0, 1645,
        "A4");
    row("fcsparser__FCS_3.0_Fortessa_PBS_Specimen_001_A1_A01.fcs", "FCS3.0", '\x0c', 1, 152, -1,
        "$SRC", 0, 551, "Specimen_001");
    row("fcsparser__HTS_BD_LSR_II_Mixed_Specimen_001_D6_D06.fcs", "FCS3.0", '\x0c', 1, 147, -1,
        "TUBE NAME", 0, 543, "D6");
    row("fcsparser__SG_2014-09-26_Duplicate_Names.fcs", "FCS3.1", '/', 1, 128, -1, "$EXP", 0, 263,
        "Saurabh");
    row("fcsparser__Sample_Well_A02.fcs", "FCS2.0", '\\', 1, 154, -1, "LOGIN NAME", 0, 377,
        "Manoshi Datta");
    // The only row whose supplemental TEXT cannot be read: the outcome is Partial, with
    // BadDelimiter on that segment.
    row("fcsparser__cyflow_cube_8.fcs", "FCS3.0", '/', 1, 91, -2, "$OP", 0, 405, "USER");
    row("fcsparser__fcs1_cleaned.lmd", "FCS2.0", '\\', 1, 256, -1, "$OP", 0, 1738, "Routine");
    row("fcsparser__sample_header.fcs", "FCS3.1", '\x0c', 1, 199, -1, "GROUPNAME", 0, 3922,
        "20200722");
    row("flowcal__Data001.fcs", "FCS2.0", '\\', 1, 121, -1, "$OP", 0, 798, "Tabor Lab");
    row("flowcal__Data002.fcs", "FCS2.0", '\x0c', 1, 100, -1, "TUBE NAME", 0, 435, "Tube_002");
    row("flowcal__Data003.fcs", "FCS3.0", '\\', 1, 75, -1, "$FIL", 0, 462, "Data003.fcs");
    row("flowcore__060909.001", "FCS2.0", '\\', 1, 121, -1, "SAMPLE ID", 0, 1780, "NA");
    row("flowcore__060909.002", "FCS2.0", '\\', 1, 126, -1, "SAMPLE ID", 0, 1796, "fitc");
    row("flowcore__0877408774.B08", "FCS2.0", '\\', 1, 144, -1, "CASE NUMBER", 0, 825,
        "Default Case Number");
    // The only row with a readable supplemental TEXT, of 99 keywords.
    row("flowcytometrytools__EY_2013-07-19_PBS_FCS_3.1_Well_A1.001.fcs", "FCS3.1", '/', 1, 165, 99,
        "@MB_P2_USERNAME", 0, 2910, "HDR-CE");
    row("flowio__3FITC_4PE_004.fcs", "FCS2.0", '/', 1, 104, -1, "SAMPLE ID", 0, 349, "CD3 FITC");
    row("flowio__B01_KC-A-W---91-US.fcs", "FCS3.1", '/', 1, 214, -1, "$SMNO", 0, 106,
        "KC-A-W---91-US");
    row("flowio__G11.fcs", "FCS3.1", '/', 1, 157, -1, "$EXP", 0, 1626, "Ben Oakes");
    // Two data sets; the value sits in the second, near byte 943697.
    row("flowio__coulter.lmd", "FCS2.0", '\\', 2, 182, -1, "@SAMPLEID1", 1, 943697,
        "life-dead-comp");
    row("flowio__data1.fcs", "FCS2.0", '\\', 1, 149, -1, "SAMPLE ID", 0, 841, "Default Patient ID");
    row("flowio__data_start_offset_discrepancy_example.fcs", "FCS3.0", '\\', 1, 268, -1, "$OP", 0,
        5814, "xxxxxxxxxxx");
    row("flowio__variable_int_example.fcs", "FCS3.0", '\\', 1, 268, -1, "$OP", 0, 5814,
        "xxxxxxxxxxx");
    row("flowkit__test_comp_example.fcs", "FCS3.0", '\\', 1, 222, -1, "EXPORT USER NAME", 0, 1809,
        "Angelica");
    row("flowspy__D10.FCS", "FCS3.0", '|', 1, 272, -1, "$SRC", 0, 1642, "20190626 D10");
    row("flowtime__0_A08.fcs", "FCS3.0", '\\', 1, 161, -1, "$PROJ", 0, 1998, "20130319_154616");
    row("jrmoynihan-flow__real-8-parameters.data.fcs", "FCS2.0", '\\', 1, 129, -1, "$FIL", 0, 1790,
        "28.028");
    row("luciernaga__INF071_Ctrl_Tetramer.fcs", "FCS3.0", '#', 1, 361, -1, "$PROJ", 0, 4051,
        "DTR_2023_ILT_15_Tetramers");
    row("mccleanlab__2019-09-06_KS_Msn2mutants_light-induction_plate01_Experiment_Plate01_F11.fcs",
        "FCS3.1", '/', 1, 168, -1, "$P11F", 0, 960, "488/10");
    // A value of one space, which must be kept, not trimmed.
    row("tasbe__07-29-11_A_006_P3.fcs", "FCS3.0", '\x0c', 1, 170, -1, "PATIENT ID", 0, 2488, " ");
}

void TestFcsText::samples()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, keyword);
    QFETCH(int, supplemental);
    QFETCH(qint64, position);
    const QString path = QDir(test::samplesDir()).filePath(name);
    platform::FileSlot file;
    // Opens, reads and closes the file through the slot; the empty braces pass default options.
    masking::FileResult result =
        masking::readTextFile(file, platform::NativePath::fromText(path), {});
    QVERIFY(!result.failure);
    const TextReading &r = result.reading;
    // The slot must be closed again once the reading is done.
    QVERIFY(!file.isOpen());
    // -2 is the only case read as Partial.
    QCOMPARE(r.outcome(), supplemental == -2 ? ReadOutcome::Partial : ReadOutcome::Complete);
    QTEST(r.dataSets[0].version, "version");
    QTEST(r.dataSets[0].delimiter, "delimiter");
    QTEST(int(r.dataSets.size()), "dataSets");
    QTEST(int(r.dataSets[0].segments[0].keywords.size()), "keywords");
    if (supplemental == -1) {
        QCOMPARE(r.dataSets[0].segments.size(), 1);
    } else {
        QCOMPARE(r.dataSets[0].segments.size(), 2);
        const TextSegment &s = r.dataSets[0].segments[1];
        QCOMPARE(s.kind, SegmentKind::SupplementalText);
        if (supplemental == -2)
            QCOMPARE(s.problem, TextProblem::BadDelimiter);
        else
            QCOMPARE(int(s.keywords.size()), supplemental);
    }

    QFETCH(int, dataSet);
    // dataSet -1 stays if no occurrence is in the expected data set, and the comparison below then
    // fails.
    Occurrence o{-1, 0, 0};
    for (const Occurrence &found : occurrencesOf(r, {keyword})) {
        if (found.dataSet == dataSet) {
            o = found;
            break;
        }
    }
    QCOMPARE(o.dataSet, dataSet);
    const DataSet &set = r.dataSets[o.dataSet];
    const TextSegment &segment = set.segments[o.segment];
    const TextKeyword &k = segment.keywords[o.keyword];
    // The rows give 1-based positions; valueRange gives 0-based offsets.
    QCOMPARE(segment.valueRange(k).offset + 1, position);
    QTEST(segment.value(k, set.delimiter), "value");
}

QTEST_GUILESS_MAIN(TestFcsText)
#include "tst_fcs_text.moc"
