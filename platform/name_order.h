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
template <typename T, typename NameOf> void sortByName(QList<T> &items, NameOf nameOf)
{
    // Keys and positions are sorted, not the items: each item moves once, to its place.
    std::vector<std::pair<QString, qsizetype>> keyed;
    keyed.reserve(std::size_t(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i)
        keyed.emplace_back(nameOf(items.at(i)).display().toCaseFolded(), i);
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
