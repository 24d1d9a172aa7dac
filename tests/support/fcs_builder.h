#pragma once

// Builds FCS files and header windows byte by byte, for the tests, the benchmarks and the
// fuzzer's seeds. Header-only and Qt Core only, so that all three can use it.

#include <QByteArray>
#include <QtGlobal>

#include <initializer_list>

namespace keyblot::test {

// An FCS header: the version padded to 10 bytes, then the text part's and the data's first
// and last byte as 8-byte offsets from 0, and two zero analysis offsets.
inline QByteArray fcsHeader(qint64 textBegin, qint64 textEnd, qint64 dataBegin, qint64 dataEnd,
                            const QByteArray &version = "FCS3.0")
{
    QByteArray header = version.leftJustified(10, ' ');
    for (qint64 offset : {textBegin, textEnd, dataBegin, dataEnd, qint64(0), qint64(0)})
        header += QByteArray::number(offset).rightJustified(8, ' ');
    return header;
}

// count bytes of event data as they stand from file offset first: every byte value turns up,
// 0x5c, the backslash, among them.
inline QByteArray eventBytes(qsizetype count, qsizetype first = 0)
{
    QByteArray data(count, Qt::Uninitialized);
    for (qsizetype i = 0; i < count; ++i)
        data[i] = char(((first + i) * 37 + 11) & 0xff);
    return data;
}

// A file with a valid FCS 3.0 header whose text part is text (starting with its delimiter)
// right after the header, followed by dataSize bytes of event data.
inline QByteArray craftFcs(const QByteArray &text, int dataSize = 512)
{
    const qint64 begin = 58;
    const qint64 end = begin + text.size() - 1;
    return fcsHeader(begin, end, end + 1, end + dataSize) + text + eventBytes(dataSize);
}

// bytes placed at 1-based position pos of a run of filler, size bytes long.
inline QByteArray placed(int size, int pos, const QByteArray &bytes, char filler = ' ')
{
    QByteArray out(size, filler);
    out.replace(pos - 1, bytes.size(), bytes);
    out.truncate(qMax(size, pos - 1 + int(bytes.size())));
    return out;
}

} // namespace keyblot::test
