// SPDX-License-Identifier: MIT
#pragma once

// Builds FCS files and header windows byte by byte, for the tests, the benchmarks and the
// fuzzers' seeds: single data sets with a text part after the header, and files with any
// delimiter, a supplemental TEXT and several data sets. Header-only and Qt Core only, so that
// all of them can use it.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QtGlobal>

#include <initializer_list>

namespace keyblot::test {

// An 8-byte, right-justified header offset.
inline QByteArray headerNumber(qint64 value)
{
    return QByteArray::number(value).rightJustified(8, ' ');
}

// An FCS header: the version padded to 10 bytes, then the text part's and the data's first
// and last byte as 8-byte offsets from 0, and two zero analysis offsets.
inline QByteArray fcsHeader(qint64 textBegin, qint64 textEnd, qint64 dataBegin, qint64 dataEnd,
                            const QByteArray &version = "FCS3.0")
{
    QByteArray header = version.leftJustified(10, ' ');
    for (qint64 offset : {textBegin, textEnd, dataBegin, dataEnd, qint64(0), qint64(0)})
        header += headerNumber(offset);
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

using Pairs = QList<QPair<QByteArray, QByteArray>>;

// A text segment: the delimiter, then name, delimiter, value, delimiter for each pair. Each
// delimiter inside a value is doubled, as the format escapes it; an empty value is written as
// nothing between two delimiters.
inline QByteArray textSegment(char delimiter, const Pairs &pairs)
{
    QByteArray text(1, delimiter);
    for (const auto &[name, value] : pairs) {
        QByteArray escaped = value;
        escaped.replace(QByteArray(1, delimiter), QByteArray(2, delimiter));
        text += name + delimiter + escaped + delimiter;
    }
    return text;
}

struct FcsSet
{
    QByteArray version = "FCS3.1";
    char delimiter = '/';
    Pairs keywords;     // the primary TEXT; $BEGINDATA, $ENDDATA, $BEGINSTEXT, $ENDSTEXT and
                        // $NEXTDATA are added after them
    Pairs supplemental; // none when empty; placed after the primary TEXT
    int dataSize = 64;  // DATA: bytes that hold every delimiter now and then
    QByteArray crc = "00000000"; // the 8 bytes after the data set; none when empty
    int gap = 0;                 // bytes of spaces between the header and the primary TEXT
};

// Where the builder put a data set's parts, as file offsets of first and last bytes.
struct FcsLayout
{
    qint64 base = 0;
    qint64 textBegin = 0, textEnd = 0;
    qint64 stextBegin = 0, stextEnd = 0;
    qint64 dataBegin = 0, dataEnd = 0;
    qint64 crcAt = 0;
};

// Sets header field field (0: TEXT begin, 1: TEXT end, 2 and 3: DATA, 4 and 5: ANALYSIS) of
// the data set at base.
inline void setHeaderField(QByteArray &file, qint64 base, int field, qint64 value)
{
    file.replace(base + 10 + 8 * field, 8, headerNumber(value));
}

// A file of the data sets, one after another, each linked to the next by $NEXTDATA; layouts,
// when given, receives where each one's parts lie.
inline QByteArray buildFcs(const QList<FcsSet> &sets, QList<FcsLayout> *layouts = nullptr)
{
    // Offsets in the text are 10-digit, zero-padded numbers, so the text's size is known
    // before the offsets are.
    const auto number = [](qint64 v) { return QByteArray::number(v).rightJustified(10, '0'); };
    QByteArray file;
    for (int i = 0; i < sets.size(); ++i) {
        const FcsSet &set = sets.at(i);
        const qint64 base = file.size();
        const auto texts = [&](qint64 sb, qint64 se, qint64 db, qint64 de, qint64 next) {
            Pairs pairs = set.keywords;
            pairs += {{"$BEGINDATA", number(db)},
                      {"$ENDDATA", number(de)},
                      {"$BEGINSTEXT", number(sb)},
                      {"$ENDSTEXT", number(se)},
                      {"$NEXTDATA", number(next)}};
            return textSegment(set.delimiter, pairs);
        };
        const qint64 textBegin = 58 + set.gap;
        const qint64 textSize = texts(0, 0, 0, 0, 0).size();
        const QByteArray supplemental = set.supplemental.isEmpty()
                                            ? QByteArray()
                                            : textSegment(set.delimiter, set.supplemental);
        const qint64 stextBegin = supplemental.isEmpty() ? 0 : textBegin + textSize;
        const qint64 stextEnd = supplemental.isEmpty() ? 0 : stextBegin + supplemental.size() - 1;
        const qint64 dataBegin = textBegin + textSize + supplemental.size();
        const qint64 dataEnd = dataBegin + set.dataSize - 1;
        const qint64 next = i + 1 < sets.size() ? dataEnd + 1 + set.crc.size() : 0;
        const QByteArray text = texts(stextBegin, stextEnd, dataBegin, dataEnd, next);

        file += fcsHeader(textBegin, textBegin + textSize - 1, dataBegin, dataEnd, set.version) +
                QByteArray(set.gap, ' ') + text + supplemental + eventBytes(set.dataSize);
        if (layouts)
            layouts->append({base, base + textBegin, base + textBegin + textSize - 1,
                             stextBegin ? base + stextBegin : 0, stextEnd ? base + stextEnd : 0,
                             base + dataBegin, base + dataEnd, file.size()});
        file += set.crc;
    }
    return file;
}

// The keywords every primary TEXT holds besides the offsets buildFcs adds, by which a reader
// tells a TEXT from the nonsense a wrong delimiter makes of it. $BYTEORD holds three commas.
inline Pairs requiredKeywords()
{
    return {
        {"$BYTEORD", "1,2,3,4"}, {"$DATATYPE", "I"}, {"$MODE", "L"}, {"$PAR", "1"}, {"$TOT", "10"}};
}

// One acquisition program's form: the primary TEXT at 256-2109 under "|", pairs first, with
// $BEGINSTEXT 0 and $ENDSTEXT the TEXT's own last byte (2109), $BEGINANALYSIS and
// $ENDANALYSIS 0; a $COM of spaces fills the TEXT to its end, DATA follows it at once.
inline QByteArray zeroSupplementalBegin(const Pairs &pairs, int dataSize = 64)
{
    constexpr qint64 textBegin = 256;
    constexpr qint64 textEnd = 2109;
    const qint64 dataBegin = textEnd + 1;
    const qint64 dataEnd = dataBegin + dataSize - 1;
    const auto number = [](qint64 v) { return QByteArray::number(v).rightJustified(14, '0'); };
    Pairs all = pairs + requiredKeywords();
    all += {{"$BEGINANALYSIS", "0"},
            {"$ENDANALYSIS", "0"},
            {"$BEGINSTEXT", number(0)},
            {"$ENDSTEXT", number(textEnd)},
            {"$BEGINDATA", number(dataBegin)},
            {"$ENDDATA", number(dataEnd)},
            {"$NEXTDATA", "0"}};
    QByteArray text = textSegment('|', all);
    text += "$COM|" + QByteArray(textEnd - textBegin + 1 - text.size() - 6, ' ') + "|";
    return fcsHeader(textBegin, textEnd, dataBegin, dataEnd, "FCS3.1") +
           QByteArray(textBegin - 58, ' ') + text + eventBytes(dataSize) + "00000000";
}

// set built one byte later, after a ",", with the header's TEXT begin on that comma: read with
// "," as its delimiter, a TEXT that holds an odd number of commas parses.
inline QByteArray beginOnComma(FcsSet set)
{
    set.gap = 1;
    QList<FcsLayout> layout;
    QByteArray file = buildFcs({set}, &layout);
    file[layout.first().textBegin - 1] = ',';
    setHeaderField(file, 0, 0, layout.first().textBegin - 1);
    return file;
}

} // namespace keyblot::test
