// SPDX-License-Identifier: MIT
#pragma once

#include "platform/file_location.h"

#include "masking/random_access.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <array>

namespace keyblot::platform {
class FileSlot;
struct Failure;
} // namespace keyblot::platform

// The whole text part of an FCS file, read as the format describes it: every data set that
// $NEXTDATA chains, its primary TEXT and its supplemental TEXT, under whatever delimiter each
// primary TEXT declares. Nothing here writes.
namespace keyblot::masking::fcs {

inline constexpr qint64 HeaderBytes = 58;
// A text segment larger than this is refused as broken: real ones are a few KiB to a few
// hundred KiB, and a bogus offset must not make the reader allocate gigabytes.
inline constexpr qint64 MaxSegmentBytes = qint64(64) << 20;
// A chain of data sets longer than this is refused as broken.
inline constexpr int MaxDataSets = 1000;
// All text segments of a file together: beyond this, the segment that would pass it is
// refused as too large. It bounds what one worker holds for one file (the text and what is
// made from it), so that a few KiB of sparse file cannot make a run hold gigabytes.
inline constexpr qint64 MaxTextBytes = qint64(64) << 20;

// Bytes [offset, offset + size) of the file; offsets are 0-based, as FCS headers count them.
struct ByteRange
{
    qint64 offset = 0;
    qint64 size = 0;

    qint64 end() const { return offset + size; }
    bool isEmpty() const { return size <= 0; }
    bool contains(qint64 at) const { return at >= offset && at < end(); }
    bool operator==(const ByteRange &) const = default;
};

enum class SegmentKind { PrimaryText, SupplementalText };

// What stops a part of the text from being read. Each has one name (problemName).
enum class TextProblem {
    None,
    NotFcs,             // the file does not start with "FCS"
    UnsupportedVersion, // a version other than FCS2.0, 3.0, 3.1 and 3.2
    BadHeader,          // the header is cut short or its offsets are not numbers
    BeginAfterEnd,      // a segment's begin offset lies after its end offset
    PastEndOfFile,      // a segment or data set lies (partly) beyond the file's end
    OverlapsHeader,     // a text segment begins inside the 58-byte header
    Overlap,            // a text segment overlaps another segment
    TooLarge,           // a text segment over MaxSegmentBytes, or past MaxTextBytes in all
    BadDelimiter,       // the delimiter byte is 0 or above 126, or a supplemental TEXT does
                        // not begin with it
    EmptyName,          // two delimiters where a keyword's name should begin
    NameWithoutValue,   // a name with no delimiter after it
    BadOffsetKeyword,   // $BEGINSTEXT, $ENDSTEXT or $NEXTDATA is not a number
    ConflictingOffsets, // a keyword that places a part of the file is given twice, differently
    NotText,            // no reading near its declared begin is an FCS TEXT, or more than one
    NextDataInside,     // $NEXTDATA points back into its own data set: a loop
    TooManyDataSets,    // more than MaxDataSets data sets
    ReadFailed,         // the system refused a read
};

// Something worth reporting that does not stop the reading.
enum class TextNote {
    BeginMoved,          // the segment's first delimiter lies one byte from its declared begin
    EndOneByteEarly,     // the last value's closing delimiter lies just after the declared end
    EndOneByteLate,      // the declared end lies one byte past the last delimiter
    TrailingPadding,     // spaces or NUL bytes after the last delimiter
    UnterminatedValue,   // the last value has no closing delimiter; it ends at the segment's end
    SupplementalRepeats, // $BEGINSTEXT/$ENDSTEXT lie within the primary TEXT: not read twice
    DataOffsetsDiffer,   // the header and $BEGINDATA/$ENDDATA disagree (DataSet::data says which
                         // was taken)
    SharedBoundaryByte,  // a text segment and DATA or ANALYSIS share one byte, a delimiter
};

QString problemName(TextProblem problem);
// What is wrong, as a reader is told: "it lies beyond the end of the file".
QString problemText(TextProblem problem);
QString noteName(TextNote note);

struct NoteAt
{
    TextNote note;
    qint64 at = 0; // a file offset the note is about

    bool operator==(const NoteAt &) const = default;
};

// One keyword-value pair. Offsets are relative to its segment's bytes (TextSegment::bytes),
// which never exceed MaxSegmentBytes; TextSegment turns them into file ranges and bytes.
struct TextKeyword
{
    qint32 nameAt = 0;
    qint32 nameSize = 0;
    qint32 valueAt = 0;
    qint32 valueSize = 0; // as stored: an escaped delimiter counts two bytes
    bool closed = true;   // false: the last value, ended by the segment's end
    // The keyword before has an empty value written as two delimiters, which may as well be
    // one escaped delimiter inside this name: "PATIENT//ID/x/" is PATIENT ID = x to a reader
    // that allows no empty value.
    bool afterEmpty = false;

    bool operator==(const TextKeyword &) const = default;
};

struct TextSegment
{
    SegmentKind kind = SegmentKind::PrimaryText;
    ByteRange declared; // as the header or $BEGINSTEXT/$ENDSTEXT give it
    ByteRange range;    // the bytes read as the segment: declared, moved or trimmed by at most
                        // one byte at either end (see notes)
    ByteRange window;   // the bytes the reader read to place the segment: range and, where
                        // they lie in the file, up to two more on either side
    // The bytes of range as the file held them, and the window's bytes around them. They
    // point into TextReading::storage: valid while that reading (or a copy of it) lives and
    // is not read into again. Bytes that must outlive it are copied out:
    // QByteArray(bytes.constData(), bytes.size()).
    QByteArray bytes;
    QByteArray edgeBefore;
    QByteArray edgeAfter;
    qint64 storageAt = -1;       // where the window lies in the storage; -1 when it was not read
    QList<TextKeyword> keywords; // in file order; empty when problem is set
    QList<NoteAt> notes;
    TextProblem problem = TextProblem::None;
    qint64 problemAt = 0; // a file offset where the problem lies

    // The name as stored, escape pairs included (see names()).
    QByteArrayView name(const TextKeyword &k) const { return view(k.nameAt, k.nameSize); }
    // The names keyword index may go by, escaped delimiters made single: its own and, after an
    // empty value written as two delimiters, the one that joins it to the names before.
    QList<QByteArray> names(qsizetype index, char delimiter) const;
    // The one of those names that is wanted (any letter case); empty when none is.
    QByteArray nameAsWanted(qsizetype index, char delimiter, QByteArrayView wanted) const;
    // The value as stored, escape pairs included: the bytes masking overwrites.
    QByteArrayView rawValue(const TextKeyword &k) const { return view(k.valueAt, k.valueSize); }
    // The value with each escaped (doubled) delimiter made single.
    QByteArray value(const TextKeyword &k, char delimiter) const;
    ByteRange nameRange(const TextKeyword &k) const
    {
        return {range.offset + k.nameAt, k.nameSize};
    }
    ByteRange valueRange(const TextKeyword &k) const
    {
        return {range.offset + k.valueAt, k.valueSize};
    }

private:
    QByteArrayView view(qint64 at, qint64 size) const
    {
        return QByteArrayView(bytes.constData() + at, size);
    }
};

struct DataSet
{
    qint64 base = 0;             // file offset of the data set's header
    QByteArray version;          // "FCS3.1", when the header has one
    char delimiter = 0;          // the first byte of the primary TEXT
    QList<TextSegment> segments; // the primary TEXT, then the supplemental TEXT if any
    // DATA and ANALYSIS as declared (file offsets), from the keywords or the header, whichever
    // does not run into the primary TEXT; empty when absent.
    ByteRange data;
    ByteRange analysis;
    // The 8 bytes just after the data set's last segment, where FCS 3.x keeps a CRC; empty
    // for FCS 2.0 and when they lie past the file's end or in the next data set. Not read
    // here.
    ByteRange crcField;
    ByteRange extent;    // from the header's first byte to the last segment's last byte
    qint64 nextData = 0; // $NEXTDATA
    QList<NoteAt> notes;
    TextProblem problem = TextProblem::None; // of the header or the chain to the next data set
    qint64 problemAt = 0;
};

// What the reading of one file gives.
enum class ReadOutcome {
    Complete, // every text segment of every data set was read
    Partial,  // a valid header, but some part is broken (see the problems)
    NotFcs,   // no valid FCS header at the start: nothing read
    Failed,   // the system refused a read
};

struct TextReading
{
    qint64 fileSize = 0;
    QList<DataSet> dataSets; // in chain order; the first holds the problem when NotFcs
    QString readError;       // the system's reason when Failed
    // Every byte read, segments included, one after the other. Read into again, a reading
    // keeps its capacity: a batch of thousands of files does not allocate and free large
    // buffers file after file, which costs the system more than the reading itself.
    QByteArray storage;

    ReadOutcome outcome() const;
    // The file starts with a valid FCS header of a supported version.
    bool validHeader() const;
};

// Where a keyword occurs: indexes into TextReading::dataSets, DataSet::segments and
// TextSegment::keywords.
struct Occurrence
{
    int dataSet = 0;
    int segment = 0;
    int keyword = 0;

    bool operator==(const Occurrence &) const = default;
};

// Keyword names compare without regard to ASCII letter case (FCS 3.1), bytes otherwise.
bool sameName(QByteArrayView a, QByteArrayView b);
// raw with each doubled delimiter made single.
QByteArray unescaped(QByteArrayView raw, char delimiter);

// Reads every data set's text segments: one positioned read of a data set's first 8 KiB,
// which holds the header and most primary TEXTs, and one per segment that lies beyond. Its
// cost follows the text part, never DATA, which is never read past those first 8 KiB.
TextReading readText(RandomAccess &file);
// The same into a reading used before, whose storage is reused.
void readText(RandomAccess &file, TextReading &reading);
// Opens path for reading, reads its text part into reading (reusing its storage) and closes
// it. False, with failure set, when the file cannot be opened or read.
bool readTextFile(platform::FileSlot &file, const platform::FileLocation &path,
                  TextReading &reading, platform::Failure &failure);

// A few names, asked whether they hold one (sameName): each name is compared only with those
// of its length.
class NameSet
{
public:
    explicit NameSet(const QList<QByteArray> &names);
    bool contains(QByteArrayView name) const;

private:
    QList<QByteArray> m_names;       // shortest first
    std::array<qint32, 65> m_from{}; // by length: where that length starts in m_names
};

// Every occurrence of each name (any letter case, escaped delimiters made single, either way
// an empty value before it may be read; see TextSegment::names), in file order.
QList<Occurrence> occurrencesOf(const TextReading &reading, const QList<QByteArray> &names);

// The parse of one text segment's bytes, exposed for the masking's check of what it is about
// to write. bytes[0] must be the delimiter. declaredSize bytes are the segment; up to one more
// byte, when available, may close a last value left open (a writer's slip).
struct SegmentParse
{
    QList<TextKeyword> keywords;
    QList<NoteAt> notes; // offsets relative to bytes
    TextProblem problem = TextProblem::None;
    qint64 problemAt = 0;
    qint64 size = 0; // the bytes that make the segment: declaredSize, one more or one fewer
};
// endMoved: the declared end was already taken one byte back (it lay past the file's end), so
// no further byte may be dropped from it.
SegmentParse parseSegment(const char *bytes, qint64 declaredSize, qint64 available, char delimiter,
                          bool endMoved = false);

// The bytes the reader reads for a declared segment: one more on either side, where the file
// and the data set's header allow.
ByteRange segmentWindow(const ByteRange &declared, qint64 base, qint64 fileSize);

// Where a declared segment really begins and how it parses, from its window's bytes. The
// masking runs it again on the masked bytes: it must come to the same answer.
struct SegmentChoice
{
    TextProblem problem = TextProblem::None;
    qint64 problemAt = 0; // file offset
    qint64 begin = 0;     // file offset of the segment's first delimiter
    SegmentParse parse;
};
// delimiter is 0 for a primary TEXT, whose first byte declares it.
// A delimiter a reader may guess at: not a letter, digit, space, "$" or "@", which begin
// keywords and fill headers.
bool plausibleDelimiter(char c);
// A primary TEXT's reading counts when it is plausible as one: the keywords its version
// requires present (FCS 2.0's unless version is FCS 3.x), every name printable, the last value
// closed. The declared begin wins when its reading counts, then a neighbour's. A TEXT that
// lacks the required keywords at every begin is taken only where a single begin reads soundly.
// The masking's check must pass the data set's version, as the reader does.
SegmentChoice chooseSegment(const char *windowBytes, const ByteRange &window,
                            const ByteRange &declared, qint64 fileSize, char delimiter,
                            QByteArrayView version);

} // namespace keyblot::masking::fcs

// Plain values: lists of them grow by a memory copy and start zeroed, which a segment of
// hundreds of keywords read file after file notices.
Q_DECLARE_TYPEINFO(keyblot::masking::fcs::TextKeyword, Q_PRIMITIVE_TYPE);
Q_DECLARE_TYPEINFO(keyblot::masking::fcs::NoteAt, Q_PRIMITIVE_TYPE);
Q_DECLARE_TYPEINFO(keyblot::masking::fcs::Occurrence, Q_PRIMITIVE_TYPE);
Q_DECLARE_TYPEINFO(keyblot::masking::fcs::ByteRange, Q_PRIMITIVE_TYPE);
