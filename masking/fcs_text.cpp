// SPDX-License-Identifier: MIT
#include "fcs_text.h"

#include "masking/header_scan.h"

#include <algorithm>
#include <cstring>

namespace keyblot::masking::fcs {

namespace {

// The header and the start of the primary TEXT in one read; a TEXT that runs past it is read on
// from there. Over the samples, 4 KiB costs less CPU time than 8 KiB (fewer bytes copied) and
// than the header's 58 bytes alone (one more read for every file).
constexpr qint64 FirstRead = 4096;

constexpr int MaxOffsetDigits = 18; // keeps every sum of offsets far from overflow

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// An 8-byte header field: a number with spaces on either side. Blank gives 0 where allowed
// (the ANALYSIS offsets may be left blank).
bool headerNumber(const char *field, bool blankAllowed, qint64 &value)
{
    int i = 0;
    while (i < 8 && field[i] == ' ')
        ++i;
    if (i == 8) {
        value = 0;
        return blankAllowed;
    }
    value = 0;
    if (!isDigit(field[i]))
        return false;
    while (i < 8 && isDigit(field[i]))
        value = value * 10 + (field[i++] - '0');
    while (i < 8 && field[i] == ' ')
        ++i;
    return i == 8;
}

// A keyword's value that holds an offset: digits, spaces around them allowed.
bool keywordNumber(QByteArrayView text, qint64 &value)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && text[b] == ' ')
        ++b;
    while (e > b && text[e - 1] == ' ')
        --e;
    if (b == e)
        return false;
    // Leading zeros are common ("000000010570") and do not count against the limit.
    while (e - b > 1 && text[b] == '0')
        ++b;
    if (e - b > MaxOffsetDigits)
        return false;
    value = 0;
    for (qsizetype i = b; i < e; ++i) {
        if (!isDigit(text[i]))
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

bool isHeaderProblem(TextProblem p)
{
    return p == TextProblem::NotFcs || p == TextProblem::UnsupportedVersion ||
           p == TextProblem::BadHeader;
}

// The offset keywords of a primary TEXT, found in one pass over it.
struct OffsetKeywords
{
    enum Name {
        BeginData,
        EndData,
        BeginAnalysis,
        EndAnalysis,
        BeginSText,
        EndSText,
        NextData,
        Count
    };
    static constexpr QByteArrayView names[Count] = {"$BEGINDATA",   "$ENDDATA",    "$BEGINANALYSIS",
                                                    "$ENDANALYSIS", "$BEGINSTEXT", "$ENDSTEXT",
                                                    "$NEXTDATA"};
    int state[Count] = {}; // 0 absent, 1 a number, -1 not a number
    qint64 value[Count] = {};
    QByteArrayView raw[Count];
    // The same names written without "$", which readers that drop it take as the same keyword.
    int bareState[Count] = {};
    qint64 bareValue[Count] = {};
    qint64 bareAt[Count] = {}; // file offset of the name
    // The file offset of a second, different value of one of them: two places for one part
    // of the file, of which a reader may take either.
    qint64 conflictAt = -1;

    OffsetKeywords() = default;
    OffsetKeywords(const TextSegment &primary, char delimiter)
    {
        const char *const bytes = primary.bytes.constData();
        const TextKeyword *const end = primary.keywords.constData() + primary.keywords.size();
        for (const TextKeyword *at = primary.keywords.constData();; ++at) {
            at = candidate(at, end, bytes);
            if (at == end)
                break;
            const TextKeyword &k = *at;
            const QByteArrayView name(bytes + k.nameAt, k.nameSize);
            const bool bare = name.front() != '$';
            const int i = bare ? whichBare(name) : which(name);
            if (i == Count)
                continue;
            // An offset holds digits and spaces only: no escaped delimiter to undo.
            const QByteArrayView text = primary.rawValue(k);
            qint64 v = 0;
            const int st = !text.contains(delimiter) && keywordNumber(text, v) ? 1 : -1;
            if (bare) {
                if (bareState[i] == 0) {
                    bareState[i] = st;
                    bareValue[i] = v;
                    bareAt[i] = primary.range.offset + k.nameAt;
                } else if (st != 1 || bareState[i] != 1 || v != bareValue[i]) {
                    if (conflictAt < 0)
                        conflictAt = primary.range.offset + k.nameAt;
                }
                continue;
            }
            if (state[i] == 0) {
                state[i] = st;
                value[i] = v;
                raw[i] = text;
            } else if (st != state[i] || (st == 1 ? v != value[i] : text != raw[i])) {
                if (conflictAt < 0)
                    conflictAt = primary.range.offset + k.nameAt;
            }
        }
    }
    // The first keyword from at on whose name may be one of them, or end. Hundreds of keywords
    // a segment, of which a few may be: a loop of its own, whose few values stay in registers.
    Q_NEVER_INLINE static const TextKeyword *candidate(const TextKeyword *at,
                                                       const TextKeyword *end, const char *bytes)
    {
        for (; at != end; ++at) {
            if (quint32(at->nameSize - 7) <= 7) {
                const char first = bytes[at->nameAt];
                const char letter = char(first & 0xdf);
                if (first == '$' || letter == 'B' || letter == 'E' || letter == 'N')
                    break;
            }
        }
        return at;
    }
    // which for a name without its "$".
    static int whichBare(QByteArrayView name)
    {
        char full[16] = {'$'};
        if (name.size() > 13)
            return Count;
        std::memcpy(full + 1, name.data(), std::size_t(name.size()));
        return which(QByteArrayView(full, name.size() + 1));
    }
    // Where a keyword without "$" says otherwise than the one with it (absent, it stands for
    // 0, or for DATA and ANALYSIS the header's offset, header[0] being DATA's begin): the
    // file offset of the first such name, else -1. A reader that drops the "$" may take
    // either: two places for one part of the file.
    qint64 bareConflict(const OffsetKeywords &with, const qint64 *header) const
    {
        for (int i = 0; i < Count; ++i) {
            if (bareState[i] == 0)
                continue;
            const qint64 v = bareValue[i];
            const bool agrees =
                bareState[i] == 1 &&
                (with.state[i] != 0 ? with.number(Name(i)) && v == with.value[i]
                                    : v == 0 || (header && i <= EndAnalysis && v == header[i]));
            if (!agrees)
                return bareAt[i];
        }
        return -1;
    }
    // Which of them name is (Count for none): the one name of its length, or for 9 bytes
    // the one its second byte tells. Names of the same length that differ in their first
    // eight bytes, any letter case aside, are not compared further.
    static int which(QByteArrayView name)
    {
        int i = Count;
        switch (name.size()) {
        case 8:
            i = EndData;
            break;
        case 9:
            i = (name[1] & 0xdf) == 'N' ? NextData : EndSText;
            break;
        case 10:
            i = BeginData;
            break;
        case 11:
            i = BeginSText;
            break;
        case 12:
            i = EndAnalysis;
            break;
        case 14:
            i = BeginAnalysis;
            break;
        default:
            return Count;
        }
        constexpr quint64 caseless = 0xdfdfdfdfdfdfdfdfull;
        quint64 a;
        quint64 b;
        std::memcpy(&a, name.data(), sizeof a);
        std::memcpy(&b, names[i].data(), sizeof b);
        return ((a ^ b) & caseless) == 0 && sameName(name, names[i]) ? i : Count;
    }
    bool number(Name n) const { return state[n] == 1; }
};
using K = OffsetKeywords;

// The file offset of an offset keyword in a supplemental TEXT that says otherwise than the
// primary's (the offsets belong in the primary TEXT: one there is a second place for a part of
// the file), or of one given twice there; -1 when none does.
qint64 supplementalConflict(const OffsetKeywords &primary, const TextSegment &supplemental,
                            char delimiter)
{
    const OffsetKeywords more(supplemental, delimiter);
    if (more.conflictAt >= 0)
        return more.conflictAt;
    const qint64 bareAt = more.bareConflict(primary, nullptr);
    if (bareAt >= 0)
        return bareAt;
    for (int i = 0; i < K::Count; ++i) {
        const bool zeroOnly =
            primary.state[i] == 0 && more.number(K::Name(i)) && more.value[i] == 0;
        if (more.state[i] != 0 && !zeroOnly &&
            (more.state[i] != primary.state[i] || more.value[i] != primary.value[i]))
            return supplemental.range.offset;
    }
    return -1;
}

void setProblem(TextSegment &segment, TextProblem problem, qint64 at)
{
    segment.problem = problem;
    segment.problemAt = at;
    segment.keywords.clear();
}

// A text segment must not share bytes with another segment: masking it would write there.
// One shared byte is a writer's slip when it is a delimiter to both, in neither's values.
void checkOverlap(TextSegment &segment, const ByteRange &other,
                  const TextSegment *otherText = nullptr)
{
    if (segment.problem != TextProblem::None || other.isEmpty())
        return;
    const qint64 lo = qMax(segment.range.offset, other.offset);
    const qint64 hi = qMin(segment.range.end(), other.end());
    if (hi <= lo)
        return;
    bool inValue = false;
    for (const TextSegment *s : {static_cast<const TextSegment *>(&segment), otherText}) {
        if (!s)
            continue;
        for (const TextKeyword &k : s->keywords)
            inValue = inValue || s->valueRange(k).contains(lo);
    }
    if (hi - lo == 1 && !inValue) {
        segment.notes.append({TextNote::SharedBoundaryByte, lo});
        return;
    }
    setProblem(segment, TextProblem::Overlap, lo);
}

// DATA or ANALYSIS: the keywords hold them beyond 99,999,999 bytes. When the header disagrees,
// one of the two is a writer's slip; the one that runs into the primary TEXT is (real files
// show both kinds), otherwise the keywords are taken.
ByteRange declaredPart(const DataSet &set, const OffsetKeywords &keys, K::Name begin, K::Name end,
                       qint64 headerBegin, qint64 headerEnd, QList<NoteAt> &notes)
{
    const qint64 base = set.base;
    const ByteRange primary = set.segments.first().range;
    const auto range = [base](qint64 b, qint64 e) {
        return (b == 0 && e == 0) || e < b ? ByteRange{} : ByteRange{base + b, e - b + 1};
    };
    const auto overlapsText = [&primary](const ByteRange &r) {
        return !r.isEmpty() && r.offset < primary.end() && primary.offset < r.end();
    };
    const ByteRange fromHeader = range(headerBegin, headerEnd);
    if (!keys.number(begin) || !keys.number(end))
        return fromHeader;
    const ByteRange fromKeywords = range(keys.value[begin], keys.value[end]);
    if (fromKeywords.isEmpty() || fromKeywords == fromHeader)
        return fromKeywords.isEmpty() ? fromHeader : fromKeywords;
    if (!fromHeader.isEmpty())
        notes.append({TextNote::DataOffsetsDiffer, fromHeader.offset});
    return overlapsText(fromKeywords) && !overlapsText(fromHeader) ? fromHeader : fromKeywords;
}

// From the header's first byte to the last byte of any part. A broken segment's range says
// only where the reader gave up: its declared end counts.
ByteRange extentOf(const DataSet &set)
{
    qint64 last = set.base + HeaderBytes;
    for (const TextSegment &segment : set.segments) {
        last = qMax(last, segment.declared.end());
        if (segment.problem == TextProblem::None)
            last = qMax(last, segment.range.end());
    }
    last = qMax(last, qMax(set.data.end(), set.analysis.end()));
    return {set.base, last - set.base};
}

// The data set's first read: where it lies in the storage, and the header's six offsets.
struct Head
{
    qint64 at = 0;
    qint64 size = 0;
    qint64 offsets[6] = {}; // TEXT, DATA and ANALYSIS, begin and end, from the data set's base
};

class Reader
{
public:
    Reader(RandomAccess &file, TextReading &reading) : m_file(file), m_reading(reading) {}

    void run();

private:
    // Reads up to size bytes at offset onto the end of the reading's storage, in one read.
    // Returns where they begin in the storage, or -1 when the system refused; got says how
    // many were read (fewer only at the file's end).
    qint64 append(qint64 offset, qint64 size, qint64 &got);
    const char *stored(qint64 at) const { return m_reading.storage.constData() + at; }
    // Points a segment's bytes and edges into the storage as it stands now.
    void point(TextSegment &segment) const;

    // Reads the data set at set.base; false when the chain ends here, else next is the
    // following one's base.
    bool readDataSet(DataSet &set, qint64 &next);
    // The signature, the version and the offsets; false when the header does not read.
    bool readHeader(DataSet &set, Head &head);
    // The primary TEXT and its offset keywords; false when it does not read.
    bool readPrimary(DataSet &set, const Head &head, OffsetKeywords &keys);
    // A declared end one byte late onto the first byte of the part after it: the TEXT ends
    // before that byte when it reads so.
    void endBeforeSharedByte(DataSet &set, const Head &head, OffsetKeywords &keys);
    // The supplemental TEXT, when declared; false when a read failed.
    bool readSupplemental(DataSet &set, const Head &head, const OffsetKeywords &keys);
    // ANALYSIS as a segment, where it reads as keyword-value pairs; false when a read failed.
    bool readAnalysis(DataSet &set, const Head &head);
    // $NEXTDATA, the CRC field; false when the chain ends here.
    bool readChain(DataSet &set, const OffsetKeywords &keys, qint64 &next) const;
    void readSegment(const DataSet &set, const Head &head, TextSegment &segment, char delimiter);

    RandomAccess &m_file;
    TextReading &m_reading;
    bool m_failed = false;
};

qint64 Reader::append(qint64 offset, qint64 size, qint64 &got)
{
    QByteArray &storage = m_reading.storage;
    const qint64 at = storage.size();
    storage.resize(at + size);
    got = m_file.read(offset, storage.data() + at, size);
    if (got < 0) {
        m_failed = true;
        m_reading.readError = m_file.errorString();
        storage.resize(at);
        return -1;
    }
    storage.resize(at + got);
    return at;
}

void Reader::point(TextSegment &segment) const
{
    if (segment.storageAt < 0)
        return;
    const char *window = stored(segment.storageAt);
    const qint64 before = segment.range.offset - segment.window.offset;
    segment.edgeBefore = QByteArray::fromRawData(window, before);
    segment.bytes = QByteArray::fromRawData(window + before, segment.range.size);
    segment.edgeAfter = QByteArray::fromRawData(window + before + segment.range.size,
                                                segment.window.end() - segment.range.end());
}

void Reader::run()
{
    m_reading.dataSets.clear();
    m_reading.storage.resize(0); // its capacity serves the next file
    m_reading.readError.clear();
    m_reading.fileSize = m_file.size();
    if (m_reading.fileSize < 0) {
        m_reading.readError = m_file.errorString();
        return;
    }
    qint64 base = 0;
    while (!m_failed) {
        m_reading.dataSets.append(DataSet{});
        DataSet &set = m_reading.dataSets.last();
        set.base = base;
        qint64 next = 0;
        if (!readDataSet(set, next) || m_failed)
            break;
        if (m_reading.dataSets.size() >= MaxDataSets) {
            set.problem = TextProblem::TooManyDataSets;
            set.problemAt = next;
            break;
        }
        base = next;
    }
    // The storage no longer moves: every segment's bytes point into it for good.
    for (DataSet &set : m_reading.dataSets) {
        for (TextSegment &segment : set.segments)
            point(segment);
    }
}

bool Reader::readDataSet(DataSet &set, qint64 &next)
{
    Head head;
    OffsetKeywords keys;
    if (!readHeader(set, head) || !readPrimary(set, head, keys))
        return false;
    set.data = declaredPart(set, keys, K::BeginData, K::EndData, head.offsets[2], head.offsets[3],
                            set.notes);
    set.analysis = declaredPart(set, keys, K::BeginAnalysis, K::EndAnalysis, head.offsets[4],
                                head.offsets[5], set.notes);
    checkOverlap(set.segments.first(), set.data);
    checkOverlap(set.segments.first(), set.analysis);
    if (set.segments.first().problem != TextProblem::None)
        return false;
    if (!readSupplemental(set, head, keys) || !readAnalysis(set, head))
        return false;
    set.extent = extentOf(set);
    return readChain(set, keys, next);
}

bool Reader::readHeader(DataSet &set, Head &head)
{
    const qint64 base = set.base;
    head.at = append(base, qMin(FirstRead, m_reading.fileSize - base), head.size);
    if (head.at < 0)
        return false;
    const char *bytes = stored(head.at);
    const qint64 headSize = head.size;
    const auto fail = [&set, base](TextProblem problem) {
        set.problem = problem;
        set.problemAt = base;
        return false;
    };
    if (headSize < 3 || bytes[0] != 'F' || bytes[1] != 'C' || bytes[2] != 'S')
        return fail(TextProblem::NotFcs);
    if (headSize < 6 || !isDigit(bytes[3]) || bytes[4] != '.' || !isDigit(bytes[5]))
        return fail(TextProblem::BadHeader);
    // A supported version shares its text with the list's: no allocation file after file. As
    // literals they keep no count of their users, which workers would otherwise all update.
    static const QByteArray supported[] = {QByteArrayLiteral("FCS2.0"), QByteArrayLiteral("FCS3.0"),
                                           QByteArrayLiteral("FCS3.1"),
                                           QByteArrayLiteral("FCS3.2")};
    const QByteArrayView version(bytes, 6);
    const QByteArray *known = std::find(std::begin(supported), std::end(supported), version);
    if (known == std::end(supported)) {
        set.version = version.toByteArray();
        return fail(TextProblem::UnsupportedVersion);
    }
    set.version = *known;
    if (headSize < HeaderBytes)
        return fail(TextProblem::BadHeader);
    for (int i = 0; i < 6; ++i) {
        // The TEXT offsets must be there; DATA's may be 0 beyond 99,999,999 bytes and the
        // ANALYSIS ones blank.
        if (!headerNumber(bytes + 10 + 8 * i, i >= 2, head.offsets[i]))
            return fail(TextProblem::BadHeader);
    }
    if (head.offsets[0] == 0 && head.offsets[1] == 0)
        return fail(TextProblem::BadHeader);
    return true;
}

bool Reader::readPrimary(DataSet &set, const Head &head, OffsetKeywords &keys)
{
    TextSegment primary;
    primary.kind = SegmentKind::PrimaryText;
    primary.declared = {set.base + head.offsets[0], head.offsets[1] - head.offsets[0] + 1};
    readSegment(set, head, primary, 0);
    set.segments.append(std::move(primary));
    const TextSegment &text = set.segments.first();
    if (m_failed || text.problem != TextProblem::None)
        return false;
    set.delimiter = text.bytes.at(0);
    // Now, while the primary's bytes are where it points: nothing has been read since.
    keys = OffsetKeywords(text, set.delimiter);
    endBeforeSharedByte(set, head, keys);
    const qint64 conflictAt =
        keys.conflictAt >= 0 ? keys.conflictAt : keys.bareConflict(keys, head.offsets + 2);
    if (conflictAt >= 0) {
        setProblem(set.segments.first(), TextProblem::ConflictingOffsets, conflictAt);
        return false;
    }
    return true;
}

// That byte is the other part's, and the TEXT ends on the delimiter before it when it reads so
// (otherwise the shared byte is judged by checkOverlap).
void Reader::endBeforeSharedByte(DataSet &set, const Head &head, OffsetKeywords &keys)
{
    TextSegment &text = set.segments.first();
    const qint64 lastByte = text.range.end() - 1;
    bool shared = head.offsets[2] != 0 && set.base + head.offsets[2] == lastByte;
    for (K::Name n : {K::BeginData, K::BeginAnalysis, K::BeginSText})
        shared = shared ||
                 (keys.number(n) && keys.value[n] != 0 && set.base + keys.value[n] == lastByte);
    if (!shared || text.range.end() != text.declared.end() || text.storageAt < 0)
        return;
    const ByteRange shorter{text.declared.offset, text.declared.size - 1};
    SegmentChoice c = chooseSegment(stored(text.storageAt), text.window, shorter,
                                    m_reading.fileSize, 0, set.version);
    if (c.problem != TextProblem::None || c.begin != text.range.offset ||
        c.begin + c.parse.size != lastByte || irregularities(c.parse) != 0)
        return;
    text.declared = shorter;
    text.range = {c.begin, c.parse.size};
    text.keywords = std::move(c.parse.keywords);
    text.notes.clear();
    if (c.begin != shorter.offset)
        text.notes.append({TextNote::BeginMoved, c.begin});
    text.notes.append({TextNote::EndOneByteLate, lastByte});
    for (NoteAt note : c.parse.notes) {
        note.at += c.begin;
        text.notes.append(note);
    }
    point(text);
    keys = OffsetKeywords(text, set.delimiter);
}

bool Reader::readSupplemental(DataSet &set, const Head &head, const OffsetKeywords &keys)
{
    const ByteRange primaryRange = set.segments.first().range;
    if (keys.state[K::BeginSText] < 0 || keys.state[K::EndSText] < 0) {
        TextSegment bad;
        bad.kind = SegmentKind::SupplementalText;
        bad.problem = TextProblem::BadOffsetKeyword;
        bad.problemAt = primaryRange.offset;
        set.segments.append(std::move(bad));
        return true;
    }
    if (!keys.number(K::BeginSText) || !keys.number(K::EndSText) ||
        (keys.value[K::BeginSText] == 0 && keys.value[K::EndSText] == 0))
        return true;
    const qint64 sb = keys.value[K::BeginSText];
    const qint64 se = keys.value[K::EndSText];
    // Zero offsets mean no supplemental TEXT. Some writers put 0 at the begin only, with an end
    // of their own (the primary's last byte, in real files): no segment begins at the header.
    if (sb == 0) {
        set.notes.append({TextNote::SupplementalBeginZero, primaryRange.offset});
        return true;
    }
    TextSegment supplemental;
    supplemental.kind = SegmentKind::SupplementalText;
    supplemental.declared = {set.base + sb, se - sb + 1};
    const ByteRange &p = set.segments.first().declared;
    // Some writers repeat the primary TEXT's offsets here; reading it twice would only report
    // every keyword twice.
    if (se >= sb && supplemental.declared.offset >= p.offset &&
        supplemental.declared.end() <= p.end()) {
        set.notes.append({TextNote::SupplementalRepeats, supplemental.declared.offset});
        return true;
    }
    readSegment(set, head, supplemental, set.delimiter);
    if (m_failed)
        return false;
    checkOverlap(supplemental, primaryRange, &set.segments.first());
    if (supplemental.problem == TextProblem::Overlap) {
        // Neither part of an overlap is written: each reads the other's bytes.
        setProblem(set.segments.first(), TextProblem::Overlap, supplemental.problemAt);
    }
    checkOverlap(supplemental, set.data);
    if (supplemental.problem == TextProblem::None) {
        const qint64 conflictAt = supplementalConflict(keys, supplemental, set.delimiter);
        if (conflictAt >= 0)
            setProblem(supplemental, TextProblem::ConflictingOffsets, conflictAt);
    }
    checkOverlap(supplemental, set.analysis);
    set.segments.append(std::move(supplemental));
    return true;
}

bool Reader::readAnalysis(DataSet &set, const Head &head)
{
    const ByteRange declared = set.analysis;
    if (declared.isEmpty() || declared.size > MaxSegmentBytes ||
        declared.end() > m_reading.fileSize ||
        m_reading.storage.size() + declared.size + 2 > MaxTextBytes)
        return true;
    // Sharing a byte with another part, it is left as it is: its pairs would be a guess.
    const auto overlaps = [&declared](const ByteRange &r) {
        return !r.isEmpty() && r.offset < declared.end() && declared.offset < r.end();
    };
    if (overlaps(set.data))
        return true;
    for (const TextSegment &segment : set.segments) {
        if (overlaps(segment.declared) || overlaps(segment.range))
            return true;
    }
    const qsizetype storedBefore = m_reading.storage.size();
    TextSegment analysis;
    analysis.kind = SegmentKind::Analysis;
    analysis.declared = declared;
    readSegment(set, head, analysis, set.delimiter);
    if (m_failed)
        return false;
    // Only as written: pairs at its declared begin and end, under the TEXT's delimiter, each
    // name printable. Anything else (XML, binary, a slip) is not taken for pairs.
    const SegmentParse check =
        analysis.problem == TextProblem::None
            ? parseSegment(stored(analysis.storageAt) + (declared.offset - analysis.window.offset),
                           declared.size, declared.size, set.delimiter)
            : SegmentParse{};
    const bool pairs = analysis.problem == TextProblem::None && analysis.range == declared &&
                       !analysis.keywords.isEmpty() && check.problem == TextProblem::None &&
                       check.printableNames && irregularities(check) == 0;
    if (!pairs) {
        m_reading.storage.resize(storedBefore);
        return true;
    }
    set.segments.append(std::move(analysis));
    return true;
}

bool Reader::readChain(DataSet &set, const OffsetKeywords &keys, qint64 &next) const
{
    const qint64 base = set.base;
    if (keys.state[K::NextData] < 0) {
        set.problem = TextProblem::BadOffsetKeyword;
        set.problemAt = set.segments.first().range.offset;
        return false;
    }
    set.nextData = keys.number(K::NextData) ? keys.value[K::NextData] : 0;
    // The CRC came with FCS 3.0; what follows an FCS 2.0 data set is no CRC field.
    const qint64 crcAt = set.extent.end();
    const auto fits = [&](qint64 at) {
        return at + 8 <= m_reading.fileSize && (set.nextData == 0 || at + 8 <= base + set.nextData);
    };
    if (set.version != "FCS2.0" && fits(crcAt))
        set.crcField = {crcAt, 8};
    if (set.version != "FCS2.0" && !set.data.isEmpty() && set.data.end() == crcAt &&
        fits(crcAt - 1))
        set.crcFieldLate = {crcAt - 1, 8};
    if (set.nextData == 0)
        return false;
    next = base + set.nextData;
    // Offsets count from the data set's start, so a chain can only go forward; one that
    // points back into its own data set would read the same bytes again.
    if (next < set.extent.end()) {
        set.problem = TextProblem::NextDataInside;
        set.problemAt = next;
        return false;
    }
    if (next + HeaderBytes > m_reading.fileSize) {
        set.problem = TextProblem::PastEndOfFile;
        set.problemAt = next;
        return false;
    }
    return true;
}

// Reads one text segment. delimiter is 0 for a primary TEXT, whose first byte declares it.
void Reader::readSegment(const DataSet &set, const Head &head, TextSegment &segment, char delimiter)
{
    const qint64 fileSize = m_reading.fileSize;
    const ByteRange declared = segment.declared;
    const auto fail = [&segment](TextProblem problem, qint64 at) {
        segment.problem = problem;
        segment.problemAt = at;
    };
    if (declared.size <= 0)
        return fail(TextProblem::BeginAfterEnd, declared.offset);
    // One byte into the header is a slip: the window starts after the header all the same.
    if (declared.offset < set.base + HeaderBytes - 1)
        return fail(TextProblem::OverlapsHeader, declared.offset);
    if (declared.size > MaxSegmentBytes)
        return fail(TextProblem::TooLarge, declared.offset);
    // An end one byte past the file's end is a writer's slip like any other.
    if (declared.offset >= fileSize || declared.end() > fileSize + 1)
        return fail(TextProblem::PastEndOfFile, qMax(declared.offset, fileSize));

    const ByteRange window = segmentWindow(declared, set.base, fileSize);
    const qint64 headEnd = set.base + head.size;
    qint64 storageAt = -1;
    if (window.offset >= set.base && window.end() <= headEnd) {
        storageAt = head.at + (window.offset - set.base); // already read with the header
    } else {
        if (m_reading.storage.size() + window.size > MaxTextBytes)
            return fail(TextProblem::TooLarge, declared.offset);
        // A window that begins within the first read, while that is the last thing stored,
        // needs only the bytes after it: the storage holds them in one run.
        const bool follows = window.offset >= set.base && window.offset <= headEnd &&
                             head.at + head.size == m_reading.storage.size();
        const qint64 from = follows ? headEnd : window.offset;
        qint64 got = 0;
        const qint64 at = append(from, window.end() - from, got);
        if (at < 0)
            return fail(TextProblem::ReadFailed, window.offset);
        storageAt = follows ? head.at + (window.offset - set.base) : at;
        if (from + got < window.end()) // the file shrank since its size was taken
            return fail(TextProblem::PastEndOfFile, from + got);
    }
    SegmentChoice choice =
        chooseSegment(stored(storageAt), window, declared, fileSize, delimiter, set.version);
    if (choice.problem != TextProblem::None)
        return fail(choice.problem, choice.problemAt);

    segment.window = window;
    segment.storageAt = storageAt;
    segment.range = {choice.begin, choice.parse.size};
    segment.keywords = std::move(choice.parse.keywords);
    point(segment);
    if (choice.begin != declared.offset)
        segment.notes.append({TextNote::BeginMoved, choice.begin});
    if (declared.end() == fileSize + 1)
        segment.notes.append({TextNote::EndOneByteLate, fileSize});
    for (NoteAt note : choice.parse.notes) {
        note.at += choice.begin;
        segment.notes.append(note);
    }
}

} // namespace

ByteRange segmentWindow(const ByteRange &declared, qint64 base, qint64 fileSize)
{
    const qint64 lo = qMax(declared.offset - 1, base + HeaderBytes);
    const qint64 hi = qMin(declared.end() + 1, fileSize);
    return {lo, qMax<qint64>(0, hi - lo)};
}

ReadOutcome TextReading::outcome() const
{
    if (!readError.isEmpty())
        return ReadOutcome::Failed;
    if (dataSets.isEmpty() || isHeaderProblem(dataSets.first().problem))
        return ReadOutcome::NotFcs;
    for (const DataSet &set : dataSets) {
        if (set.problem != TextProblem::None)
            return ReadOutcome::Partial;
        for (const TextSegment &segment : set.segments) {
            if (segment.problem != TextProblem::None)
                return ReadOutcome::Partial;
        }
    }
    return ReadOutcome::Complete;
}

bool TextReading::validHeader() const
{
    return hasValidFcsHeader(*this);
}

TextReading readText(RandomAccess &file)
{
    TextReading reading;
    Reader(file, reading).run();
    return reading;
}

void readText(RandomAccess &file, TextReading &reading)
{
    Reader(file, reading).run();
}

} // namespace keyblot::masking::fcs
