// SPDX-License-Identifier: MIT
#include "fcs_segment.h"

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

const char *findByte(const char *p, qint64 n, char c)
{
    return n > 0 ? static_cast<const char *>(std::memchr(p, c, std::size_t(n))) : nullptr;
}

char asciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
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

bool sameNameQuick(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    if (!a.isEmpty() && (asciiUpper(a.front()) != asciiUpper(b.front()) ||
                         asciiUpper(a.back()) != asciiUpper(b.back())))
        return false;
    return sameName(a, b);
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
    // Real keyword-value pairs take some 20 bytes: room for that many is made at once and
    // filled in place, which costs far less than an append per keyword.
    r.keywords.resize(qsizetype(qMin<qint64>(declaredSize / 20 + 8, 8192)));
    TextKeyword *out = r.keywords.data();
    TextKeyword *outEnd = out + r.keywords.size();
    const auto add = [&r, &out, &outEnd](const TextKeyword &k) {
        if (out == outEnd) {
            const qsizetype n = r.keywords.size();
            r.keywords.resize(n * 2);
            out = r.keywords.data() + n;
            outEnd = r.keywords.data() + r.keywords.size();
        }
        *out++ = k;
    };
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
        const char *nameEnd = findByte(at, end - at, d);
        const char *runEnd = nameEnd;
        while (runEnd && runEnd < end && *runEnd == d)
            ++runEnd;
        if (!nameEnd) {
            r.problem = TextProblem::NameWithoutValue;
            r.problemAt = offset(at);
            break;
        }
        if (nameEnd == at) {
            r.problem = TextProblem::EmptyName;
            r.problemAt = offset(at);
            break;
        }
        TextKeyword k;
        k.nameAt = offset(at);
        k.nameSize = qint32(nameEnd - at);
        k.afterEmpty = afterEmpty;
        afterEmpty = false;
        const char *value = nameEnd + 1;
        k.valueAt = offset(value);
        if (runEnd - nameEnd == 2) {
            k.valueSize = 0;
            add(k);
            at = value + 1;
            afterEmpty = true;
            continue;
        }
        const char *close = value;
        bool pairAtEnd = false;
        while (close < end) {
            close = findByte(close, end - close, d);
            if (!close) {
                close = end;
                pairAtEnd = false;
                break;
            }
            if (close + 1 < end && close[1] == d) {
                close += 2; // an escaped delimiter, part of the value
                pairAtEnd = close == end;
                continue;
            }
            break;
        }
        if (close < end) {
            k.valueSize = qint32(close - value);
            add(k);
            at = close + 1;
            continue;
        }
        if (pairAtEnd) {
            // A doubled delimiter at the declared end: its last byte is the closing delimiter,
            // as a reader that goes by the end offset takes it, and is never masked.
            k.valueSize = qint32(end - 1 - value);
            add(k);
            break;
        }
        k.valueSize = qint32(end - value);
        if (available > declaredSize && *end == d) {
            r.notes.append({TextNote::EndOneByteEarly, declaredSize});
            r.size = declaredSize + 1;
        } else {
            k.closed = false;
            r.notes.append({TextNote::UnterminatedValue, k.valueAt});
        }
        add(k);
        break;
    }
    r.keywords.resize(out - r.keywords.data());
    return r;
}

} // namespace keyblot::masking::fcs
