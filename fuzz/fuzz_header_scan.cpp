// SPDX-License-Identifier: MIT
// libFuzzer target: the header scan and the bytes that masking would overwrite, for both
// keywords. The input is a file's content; only its first 2000 bytes reach the scan.
//
// Every input must give: no crash or sanitizer report; positions inside the window; a value
// only where an independent reading of the window finds the keyword, an opening and a closing
// backslash after it, no control byte between them and, when the window starts with a valid
// FCS header, the keyword standing between two backslashes and all of it inside the declared
// text part (offsets taken within one byte); masking a copy changes exactly the value's bytes
// into "X", keeps the length, and a second masking finds the same value again and changes
// nothing.

#include "masking/header_scan.h"

#include <QByteArray>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

using keyblot::masking::HeaderScan;
using keyblot::masking::HeaderSize;
using keyblot::masking::IdLocation;

namespace {

[[noreturn]] void finding(const char *what)
{
    std::fprintf(stderr, "header scan property violated: %s\n", what);
    std::abort();
}

void check(bool ok, const char *what)
{
    if (!ok)
        finding(what);
}

// The reference reading, written from the description of the format rather than from the
// scan's code. Positions are 1-based, 0 for none.
int firstFrom(const char *w, const char *needle, int start)
{
    const int n = int(std::strlen(needle));
    for (int p = start; p + n - 1 <= HeaderSize; ++p)
        if (std::memcmp(w + p - 1, needle, std::size_t(n)) == 0)
            return p;
    return 0;
}

// An 8-byte field holding a number padded with spaces on either side.
std::optional<long> asciiNumber(const char *field)
{
    int b = 0;
    int e = 8;
    while (b < e && field[b] == ' ')
        ++b;
    while (e > b && field[e - 1] == ' ')
        --e;
    if (b == e)
        return std::nullopt;
    long v = 0;
    for (int i = b; i < e; ++i) {
        if (field[i] < '0' || field[i] > '9')
            return std::nullopt;
        v = v * 10 + (field[i] - '0');
    }
    return v;
}

struct Expected
{
    IdLocation where = IdLocation::Absent;
    int key = 0, open = 0, close = 0;
};

bool backslashAt(const char *w, long pos)
{
    return pos >= 1 && pos <= HeaderSize && w[pos - 1] == '\\';
}

Expected expect(const char *w, const char *keyword)
{
    Expected x;
    const int n = int(std::strlen(keyword));
    x.key = firstFrom(w, keyword, 1);
    if (x.key == 0)
        return x;
    x.where = IdLocation::NoValue;

    const bool header = w[0] == 'F' && w[1] == 'C' && w[2] == 'S' && w[3] >= '0' && w[3] <= '9' &&
                        w[4] == '.' && w[5] >= '0' && w[5] <= '9';
    const std::optional<long> begin = header ? asciiNumber(w + 10) : std::nullopt;
    const std::optional<long> end = header ? asciiNumber(w + 18) : std::nullopt;
    const bool textPart = begin && end && *begin <= *end;
    if (textPart) {
        // The first occurrence with a backslash on both sides; none is no value.
        int p = x.key;
        while (p != 0 && !(backslashAt(w, p - 1) && backslashAt(w, p + n)))
            p = firstFrom(w, keyword, p + 1);
        if (p == 0)
            return x;
        x.key = p;
    }
    x.open = firstFrom(w, "\\", x.key + 1);
    if (x.open == 0)
        return x;
    x.close = firstFrom(w, "\\", x.open + 1);
    if (x.close == 0)
        return x;
    if (textPart) {
        // Offsets count from 0: byte `begin` is at position begin + 1. Writers may be one byte
        // off: the part's delimiter at begin - 1, begin or begin + 1, the value closed up to
        // one byte past the declared end.
        const long first = *begin + 1;
        long own = 0;
        for (long at : {first - 1, first, first + 1})
            if (own == 0 && backslashAt(w, at))
                own = at;
        if (own == 0 || x.key <= own || x.close > *end + 2)
            return x;
    }
    for (int p = x.open + 1; p < x.close; ++p) {
        const unsigned char c = static_cast<unsigned char>(w[p - 1]);
        if ((c < 32 && c != 9 && c != 10 && c != 13) || c == 127)
            return x;
    }
    x.where = IdLocation::Found;
    return x;
}

// The window exactly as the scan sees it, in a buffer of exactly 2000 bytes so that the
// address sanitizer notices any read past its end.
std::unique_ptr<char[]> windowOf(const QByteArray &file)
{
    std::unique_ptr<char[]> w(new char[HeaderSize]);
    std::memset(w.get(), keyblot::masking::Filler, HeaderSize);
    std::memcpy(w.get(), file.constData(),
                std::size_t(std::min<qsizetype>(file.size(), HeaderSize)));
    return w;
}

struct Scan
{
    IdLocation where;
    HeaderScan scan;
};

Scan scanFile(const QByteArray &file, const QByteArray &keyword)
{
    Scan s{IdLocation::Absent, {}};
    s.scan.setHeaderWindow(file);
    s.where = s.scan.LocateIdValue(keyword);
    return s;
}

// The write that masking does on the file, done on a copy in memory.
QByteArray masked(const QByteArray &file, const HeaderScan &scan)
{
    QByteArray copy = file;
    if (scan.ValueLen > 0)
        copy.replace(scan.OpenDelimPos, scan.ValueLen, QByteArray(scan.ValueLen, 'X'));
    return copy;
}

void checkKeyword(const QByteArray &file, const QByteArray &keyword)
{
    const Scan first = scanFile(file, keyword);
    const HeaderScan &s = first.scan;
    const auto w = windowOf(file);

    // The free function on an exact-size buffer agrees with the scan on the window state.
    keyblot::masking::IdPositions pos;
    check(keyblot::masking::locateIdValue(w.get(), HeaderSize, keyword, pos) == first.where,
          "exact-size window and header window disagree");
    check(pos.KeyPos == s.KeyPos && pos.OpenDelimPos == s.OpenDelimPos &&
              pos.CloseDelimPos == s.CloseDelimPos && pos.ValueLen == s.ValueLen,
          "exact-size window gives other positions");

    for (int p : {int(s.KeyPos), int(s.OpenDelimPos), int(s.CloseDelimPos)})
        check(p >= 0 && p <= HeaderSize, "position outside 0..2000");
    check(s.ValueLen >= 0 && s.ValueLen <= HeaderSize, "value length outside 0..2000");

    const Expected x = expect(w.get(), keyword.constData());
    check(first.where == x.where, "outcome differs from the reference reading");
    check(s.KeyPos == x.key, "keyword position differs from the first occurrence");
    if (first.where != IdLocation::Found) {
        // No value: masking must not touch the file.
        return;
    }
    check(s.OpenDelimPos == x.open && s.CloseDelimPos == x.close,
          "delimiters differ from the reference");
    check(s.KeyPos < s.OpenDelimPos && s.OpenDelimPos < s.CloseDelimPos, "delimiters out of order");
    check(w[s.OpenDelimPos - 1] == '\\' && w[s.CloseDelimPos - 1] == '\\',
          "delimiter is no backslash");
    check(s.ValueLen == s.CloseDelimPos - s.OpenDelimPos - 1, "value length mismatch");
    // A backslash never comes from the filler: the value lies inside the file's own bytes.
    check(s.CloseDelimPos <= file.size(), "closing backslash past the end of the file");
    const QByteArray value = s.IdValueText();
    check(value == QByteArray(w.get() + s.OpenDelimPos, s.ValueLen), "value text is not the range");
    check(!value.contains('\\'), "value holds a backslash");

    const QByteArray once = masked(file, s);
    check(once.size() == file.size(), "masking changed the length");
    for (qsizetype i = 0; i < file.size(); ++i) {
        const bool inValue = i + 1 > s.OpenDelimPos && i + 1 < s.CloseDelimPos;
        if (inValue)
            check(once[i] == 'X', "a byte of the value is not X");
        else
            check(once[i] == file[i], "a byte outside the value changed");
    }

    const Scan second = scanFile(once, keyword);
    check(second.where == IdLocation::Found, "masked file no longer gives a value");
    check(second.scan.KeyPos == s.KeyPos && second.scan.OpenDelimPos == s.OpenDelimPos &&
              second.scan.CloseDelimPos == s.CloseDelimPos,
          "masked file gives another range");
    check(masked(once, second.scan) == once, "masking twice differs from masking once");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Bytes past the window never matter; keeping a little more shows that they do not.
    const QByteArray file(reinterpret_cast<const char *>(data),
                          qsizetype(std::min<size_t>(size, 4096)));
    checkKeyword(file, QByteArrayLiteral("PATIENT ID"));
    checkKeyword(file, QByteArrayLiteral("SAMPLE ID"));

    HeaderScan scan;
    scan.setHeaderWindow(file);
    check(scan.HeaderWindow.size() == HeaderSize, "header window is not 2000 bytes");
    check(scan.HasFcsSignature() == (file.size() >= 3 && file.startsWith("FCS")), "signature test");
    return 0;
}
