// SPDX-License-Identifier: MIT
#pragma once

#include "masking/fcs_segment.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QVarLengthArray>
#include <QtGlobal>

#include <array>
#include <memory>

// Questions asked of a reading: where given keywords stand, under any letter case.
namespace keyblot::masking::fcs {

struct TextReading;
struct TextSegment;

// Where a keyword occurs: indexes into TextReading::dataSets, DataSet::segments and
// TextSegment::keywords.
struct Occurrence
{
    int dataSet = 0;
    int segment = 0;
    int keyword = 0;

    bool operator==(const Occurrence &) const = default;
};

// raw with each doubled delimiter made single is the same name as name (sameName).
bool sameUnescapedName(QByteArrayView raw, char delimiter, QByteArrayView name);

// A few names, asked whether they hold one (sameName): most names are turned away by their
// length alone, the rest compared only with those of their length, and first only by four of
// their letters. It refers to the names it was made from: they must outlive it.
class NameSet
{
public:
    explicit NameSet(const QList<QByteArray> &names);
    // The set of names, made again only when asked with another list than the last: a run asks
    // for each file with the same one. Safe from any thread.
    static std::shared_ptr<const NameSet> of(const QList<QByteArray> &names);
    bool contains(QByteArrayView name) const
    {
        return mayHold(name) && findAmong(name, [](qsizetype) { return true; });
    }
    // No name of the set has this length: the first question asked of every keyword.
    bool lacksLength(qsizetype size) const { return (m_lengths >> slot(size) & 1) == 0; }
    // Calls found(i) for each i with names[i] the same name as name; true if any was.
    template <typename Found> bool forEach(QByteArrayView name, Found found) const
    {
        if (!mayHold(name))
            return false;
        bool any = false;
        findAmong(name, [&](qsizetype i) {
            any = true;
            found(m_index[i]);
            return false;
        });
        return any;
    }
    // The same for raw read with each doubled delimiter made single, compared in place.
    template <typename Found>
    bool forEachUnescaped(QByteArrayView raw, char delimiter, Found found) const
    {
        if (!raw.contains(delimiter))
            return forEach(raw, found);
        const std::size_t length = slot(unescapedSize(raw, delimiter));
        if ((m_lengths >> length & 1) == 0)
            return false;
        const qsizetype end = length + 1 < Lengths ? m_from[length + 1] : m_names.size();
        bool any = false;
        for (qsizetype i = m_from[length]; i < end; ++i) {
            if (sameUnescapedName(raw, delimiter, m_names[i])) {
                any = true;
                found(m_index[i]);
            }
        }
        return any;
    }

private:
    static constexpr std::size_t Lengths = 64; // the last counts every longer name too
    static std::size_t slot(qsizetype size) { return std::size_t(qMin<qsizetype>(size, 63)); }
    static char folded(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
    // One of 64 bits for a name's first and last letters and one for the two within them, any
    // letter case: names of the same length mostly differ there ("$P1N", "$P1S", "$P10N"). The
    // case bit is dropped from every byte: other bytes may share bits, letters must.
    static quint64 endsBit(QByteArrayView name)
    {
        if (name.isEmpty())
            return 1;
        const auto *b = reinterpret_cast<const uchar *>(name.data());
        const qsizetype n = name.size();
        return quint64(1) << (((b[0] & 0xdfu) * 7u + (b[n - 1] & 0xdfu)) & 63) |
               quint64(1) << (((b[n > 1 ? 1 : 0] & 0xdfu) * 5u + (b[n > 2 ? n - 2 : 0] & 0xdfu)) &
                              63);
    }
    bool mayHold(QByteArrayView name) const
    {
        const std::size_t length = slot(name.size());
        if ((m_lengths >> length & 1) == 0)
            return false;
        const quint64 bits = endsBit(name);
        return (m_ends[length] & bits) == bits;
    }
    template <typename Found> bool findAmong(QByteArrayView name, Found found) const
    {
        // Names of the last length and longer are compared with every name from there on.
        const std::size_t length = slot(name.size());
        const qsizetype end = length + 1 < Lengths ? m_from[length + 1] : m_names.size();
        for (qsizetype i = m_from[length]; i < end; ++i) {
            if (sameName(name, m_names[i]) && found(i))
                return true;
        }
        return false;
    }
    static qsizetype unescapedSize(QByteArrayView raw, char delimiter);

    QVarLengthArray<QByteArrayView, 32> m_names; // shortest first
    QVarLengthArray<qint32, 32> m_index;         // each one's place in the names given
    quint64 m_lengths = 0;                       // by length: one bit for each there is
    std::array<qint32, Lengths> m_from{};        // by length: where that length starts in m_names
    std::array<quint64, Lengths> m_ends{};       // by length: the endsBit of each name
};

// A name of the set that a keyword goes by, and the reading that is it, as stored (escape
// pairs included).
struct NameReading
{
    int name = 0;
    QByteArrayView reading;
};
// Appends each name of names that keyword index of segment goes by (see TextSegment::nameAsWanted):
// each name once, with the first of its readings that is it (its own name, then the longer
// ones). True if any was.
bool namesGoneBy(const TextSegment &segment, qsizetype index, char delimiter, const NameSet &names,
                 QVarLengthArray<NameReading, 8> &out);

// Every occurrence of each name (any letter case, escaped delimiters made single, either way
// an empty value before it may be read; see TextSegment::nameAsWanted), in file order.
QList<Occurrence> occurrencesOf(const TextReading &reading, const QList<QByteArray> &names);

} // namespace keyblot::masking::fcs

Q_DECLARE_TYPEINFO(keyblot::masking::fcs::Occurrence, Q_PRIMITIVE_TYPE);
