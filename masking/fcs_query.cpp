// SPDX-License-Identifier: MIT
#include "fcs_query.h"

#include "masking/fcs_text.h"

#include <algorithm>

#include <QStringDecoder>

namespace keyblot::masking::fcs {

QByteArray TextSegment::value(const TextKeyword &k, char delimiter) const
{
    return unescaped(rawValue(k), delimiter);
}

// The name this keyword goes by when asked for as wanted. If its own name is a form of wanted,
// that name is returned. Otherwise it tries longer readings, walking back over keywords that
// followed an empty value. Each such empty value is read as an escaped delimiter inside one name
// that runs from an earlier keyword's name to the end of this keyword's name. Returns empty if no
// reading matches.
QByteArray TextSegment::nameAsWanted(qsizetype index, char delimiter, QByteArrayView wanted) const
{
    const TextKeyword &k = keywords.at(index);
    const NameSet forms({wanted.toByteArray()});
    if (forms.contains(name(k)))
        return name(k).toByteArray();
    // Each step reaches one keyword further back. The walk stops at the first keyword not preceded
    // by an empty value, or at the segment's first keyword.
    for (qsizetype j = index; j > 0 && keywords.at(j).afterEmpty; --j) {
        const qint32 from = keywords.at(j - 1).nameAt;
        const QByteArrayView joined = view(from, k.nameAt + k.nameSize - from);
        // The doubled delimiters inside joined must meet single delimiters in a form of wanted.
        if (forms.forEachUnescaped(joined, delimiter, [](int) {}))
            return unescaped(joined, delimiter);
    }
    return {};
}

namespace {

// The name in the other encoding a file may write it in: FCS 3.1 names are UTF-8, older files'
// Latin-1, and a name asked for comes in one of them. Empty when it is ASCII, or has no other.
QByteArray otherEncoding(const QByteArray &name)
{
    if (std::all_of(name.cbegin(), name.cend(), [](char c) { return uchar(c) < 0x80; }))
        return {};
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(name);
    // "PR\xc9NOM" fails as UTF-8 and so becomes "PR\xc3\x89NOM". That UTF-8, decoded, holds only
    // characters up to 0xff and maps back to "PR\xc9NOM".
    if (utf8.hasError())
        return QString::fromLatin1(name).toUtf8();
    const bool latin1 =
        std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() <= 0xff; });
    // A character above 0xff has no Latin-1 byte, so such a name is looked for only as given.
    return latin1 ? text.toLatin1() : QByteArray();
}

} // namespace

bool isWordJoin(char c)
{
    return c == ' ' || c == '_' || c == '-';
}

QList<QByteArray> nameForms(QByteArrayView name)
{
    QList<qsizetype> joins;
    // A join needs a non-join byte on each side, so a leading or trailing join byte, or a run such
    // as "A__B", is no join.
    for (qsizetype i = 1; i + 1 < name.size(); ++i) {
        if (isWordJoin(name[i]) && !isWordJoin(name[i - 1]) && !isWordJoin(name[i + 1]))
            joins.append(i);
    }
    static constexpr char Ways[] = {' ', '_', '-', 0}; // 0: nothing
    // Each join's way, as a number in base 4; past the limit, the same way for every join.
    qsizetype count = 1;
    // The loop stops once count passes the limit. Four joins give 256 forms, all written. Five
    // reach 1024, so only the four uniform ways are tried.
    for (qsizetype j = 0; j < joins.size() && count <= MostNameForms; ++j)
        count *= 4;
    const bool every = count <= MostNameForms;
    QList<QByteArray> forms{name.toByteArray()};
    // For "PATIENT_ID", with one join, n = 0 to 3 gives "PATIENT ID", "PATIENT_ID" (already first,
    // so skipped), "PATIENT-ID" and "PATIENTID".
    for (qsizetype n = 0; n < (every ? count : 4); ++n) {
        QByteArray form;
        form.reserve(name.size());
        qsizetype from = 0;
        qsizetype ways = n;
        for (qsizetype at : std::as_const(joins)) {
            form.append(name.sliced(from, at - from));
            // Each join takes the lowest base-4 digit left in ways, so the first join uses the
            // lowest digit.
            const char way = Ways[every ? ways % 4 : n];
            ways /= 4;
            if (way != 0)
                form.append(way);
            from = at + 1;
        }
        form.append(name.sliced(from));
        if (!forms.contains(form))
            forms.append(form);
    }
    return forms;
}

NameSet::NameSet(const QList<QByteArray> &names)
{
    for (qsizetype i = 0; i < names.size(); ++i) {
        for (QByteArray &form : nameForms(names.at(i))) {
            // The same form in the other encoding stands for the same name.
            QByteArray other = otherEncoding(form);
            // Each form keeps the index of the name it came from, so several forms can report the
            // same name.
            m_forms.append({std::move(form), int(i)});
            if (!other.isEmpty())
                m_forms.append({std::move(other), int(i)});
        }
    }
}

bool sameUnescapedName(QByteArrayView raw, char delimiter, QByteArrayView name)
{
    // Only ASCII letters fold; every other byte, the delimiter included, must match exactly.
    const auto folded = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
    qsizetype n = 0;
    for (qsizetype i = 0; i < raw.size(); ++i, ++n) {
        if (n == name.size() || folded(raw[i]) != folded(name[n]))
            return false;
        // The second byte of a doubled delimiter is skipped, so the pair matches one delimiter in
        // name.
        if (raw[i] == delimiter && i + 1 < raw.size() && raw[i + 1] == delimiter)
            ++i;
    }
    return n == name.size();
}

bool namesGoneBy(const TextSegment &segment, qsizetype index, char delimiter, const NameSet &names,
                 QVarLengthArray<NameReading, 8> &out)
{
    const qsizetype before = out.size();
    const auto add = [&](QByteArrayView reading) {
        // Duplicates are checked only against entries this call appended, so earlier contents of
        // out are untouched. The first reading that yields a name is the one kept.
        return [&out, before, reading](int name) {
            for (qsizetype i = before; i < out.size(); ++i) {
                if (out[i].name == name)
                    return;
            }
            out.append({name, reading});
        };
    };
    const TextKeyword &k = segment.keywords.at(index);
    // The keyword's own name is offered first, so it wins over longer readings of the same name.
    names.forEach(segment.name(k), add(segment.name(k)));
    const char *const bytes = segment.bytes.constData();
    for (qsizetype j = index; j > 0 && segment.keywords.at(j).afterEmpty; --j) {
        const qint32 from = segment.keywords.at(j - 1).nameAt;
        const QByteArrayView joined(bytes + from, k.nameAt + k.nameSize - from);
        names.forEachUnescaped(joined, delimiter, add(joined));
    }
    return out.size() > before;
}

QList<Occurrence> occurrencesOf(const TextReading &reading, const QList<QByteArray> &names)
{
    QList<Occurrence> found;
    const NameSet wanted(names);
    QVarLengthArray<NameReading, 8> readings;
    for (int s = 0; s < reading.dataSets.size(); ++s) {
        const DataSet &set = reading.dataSets.at(s);
        for (int g = 0; g < set.segments.size(); ++g) {
            const TextSegment &segment = set.segments.at(g);
            for (int k = 0; k < segment.keywords.size(); ++k) {
                // The buffer is reused for every keyword; only whether it received any entry
                // matters here.
                readings.clear();
                if (namesGoneBy(segment, k, set.delimiter, wanted, readings))
                    found.append({s, g, k});
            }
        }
    }
    return found;
}

} // namespace keyblot::masking::fcs
