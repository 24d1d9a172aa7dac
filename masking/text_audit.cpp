// SPDX-License-Identifier: MIT
#include "text_audit.h"

#include "masking/header_scan.h"
#include "masking/text_masking.h"
#include "masking/value_search.h"
#include "masking/witness.h"

#include <QHash>
#include <QStringList>
#include <QVarLengthArray>

#include <algorithm>
#include <array>

namespace keyblot::masking {

using fcs::TextProblem;
using fcs::TextSegment;

namespace {

// A value not named that holds a named one.
struct Other
{
    fcs::Occurrence where;
    QByteArrayView name;
};

struct Holders
{
    QList<Other> others;
    QList<QList<int>> holders; // per value looked for: indexes into others
};

// Every readable value of a keyword not named that is not all "X" and has at least
// MinComparedValue bytes, searched once for all the named values, a doubled delimiter made
// single.
Holders holdersOf(const fcs::TextReading &reading, const fcs::NameSet &named, ValueSearch &search)
{
    Holders found;
    int stamp = 0;
    QByteArray buffer; // a value whose delimiters are doubled, undoubled
    for (int s = 0; s < reading.dataSets.size(); ++s) {
        const fcs::DataSet &set = reading.dataSets.at(s);
        for (int g = 0; g < set.segments.size(); ++g) {
            const TextSegment &segment = set.segments.at(g);
            if (segment.problem != TextProblem::None)
                continue;
            for (int k = 0; k < segment.keywords.size(); ++k) {
                const fcs::TextKeyword &kw = segment.keywords.at(k);
                const QByteArrayView name = segment.name(kw);
                QByteArrayView value = segment.rawValue(kw);
                // Most values are numbers of a few digits.
                if (value.size() < MinComparedValue || allMasked(value) || named.contains(name))
                    continue;
                if (value.contains(set.delimiter)) {
                    buffer = fcs::unescaped(value, set.delimiter);
                    value = buffer;
                }
                const int index = int(found.others.size());
                search.search(value, stamp++, [&](int pattern) {
                    if (!canHoldValue(name))
                        return;
                    if (found.others.size() == index)
                        found.others.append({{s, g, k}, name});
                    if (found.holders.size() <= pattern)
                        found.holders.resize(pattern + 1);
                    found.holders[pattern].append(index);
                });
            }
        }
    }
    return found;
}

// The file's names, each folded as bytes where it is all Latin-1; kept as text otherwise.
struct FileNames
{
    explicit FileNames(const QStringList &names)
    {
        const std::array<uchar, 256> &fold = latin1CaseFold();
        for (const QString &n : names) {
            QByteArray bytes(n.size(), Qt::Uninitialized);
            bool latin1 = true;
            for (qsizetype i = 0; i < n.size() && latin1; ++i) {
                const char16_t c = n.at(i).unicode();
                latin1 = c < 256;
                bytes[i] = char(fold[uchar(c)]);
            }
            if (!latin1)
                text.append(n);
            else if (!folded.contains(bytes))
                folded.append(bytes); // a name read either way is mostly the same
        }
    }
    // compared: the comparedBytes, folded, of the value that value() gives as read.
    template <typename Value> bool hold(QByteArrayView compared, Value value) const
    {
        if (compared.isEmpty())
            return false;
        for (const QByteArray &n : folded) {
            if (n.contains(compared))
                return true;
        }
        return !text.isEmpty() && std::any_of(text.cbegin(), text.cend(), [&](const QString &n) {
            return nameHoldsValue(n, value());
        });
    }

    QList<QByteArray> folded;
    QStringList text;
};

// The comparedBytes of the value at o, folded (latin1CaseFold) into folded; empty when it is
// not looked for. buffer: room for the value with its doubled delimiters made single.
QByteArrayView comparedAt(const fcs::TextReading &reading, const fcs::Occurrence &o,
                          QByteArray &buffer, QByteArray &folded)
{
    const fcs::DataSet &set = reading.dataSets.at(o.dataSet);
    const TextSegment &segment = set.segments.at(o.segment);
    const QByteArrayView raw = segment.rawValue(segment.keywords.at(o.keyword));
    if (raw.size() < MinComparedValue || allMasked(raw))
        return {};
    QByteArrayView value = raw;
    if (raw.contains(set.delimiter)) {
        buffer = fcs::unescaped(raw, set.delimiter);
        value = buffer;
    }
    const QByteArrayView text = comparedBytes(value);
    const std::array<uchar, 256> &fold = latin1CaseFold();
    folded.resize(text.size());
    for (qsizetype j = 0; j < text.size(); ++j)
        folded[j] = char(fold[uchar(text[j])]);
    return folded;
}

// The first keyword asked for that the keyword at o is, as the file writes it; readings: room.
QByteArray askedName(const fcs::DataSet &set, const fcs::Occurrence &o, const fcs::NameSet &named,
                     const QList<QByteArray> &keywords,
                     QVarLengthArray<fcs::NameReading, 8> &readings)
{
    readings.clear();
    fcs::namesGoneBy(set.segments.at(o.segment), o.keyword, set.delimiter, named, readings);
    const fcs::NameReading *by = std::min_element(
        readings.cbegin(), readings.cend(),
        [](const fcs::NameReading &a, const fcs::NameReading &b) { return a.name < b.name; });
    if (by == readings.cend())
        return {};
    const QByteArray &asked = keywords.at(by->name);
    return by->reading == asked ? asked : fcs::unescaped(by->reading, set.delimiter);
}

// Occurrences: the named keywords' occurrences in file order, any list whose at(i) gives
// one as fcs::Occurrence.
template <typename Occurrences>
QList<Finding> auditFindings(const fcs::TextReading &reading, const QList<QByteArray> &keywords,
                             const Occurrences &occurrences, const QStringList &names,
                             const QStringList &directories = {})
{
    QList<Finding> findings = unreadableParts(reading);
    if (reading.outcome() == fcs::ReadOutcome::Failed || !reading.validHeader())
        return findings;

    // Each named value worth looking for, then every other readable value searched once for
    // all of them: for each value, the others that hold it, in file order.
    const fcs::NameSet named(keywords);
    // Made again where they are needed, so that nothing is kept per occurrence but its pattern.
    QByteArray buffer;
    QByteArray folded;
    const auto compared = [&](qsizetype i) {
        return comparedAt(reading, occurrences.at(i), buffer, folded);
    };
    ValueSearch search;
    QList<int> patternOf(occurrences.size(), -1);
    for (qsizetype i = 0; i < occurrences.size(); ++i) {
        const QByteArrayView c = compared(i);
        if (!c.isEmpty())
            patternOf[i] = search.add(c);
    }
    Holders holders;
    if (!search.empty()) {
        search.prepare();
        holders = holdersOf(reading, named, search);
    }

    const FileNames fileNames(names);
    const FileNames directoryNames(directories);
    QVarLengthArray<fcs::NameReading, 8> readings;
    QVarLengthArray<QByteArrayView, 8> reported;
    AlikeFindings alike(findings);
    for (qsizetype i = 0; i < occurrences.size(); ++i) {
        const fcs::Occurrence &o = occurrences.at(i);
        const fcs::DataSet &set = reading.dataSets.at(o.dataSet);
        const TextSegment &segment = set.segments.at(o.segment);
        const fcs::TextKeyword &kw = segment.keywords.at(o.keyword);
        const QByteArrayView raw = segment.rawValue(kw);
        if (raw.isEmpty() || allMasked(raw))
            continue;
        const QByteArray keyword = askedName(set, o, named, keywords, readings);
        const qint64 at = segment.valueRange(kw).offset;
        const auto name = [&keyword] { return nameText(keyword); };
        // The finding and those that follow it share where they are; past ListedAlike alike,
        // one stands for the rest (none is made).
        const auto add = [&](FindingKind kind, QByteArrayView other, auto text,
                             auto remedy) -> Finding * {
            Finding *f = alike.add(kind, keyword, other);
            if (!f)
                return nullptr;
            f->where = o;
            f->keyword = keyword;
            f->dataSet = o.dataSet;
            f->at = at;
            f->text = text();
            f->remedy = remedy();
            return f;
        };

        add(
            FindingKind::Unmasked, {},
            [&] { return name() + QLatin1StringView(" holds a value that is not masked"); },
            [] { return maskRemedy(); });

        if (patternOf.at(i) < 0)
            continue;
        reported.clear();
        for (int h : holders.holders.value(patternOf.at(i))) {
            const Other &other = holders.others.at(h);
            if (other.where == o ||
                std::any_of(reported.cbegin(), reported.cend(),
                            [&](QByteArrayView r) { return fcs::sameName(r, other.name); }))
                continue;
            reported.append(other.name);
            Finding *in = add(
                FindingKind::InOtherValue, other.name,
                [&] {
                    return QLatin1StringView("the value of ") + name() +
                           QLatin1StringView(" also stands in ") + nameText(other.name);
                },
                [&] { return addKeywordRemedy(other.name); });
            if (in) {
                // Its place is the holder's: where masking it would write.
                const TextSegment &holder =
                    reading.dataSets.at(other.where.dataSet).segments.at(other.where.segment);
                in->other = other.where;
                in->otherKeyword = other.name.toByteArray();
                in->dataSet = other.where.dataSet;
                in->at = holder.valueRange(holder.keywords.at(other.where.keyword)).offset;
            }
        }
        const struct
        {
            const FileNames &names;
            FindingKind kind;
            QLatin1StringView where;
            QString (*remedy)();
        } places[] = {{fileNames, FindingKind::InFileName, QLatin1StringView("the file's name"),
                       renameRemedy},
                      {directoryNames, FindingKind::InDirectoryName,
                       QLatin1StringView("a directory's name"), renameDirectoryRemedy}};
        for (const auto &place : places) {
            if (place.names.hold(compared(i), [&] { return segment.value(kw, set.delimiter); }))
                add(
                    place.kind, {},
                    [&] {
                        return QLatin1StringView("the value of ") + name() +
                               QLatin1StringView(" also stands in ") + place.where;
                    },
                    place.remedy);
        }
    }
    return findings;
}

} // namespace

QList<Finding> auditText(const fcs::TextReading &reading, const QList<QByteArray> &keywords,
                         const QString &fileName)
{
    return auditFindings(reading, keywords, fcs::occurrencesOf(reading, keywords), {fileName});
}

QList<Finding> auditText(const fcs::TextReading &reading, const QList<QByteArray> &keywords,
                         const platform::NativePath &fileName)
{
    return auditFindings(reading, keywords, fcs::occurrencesOf(reading, keywords),
                         {fileName.text(), fileName.latin1Reading()});
}

void auditFile(FileResult &result, const QList<QByteArray> &keywords,
               const platform::NativePath &fileName, const QList<platform::NativePath> &directories)
{
    QStringList directoryNames;
    for (const platform::NativePath &d : directories)
        directoryNames << d.text() << d.latin1Reading();
    // The occurrences, straight from the changes: no list of its own.
    struct Occurrences
    {
        const QList<ValueChange> &changes;
        qsizetype size() const { return changes.size(); }
        fcs::Occurrence at(qsizetype i) const { return changes.at(i).where(); }
    };
    result.findings = auditFindings(result.reading, keywords, Occurrences{result.changes},
                                    {fileName.text(), fileName.latin1Reading()}, directoryNames);
    addCrcFindings(result, false);
    result.findings.append(unvouchedFindings(result));
    result.attention = !result.findings.isEmpty();
}

} // namespace keyblot::masking
