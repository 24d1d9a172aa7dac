// SPDX-License-Identifier: MIT
#include "fcs_problem.h"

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

} // namespace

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

} // namespace keyblot::masking::fcs
