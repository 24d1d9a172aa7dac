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
// of its length.
class NameSet
{
public:
    explicit NameSet(const QList<QByteArray> &names);
    bool contains(QByteArrayView name) const;

private:
    QList<QByteArray> m_names;       // shortest first
    std::array<qint32, 65> m_from{}; // by length: where that length starts in m_names
};

// Every occurrence of each name (any letter case, escaped delimiters made single, either way
// an empty value before it may be read; see TextSegment::names), in file order.
QList<Occurrence> occurrencesOf(const TextReading &reading, const QList<QByteArray> &names);

} // namespace keyblot::masking::fcs

Q_DECLARE_TYPEINFO(keyblot::masking::fcs::Occurrence, Q_PRIMITIVE_TYPE);
