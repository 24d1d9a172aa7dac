// SPDX-License-Identifier: MIT
#include "fcs_segment_choice.h"

namespace keyblot::masking::fcs {

bool plausibleDelimiter(char c)
{
    const bool alphanumeric =
        (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    return c > 0 && c <= 126 && !alphanumeric && c != ' ' && c != '$' && c != '@';
}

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

namespace {

// Reads without a problem, every name printable.
bool soundReading(const SegmentParse &parse)
{
    return parse.problem == TextProblem::None && parse.printableNames;
}

bool hasRequiredKeywords(const SegmentParse &parse, QByteArrayView version)
{
    const bool fcs3 = version.size() == 6 && version[3] >= '3';
    const quint8 wanted = fcs3 ? RequiredFcs3 : RequiredFcs2;
    return (parse.required & wanted) == wanted;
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
    const auto sound = [&](const SegmentChoice &c) { return valid(c) && soundReading(c.parse); };
    const auto closed = [](const SegmentChoice &c) {
        for (const NoteAt &n : c.parse.notes) {
            if (n.note == TextNote::UnterminatedValue)
                return false;
        }
        return true;
    };
    const auto counts = [&](const SegmentChoice &c) {
        return sound(c) && closed(c) && hasRequiredKeywords(c.parse, version);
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

} // namespace keyblot::masking::fcs
