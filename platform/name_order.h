// SPDX-License-Identifier: MIT
#pragma once

#include "file_system.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <utility>
#include <vector>

namespace keyblot::platform {

// The order of sortNames, for lists of anything that carries a ListedName (nameOf gives it):
// the file lists, a directory read for a walk, and a tree walk's entries sort alike.
// Case-folded once per name rather than once per comparison: the order of
// compare(Qt::CaseInsensitive), which folds code unit by code unit, at a fraction of the
// cost for a directory of 100,000 files.
// name.toCaseFolded(): names of ASCII alone, the usual kind, fold by a byte loop to the same
// text (only A to Z change), and one without capitals is its own key.
inline QString foldedName(const QString &name)
{
    const char16_t *text = reinterpret_cast<const char16_t *>(name.constData());
    const qsizetype size = name.size();
    unsigned any = 0; // loops the compiler vectorizes
    unsigned capitals = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const unsigned u = text[i];
        any |= u;
        capitals |= unsigned(u - 'A' < 26u);
    }
    if (any >= 0x80)
        return name.toCaseFolded();
    if (capitals == 0)
        return name;
    QString folded(size, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(folded.data());
    for (qsizetype i = 0; i < size; ++i)
        out[i] = char16_t(text[i] + (unsigned(text[i] - 'A') < 26u ? 0x20 : 0));
    return folded;
}

// A name's units as the system holds them: bytes, or UTF-16 on Windows.
inline const uchar *heldUnits(const QByteArray &held)
{
    return reinterpret_cast<const uchar *>(held.constData());
}
inline const char16_t *heldUnits(const QString &held)
{
    return reinterpret_cast<const char16_t *>(held.constData());
}

// A name of printable ASCII alone, the usual kind, is shown as the system holds it: its place
// in sortByName's order can be read from its own units, without a text or a folded copy.
inline bool isShownAsHeld(const NativePath &name)
{
    const auto *units = heldUnits(name.native());
    const qsizetype size = name.native().size();
    unsigned unprintable = 0; // a loop the compiler vectorizes
    for (qsizetype i = 0; i < size; ++i)
        unprintable |= unsigned(unsigned(units[i]) - 0x20u >= 0x5fu);
    return unprintable == 0;
}

// sortByName's order for two names isShownAsHeld: A to Z folded first, then the units.
inline bool heldNameLess(const NativePath &a, const NativePath &b)
{
    const auto *x = heldUnits(a.native());
    const auto *y = heldUnits(b.native());
    const qsizetype n = std::min(a.native().size(), b.native().size());
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned u = x[i];
        const unsigned v = y[i];
        if (u == v)
            continue;
        const unsigned foldedU = u + (u - 'A' < 26u ? 0x20u : 0u);
        const unsigned foldedV = v + (v - 'A' < 26u ? 0x20u : 0u);
        if (foldedU != foldedV)
            return foldedU < foldedV;
    }
    if (a.native().size() != b.native().size())
        return a.native().size() < b.native().size();
    return a.native() < b.native();
}

// The first eight units of a name isShownAsHeld, A to Z folded, packed so that two of them
// compare as heldNameLess compares the names (a shorter name is padded with 0, a unit no such
// name holds). Most names of a directory differ there.
inline quint64 heldNamePrefix(const NativePath &name)
{
    const auto *units = heldUnits(name.native());
    const qsizetype size = name.native().size();
    quint64 key = 0;
    for (qsizetype i = 0; i < 8; ++i) {
        const unsigned u = i < size ? unsigned(units[i]) : 0u;
        key = (key << 8) | (u + (u - 'A' < 26u ? 0x20u : 0u));
    }
    return key;
}

template <typename T, typename NameOf> void sortByName(QList<T> &items, NameOf nameOf)
{
    // Keys and positions are sorted, not the items: each item moves once, to its place.
    std::vector<std::pair<QString, qsizetype>> keyed;
    keyed.reserve(std::size_t(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i)
        keyed.emplace_back(foldedName(nameOf(items.at(i)).display()), i);
    std::sort(keyed.begin(), keyed.end(), [&](const auto &a, const auto &b) {
        if (const int c = a.first.compare(b.first))
            return c < 0;
        const ListedName &x = nameOf(items.at(a.second));
        const ListedName &y = nameOf(items.at(b.second));
        if (const int c = x.display().compare(y.display()))
            return c < 0;
        return x.native() < y.native();
    });
    QList<T> sorted;
    sorted.reserve(items.size());
    for (const auto &key : keyed)
        sorted.append(std::move(items[key.second]));
    items = std::move(sorted);
}

} // namespace keyblot::platform
