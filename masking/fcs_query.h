// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QtGlobal>

#include <array>

// Questions asked of a reading: where given keywords stand, under any letter case.
namespace keyblot::masking::fcs {

struct TextReading;

// Where a keyword occurs: indexes into TextReading::dataSets, DataSet::segments and
// TextSegment::keywords.
struct Occurrence
{
    int dataSet = 0;
    int segment = 0;
    int keyword = 0;

    bool operator==(const Occurrence &) const = default;
};

// A few names, asked whether they hold one (sameName): each name is compared only with those
// of its length, and first only by its first and last letters.
class NameSet
{
public:
    explicit NameSet(const QList<QByteArray> &names);
    bool contains(QByteArrayView name) const
    {
        return (m_ends[slot(name.size())] & endsBit(name)) != 0 && containsAmong(name);
    }

private:
    static constexpr std::size_t Lengths = 65; // the last counts every longer name too
    static std::size_t slot(qsizetype size) { return std::size_t(qMin<qsizetype>(size, 64)); }
    static char folded(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
    // One of 64 bits for a name's first and last letters, any letter case.
    static quint64 endsBit(QByteArrayView name)
    {
        if (name.isEmpty())
            return 1;
        return quint64(1) << ((uchar(folded(name.front())) * 7u + uchar(folded(name.back()))) & 63);
    }
    bool containsAmong(QByteArrayView name) const;

    QList<QByteArray> m_names;             // shortest first
    std::array<qint32, Lengths> m_from{};  // by length: where that length starts in m_names
    std::array<quint64, Lengths> m_ends{}; // by length: the endsBit of each name
};

// Every occurrence of each name (any letter case, escaped delimiters made single, either way
// an empty value before it may be read; see TextSegment::names), in file order.
QList<Occurrence> occurrencesOf(const TextReading &reading, const QList<QByteArray> &names);

} // namespace keyblot::masking::fcs

Q_DECLARE_TYPEINFO(keyblot::masking::fcs::Occurrence, Q_PRIMITIVE_TYPE);
