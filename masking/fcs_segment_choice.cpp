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

quint8 requiredOf(QByteArrayView version)
{
    const bool fcs3 = version.size() == 6 && version[3] >= '3';
    return fcs3 ? RequiredFcs3 : RequiredFcs2;
}

bool hasRequiredKeywords(const SegmentParse &parse, QByteArrayView version)
{
    return (parse.required & requiredOf(version)) == requiredOf(version);
}

// Not one of the keywords every TEXT holds: the bytes of a TEXT read from a wrong begin (a
// slip of two or three bytes lands in padding or inside a name), never a TEXT of its own.
bool noRequiredKeyword(const SegmentParse &parse, QByteArrayView version)
{
    return (parse.required & requiredOf(version)) == 0;
}

} // namespace

namespace {

// The readings at the declared begin and one byte either side of it, from the window's bytes.
struct Readings
{
    const char *bytes;
    ByteRange window;
    ByteRange declared;
    qint64 fileSize;
    char delimiter; // 0: each begin's first byte
    SegmentChoice stated;
    bool hasStated = false;
    SegmentChoice neighbours[2]; // after the declared begin, then before it
    bool hasNeighbour[2] = {};
    const QList<TextKeyword> *expected = nullptr;

    // False when no segment can begin there.
    bool parseAt(qint64 begin, SegmentChoice &out) const
    {
        const qint64 lastIndex = qMin(declared.end(), fileSize) - 1 - window.offset;
        const qint64 index = begin - window.offset;
        if (index < 0 || index > lastIndex || index >= window.size)
            return false;
        const char d = delimiter ? delimiter : bytes[index];
        if (bytes[index] != d || d == '\0' || uchar(d) > 126)
            return false;
        out.begin = begin;
        out.parse = parseSegment(bytes + index, lastIndex - index + 1, window.size - index, d,
                                 declared.end() > fileSize, expected);
        out.problem = out.parse.problem;
        out.problemAt = begin + out.parse.problemAt;
        return true;
    }
    void readStated()
    {
        stated.problem = TextProblem::BadDelimiter;
        stated.problemAt = declared.offset;
        hasStated = parseAt(declared.offset, stated);
    }
    void readNeighbours()
    {
        hasNeighbour[0] = parseAt(declared.offset + 1, neighbours[0]);
        hasNeighbour[1] = parseAt(declared.offset - 1, neighbours[1]);
    }
    char firstByte(const SegmentChoice &c) const { return bytes[c.begin - window.offset]; }
};

bool valid(const SegmentChoice &c)
{
    return c.problem == TextProblem::None;
}

bool clean(const SegmentChoice &c)
{
    return valid(c) && irregularities(c.parse) == 0;
}

bool sound(const SegmentChoice &c)
{
    return valid(c) && soundReading(c.parse);
}

bool closed(const SegmentChoice &c)
{
    for (const NoteAt &n : c.parse.notes) {
        if (n.note == TextNote::UnterminatedValue)
            return false;
    }
    return true;
}

bool counts(const SegmentChoice &c, QByteArrayView version)
{
    return sound(c) && closed(c) && hasRequiredKeywords(c.parse, version);
}

// A supplemental TEXT, whose delimiter is known.
SegmentChoice chooseKnownDelimiter(Readings &r)
{
    if (r.hasStated && valid(r.stated))
        return std::move(r.stated);
    r.readNeighbours();
    for (int i = 0; i < 2; ++i) {
        if (r.hasNeighbour[i] && clean(r.neighbours[i]))
            return std::move(r.neighbours[i]);
    }
    for (int i = 0; i < 2; ++i) {
        if (r.hasNeighbour[i] && valid(r.neighbours[i]))
            return std::move(r.neighbours[i]);
    }
    return std::move(r.stated);
}

// No reading counts: a TEXT without some of the required keywords, or a broken one. The one
// sound reading that holds at least one of them, with a plausible delimiter or a space.
SegmentChoice chooseWithoutRequired(Readings &r, QByteArrayView version)
{
    SegmentChoice *only = nullptr;
    int likely = 0;
    const auto consider = [&](bool present, SegmentChoice &c) {
        if (!present || !sound(c) || noRequiredKeyword(c.parse, version))
            return;
        if (plausibleDelimiter(r.firstByte(c)) || r.firstByte(c) == ' ') {
            only = &c;
            ++likely;
        }
    };
    consider(r.hasStated, r.stated);
    for (int i = 0; i < 2; ++i)
        consider(r.hasNeighbour[i], r.neighbours[i]);
    if (likely == 1)
        return std::move(*only);
    SegmentChoice none = std::move(r.stated);
    if (valid(none)) {
        none.problem = TextProblem::NotText;
        none.problemAt = r.declared.offset;
    }
    return none;
}

} // namespace

// The declared begin and end may each be one byte off. For a primary TEXT, whose delimiter is
// whatever byte the begin points at, a begin one byte off reads as nonsense keywords that
// may still parse: its reading counts only when it is plausible as a TEXT (see the
// declaration). Among neighbours that count, one with no sign of a slip at its end wins, the
// one after the declared begin before the one before it. Otherwise (a minimal or
// non-standard writer, a last value left open) the TEXT is read where exactly one begin reads
// without a problem, with printable names, at least one of the required keywords and a
// delimiter that is a space or no letter, digit, "$" or "@". Two such readings are one too
// many, and none leaves the TEXT unread: a begin two or three bytes off lands in padding or
// inside a name, whose readings hold none of the required keywords.
// A supplemental TEXT's delimiter is known: its declared begin wins when it reads, then a
// neighbour that reads cleanly.
SegmentChoice chooseSegment(const char *bytes, const ByteRange &window, const ByteRange &declared,
                            qint64 fileSize, char delimiter, QByteArrayView version,
                            const QList<TextKeyword> *expected)
{
    Readings r{bytes, window, declared, fileSize, delimiter, {}, false, {}, {}, expected};
    r.readStated();
    if (delimiter)
        return chooseKnownDelimiter(r);
    if (r.hasStated && counts(r.stated, version))
        return std::move(r.stated);
    r.readNeighbours();
    for (bool wantClean : {true, false}) {
        for (int i = 0; i < 2; ++i) {
            if (r.hasNeighbour[i] && counts(r.neighbours[i], version) &&
                (!wantClean || clean(r.neighbours[i])))
                return std::move(r.neighbours[i]);
        }
    }
    return chooseWithoutRequired(r, version);
}

} // namespace keyblot::masking::fcs
