// SPDX-License-Identifier: MIT
#pragma once

#include "masking/fcs_problem.h"
#include "masking/fcs_query.h"
#include "masking/fcs_segment.h"
#include "masking/fcs_segment_choice.h"
#include "masking/random_access.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QtGlobal>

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

// ANALYSIS is a segment only where it reads as keyword-value pairs under the primary TEXT's
// delimiter, at its declared offsets, every name printable: FCS 3.x allows it the TEXT's form.
enum class SegmentKind { PrimaryText, SupplementalText, Analysis };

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

    // The name as stored, escape pairs included (see nameAsWanted).
    QByteArrayView name(const TextKeyword &k) const { return view(k.nameAt, k.nameSize); }
    // Keyword index goes by its own name and, after an empty value written as two delimiters,
    // by the one that joins it to the names before, escaped delimiters made single. The one of
    // those names that is wanted (any letter case); empty when none is.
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
    QList<TextSegment> segments; // the primary TEXT, then the supplemental TEXT if any, then
                                 // ANALYSIS where it reads as pairs
    // DATA and ANALYSIS as declared (file offsets), from the keywords or the header, whichever
    // does not run into the primary TEXT; empty when absent.
    ByteRange data;
    ByteRange analysis;
    // The 8 bytes just after the data set's last segment, where FCS 3.x keeps a CRC; empty
    // for FCS 2.0 and when they lie past the file's end or in the next data set. Not read
    // here.
    ByteRange crcField;
    // The same 8 bytes one byte earlier, where DATA ends the data set: some writers declare
    // DATA's end on the byte after it, the field's first. Empty where it cannot lie.
    ByteRange crcFieldLate;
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

// Reads every data set's text segments: one positioned read of a data set's first 4 KiB, which
// holds the header and the start of the primary TEXT (often all of it), one of the rest of a
// TEXT that runs past them, and one per segment that lies elsewhere. Its cost follows the text
// part, never DATA, which is never read past those first 4 KiB.
TextReading readText(RandomAccess &file);
// The same into a reading used before, whose storage is reused.
void readText(RandomAccess &file, TextReading &reading);

// The bytes the reader reads for a declared segment: one more on either side, where the file
// and the data set's header allow.
ByteRange segmentWindow(const ByteRange &declared, qint64 base, qint64 fileSize);

} // namespace keyblot::masking::fcs
