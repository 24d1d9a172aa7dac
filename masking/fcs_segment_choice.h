// SPDX-License-Identifier: MIT
#pragma once

#include "masking/fcs_segment.h"

#include <QByteArrayView>
#include <QtGlobal>

// Where a declared text segment really begins, when its offsets may each be one byte off: the
// readings at the declared begin and either side of it, and which of them counts.
namespace keyblot::masking::fcs {

// Where a declared segment really begins and how it parses, from its window's bytes. The
// masking runs it again on the masked bytes: it must come to the same answer.
struct SegmentChoice
{
    TextProblem problem = TextProblem::None;
    qint64 problemAt = 0; // file offset
    qint64 begin = 0;     // file offset of the segment's first delimiter
    SegmentParse parse;
};
// A delimiter a reader may guess at: not a letter, digit, space, "$" or "@", which begin
// keywords and fill headers.
bool plausibleDelimiter(char c);
// Notes that show the declared offsets may be off; fewer of them marks the better reading.
int irregularities(const SegmentParse &parse);
// delimiter is 0 for a primary TEXT, whose first byte declares it.
// A primary TEXT's reading counts when it is plausible as one: the keywords its version
// requires present (FCS 2.0's unless version is FCS 3.x), every name printable, the last value
// closed. The declared begin wins when its reading counts, then a neighbour's. A TEXT that
// lacks some required keywords at every begin is taken only where a single begin reads soundly
// and holds at least one of them; one that holds none is never taken.
// The masking's check must pass the data set's version, as the reader does.
// expected: each reading is compared with these keywords instead of kept (parseSegment).
SegmentChoice chooseSegment(const char *windowBytes, const ByteRange &window,
                            const ByteRange &declared, qint64 fileSize, char delimiter,
                            QByteArrayView version, const QList<TextKeyword> *expected = nullptr);

} // namespace keyblot::masking::fcs
