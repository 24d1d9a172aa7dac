// SPDX-License-Identifier: MIT
#include "fcs_query.h"

#include "masking/fcs_text.h"

#include <algorithm>

namespace keyblot::masking::fcs {

QByteArray TextSegment::value(const TextKeyword &k, char delimiter) const
{
    return unescaped(rawValue(k), delimiter);
}

QList<QByteArray> TextSegment::names(qsizetype index, char delimiter) const
{
    const TextKeyword &k = keywords.at(index);
    QList<QByteArray> out{unescaped(name(k), delimiter)};
    for (qsizetype j = index; j > 0 && keywords.at(j).afterEmpty; --j) {
        const qint32 from = keywords.at(j - 1).nameAt;
        out.append(unescaped(view(from, k.nameAt + k.nameSize - from), delimiter));
    }
    return out;
}

QByteArray TextSegment::nameAsWanted(qsizetype index, char delimiter, QByteArrayView wanted) const
{
    const TextKeyword &k = keywords.at(index);
    if (!k.afterEmpty)
        return sameName(name(k), wanted) ? name(k).toByteArray() : QByteArray();
    for (const QByteArray &n : names(index, delimiter)) {
        if (sameName(n, wanted))
            return n;
    }
    return {};
}

NameSet::NameSet(const QList<QByteArray> &names)
{
    // Placed by length in one pass: a set is made for each file read.
    std::array<qint32, Lengths> count{};
    for (const QByteArray &n : names) {
        ++count[slot(n.size())];
        m_ends[slot(n.size())] |= endsBit(n);
    }
    qint32 at = 0;
    for (std::size_t length = 0; length < Lengths; ++length) {
        m_from[length] = at;
        at += count[length];
    }
    m_names.resize(names.size());
    std::array<qint32, Lengths> next = m_from;
    for (const QByteArray &n : names)
        m_names[next[slot(n.size())]++] = n;
}

bool NameSet::containsAmong(QByteArrayView name) const
{
    // Names of the last length and longer are compared with every name from there on.
    const std::size_t length = slot(name.size());
    const qsizetype end = length + 1 < Lengths ? m_from[length + 1] : m_names.size();
    for (qsizetype i = m_from[length]; i < end; ++i) {
        if (sameName(name, m_names.at(i)))
            return true;
    }
    return false;
}

QList<Occurrence> occurrencesOf(const TextReading &reading, const QList<QByteArray> &names)
{
    QList<Occurrence> found;
    const NameSet wanted(names);
    for (int s = 0; s < reading.dataSets.size(); ++s) {
        const DataSet &set = reading.dataSets.at(s);
        for (int g = 0; g < set.segments.size(); ++g) {
            const TextSegment &segment = set.segments.at(g);
            for (int k = 0; k < segment.keywords.size(); ++k) {
                const TextKeyword &keyword = segment.keywords.at(k);
                if (keyword.afterEmpty) {
                    const QList<QByteArray> alike = segment.names(k, set.delimiter);
                    if (std::any_of(alike.cbegin(), alike.cend(),
                                    [&wanted](const QByteArray &n) { return wanted.contains(n); }))
                        found.append({s, g, k});
                    continue;
                }
                if (wanted.contains(segment.name(keyword)))
                    found.append({s, g, k});
            }
        }
    }
    return found;
}

} // namespace keyblot::masking::fcs
