// SPDX-License-Identifier: MIT
#include "fcs_segment.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace keyblot::masking::fcs {

namespace {

// Spaces and NUL bytes only. Eight bytes at a time: after a TEXT, padding may run for KiBs.
bool isPadding(const char *p, qint64 n)
{
    qint64 i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 w;
        std::memcpy(&w, p + i, sizeof w);
        if (w & ~0x2020202020202020ull) // a byte other than 0x20 or 0
            return false;
    }
    for (; i < n; ++i) {
        if (p[i] != ' ' && p[i] != '\0')
            return false;
    }
    return true;
}

constexpr quint64 BlockBytes = 64;

// Where the delimiters of a segment's bytes lie, found for all of them at once: a pass over
// blocks of 64 bytes costs far less than a search from each name and value. Bit i of word
// i / 64 stands for byte i; bits n (the segment's end) and n + 1 are set as well, so that every
// search ends there at the latest and a value that the end closes reads as one followed by a
// doubled delimiter, which ordinaryKeywords leaves to the rest of the parse.
class Delimiters
{
public:
    Delimiters(const char *p, qint64 size, char d)
    {
        const quint64 n = quint64(size);
        const quint64 full = n / BlockBytes;
        if (full + 2 > LocalWords) {
            m_heap.reset(new quint64[full + 2]);
            m_bits = m_heap.get();
        }
        Scan scan(d);
        // A control character as delimiter is rare: only then must its bytes be told apart
        // from the others in the search for control characters.
        if (uchar(d) < 0x20)
            scan.blocks<true>(p, full, m_bits);
        else
            scan.blocks<false>(p, full, m_bits);
        const quint64 rest = n % BlockBytes;
        char tail[BlockBytes];
        std::memset(tail, d == 'x' ? 'y' : 'x', sizeof tail);
        std::memcpy(tail, p + full * BlockBytes, rest);
        scan.blocks<true>(tail, 1, m_bits + full);
        m_bits[full] |= quint64(3) << rest;
        m_bits[full + 1] = ~quint64(0); // bit n + 1, and ordinaryKeywords may look past it
        m_odd = scan.low() || (scan.high() && std::memchr(p, 0x7f, std::size_t(n)) != nullptr);
    }
    Delimiters(const Delimiters &) = delete;
    Delimiters &operator=(const Delimiters &) = delete;

    // The first delimiter at or after at (at most n), or n.
    qint64 next(qint64 at) const
    {
        quint64 word = quint64(at) / BlockBytes;
        if (const quint64 bits = m_bits[word] >> (quint64(at) % BlockBytes))
            return at + std::countr_zero(bits);
        while (!m_bits[++word]) {
        }
        return qint64(word * BlockBytes) + std::countr_zero(m_bits[word]);
    }
    // Whether a byte other than the delimiter may be a control character (below 0x20, or
    // 0x7f): only then need the names be looked at for one.
    bool odd() const { return m_odd; }

    const quint64 *bits() const { return m_bits; }

private:
    // Blocks' delimiters, and whether any other byte may be a control character.
    class Scan
    {
    public:
        explicit Scan(char d)
        {
#if defined(__SSE2__)
            m_pattern = _mm_set1_epi8(d);
            m_least = _mm_set1_epi8(char(0xff));
            m_most = _mm_setzero_si128();
#else
            m_d = uchar(d);
#endif
        }
        // count blocks from b, their delimiters into bits. maskDelimiter: the delimiter may be
        // a control character, and is no name's byte.
        template <bool maskDelimiter> void blocks(const char *b, quint64 count, quint64 *bits)
        {
#if defined(__SSE2__)
            // Locals, not members: the loop keeps them in registers without copies.
            const __m128i pattern = m_pattern;
            __m128i least = m_least;
            __m128i most = m_most;
            for (quint64 i = 0; i < count; ++i, b += BlockBytes) {
                bits[i] = quint64(part<maskDelimiter>(b, pattern, least, most)) |
                          quint64(part<maskDelimiter>(b + 16, pattern, least, most)) << 16 |
                          quint64(part<maskDelimiter>(b + 32, pattern, least, most)) << 32 |
                          quint64(part<maskDelimiter>(b + 48, pattern, least, most)) << 48;
            }
            m_least = least;
            m_most = most;
#else
            for (quint64 i = 0; i < count; ++i, b += BlockBytes) {
                quint64 word = 0;
                for (quint64 j = 0; j < BlockBytes; ++j) {
                    const uchar c = uchar(b[j]);
                    word |= quint64(c == m_d) << j;
                    m_odd = m_odd || ((c < 0x20 || c == 0x7f) && c != m_d);
                }
                bits[i] = word;
            }
#endif
        }
#if defined(__SSE2__)
        // Whether a byte below 0x20 (the delimiter's aside) was seen, and whether one of 0x7f or
        // more was (a 0x7f is then looked for: bytes from 0x80 are common in values).
        bool low() const
        {
            return _mm_movemask_epi8(
                       _mm_cmpeq_epi8(_mm_min_epu8(m_least, _mm_set1_epi8(0x1f)), m_least)) != 0;
        }
        bool high() const
        {
            return _mm_movemask_epi8(
                       _mm_cmpeq_epi8(_mm_max_epu8(m_most, _mm_set1_epi8(0x7f)), m_most)) != 0;
        }

    private:
        // One step a vector for each: the least byte and the greatest, the delimiter's bytes
        // raised out of the way when it may be a control character.
        template <bool maskDelimiter>
        static quint32 part(const char *b, __m128i pattern, __m128i &least, __m128i &most)
        {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b));
            if constexpr (maskDelimiter) {
                const __m128i equal = _mm_cmpeq_epi8(v, pattern);
                least = _mm_min_epu8(least, _mm_or_si128(v, equal));
                most = _mm_max_epu8(most, v);
                return quint32(_mm_movemask_epi8(equal));
            } else {
                least = _mm_min_epu8(least, v);
                most = _mm_max_epu8(most, v);
                return quint32(_mm_movemask_epi8(_mm_cmpeq_epi8(v, pattern)));
            }
        }

        __m128i m_pattern;
        __m128i m_least;
        __m128i m_most;
#else
        // This scan tells all control characters from the delimiter itself.
        bool low() const
        {
            return m_odd;
        }
        bool high() const
        {
            return false;
        }

    private:
        uchar m_d;
        bool m_odd = false;
#endif
    };

    static constexpr quint64 LocalWords = 258; // segments up to 16 KiB: most of them
    quint64 m_local[LocalWords];
    quint64 *m_bits = m_local;
    std::unique_ptr<quint64[]> m_heap;
    bool m_odd = false;
};

#if defined(__SSE2__)
// Bit i set where the byte at b + i is a control character (below 0x20, or 0x7f).
quint32 controlMarks(const char *b)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b));
    const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1f)), v);
    return quint32(_mm_movemask_epi8(_mm_or_si128(low, _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7f)))));
}
#endif

// A control character among the size bytes at name; limit is the end of what may be read.
bool hasControl(const char *name, qint64 size, const char *limit)
{
    qint64 i = 0;
#if defined(__SSE2__)
    // 16 bytes a step: most names take one.
    for (; i < size && limit - (name + i) >= 16; i += 16) {
        const quint32 marks = controlMarks(name + i);
        if (size - i <= 16)
            return (marks & (quint32(0xffff) >> (16 - (size - i)))) != 0;
        if (marks)
            return true;
    }
#else
    Q_UNUSED(limit);
#endif
    for (; i < size; ++i) {
        const uchar c = uchar(name[i]);
        if (c < 0x20 || c == 0x7f)
            return true;
    }
    return false;
}

// hasControl, the common case of a name of at most 16 bytes in one step here.
bool nameHasControl(const char *name, quint32 size, const char *limit)
{
#if defined(__SSE2__)
    if (size <= 16 && limit - name >= 16)
        return (controlMarks(name) & (quint32(0xffff) >> (16 - size))) != 0;
#endif
    return hasControl(name, size, limit);
}

template <typename Word> Word load(const char *p)
{
    Word w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// The word load gives for s, its letters' bit 5 cleared. The wanted names are "$" and
// upper-case letters: with bit 5 of each byte cleared, a byte equals such a letter exactly
// when it is the letter in either case, and "$" stays as it is in both words compared.
template <typename Word> constexpr Word caseless(const char (&s)[sizeof(Word) + 1])
{
    Word w = 0;
    for (std::size_t i = 0; i < sizeof(Word); ++i) {
        const std::size_t byte =
            std::endian::native == std::endian::little ? i : sizeof(Word) - 1 - i;
        w |= Word(uchar(s[i])) << (8 * byte);
    }
    return w & Word(0xdfdfdfdfdfdfdfdfull);
}

template <typename Word> Word caselessAt(const char *p)
{
    return load<Word>(p) & Word(0xdfdfdfdfdfdfdfdfull);
}

// The required keywords a name may be, by its length from 4: once they all stand, names of
// that length need no look.
constexpr quint8 RequiredOfSize[] = {
    RequiredPar | RequiredTot, RequiredMode,     0, 0, RequiredByteOrder | RequiredEndData,
    RequiredDataType,          RequiredBeginData};

// A name of this length may be a required keyword not found yet.
bool mayBeRequired(qint32 size, quint8 found)
{
    return size >= 4 && size <= 10 && (RequiredOfSize[size - 4] & ~found) != 0;
}

// Keywords every primary TEXT holds (see SegmentParse::required), by their names' lengths.
// name[0] is "$", and size bytes from name may be read.
quint8 requiredBit(const char *name, qint32 size)
{
    static constexpr quint32 Par = caseless<quint32>("$PAR");
    static constexpr quint32 Tot = caseless<quint32>("$TOT");
    static constexpr quint32 Mode = caseless<quint32>("MODE");
    static constexpr quint64 ByteOrder = caseless<quint64>("$BYTEORD");
    static constexpr quint64 EndData = caseless<quint64>("$ENDDATA");
    static constexpr quint64 DataType = caseless<quint64>("DATATYPE");
    static constexpr quint64 BeginData = caseless<quint64>("EGINDATA");
    switch (size) {
    case 4: {
        const quint32 w = caselessAt<quint32>(name);
        return w == Par ? RequiredPar : w == Tot ? RequiredTot : 0;
    }
    case 5:
        return caselessAt<quint32>(name + 1) == Mode ? RequiredMode : 0;
    case 8: {
        const quint64 w = caselessAt<quint64>(name);
        return w == ByteOrder ? RequiredByteOrder : w == EndData ? RequiredEndData : 0;
    }
    case 9:
        return caselessAt<quint64>(name + 1) == DataType ? RequiredDataType : 0;
    case 10:
        return (name[1] & 0xdf) == 'B' && caselessAt<quint64>(name + 2) == BeginData
                   ? RequiredBeginData
                   : 0;
    default:
        return 0;
    }
}

// The first four bytes of a name as startAt reads them: the "$" as it is, the letters in
// either case.
constexpr quint32 StartMask =
    std::endian::native == std::endian::little ? 0xdfdfdfffu : 0xffdfdfdfu;

quint32 startAt(const char *name)
{
    return load<quint32>(name) & StartMask;
}

// A required keyword's name by its first four bytes and its length, in one of eight slots that
// a multiplication picks from those bytes: a name is looked at further (requiredBit) only
// when both are those of its slot's keyword.
struct RequiredStart
{
    quint32 word = 0;
    quint32 size = 0; // 0 for an empty slot: no name has that length
};

constexpr RequiredStart requiredStart(const char (&s)[5], quint32 size)
{
    return {caseless<quint32>(s) |
                (quint32('$') << (std::endian::native == std::endian::little ? 0 : 24)),
            size};
}

constexpr RequiredStart RequiredStarts[] = {requiredStart("$PAR", 4), requiredStart("$TOT", 4),
                                            requiredStart("$MOD", 5), requiredStart("$BYT", 8),
                                            requiredStart("$END", 8), requiredStart("$DAT", 9),
                                            requiredStart("$BEG", 10)};

constexpr quint32 slotOf(quint32 word, quint32 factor)
{
    return (word * factor) >> 29;
}

// The first odd factor that gives each required keyword a slot of its own.
constexpr quint32 startFactor()
{
    for (quint32 factor = 0x9e3779b1u;; factor += 2) {
        quint32 used = 0;
        for (const RequiredStart &r : RequiredStarts)
            used |= quint32(1) << slotOf(r.word, factor);
        if (std::popcount(used) == int(std::size(RequiredStarts)))
            return factor;
    }
}

constexpr quint32 StartFactor = startFactor();

struct RequiredSlots
{
    RequiredStart slot[8];

    constexpr RequiredSlots() : slot()
    {
        for (const RequiredStart &r : RequiredStarts)
            slot[slotOf(r.word, StartFactor)] = r;
    }
};

constexpr RequiredSlots RequiredSlotTable;

// Room for keywords, handed over as one list of the right size: a list made large in advance
// starts zeroed, and one that grows keyword by keyword costs more. The parse keeps where the
// next one goes (a register, not memory). Given the keywords expected, it keeps none: each
// roomful is compared with them and its room used again, so that a check of millions of
// keywords holds no second list of them.
class KeywordBuffer
{
public:
    explicit KeywordBuffer(const QList<TextKeyword> *expected) : m_expected(expected) {}
    KeywordBuffer(const KeywordBuffer &) = delete;
    KeywordBuffer &operator=(const KeywordBuffer &) = delete;

    TextKeyword *begin()
    {
        return reinterpret_cast<TextKeyword *>(m_heap ? m_heap.get() : m_local);
    }
    TextKeyword *end() { return begin() + m_capacity; }
    // Twice the room, the keywords before out kept; the new place of out. Comparing: the
    // keywords before out compared, and the room emptied.
    TextKeyword *grow(TextKeyword *out)
    {
        const std::size_t n = std::size_t(out - begin());
        if (m_expected) {
            compare(n);
            return begin();
        }
        std::unique_ptr<std::byte[]> more(new std::byte[2 * m_capacity * sizeof(TextKeyword)]);
        std::memcpy(more.get(), begin(), n * sizeof(TextKeyword));
        m_heap = std::move(more);
        m_capacity *= 2;
        return begin() + n;
    }
    // The keywords before out, as one list; comparing: none, and whether all were as expected.
    QList<TextKeyword> finish(TextKeyword *out, bool &asExpected)
    {
        if (!m_expected)
            return QList<TextKeyword>(begin(), out);
        compare(std::size_t(out - begin()));
        asExpected = m_same && m_compared == m_expected->size();
        return {};
    }

private:
    void compare(std::size_t n)
    {
        const TextKeyword *at = begin();
        m_same = m_same && m_compared + qsizetype(n) <= m_expected->size() &&
                 std::equal(at, at + n, m_expected->cbegin() + m_compared);
        m_compared += qsizetype(n);
    }

    static constexpr std::size_t LocalKeywords = 512; // some 10 KiB: most segments' keywords
    alignas(TextKeyword) std::byte m_local[LocalKeywords * sizeof(TextKeyword)];
    std::unique_ptr<std::byte[]> m_heap;
    std::size_t m_capacity = LocalKeywords;
    const QList<TextKeyword> *m_expected;
    qsizetype m_compared = 0;
    bool m_same = true;
};

// What ordinaryKeywords keeps between its calls.
struct Ordinary
{
    TextKeyword *out;
    TextKeyword *outEnd;
    quint8 required;
    bool printable;
};

// Most keywords: a name and a value, each closed by a single delimiter, with no end of segment
// in sight, and the keyword before not ended by an empty value. Writes such keywords from at
// onwards, at most outEnd - out of them, and returns where the first other one begins. Apart
// from the rest of the parse, so that its state fits in registers, and in versions that leave
// out what a segment no longer needs: the required keywords once all stand (requiredLeft), and
// (careful false) the names' control characters when no byte can be one and the padding
// bytes when the delimiter is none (a name that begins with one then reads as any other).
template <bool requiredLeft, bool careful>
qint64 ordinaryKeywords(const char *p, qint64 n, const quint64 *bits, qint64 from, Ordinary &s)
{
    // The delimiters one after the other, each in a few steps; positions fit 32 bits, as
    // TextKeyword's do.
    quint32 word = quint32(quint64(from) / BlockBytes);
    quint32 wordAt = word * quint32(BlockBytes);
    quint64 left = bits[word] & (~quint64(0) << (quint64(from) % BlockBytes));
    const auto next = [&] {
        while (!left) {
            left = bits[++word];
            wordAt += quint32(BlockBytes);
        }
        const quint32 found = wordAt + quint32(std::countr_zero(left));
        left &= left - 1;
        return found;
    };
    quint32 at = quint32(from);
    quint32 nameClose = next();
    if (nameClose == at)
        return from;
    TextKeyword *out = s.out;
    const TextKeyword *const outEnd = s.outEnd;
    quint8 required = s.required;
    bool checkNames = careful && s.printable;
    // Each keyword's name is closed by the delimiter after the last one's value: one that
    // follows that value's at once breaks off the loop before it gets here.
    while (out != outEnd) {
        const quint32 nameSize = nameClose - at;
        // The name's fields now, the value's later: stored together, the four are packed into
        // a vector first, which costs more.
        out->nameAt = qint32(at);
        out->nameSize = qint32(nameSize);
        const quint32 valueClose = next();
        const quint32 following = next();
        if (valueClose == nameClose + 1 || following == valueClose + 1)
            break;
        if constexpr (careful) {
            if ((p[at] & 0xdf) == 0) // a padding byte
                break;
            if (checkNames && nameHasControl(p + at, nameSize, p + n)) {
                s.printable = false;
                checkNames = false;
            }
        }
        if constexpr (requiredLeft) {
            // The name's first four bytes lie before its value's closing delimiter.
            const quint32 start = startAt(p + at);
            const RequiredStart &slot = RequiredSlotTable.slot[slotOf(start, StartFactor)];
            if (slot.word == start && slot.size == nameSize)
                required |= requiredBit(p + at, qint32(nameSize));
        }
        out->valueAt = qint32(nameClose + 1);
        out->valueSize = qint32(valueClose - nameClose - 1);
        out->closed = true;
        out->afterEmpty = false;
        ++out;
        at = valueClose + 1;
        nameClose = following;
        if constexpr (requiredLeft) {
            if (required == RequiredFcs3) {
                s.out = out;
                s.required = required;
                return ordinaryKeywords<false, careful>(p, n, bits, at, s);
            }
        }
    }
    s.out = out;
    s.required = required;
    return at;
}

} // namespace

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
                          bool endMoved, const QList<TextKeyword> *expected)
{
    SegmentParse r;
    r.size = declaredSize;
    if (declaredSize < 1 || p[0] != d) {
        r.problem = TextProblem::BadDelimiter;
        return r;
    }
    const qint64 n = declaredSize; // the segment's last byte is p[n - 1]
    const Delimiters delimiters(p, n, d);
    const bool namesToCheck = delimiters.odd();
    // Padding holds no delimiter unless the delimiter is a padding byte itself: otherwise only
    // a name that no delimiter ends can begin it.
    const bool paddingDelimiter = d == ' ' || d == '\0';
    KeywordBuffer buffer(expected);
    TextKeyword *out = buffer.begin();
    TextKeyword *outEnd = buffer.end();
    // Field by field: compilers make one copy of the whole a slower series of steps.
    const auto add = [&](qint64 nameAt, qint32 nameSize, qint64 valueAt, qint64 valueSize,
                         bool closed, bool keywordAfterEmpty) {
        if (out == outEnd) {
            out = buffer.grow(out);
            outEnd = buffer.end();
        }
        out->nameAt = qint32(nameAt);
        out->nameSize = nameSize;
        out->valueAt = qint32(valueAt);
        out->valueSize = qint32(valueSize);
        out->closed = closed;
        out->afterEmpty = keywordAfterEmpty;
        ++out;
    };
    bool printableNames = true;
    quint8 required = 0;
    qint64 at = 1;
    bool afterEmpty = false;
    while (at < n) {
        if (!afterEmpty && out != outEnd) {
            Ordinary o{out, outEnd, required, printableNames};
            const bool careful = paddingDelimiter || (namesToCheck && printableNames);
            const quint64 *bits = delimiters.bits();
            if (required != RequiredFcs3)
                at = careful ? ordinaryKeywords<true, true>(p, n, bits, at, o)
                             : ordinaryKeywords<true, false>(p, n, bits, at, o);
            else
                at = careful ? ordinaryKeywords<false, true>(p, n, bits, at, o)
                             : ordinaryKeywords<false, false>(p, n, bits, at, o);
            out = o.out;
            required = o.required;
            printableNames = o.printable;
            if (at >= n)
                break;
        }
        // Any other keyword, by the rules in their order.
        const qint64 close = delimiters.next(at);
        // A name that ends at the segment's end or at once (as it does when a single byte is
        // left), or one that begins with a padding byte: the rules below in their order.
        if (close == n || close == at || (p[at] & 0xdf) == 0) {
            if ((close == n || paddingDelimiter) && (p[at] == ' ' || p[at] == '\0') &&
                isPadding(p + at, n - at)) {
                r.notes.append({TextNote::TrailingPadding, at});
                break;
            }
            if (at + 1 == n && !endMoved) {
                // One stray byte after the last delimiter: the declared end is one byte late.
                r.notes.append({TextNote::EndOneByteLate, at});
                r.size = declaredSize - 1;
                break;
            }
            if (close == n || close == at) {
                r.problem = close == at ? TextProblem::EmptyName : TextProblem::NameWithoutValue;
                r.problemAt = at;
                break;
            }
        }
        // A name ends at its first delimiter. Two in a row make an empty value (older
        // writers store empty values so), or an escaped delimiter in the name (see
        // TextKeyword::afterEmpty). Three or more: the first closes the name and the pairs
        // after it begin the value, as FCS 3.1, which allows no empty value, has
        // "$FIL///data//run1.fcs/" for "/data/run1.fcs".
        const qint32 nameSize = qint32(close - at);
        if (namesToCheck && printableNames && hasControl(p + at, nameSize, p + n))
            printableNames = false;
        if (p[at] == '$' && mayBeRequired(nameSize, required))
            required |= requiredBit(p + at, nameSize);
        const bool keywordAfterEmpty = afterEmpty;
        const qint64 value = close + 1;
        afterEmpty = false;
        if (value < n && p[value] == d) {
            afterEmpty = value + 1 == n || p[value + 1] != d;
            if (afterEmpty) {
                add(at, nameSize, value, 0, true, keywordAfterEmpty);
                at = value + 1;
                continue;
            }
        }
        // The delimiter that closes the value, each escaped (doubled) delimiter passed over.
        qint64 end = delimiters.next(value);
        bool pairAtEnd = false;
        while (end + 1 < n && p[end + 1] == d) {
            end += 2; // an escaped delimiter, part of the value
            if (end == n) {
                pairAtEnd = true;
                break;
            }
            end = delimiters.next(end);
        }
        if (end < n) {
            add(at, nameSize, value, end - value, true, keywordAfterEmpty);
            at = end + 1;
            continue;
        }
        if (pairAtEnd) {
            // A doubled delimiter at the declared end: its last byte is the closing delimiter,
            // as a reader that goes by the end offset takes it, and is never masked.
            add(at, nameSize, value, n - 1 - value, true, keywordAfterEmpty);
            break;
        }
        const bool closed = available > declaredSize && p[n] == d;
        if (closed) {
            r.notes.append({TextNote::EndOneByteEarly, declaredSize});
            r.size = declaredSize + 1;
        } else {
            r.notes.append({TextNote::UnterminatedValue, value});
        }
        add(at, nameSize, value, n - value, closed, keywordAfterEmpty);
        break;
    }
    r.keywords = buffer.finish(out, r.asExpected);
    r.printableNames = printableNames;
    r.required = required;
    return r;
}

} // namespace keyblot::masking::fcs
