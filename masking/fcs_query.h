// SPDX-License-Identifier: MIT
#pragma once

#include "masking/fcs_segment.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QVarLengthArray>
#include <QtGlobal>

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

// A few names, asked whether they hold one: sameName with any of each one's nameForms. A name
// that is not ASCII is also looked for in its other encoding, UTF-8 or Latin-1 ("PR\xc9NOM" and
// "PR\xc3\x89NOM" are one name).
class NameSet
{
public:
    explicit NameSet(const QList<QByteArray> &names);
    bool contains(QByteArrayView name) const
    {
        return forEach(name, [](int) {});
    }
    // Calls found(i) for each i with names[i] the same name as name; true if any was.
    template <typename Found> bool forEach(QByteArrayView name, Found found) const
    {
        return each(
            [&](const QByteArray &form) {
                return form.size() == name.size() && sameName(name, form);
            },
            found);
    }
    // The same for raw read with each doubled delimiter made single.
    template <typename Found>
    bool forEachUnescaped(QByteArrayView raw, char delimiter, Found found) const
    {
        // Made single, the doubled delimiters leave it no longer.
        return each(
            [&](const QByteArray &form) {
                return form.size() <= raw.size() && sameUnescapedName(raw, delimiter, form);
            },
            found);
    }

private:
    template <typename Same, typename Found> bool each(Same same, Found found) const
    {
        bool any = false;
        for (const Form &f : m_forms) {
            if (same(f.bytes)) {
                any = true;
                found(f.name);
            }
        }
        return any;
    }
    struct Form
    {
        QByteArray bytes;
        int name; // its place in the names given
    };
    QList<Form> m_forms;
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
