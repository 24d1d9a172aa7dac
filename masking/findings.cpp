// SPDX-License-Identifier: MIT
#include "findings.h"

#include "masking/header_scan.h"

#include <QStringDecoder>

#include <algorithm>

namespace keyblot::masking {

// Looks the kind up in FindingKindNames, so a new FindingKind needs its entry there as well.
QString findingKindName(FindingKind kind)
{
    return nameOf(FindingKindNames, kind);
}

QString maskRemedy()
{
    return QStringLiteral("mask --scope text");
}

QString unreadableRemedy()
{
    return QStringLiteral("check the file by other means, or leave it out of what you share");
}

QString renameRemedy()
{
    return QStringLiteral("rename the file");
}

QString renameDirectoryRemedy()
{
    return QStringLiteral("rename the directory");
}

QString crcRemedy()
{
    return QStringLiteral("check the file's data by other means: its CRC cannot vouch for it");
}

// Tries the bytes as UTF-8 first. If any sequence is invalid, it falls back to Latin-1, which
// gives one character per byte, so every byte still shows.
QString nameText(QByteArrayView name)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(name);
    return utf8.hasError() ? QString::fromLatin1(name) : text;
}

QString notVouchedRemedy()
{
    return QStringLiteral("look at that byte with another FCS reader and remove the value by "
                          "other means, or leave the file out of what you share");
}

// Builds the remedy by wrapping the name in single quotes and replacing each quote inside it with
// the five-character quote sequence. For example, the name a'b gives add --keyword 'a'"'"'b'. The
// reserve counts four extra characters per quote and one for the closing quote.
QString addKeywordRemedy(QByteArrayView name)
{
    const QLatin1StringView start("add --keyword '");
    // Ends the quoting, a quote in double quotes, quotes again: no backslash, which reports
    // print doubled.
    const QLatin1StringView quote("'\"'\"'");
    const qsizetype quotes = name.count('\'');
    QString out;
    out.reserve(start.size() + name.size() + quotes * (quote.size() - 1) + 1);
    out.append(start);
    for (qsizetype from = 0;;) {
        // With no quotes in the name, no search is done: the first pass appends the whole name and
        // stops.
        const qsizetype at = quotes == 0 ? -1 : name.indexOf('\'', from);
        out.append(QLatin1StringView(name.sliced(from, (at < 0 ? name.size() : at) - from)));
        if (at < 0)
            break;
        out.append(quote);
        from = at + 1;
    }
    out.append(QLatin1Char('\''));
    return out;
}

// Trims both ends and then drops values that are too short or all "X". For example, "  AB " trims
// to "AB", which has 2 bytes and so gives an empty view.
QByteArrayView comparedBytes(QByteArrayView value)
{
    // QChar::isSpace for the characters of Latin-1.
    const auto space = [](char c) {
        const uchar u = uchar(c);
        // The range from '\t' to '\r' covers tab, LF, VT, FF and CR; 0x85 and 0xa0 are the Latin-1
        // NEL and no-break space.
        return u == ' ' || (u >= '\t' && u <= '\r') || u == 0x85 || u == 0xa0;
    };
    qsizetype from = 0;
    qsizetype to = value.size();
    while (from < to && space(value[from]))
        ++from;
    while (to > from && space(value[to - 1]))
        --to;
    const QByteArrayView text = value.sliced(from, to - from);
    if (text.size() < MinComparedValue || allMasked(text))
        return {};
    return text;
}

QString comparedValue(QByteArrayView value)
{
    return QString::fromLatin1(comparedBytes(value));
}

// The table is built once, on the first call, and shared by every later call. A byte whose folded
// form lies beyond Latin-1 maps to itself: 0xB5 folds to U+03BC, so it keeps 0xB5, while 'A' maps
// to 'a'.
const std::array<uchar, 256> &latin1CaseFold()
{
    static const std::array<uchar, 256> table = [] {
        std::array<uchar, 256> t{};
        for (int c = 0; c < 256; ++c) {
            const char32_t folded = QChar(c).toCaseFolded().unicode();
            t[std::size_t(c)] = uchar(folded < 256 ? folded : char32_t(c));
        }
        return t;
    }();
    return table;
}

// An empty compared value never matches; without this check, the empty string would be found in
// every name.
bool nameHoldsValue(QStringView name, QByteArrayView value)
{
    const QString text = comparedValue(value);
    return !text.isEmpty() && name.contains(text, Qt::CaseInsensitive);
}

// Matches if either the decoded name or its one-byte-per-character reading holds the value.
bool nameHoldsValue(const platform::NativePath &fileName, QByteArrayView value)
{
    const QString text = comparedValue(value);
    return !text.isEmpty() && (fileName.text().contains(text, Qt::CaseInsensitive) ||
                               fileName.latin1Reading().contains(text, Qt::CaseInsensitive));
}

bool directoryHoldsValue(const QList<platform::NativePath> &directories, QByteArrayView value)
{
    return std::any_of(directories.cbegin(), directories.cend(),
                       [&](const platform::NativePath &d) { return nameHoldsValue(d, value); });
}

// A failed read or an invalid header gives exactly one finding and returns early. Only a readable
// text part is walked, data set by data set.
QList<Finding> unreadableParts(const fcs::TextReading &reading)
{
    QList<Finding> findings;
    const auto add = [&](FindingKind kind, fcs::TextProblem problem, int dataSet, qint64 at,
                         const QString &what) -> Finding & {
        Finding &f = findings.emplace_back();
        f.kind = kind;
        f.problem = problem;
        f.dataSet = dataSet;
        f.at = at;
        f.text = QStringLiteral("%1 cannot be read: %2").arg(what, fcs::problemText(problem));
        f.remedy = unreadableRemedy();
        return f;
    };
    if (reading.outcome() == fcs::ReadOutcome::Failed) {
        add(FindingKind::Unreadable, fcs::TextProblem::ReadFailed, 0, 0,
            QStringLiteral("the text part"));
        return findings;
    }
    if (!reading.validHeader()) {
        // Reading with value(0, {}) gives a default DataSet when there are no data sets, so an
        // empty reading is reported as NotFcs.
        const fcs::DataSet first = reading.dataSets.value(0, {});
        add(FindingKind::NotFcs,
            first.problem == fcs::TextProblem::None ? fcs::TextProblem::NotFcs : first.problem, 0,
            first.problemAt, QStringLiteral("the text part"));
        return findings;
    }
    for (int s = 0; s < reading.dataSets.size(); ++s) {
        const fcs::DataSet &set = reading.dataSets.at(s);
        for (const fcs::TextSegment &segment : set.segments) {
            if (segment.problem == fcs::TextProblem::None)
                continue;
            const QString name = segment.kind == fcs::SegmentKind::PrimaryText
                                     ? QStringLiteral("primary TEXT")
                                     : QStringLiteral("supplemental TEXT");
            // The text numbers data sets from 1, while dataSet stays 0-based. The segment is set
            // on the reference that add returns.
            add(FindingKind::Unreadable, segment.problem, s, segment.problemAt,
                QStringLiteral("the %1 of data set %2").arg(name).arg(s + 1))
                .segment = segment.kind;
        }
        if (set.problem != fcs::TextProblem::None)
            add(FindingKind::Unreadable, set.problem, s, set.problemAt,
                QStringLiteral("the chain of data sets after data set %1").arg(s + 1));
    }
    return findings;
}

// The key is the kind byte, the keyword, a NUL and the other keyword. The NUL keeps "ab" with "c"
// apart from "a" with "bc".
Finding *AlikeFindings::add(FindingKind kind, QByteArrayView keyword, QByteArrayView other)
{
    m_key.truncate(0); // its room kept for the next
    m_key.append(char(kind)).append(keyword).append('\0').append(other);
    Alike &alike = m_alike[m_key];
    // With ListedAlike at 300, occurrences 1 to 300 each get their own finding. Occurrence 301
    // gets one too and becomes the standing finding. From 302 on, only that finding's count grows:
    // after 305 alike there are 301 findings, and the last has count 5.
    if (++alike.seen > ListedAlike + 1) {
        ++m_findings[alike.standing].count;
        return nullptr;
    }
    if (alike.seen == ListedAlike + 1)
        alike.standing = m_findings.size();
    Finding &f = m_findings.emplace_back();
    f.kind = kind;
    return &f;
}

} // namespace keyblot::masking
