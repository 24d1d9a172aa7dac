// SPDX-License-Identifier: MIT
#include "fcs_text.h"

#include "masking/header_scan.h"
#include "platform/file_slot.h"
#include "platform/process.h"

#include <algorithm>
#include <cstring>

namespace keyblot::masking::fcs {

namespace {

struct ProblemName
{
    TextProblem problem;
    const char *name;
    const char *text; // completes "... cannot be read: "
};
constexpr ProblemName problemNames[] = {
    {TextProblem::None, "none", "no problem"},
    {TextProblem::NotFcs, "not-fcs", "the file does not start with \"FCS\""},
    {TextProblem::UnsupportedVersion, "unsupported-version",
     "its FCS version is not 2.0, 3.0, 3.1 or 3.2"},
    {TextProblem::BadHeader, "bad-header",
     "the header is cut short or holds offsets that are not numbers"},
    {TextProblem::BeginAfterEnd, "begin-after-end", "its begin offset lies after its end offset"},
    {TextProblem::PastEndOfFile, "past-end-of-file", "it lies beyond the end of the file"},
    {TextProblem::OverlapsHeader, "overlaps-header", "it begins inside the header"},
    {TextProblem::Overlap, "overlap", "it overlaps another segment"},
    {TextProblem::TooLarge, "too-large",
     "it is too large: more than 64 MiB of text in one file is not read"},
    {TextProblem::BadDelimiter, "bad-delimiter",
     "it does not begin with a delimiter (a byte from 1 to 126)"},
    {TextProblem::EmptyName, "empty-name", "two delimiters stand where a keyword should begin"},
    {TextProblem::NameWithoutValue, "name-without-value", "a keyword has no value"},
    {TextProblem::BadOffsetKeyword, "bad-offset-keyword",
     "$BEGINSTEXT, $ENDSTEXT or $NEXTDATA is not a number"},
    {TextProblem::ConflictingOffsets, "conflicting-offsets",
     "a keyword that says where a part of the file lies is given twice with different values"},
    {TextProblem::NotText, "not-a-text",
     "it does not read as an FCS TEXT at its declared begin, nor one way only one byte "
     "either side"},
    {TextProblem::NextDataInside, "nextdata-inside",
     "$NEXTDATA points back into its own data set (a loop)"},
    {TextProblem::TooManyDataSets, "too-many-data-sets", "it chains too many data sets"},
    {TextProblem::ReadFailed, "read-failed", "the system refused to read it"},
};

struct NoteName
{
    TextNote note;
    const char *name;
};
constexpr NoteName noteNames[] = {
    {TextNote::BeginMoved, "begin-moved"},
    {TextNote::EndOneByteEarly, "end-one-byte-early"},
    {TextNote::EndOneByteLate, "end-one-byte-late"},
    {TextNote::TrailingPadding, "trailing-padding"},
    {TextNote::UnterminatedValue, "unterminated-value"},
    {TextNote::SupplementalRepeats, "supplemental-repeats-primary"},
    {TextNote::DataOffsetsDiffer, "data-offsets-differ"},
    {TextNote::SharedBoundaryByte, "shared-boundary-byte"},
};

// The header, and the primary TEXT of most files, in one read: real TEXT segments end within
// the first 8 KiB more often than not.
constexpr qint64 FirstRead = 8192;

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

bool isPadding(const char *p, qint64 n)
{
    for (qint64 i = 0; i < n; ++i) {
        if (p[i] != ' ' && p[i] != '\0')
            return false;
    }
    return true;
}

const char *findByte(const char *p, qint64 n, char c)
{
    return n > 0 ? static_cast<const char *>(std::memchr(p, c, std::size_t(n))) : nullptr;
}

// Notes that show the declared offsets may be off; fewer of them marks the better reading.
int irregularities(const SegmentParse &parse)
{
    int n = 0;
    for (const NoteAt &note : parse.notes) {
        if (note.note == TextNote::UnterminatedValue || note.note == TextNote::EndOneByteEarly ||
            note.note == TextNote::EndOneByteLate)
            ++n;
    }
    return n;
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
    // The file offset of a second, different value of one of them: two places for one part
    // of the file, of which a reader may take either.
    qint64 conflictAt = -1;

    OffsetKeywords(const TextSegment &primary, char delimiter)
    {
        for (const TextKeyword &k : primary.keywords) {
            if (k.nameSize < 8 || k.nameSize > 14 || primary.bytes[k.nameAt] != '$')
                continue;
            const QByteArrayView name = primary.name(k);
            for (int i = 0; i < Count; ++i) {
                if (!sameName(name, names[i]))
                    continue;
                // An offset holds digits and spaces only: no escaped delimiter to undo.
                const QByteArrayView text = primary.rawValue(k);
                qint64 v = 0;
                const int st = !text.contains(delimiter) && keywordNumber(text, v) ? 1 : -1;
                if (state[i] == 0) {
                    state[i] = st;
                    value[i] = v;
                    raw[i] = text;
                } else if (st != state[i] || (st == 1 ? v != value[i] : text != raw[i])) {
                    if (conflictAt < 0)
                        conflictAt = primary.range.offset + k.nameAt;
                }
                break;
            }
        }
    }
    bool number(Name n) const { return state[n] == 1; }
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
    // Reads the data set at base; false when the chain ends here.
    bool readDataSet(qint64 base, DataSet &set, qint64 &next);
    void readSegment(const DataSet &set, qint64 headAt, qint64 headSize, TextSegment &segment,
                     char delimiter);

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
        if (!readDataSet(base, set, next) || m_failed)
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

bool Reader::readDataSet(qint64 base, DataSet &set, qint64 &next)
{
    const qint64 fileSize = m_reading.fileSize;
    qint64 headSize = 0;
    const qint64 headAt = append(base, qMin(FirstRead, fileSize - base), headSize);
    if (headAt < 0)
        return false;
    const char *head = stored(headAt);
    const auto fail = [&set, base](TextProblem problem) {
        set.problem = problem;
        set.problemAt = base;
        return false;
    };
    if (headSize < 3 || head[0] != 'F' || head[1] != 'C' || head[2] != 'S')
        return fail(TextProblem::NotFcs);
    if (headSize < 6 || !isDigit(head[3]) || head[4] != '.' || !isDigit(head[5]))
        return fail(TextProblem::BadHeader);
    set.version = QByteArray(head, 6);
    static const QByteArray supported[] = {"FCS2.0", "FCS3.0", "FCS3.1", "FCS3.2"};
    if (std::find(std::begin(supported), std::end(supported), set.version) == std::end(supported))
        return fail(TextProblem::UnsupportedVersion);
    qint64 offsets[6] = {};
    if (headSize < HeaderBytes)
        return fail(TextProblem::BadHeader);
    for (int i = 0; i < 6; ++i) {
        // The TEXT offsets must be there; DATA's may be 0 beyond 99,999,999 bytes and the
        // ANALYSIS ones blank.
        if (!headerNumber(head + 10 + 8 * i, i >= 2, offsets[i]))
            return fail(TextProblem::BadHeader);
    }
    if (offsets[0] == 0 && offsets[1] == 0)
        return fail(TextProblem::BadHeader);

    TextSegment primary;
    primary.kind = SegmentKind::PrimaryText;
    primary.declared = {base + offsets[0], offsets[1] - offsets[0] + 1};
    readSegment(set, headAt, headSize, primary, 0);
    set.segments.append(primary);
    if (m_failed || primary.problem != TextProblem::None)
        return false;
    set.delimiter = primary.bytes.at(0);
    // Now, while the primary's bytes are where it points: nothing has been read since.
    OffsetKeywords keys(primary, set.delimiter);
    using K = OffsetKeywords;

    // A declared end one byte late, onto the first byte of a part that follows at once: that
    // byte is the other part's, and the TEXT ends on the delimiter before it when it reads so
    // (otherwise the shared byte is judged below).
    {
        TextSegment &text = set.segments.first();
        const qint64 lastByte = text.range.end() - 1;
        bool shared = offsets[2] != 0 && base + offsets[2] == lastByte;
        for (K::Name n : {K::BeginData, K::BeginAnalysis, K::BeginSText})
            shared = shared ||
                     (keys.number(n) && keys.value[n] != 0 && base + keys.value[n] == lastByte);
        if (shared && text.range.end() == text.declared.end() && text.storageAt >= 0) {
            const ByteRange shorter{text.declared.offset, text.declared.size - 1};
            SegmentChoice c = chooseSegment(stored(text.storageAt), text.window, shorter, fileSize,
                                            0, set.version);
            if (c.problem == TextProblem::None && c.begin == text.range.offset &&
                c.begin + c.parse.size == lastByte && irregularities(c.parse) == 0) {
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
        }
    }
    if (keys.conflictAt >= 0) {
        TextSegment &text = set.segments.first();
        text.problem = TextProblem::ConflictingOffsets;
        text.problemAt = keys.conflictAt;
        text.keywords.clear();
        return false;
    }

    // DATA and ANALYSIS: the keywords hold them beyond 99,999,999 bytes. When the header
    // disagrees, one of the two is a writer's slip; the one that runs into the primary TEXT
    // is (real files show both kinds), otherwise the keywords are taken.
    const ByteRange primaryRange = set.segments.first().range;
    const auto resolve = [&](K::Name begin, K::Name end, qint64 headerBegin, qint64 headerEnd) {
        const auto range = [base](qint64 b, qint64 e) {
            return (b == 0 && e == 0) || e < b ? ByteRange{} : ByteRange{base + b, e - b + 1};
        };
        const auto overlapsText = [&](const ByteRange &r) {
            return !r.isEmpty() && r.offset < primaryRange.end() && primaryRange.offset < r.end();
        };
        const ByteRange fromHeader = range(headerBegin, headerEnd);
        if (!keys.number(begin) || !keys.number(end))
            return fromHeader;
        const ByteRange fromKeywords = range(keys.value[begin], keys.value[end]);
        if (fromKeywords.isEmpty() || fromKeywords == fromHeader)
            return fromKeywords.isEmpty() ? fromHeader : fromKeywords;
        if (!fromHeader.isEmpty())
            set.notes.append({TextNote::DataOffsetsDiffer, fromHeader.offset});
        return overlapsText(fromKeywords) && !overlapsText(fromHeader) ? fromHeader : fromKeywords;
    };
    set.data = resolve(K::BeginData, K::EndData, offsets[2], offsets[3]);
    set.analysis = resolve(K::BeginAnalysis, K::EndAnalysis, offsets[4], offsets[5]);

    // A text segment must not share bytes with another segment: masking it would write there.
    // One shared byte is a writer's slip when it is a delimiter to both, in neither's values.
    const auto checkOverlap = [](TextSegment &segment, const ByteRange &other,
                                 const TextSegment *otherText = nullptr) {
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
        segment.problem = TextProblem::Overlap;
        segment.problemAt = lo;
        segment.keywords.clear();
    };
    checkOverlap(set.segments.first(), set.data);
    checkOverlap(set.segments.first(), set.analysis);
    if (set.segments.first().problem != TextProblem::None)
        return false;

    if (keys.state[K::BeginSText] < 0 || keys.state[K::EndSText] < 0) {
        TextSegment bad;
        bad.kind = SegmentKind::SupplementalText;
        bad.problem = TextProblem::BadOffsetKeyword;
        bad.problemAt = primaryRange.offset;
        set.segments.append(bad);
    } else if (keys.number(K::BeginSText) && keys.number(K::EndSText) &&
               (keys.value[K::BeginSText] != 0 || keys.value[K::EndSText] != 0)) {
        const qint64 sb = keys.value[K::BeginSText];
        const qint64 se = keys.value[K::EndSText];
        TextSegment supplemental;
        supplemental.kind = SegmentKind::SupplementalText;
        supplemental.declared = {base + sb, se - sb + 1};
        const ByteRange &p = set.segments.first().declared;
        // Some writers repeat the primary TEXT's offsets here; reading it twice would only
        // report every keyword twice.
        if (se >= sb && supplemental.declared.offset >= p.offset &&
            supplemental.declared.end() <= p.end()) {
            set.notes.append({TextNote::SupplementalRepeats, supplemental.declared.offset});
        } else {
            readSegment(set, headAt, headSize, supplemental, set.delimiter);
            if (m_failed)
                return false;
            checkOverlap(supplemental, primaryRange, &set.segments.first());
            if (supplemental.problem == TextProblem::Overlap) {
                // Neither part of an overlap is written: each reads the other's bytes.
                TextSegment &text = set.segments.first();
                text.problem = TextProblem::Overlap;
                text.problemAt = supplemental.problemAt;
                text.keywords.clear();
            }
            checkOverlap(supplemental, set.data);
            if (supplemental.problem == TextProblem::None) {
                // The offsets belong in the primary TEXT; one here that says otherwise is a
                // second place for a part of the file.
                const OffsetKeywords more(supplemental, set.delimiter);
                qint64 conflictAt = more.conflictAt;
                for (int i = 0; i < K::Count && conflictAt < 0; ++i) {
                    const bool zeroOnly =
                        keys.state[i] == 0 && more.number(K::Name(i)) && more.value[i] == 0;
                    if (more.state[i] != 0 && !zeroOnly &&
                        (more.state[i] != keys.state[i] || more.value[i] != keys.value[i]))
                        conflictAt = supplemental.range.offset;
                }
                if (conflictAt >= 0) {
                    supplemental.problem = TextProblem::ConflictingOffsets;
                    supplemental.problemAt = conflictAt;
                    supplemental.keywords.clear();
                }
            }
            checkOverlap(supplemental, set.analysis);
            set.segments.append(supplemental);
        }
    }

    // A broken segment's range says only where the reader gave up: its declared end counts.
    qint64 last = base + HeaderBytes;
    for (const TextSegment &segment : set.segments) {
        last = qMax(last, segment.declared.end());
        if (segment.problem == TextProblem::None)
            last = qMax(last, segment.range.end());
    }
    last = qMax(last, qMax(set.data.end(), set.analysis.end()));
    set.extent = {base, last - base};

    if (keys.state[K::NextData] < 0) {
        set.problem = TextProblem::BadOffsetKeyword;
        set.problemAt = primaryRange.offset;
        return false;
    }
    set.nextData = keys.number(K::NextData) ? keys.value[K::NextData] : 0;
    // The CRC came with FCS 3.0; what follows an FCS 2.0 data set is no CRC field.
    const qint64 crcAt = set.extent.end();
    if (set.version != "FCS2.0" && crcAt + 8 <= fileSize &&
        (set.nextData == 0 || crcAt + 8 <= base + set.nextData))
        set.crcField = {crcAt, 8};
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
    if (next + HeaderBytes > fileSize) {
        set.problem = TextProblem::PastEndOfFile;
        set.problemAt = next;
        return false;
    }
    return true;
}

// Reads one text segment. delimiter is 0 for a primary TEXT, whose first byte declares it.
// headAt and headSize: where the data set's first read lies in the storage.
void Reader::readSegment(const DataSet &set, qint64 headAt, qint64 headSize, TextSegment &segment,
                         char delimiter)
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
    qint64 storageAt = -1;
    if (window.offset >= set.base && window.end() <= set.base + headSize) {
        storageAt = headAt + (window.offset - set.base); // already read with the header
    } else {
        if (m_reading.storage.size() + window.size > MaxTextBytes)
            return fail(TextProblem::TooLarge, declared.offset);
        qint64 got = 0;
        storageAt = append(window.offset, window.size, got);
        if (storageAt < 0)
            return fail(TextProblem::ReadFailed, window.offset);
        if (got < window.size) // the file shrank since its size was taken
            return fail(TextProblem::PastEndOfFile, window.offset + got);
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

bool plausibleDelimiter(char c)
{
    const bool alphanumeric =
        (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    return c > 0 && c <= 126 && !alphanumeric && c != ' ' && c != '$' && c != '@';
}

namespace {

char asciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// sameName, with the length and the first and last letters, folded, compared first: they turn
// most names away before the full compare.
bool sameNameQuick(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    if (!a.isEmpty() && (asciiUpper(a.front()) != asciiUpper(b.front()) ||
                         asciiUpper(a.back()) != asciiUpper(b.back())))
        return false;
    return sameName(a, b);
}

// Keywords every primary TEXT holds: bits 0 to 3 for FCS 2.0, 4 to 6 for those FCS 3.0 added.
// A reading that lacks them took a wrong byte for the delimiter: its names are bits of values.
struct Required
{
    QByteArrayView name;
    unsigned bit;
};
constexpr Required required[] = {
    {"$PAR", 1u << 0},     {"$TOT", 1u << 1},      {"$MODE", 1u << 6},      {"$BYTEORD", 1u << 2},
    {"$ENDDATA", 1u << 5}, {"$DATATYPE", 1u << 3}, {"$BEGINDATA", 1u << 4},
}; // shortest first: a name is not compared with the longer ones

// Reads without a problem, every name printable.
bool soundReading(const SegmentParse &parse, const char *bytes, char d)
{
    if (parse.problem != TextProblem::None)
        return false;
    for (const TextKeyword &k : parse.keywords) {
        for (qint32 i = 0; i < k.nameSize; ++i) {
            const uchar c = uchar(bytes[k.nameAt + i]);
            if ((c < 0x20 || c == 0x7f) && c != uchar(d))
                return false;
        }
    }
    return true;
}

bool hasRequiredKeywords(const SegmentParse &parse, const char *bytes, QByteArrayView version)
{
    const bool fcs3 = version.size() == 6 && version[3] >= '3';
    unsigned found = 0;
    const unsigned wanted = fcs3 ? 0x7f : 0x0f;
    for (const TextKeyword &k : parse.keywords) {
        if (k.nameSize < 4 || k.nameSize > 10 || bytes[k.nameAt] != '$')
            continue;
        const QByteArrayView name(bytes + k.nameAt, k.nameSize);
        for (const Required &r : required) {
            if (r.name.size() > name.size())
                break;
            if (sameNameQuick(name, r.name))
                found |= r.bit;
        }
        if ((found & wanted) == wanted)
            break; // they mostly come first
    }
    return (found & wanted) == wanted;
}

} // namespace

// The declared begin and end may each be one byte off. For a primary TEXT, whose delimiter is
// whatever byte the begin points at, a begin one byte off reads as nonsense keywords that
// may still parse: its reading counts only when it is plausible as a TEXT (see the
// declaration). Among neighbours that count, one with no sign of a slip at its end wins, the
// one after the declared begin before the one before it. Otherwise (a minimal or
// non-standard writer, a last value left open) the TEXT is read where exactly one begin reads
// without a problem, with printable names and a delimiter that is a space or no letter,
// digit, "$" or "@"; failing that, at the declared begin, whatever its delimiter, when no
// neighbour so reads. Two such readings are one too many.
// A supplemental TEXT's delimiter is known: its declared begin wins when it reads, then a
// neighbour that reads cleanly.
SegmentChoice chooseSegment(const char *bytes, const ByteRange &window, const ByteRange &declared,
                            qint64 fileSize, char delimiter, QByteArrayView version)
{
    const qint64 lastIndex = qMin(declared.end(), fileSize) - 1 - window.offset;
    const auto parseAt = [&](qint64 begin, SegmentChoice &out) {
        const qint64 index = begin - window.offset;
        if (index < 0 || index > lastIndex || index >= window.size)
            return false;
        const char d = delimiter ? delimiter : bytes[index];
        if (bytes[index] != d || d == '\0' || uchar(d) > 126)
            return false;
        out.begin = begin;
        out.parse = parseSegment(bytes + index, lastIndex - index + 1, window.size - index, d,
                                 declared.end() > fileSize);
        out.problem = out.parse.problem;
        out.problemAt = begin + out.parse.problemAt;
        return true;
    };
    const auto valid = [](const SegmentChoice &c) { return c.problem == TextProblem::None; };
    const auto clean = [&](const SegmentChoice &c) {
        return valid(c) && irregularities(c.parse) == 0;
    };

    SegmentChoice stated;
    stated.problem = TextProblem::BadDelimiter;
    stated.problemAt = declared.offset;
    const bool hasStated = parseAt(declared.offset, stated);
    SegmentChoice neighbours[2];
    bool hasNeighbour[2] = {};
    const qint64 offsets[2] = {declared.offset + 1, declared.offset - 1};

    if (delimiter) {
        if (hasStated && valid(stated))
            return stated;
        for (int i = 0; i < 2; ++i)
            hasNeighbour[i] = parseAt(offsets[i], neighbours[i]);
        for (int i = 0; i < 2; ++i) {
            if (hasNeighbour[i] && clean(neighbours[i]))
                return neighbours[i];
        }
        for (int i = 0; i < 2; ++i) {
            if (hasNeighbour[i] && valid(neighbours[i]))
                return neighbours[i];
        }
        return stated;
    }

    const auto first = [&](const SegmentChoice &c) { return bytes + (c.begin - window.offset); };
    const auto sound = [&](const SegmentChoice &c) {
        return valid(c) && soundReading(c.parse, first(c), *first(c));
    };
    const auto closed = [](const SegmentChoice &c) {
        for (const NoteAt &n : c.parse.notes) {
            if (n.note == TextNote::UnterminatedValue)
                return false;
        }
        return true;
    };
    const auto counts = [&](const SegmentChoice &c) {
        return sound(c) && closed(c) && hasRequiredKeywords(c.parse, first(c), version);
    };
    if (hasStated && counts(stated))
        return stated;
    for (int i = 0; i < 2; ++i)
        hasNeighbour[i] = parseAt(offsets[i], neighbours[i]);
    for (bool wantClean : {true, false}) {
        for (int i = 0; i < 2; ++i) {
            if (hasNeighbour[i] && counts(neighbours[i]) && (!wantClean || clean(neighbours[i])))
                return neighbours[i];
        }
    }

    // No reading counts: a TEXT without the required keywords, or a broken one. The one
    // sound reading with a plausible delimiter or a space, else the declared begin's when no
    // neighbour reads soundly.
    const SegmentChoice *only = nullptr;
    int likely = 0;
    int any = 0;
    const auto consider = [&](bool present, const SegmentChoice &c) {
        if (!present || !sound(c))
            return;
        ++any;
        if (plausibleDelimiter(*first(c)) || *first(c) == ' ') {
            only = &c;
            ++likely;
        }
    };
    consider(hasStated, stated);
    for (int i = 0; i < 2; ++i)
        consider(hasNeighbour[i], neighbours[i]);
    if (likely == 1)
        return *only;
    if (any == 1 && hasStated && sound(stated))
        return stated;
    SegmentChoice none = stated;
    if (valid(none)) {
        none.problem = TextProblem::NotText;
        none.problemAt = declared.offset;
    }
    return none;
}

QString problemName(TextProblem problem)
{
    for (const ProblemName &p : problemNames) {
        if (p.problem == problem)
            return QString::fromLatin1(p.name);
    }
    return {};
}

QString problemText(TextProblem problem)
{
    for (const ProblemName &p : problemNames) {
        if (p.problem == problem)
            return QString::fromLatin1(p.text);
    }
    return {};
}

QString noteName(TextNote note)
{
    for (const NoteName &n : noteNames) {
        if (n.note == note)
            return QString::fromLatin1(n.name);
    }
    return {};
}

QByteArray TextSegment::value(const TextKeyword &k, char delimiter) const
{
    return unescaped(rawValue(k), delimiter);
}

QByteArray unescaped(QByteArrayView raw, char delimiter)
{
    // Copied in runs between delimiters: most values hold none and are one copy.
    const char *p = raw.data();
    const char *const end = p + raw.size();
    QByteArray out;
    if (raw.isEmpty()) {
        out.reserve(0);
        return out;
    }
    const void *at = std::memchr(p, delimiter, std::size_t(raw.size()));
    if (!at)
        return raw.toByteArray();
    out.reserve(raw.size());
    while (at) {
        const char *d = static_cast<const char *>(at);
        out.append(p, d - p + 1);
        p = d + 1;
        if (p < end && *p == delimiter)
            ++p;
        at = p < end ? std::memchr(p, delimiter, std::size_t(end - p)) : nullptr;
    }
    out.append(p, end - p);
    return out;
}

QList<QByteArray> TextSegment::names(qsizetype index, char delimiter) const
{
    const TextKeyword &k = keywords.at(index);
    QList<QByteArray> out{unescaped(name(k), delimiter)};
    for (qsizetype j = index; j > 0 && keywords.at(j).afterEmpty; --j) {
        const qint32 from = keywords.at(j - 1).nameAt;
        out.append(unescaped(view(from, k.nameAt + k.nameSize - from), delimiter));
    }
    return out;
}

QByteArray TextSegment::nameAsWanted(qsizetype index, char delimiter, QByteArrayView wanted) const
{
    const TextKeyword &k = keywords.at(index);
    if (!k.afterEmpty)
        return sameName(name(k), wanted) ? name(k).toByteArray() : QByteArray();
    for (const QByteArray &n : names(index, delimiter)) {
        if (sameName(n, wanted))
            return n;
    }
    return {};
}

bool sameName(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    if (std::memcmp(a.data(), b.data(), std::size_t(a.size())) == 0)
        return true; // names are mostly written as asked for
    for (qsizetype i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'a' && x <= 'z')
            x = char(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = char(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

SegmentParse parseSegment(const char *p, qint64 declaredSize, qint64 available, char d,
                          bool endMoved)
{
    SegmentParse r;
    r.size = declaredSize;
    if (declaredSize < 1 || p[0] != d) {
        r.problem = TextProblem::BadDelimiter;
        return r;
    }
    // Real keyword-value pairs take some 20 bytes: room for that many is made at once and
    // filled in place, which costs far less than an append per keyword.
    r.keywords.resize(qsizetype(qMin<qint64>(declaredSize / 20 + 8, 8192)));
    TextKeyword *out = r.keywords.data();
    TextKeyword *outEnd = out + r.keywords.size();
    const auto add = [&r, &out, &outEnd](const TextKeyword &k) {
        if (out == outEnd) {
            const qsizetype n = r.keywords.size();
            r.keywords.resize(n * 2);
            out = r.keywords.data() + n;
            outEnd = r.keywords.data() + r.keywords.size();
        }
        *out++ = k;
    };
    const char *const end = p + declaredSize; // the segment's last byte is end[-1]
    const auto offset = [p](const char *at) { return qint32(at - p); };
    const char *at = p + 1;
    bool afterEmpty = false;
    while (at < end) {
        if ((*at == ' ' || *at == '\0') && isPadding(at, end - at)) {
            r.notes.append({TextNote::TrailingPadding, offset(at)});
            break;
        }
        if (at + 1 == end && !endMoved) {
            // One stray byte after the last delimiter: the declared end is one byte late.
            r.notes.append({TextNote::EndOneByteLate, offset(at)});
            r.size = declaredSize - 1;
            break;
        }
        // A name ends at its first delimiter. Two in a row make an empty value (older
        // writers store empty values so), or an escaped delimiter in the name (see
        // TextKeyword::afterEmpty). Three or more: the first closes the name and the pairs
        // after it begin the value, as FCS 3.1, which allows no empty value, has
        // "$FIL///data//run1.fcs/" for "/data/run1.fcs".
        const char *nameEnd = findByte(at, end - at, d);
        const char *runEnd = nameEnd;
        while (runEnd && runEnd < end && *runEnd == d)
            ++runEnd;
        if (!nameEnd) {
            r.problem = TextProblem::NameWithoutValue;
            r.problemAt = offset(at);
            break;
        }
        if (nameEnd == at) {
            r.problem = TextProblem::EmptyName;
            r.problemAt = offset(at);
            break;
        }
        TextKeyword k;
        k.nameAt = offset(at);
        k.nameSize = qint32(nameEnd - at);
        k.afterEmpty = afterEmpty;
        afterEmpty = false;
        const char *value = nameEnd + 1;
        k.valueAt = offset(value);
        if (runEnd - nameEnd == 2) {
            k.valueSize = 0;
            add(k);
            at = value + 1;
            afterEmpty = true;
            continue;
        }
        const char *close = value;
        bool pairAtEnd = false;
        while (close < end) {
            close = findByte(close, end - close, d);
            if (!close) {
                close = end;
                pairAtEnd = false;
                break;
            }
            if (close + 1 < end && close[1] == d) {
                close += 2; // an escaped delimiter, part of the value
                pairAtEnd = close == end;
                continue;
            }
            break;
        }
        if (close < end) {
            k.valueSize = qint32(close - value);
            add(k);
            at = close + 1;
            continue;
        }
        if (pairAtEnd) {
            // A doubled delimiter at the declared end: its last byte is the closing delimiter,
            // as a reader that goes by the end offset takes it, and is never masked.
            k.valueSize = qint32(end - 1 - value);
            add(k);
            break;
        }
        k.valueSize = qint32(end - value);
        if (available > declaredSize && *end == d) {
            r.notes.append({TextNote::EndOneByteEarly, declaredSize});
            r.size = declaredSize + 1;
        } else {
            k.closed = false;
            r.notes.append({TextNote::UnterminatedValue, k.valueAt});
        }
        add(k);
        break;
    }
    r.keywords.resize(out - r.keywords.data());
    return r;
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

bool readTextFile(platform::FileSlot &file, const platform::FileLocation &path,
                  TextReading &reading, platform::Failure &failure)
{
    if (!file.open(path, platform::FileSlot::Access::Read)) {
        reading.dataSets.clear();
        reading.readError = file.errorString();
        failure = {QStringLiteral("open"), path.path().display(), file.errorString(), {}};
        return false;
    }
    SlotAccess access(file);
    readText(access, reading);
    file.close(); // only read: closing cannot lose anything
    if (reading.outcome() == ReadOutcome::Failed) {
        failure = {QStringLiteral("read"), path.path().display(), reading.readError, {}};
        return false;
    }
    return true;
}

NameSet::NameSet(const QList<QByteArray> &names) : m_names(names)
{
    std::stable_sort(m_names.begin(), m_names.end(),
                     [](const QByteArray &a, const QByteArray &b) { return a.size() < b.size(); });
    qsizetype n = 0;
    for (qsizetype length = 0; length < qsizetype(m_from.size()); ++length) {
        while (n < m_names.size() && m_names.at(n).size() < length)
            ++n;
        m_from[std::size_t(length)] = qint32(n);
    }
}

bool NameSet::contains(QByteArrayView name) const
{
    const qsizetype last = qsizetype(m_from.size()) - 1;
    // Names of the last length and longer are compared with every name from there on.
    qsizetype i = m_from[std::size_t(qMin(name.size(), last))];
    const qsizetype end =
        name.size() < last ? m_from[std::size_t(name.size() + 1)] : m_names.size();
    for (; i < end; ++i) {
        if (sameNameQuick(name, m_names.at(i)))
            return true;
    }
    return false;
}

QList<Occurrence> occurrencesOf(const TextReading &reading, const QList<QByteArray> &names)
{
    QList<Occurrence> found;
    const NameSet wanted(names);
    for (int s = 0; s < reading.dataSets.size(); ++s) {
        const DataSet &set = reading.dataSets.at(s);
        for (int g = 0; g < set.segments.size(); ++g) {
            const TextSegment &segment = set.segments.at(g);
            for (int k = 0; k < segment.keywords.size(); ++k) {
                const TextKeyword &keyword = segment.keywords.at(k);
                if (keyword.afterEmpty) {
                    const QList<QByteArray> alike = segment.names(k, set.delimiter);
                    if (std::any_of(alike.cbegin(), alike.cend(),
                                    [&wanted](const QByteArray &n) { return wanted.contains(n); }))
                        found.append({s, g, k});
                    continue;
                }
                if (wanted.contains(segment.name(keyword)))
                    found.append({s, g, k});
            }
        }
    }
    return found;
}

} // namespace keyblot::masking::fcs
