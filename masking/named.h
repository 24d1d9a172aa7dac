// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>

namespace keyblot::masking {

// An enum's value and its name in messages, on the command line and in reports: each enum's
// names are one table, read both to parse and to print.
template <typename Enum> struct Named
{
    Enum value;
    const char *name;
};

template <typename Enum, std::size_t N> QString nameOf(const Named<Enum> (&names)[N], Enum value)
{
    for (const Named<Enum> &n : names) {
        if (n.value == value)
            return QString::fromLatin1(n.name);
    }
    return {};
}

template <typename Enum, std::size_t N>
std::optional<Enum> valueOf(const Named<Enum> (&names)[N], const QString &name)
{
    for (const Named<Enum> &n : names) {
        if (name == QLatin1String(n.name))
            return n.value;
    }
    return std::nullopt;
}

// "a, b or c", as a usage message offers them.
template <typename Enum, std::size_t N> QString choices(const Named<Enum> (&names)[N])
{
    QStringList all;
    for (const Named<Enum> &n : names)
        all.append(QString::fromLatin1(n.name));
    const QString last = all.takeLast();
    return all.isEmpty() ? last : all.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

} // namespace keyblot::masking
