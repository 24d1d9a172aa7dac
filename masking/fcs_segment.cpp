// SPDX-License-Identifier: MIT
#include "fcs_segment.h"

#include <bit>
#include <cstring>

namespace keyblot::masking::fcs {

namespace {

bool isPadding(const char *p, qint64 n)
{
    for (qint64 i = 0; i < n; ++i) {
        if (p[i] != ' ' && p[i] != '\0')
            return false;
    }
    return true;
}

char asciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// Eight bytes at a time: a word's bytes that equal a given one are found with a few
// arithmetic steps. Where the machine's byte order is not little-endian, byte by byte.
constexpr bool WordAtATime = std::endian::native == std::endian::little;
constexpr quint64 Ones = 0x0101010101010101ull;
constexpr quint64 Highs = 0x8080808080808080ull;

quint64 word(const char *p)
{
    quint64 w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// The high bit of each byte of w below 0x20 (below, 0x20 as n) or 0 (n 1). Exact up to the
// first such byte; after it a byte may be marked too.
quint64 bytesBelow(quint64 w, quint64 n)
{
    return (w - Ones * n) & ~w & Highs;
}

// The index of the first byte marked.
int firstMarked(quint64 marks)
{
    return std::countr_zero(marks) >> 3;
}

// The first delimiter in [at, end), or end. Values are mostly a few bytes long: a few words
// find the delimiter sooner than a call to memchr does, which takes over after them.
const char *findDelimiter(const char *at, const char *end, char d)
{
    if constexpr (WordAtATime) {
        const quint64 pattern = Ones * uchar(d);
        for (int i = 0; i < 4 && end - at >= 8; ++i, at += 8) {
            if (const quint64 marks = bytesBelow(word(at) ^ pattern, 1))
                return at + firstMarked(marks);
        }
        if (end - at >= 8) {
            const void *found = std::memchr(at, d, std::size_t(end - at));
            return found ? static_cast<const char *>(found) : end;
        }
    }
    for (; at < end; ++at) {
        if (*at == d)
            return at;
    }
    return end;
}

// The delimiter that ends a name beginning at at, or end; unprintable is set when a byte
// before it is a control character.
const char *nameEnd(const char *at, const char *end, char d, bool &unprintable)
{
    if constexpr (WordAtATime) {
        const quint64 pattern = Ones * uchar(d);
        for (; end - at >= 8; at += 8) {
            const quint64 w = word(at);
            const quint64 control = bytesBelow(w, 0x20) | bytesBelow(w ^ (Ones * 0x7f), 1);
            if (const quint64 marks = bytesBelow(w ^ pattern, 1)) {
                const int n = firstMarked(marks);
                // A mark wrongly set lies after a rightly set one: none lies before the
                // delimiter unless a control character does.
                unprintable = unprintable || (control & ((quint64(1) << (8 * n)) - 1)) != 0;
                return at + n;
            }
            unprintable = unprintable || control != 0;
        }
    }
    for (; at < end; ++at) {
        const uchar c = uchar(*at);
        if (c == uchar(d))
            return at;
        unprintable = unprintable || c < 0x20 || c == 0x7f;
    }
    return end;
}

// The delimiter that closes a value beginning at value, each escaped (doubled) delimiter
// passed over; end when none does. pairAtEnd: a doubled delimiter ends at end.
const char *valueEnd(const char *value, const char *end, char d, bool &pairAtEnd)
{
    pairAtEnd = false;
    const char *close = value;
    while (close < end) {
        close = findDelimiter(close, end, d);
        if (close == end)
            return end;
        if (close + 1 < end && close[1] == d) {
            close += 2; // an escaped delimiter, part of the value
            pairAtEnd = close == end;
            continue;
        }
        return close;
    }
    return end;
}

// Keywords every primary TEXT holds (see SegmentParse::required), by their names' lengths.
quint8 requiredBit(const char *name, qint32 size)
{
    if (size < 4 || size > 10 || name[0] != '$')
        return 0;
    // The last letter first: "$P1N" and "$PAR" differ only there.
    const auto is = [name, size](QByteArrayView wanted) {
        for (qint32 i = size - 1; i > 0; --i) {
            if (asciiUpper(name[i]) != wanted[i])
                return false;
        }
        return true;
    };
    switch (size) {
    case 4:
        return is("$PAR") ? RequiredPar : is("$TOT") ? RequiredTot : 0;
    case 5:
        return is("$MODE") ? RequiredMode : 0;
    case 8:
        return is("$BYTEORD") ? RequiredByteOrder : is("$ENDDATA") ? RequiredEndData : 0;
    case 9:
        return is("$DATATYPE") ? RequiredDataType : 0;
    case 10:
        return is("$BEGINDATA") ? RequiredBeginData : 0;
    default:
        return 0;
    }
}

// Keywords written in place into a list made large enough for most segments at once, which
// costs far less than an append per keyword.
class KeywordSink
{
public:
    KeywordSink(QList<TextKeyword> &list, qint64 bytes) : m_list(list)
    {
        // Real keyword-value pairs take some 20 bytes.
        m_list.resize(qsizetype(qMin<qint64>(bytes / 20 + 8, 8192)));
        m_out = m_list.data();
        m_end = m_out + m_list.size();
    }
    // Drops the room left over; the list is not written through the sink after.
    void finish() { m_list.resize(m_out - m_list.data()); }
    void add(const TextKeyword &k)
    {
        if (m_out == m_end)
            grow();
        *m_out++ = k;
    }

private:
    void grow()
    {
        const qsizetype n = m_list.size();
        m_list.resize(n * 2);
        m_out = m_list.data() + n;
        m_end = m_list.data() + m_list.size();
    }

    QList<TextKeyword> &m_list;
    TextKeyword *m_out;
    TextKeyword *m_end;
};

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
                          bool endMoved)
{
    SegmentParse r;
    r.size = declaredSize;
    if (declaredSize < 1 || p[0] != d) {
        r.problem = TextProblem::BadDelimiter;
        return r;
    }
    KeywordSink sink(r.keywords, declaredSize);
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
        bool unprintable = false;
        const char *const close = nameEnd(at, end, d, unprintable);
        if (close == end || close == at) {
            r.problem = close == at ? TextProblem::EmptyName : TextProblem::NameWithoutValue;
            r.problemAt = offset(at);
            break;
        }
        TextKeyword k;
        k.nameAt = offset(at);
        k.nameSize = qint32(close - at);
        k.afterEmpty = afterEmpty;
        k.valueAt = offset(close + 1);
        r.printableNames = r.printableNames && !unprintable;
        r.required |= requiredBit(at, k.nameSize);
        afterEmpty = close + 1 < end && close[1] == d && (close + 2 == end || close[2] != d);
        if (afterEmpty) {
            sink.add(k);
            at = close + 2;
            continue;
        }
        const char *const value = close + 1;
        bool pairAtEnd = false;
        const char *const valueClose = valueEnd(value, end, d, pairAtEnd);
        if (valueClose < end || pairAtEnd) {
            // A doubled delimiter at the declared end: its last byte is the closing delimiter,
            // as a reader that goes by the end offset takes it, and is never masked.
            k.valueSize = qint32((valueClose < end ? valueClose : end - 1) - value);
            sink.add(k);
            if (valueClose == end)
                break;
            at = valueClose + 1;
            continue;
        }
        k.valueSize = qint32(end - value);
        if (available > declaredSize && *end == d) {
            r.notes.append({TextNote::EndOneByteEarly, declaredSize});
            r.size = declaredSize + 1;
        } else {
            k.closed = false;
            r.notes.append({TextNote::UnterminatedValue, k.valueAt});
        }
        sink.add(k);
        break;
    }
    sink.finish();
    return r;
}

} // namespace keyblot::masking::fcs
