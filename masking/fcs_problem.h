// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>

// What can stop a part of an FCS text from being read, and what is worth saying about one that
// reads; each with the one name reports give it.
namespace keyblot::masking::fcs {

// What stops a part of the text from being read.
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
                        // (or without its "$" and otherwise)
    NotText,            // no reading near its declared begin is an FCS TEXT, or more than one
    NextDataInside,     // $NEXTDATA points back into its own data set: a loop
    TooManyDataSets,    // more than MaxDataSets data sets
    ReadFailed,         // the system refused a read
};

// Something worth reporting that does not stop the reading.
enum class TextNote {
    BeginMoved,            // the segment's first delimiter lies one byte from its declared begin
    EndOneByteEarly,       // the last value's closing delimiter lies just after the declared end
    EndOneByteLate,        // the declared end lies one byte past the last delimiter
    TrailingPadding,       // spaces or NUL bytes after the last delimiter
    UnterminatedValue,     // the last value has no closing delimiter; it ends at the segment's end
    SupplementalRepeats,   // $BEGINSTEXT/$ENDSTEXT lie within the primary TEXT: not read twice
    SupplementalBeginZero, // $BEGINSTEXT is 0 and $ENDSTEXT is not: read as no supplemental TEXT
    DataOffsetsDiffer,     // the header and $BEGINDATA/$ENDDATA disagree (DataSet::data says which
                           // was taken)
    SharedBoundaryByte,    // a text segment and DATA or ANALYSIS share one byte, a delimiter
};

// What is wrong, as a reader is told: "it lies beyond the end of the file".
QString problemText(TextProblem problem);
QString noteName(TextNote note);

struct NoteAt
{
    TextNote note;
    qint64 at = 0; // a file offset the note is about

    bool operator==(const NoteAt &) const = default;
};

} // namespace keyblot::masking::fcs

Q_DECLARE_TYPEINFO(keyblot::masking::fcs::NoteAt, Q_PRIMITIVE_TYPE);
