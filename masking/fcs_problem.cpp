// SPDX-License-Identifier: MIT
#include "masking/fcs_problem.h"
#include "masking/named.h"

namespace keyblot::masking::fcs {

namespace {

// Pairs each text problem with the sentence used to explain it.
struct ProblemName
{
    TextProblem problem;
    const char *text; // completes "... cannot be read: "
};
// Searched in order by problemText; TextProblem::None also has an entry.
constexpr ProblemName problemNames[] = {
    {TextProblem::None, "no problem"},
    {TextProblem::NotFcs, "the file does not start with \"FCS\""},
    {TextProblem::UnsupportedVersion, "its FCS version is not 2.0, 3.0, 3.1 or 3.2"},
    {TextProblem::BadHeader, "the header is cut short or holds offsets that are not numbers"},
    {TextProblem::BeginAfterEnd, "its begin offset lies after its end offset"},
    {TextProblem::PastEndOfFile, "it lies beyond the end of the file"},
    {TextProblem::OverlapsHeader, "it begins inside the header"},
    {TextProblem::Overlap, "it overlaps another segment"},
    {TextProblem::TooLarge, "it is too large: more than 64 MiB of text in one file is not read"},
    {TextProblem::BadDelimiter, "it does not begin with a delimiter (a byte from 1 to 126)"},
    {TextProblem::EmptyName, "two delimiters stand where a keyword should begin"},
    {TextProblem::NameWithoutValue, "a keyword has no value"},
    {TextProblem::BadOffsetKeyword, "$BEGINSTEXT, $ENDSTEXT or $NEXTDATA is not a number"},
    {TextProblem::ConflictingOffsets,
     "a keyword that says where a part of the file lies is given twice (once perhaps without "
     "its \"$\") with different values"},
    {TextProblem::NotText,
     "it does not read as an FCS TEXT at its declared begin, nor one way only one byte "
     "either side"},
    {TextProblem::NextDataInside, "$NEXTDATA points back into its own data set (a loop)"},
    {TextProblem::TooManyDataSets, "it chains too many data sets"},
    {TextProblem::ReadFailed, "the system refused to read it"},
};

// Gives each text note a short hyphenated name, looked up through nameOf.
constexpr Named<TextNote> noteNames[] = {
    {TextNote::BeginMoved, "begin-moved"},
    {TextNote::EndOneByteEarly, "end-one-byte-early"},
    {TextNote::EndOneByteLate, "end-one-byte-late"},
    {TextNote::TrailingPadding, "trailing-padding"},
    {TextNote::UnterminatedValue, "unterminated-value"},
    {TextNote::SupplementalRepeats, "supplemental-repeats-primary"},
    {TextNote::SupplementalBeginZero, "supplemental-begin-zero"},
    {TextNote::DataOffsetsDiffer, "data-offsets-differ"},
    {TextNote::SharedBoundaryByte, "shared-boundary-byte"},
};

} // namespace

// Returns the Latin-1 text of the first matching entry, or an empty string for a problem not in
// the table.
QString problemText(TextProblem problem)
{
    for (const ProblemName &p : problemNames) {
        if (p.problem == problem)
            return QString::fromLatin1(p.text);
    }
    return {};
}

// Leaves the lookup, and any result for a note missing from the table, to nameOf.
QString noteName(TextNote note)
{
    return nameOf(noteNames, note);
}

} // namespace keyblot::masking::fcs
