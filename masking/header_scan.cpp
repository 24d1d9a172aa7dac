// SPDX-License-Identifier: MIT
#include "header_scan.h"

#include "masking/fcs_text.h"
#include "platform/file_slot.h"

#include <algorithm>
#include <cstring>

namespace keyblot::masking {

int findFrom(const char *window, int size, const char *needle, int needleSize, int start)
{
    if (start < 1 || needleSize <= 0 || needleSize > size)
        return 0;
    const int lastStart = size - needleSize; // 0-based
    // Anchored on the needle's last character: the keywords' first letters ('P' of every
    // $Pn keyword, 'S') crowd a header, their last one does not.
    const int last = needleSize - 1;
    for (int i = start - 1; i <= lastStart; ++i) {
        const void *hit =
            std::memchr(window + i + last, needle[last], std::size_t(lastStart - i + 1));
        if (!hit)
            return 0;
        i = int(static_cast<const char *>(hit) - window) - last;
        if (std::memcmp(window + i, needle, std::size_t(last)) == 0)
            return i + 1;
    }
    return 0;
}

bool hasFcsSignature(const char *window, int size)
{
    return size >= 3 && window[0] == 'F' && window[1] == 'C' && window[2] == 'S';
}

bool hasValidFcsHeader(const fcs::TextReading &reading)
{
    if (reading.dataSets.isEmpty() || reading.dataSets.first().version.isEmpty())
        return false;
    const fcs::TextProblem problem = reading.dataSets.first().problem;
    return problem != fcs::TextProblem::NotFcs && problem != fcs::TextProblem::UnsupportedVersion &&
           problem != fcs::TextProblem::BadHeader;
}

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// An 8-byte, space-padded ASCII number.
bool parseOffset(const char *field, qint64 &value)
{
    int i = 0;
    while (i < 8 && field[i] == ' ')
        ++i;
    if (i == 8 || !isDigit(field[i]))
        return false;
    value = 0;
    while (i < 8 && isDigit(field[i]))
        value = value * 10 + (field[i++] - '0');
    while (i < 8 && field[i] == ' ')
        ++i;
    return i == 8;
}

} // namespace

TextPart declaredTextPart(const char *window, int size)
{
    TextPart part;
    if (size < 26 || !hasFcsSignature(window, size) || !isDigit(window[3]) || window[4] != '.' ||
        !isDigit(window[5]))
        return part;
    qint64 begin = 0;
    qint64 end = 0;
    if (!parseOffset(window + 10, begin) || !parseOffset(window + 18, end) || begin > end)
        return part;
    part.valid = true;
    part.first = begin + 1;
    part.last = end + 1;
    return part;
}

namespace {

// The keyword stands as a keyword name: a delimiter right before it and right after it.
bool standsAsKeyword(const char *window, int size, int keyPos, int keySize)
{
    const int after = keyPos + keySize; // 1-based
    return keyPos >= 2 && window[keyPos - 2] == Delimiter && after <= size &&
           window[after - 1] == Delimiter;
}

// Bytes that never stand in text: what lies between two backslashes holding one is binary data.
// TAB, LF and CR may.
bool isControlByte(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0x7f;
}

// The position of the text part's own delimiter, a backslash within one byte of the declared
// begin (writers are often one byte off); 0 when there is none.
int textDelimiter(const char *window, int size, const TextPart &text)
{
    for (const qint64 pos : {text.first, text.first - 1, text.first + 1}) {
        if (pos >= 1 && pos <= size && window[pos - 1] == Delimiter)
            return int(pos);
    }
    return 0;
}

} // namespace

IdLocation locateIdValue(const char *window, int size, const QByteArray &keyword, IdPositions &pos)
{
    static constexpr char delimiter[] = {Delimiter};
    const int keySize = int(keyword.size());
    pos.KeyPos = qint16(findFrom(window, size, keyword.constData(), keySize, 1));
    if (pos.KeyPos == 0)
        return IdLocation::Absent;

    // In a valid header the keyword's text may also stand inside a value or begin a longer
    // keyword; only an occurrence that stands as a keyword name has the value after it.
    const TextPart text = declaredTextPart(window, size);
    if (text.valid) {
        int at = pos.KeyPos;
        while (at != 0 && !standsAsKeyword(window, size, at, keySize))
            at = findFrom(window, size, keyword.constData(), keySize, at + 1);
        if (at == 0) {
            pos.OpenDelimPos = pos.CloseDelimPos = pos.ValueLen = 0;
            return IdLocation::NoValue;
        }
        pos.KeyPos = qint16(at);
    }

    pos.OpenDelimPos = qint16(findFrom(window, size, delimiter, 1, pos.KeyPos + 1));
    // With no opening backslash the closing search must not start again at position 1.
    pos.CloseDelimPos = pos.OpenDelimPos == 0
                            ? 0
                            : qint16(findFrom(window, size, delimiter, 1, pos.OpenDelimPos + 1));
    if (pos.CloseDelimPos == 0) {
        pos.ValueLen = 0;
        return IdLocation::NoValue;
    }
    pos.ValueLen = qint16(pos.CloseDelimPos - pos.OpenDelimPos - 1);

    // Files whose text part uses another delimiter carry backslashes only by chance, often in
    // the event data: such a pair is no value and must never be overwritten. Nor is a keyword
    // before the text part's own delimiter one: its "value" would be the first keyword name.
    if (text.valid) {
        const int own = textDelimiter(window, size, text);
        if (own == 0 || pos.KeyPos <= own || pos.CloseDelimPos > text.last + 1)
            return IdLocation::NoValue;
    }
    // Whatever the header says, a control byte means the pair encloses binary data.
    const char *value = window + pos.OpenDelimPos;
    if (std::any_of(value, value + pos.ValueLen, isControlByte))
        return IdLocation::NoValue;
    return IdLocation::Found;
}

bool HeaderScan::ReadHeaderWindow(platform::FileSlot &file, const platform::FileLocation &path,
                                  Open open, StepFailure &failure)
{
    const bool opened = open == Open::ForUpdate ? file.openForUpdate(path)
                                                : file.open(path, platform::FileSlot::Access::Read);
    if (!opened) {
        HeaderWindow.resize(HeaderSize);
        HeaderWindow.fill(Filler);
        failure = {Step::Open, file.errorString(), {}};
        return false;
    }
    SlotAccess access(file);
    if (!ReadHeaderWindow(access, failure)) {
        file.close();
        return false;
    }
    return true;
}

bool HeaderScan::ReadHeaderWindow(RandomAccess &file, StepFailure &failure)
{
    // The same buffer from file to file: a batch of thousands pays for no allocation here.
    HeaderWindow.resize(HeaderSize);
    HeaderWindow.fill(Filler);
    if (file.read(0, HeaderWindow.data(), HeaderSize) < 0) {
        failure = {Step::Read, file.errorString(), {}};
        return false;
    }
    return true;
}

void HeaderScan::setHeaderWindow(const QByteArray &bytes)
{
    HeaderWindow = QByteArray(HeaderSize, Filler);
    std::memcpy(HeaderWindow.data(), bytes.constData(),
                std::size_t(qMin<qsizetype>(bytes.size(), HeaderSize)));
}

bool HeaderScan::HasFcsSignature() const
{
    return hasFcsSignature(HeaderWindow.constData(), int(HeaderWindow.size()));
}

IdLocation HeaderScan::LocateIdValue(const QByteArray &IdKeyword)
{
    return locateIdValue(HeaderWindow.constData(), int(HeaderWindow.size()), IdKeyword, *this);
}

QByteArray HeaderScan::IdValueText() const
{
    if (OpenDelimPos <= 0 || ValueLen <= 0)
        return {};
    return HeaderWindow.mid(OpenDelimPos, ValueLen);
}

} // namespace keyblot::masking
