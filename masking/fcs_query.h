// SPDX-License-Identifier: MIT
#pragma once

#include "masking/fcs_segment.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QVarLengthArray>
#include <QtGlobal>

#include <array>
#include <cstring>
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

// A name's words may be joined by a space, an underscore, a hyphen or nothing: "PATIENT_ID",
// "PATIENTID" and "Patient-ID" are the name PATIENT ID, as writers spell it. A join is one of
// those three bytes between two others.
bool isWordJoin(char c);
// Every form of name: name itself first, then each of its joins written each of the four ways
// (at most MostNameForms in all; past that, all joins written the same way). The one rule by
// which a keyword asked for is met, in the reader and in what looks past it.
QList<QByteArray> nameForms(QByteArrayView name);
inline constexpr qsizetype MostNameForms = 256;

// A few names, asked whether they hold one (sameName with any of each one's nameForms): most
// names are turned away by their length alone or by their length with their first and last two
// letters, the rest compared only with those of their length. A name that is not ASCII is also
// looked for in its other encoding, UTF-8 or Latin-1 ("PR\xc9NOM" and "PR\xc3\x89NOM" are one
// name).
class NameSet
{
public:
    explicit NameSet(const QList<QByteArray> &names);
    // The set of names, made again only when asked with another list than the last: a run asks
    // for each file with the same one. Safe from any thread.
    static std::shared_ptr<const NameSet> of(const QList<QByteArray> &names);
    bool contains(QByteArrayView name) const
    {
        const int at = probe(name);
        return at >= 0 && findAmong(name, at, [](qsizetype) { return true; });
    }
    // The first question asked of every keyword, in as few instructions as can be: a copy kept
    // in a register through a loop.
    struct Lengths
    {
        quint64 bits; // by length modulo 64
        // No name of the set has this length (false: one may).
        bool lack(qint32 size) const { return (bits >> (size & 63) & 1) == 0; }
    };
    Lengths lengths() const { return {m_anyLength}; }
    // Calls found(i) for each i with names[i] the same name as name; true if any was.
    template <typename Found> bool forEach(QByteArrayView name, Found found) const
    {
        const int at = probe(name);
        if (at < 0)
            return false;
        bool any = false;
        findAmong(name, at, [&](qsizetype i) {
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
        // Made single, the doubled delimiters leave the last byte as it was.
        if (!raw.isEmpty() && m_byLast[uchar(raw.back())] == 0)
            return false;
        if (!raw.contains(delimiter))
            return forEach(raw, found);
        const std::size_t length = slot(unescapedSize(raw, delimiter));
        if ((m_lengths >> length & 1) == 0)
            return false;
        const qsizetype end = length + 1 < Slots ? m_from[length + 1] : m_names.size();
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
    static constexpr std::size_t Slots = 64; // the last counts every longer name too
    static std::size_t slot(qsizetype size) { return std::size_t(qMin<qsizetype>(size, 63)); }
    static constexpr std::size_t Marks = 4096;
    // One of Marks bits for a name of two bytes or more, by its length and its first and last
    // two bytes, any letter case: names of a wanted length mostly differ from it there ("$P1N",
    // "$FIL"). The case bit is dropped from every byte: other bytes may share bits, letters must.
    static std::size_t mark(QByteArrayView name)
    {
        quint16 head;
        quint16 tail;
        std::memcpy(&head, name.data(), sizeof head);
        std::memcpy(&tail, name.data() + name.size() - 2, sizeof tail);
        const quint32 ends = (quint32(head) | quint32(tail) << 16) & 0xdfdfdfdfu;
        return std::size_t((ends * 0x9e3779b1u ^ quint32(name.size()) * 0x85ebca6bu) >> 20);
    }
    static constexpr int NoMark = int(Marks); // a name of under two bytes
    // The mark of name (NoMark under two bytes); -1 when no name of the set can be it. Its last
    // byte and length turn most names away in a few instructions.
    int probe(QByteArrayView name) const
    {
        const qsizetype n = name.size();
        if (n < 2)
            return (m_lengths >> n & 1) != 0 ? NoMark : -1;
        if ((m_byLast[uchar(name[n - 1])] >> (n & 63) & 1) == 0)
            return -1;
        const std::size_t at = mark(name);
        return (m_marks[at / 64] >> (at % 64) & 1) != 0 ? int(at) : -1;
    }
    template <typename Found> bool findAmong(QByteArrayView name, int mark, Found found) const
    {
        // Names of the last length and longer are compared with every name from there on.
        const std::size_t length = slot(name.size());
        const qsizetype end = length + 1 < Slots ? m_from[length + 1] : m_names.size();
        for (qsizetype i = m_from[length]; i < end; ++i) {
            if (m_marked[i] == mark && sameName(name, m_names[i]) && found(i))
                return true;
        }
        return false;
    }
    static qsizetype unescapedSize(QByteArrayView raw, char delimiter);

    QList<QByteArray> m_forms;                   // every form of every name; m_names look into them
    QVarLengthArray<QByteArrayView, 32> m_names; // shortest first
    QVarLengthArray<qint32, 32> m_index;         // each one's place in the names given
    QVarLengthArray<qint32, 32> m_marked;        // each one's mark (probe)
    quint64 m_lengths = 0;                       // by length: one bit for each there is
    quint64 m_anyLength = 0;                     // the same by length modulo 64 (lengths())
    std::array<qint32, Slots> m_from{};          // by length: where that length starts in m_names
    std::array<quint64, Marks / 64> m_marks{};   // the mark of each name
    std::array<quint64, 256> m_byLast{};         // by last byte, any letter case: lengths modulo 64
                                                 // of the names of one byte or more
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
