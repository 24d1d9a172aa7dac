// SPDX-License-Identifier: MIT
#include "text_audit.h"

#include "masking/header_scan.h"

#include <QSet>

namespace keyblot::masking {

using fcs::TextProblem;
using fcs::TextSegment;

namespace {

struct KindName
{
    AuditKind kind;
    const char *name;
};
constexpr KindName kindNames[] = {
    {AuditKind::NotFcs, "not-fcs"},
    {AuditKind::Unreadable, "unreadable"},
    {AuditKind::Unmasked, "unmasked"},
    {AuditKind::InOtherValue, "value-in-other-keyword"},
    {AuditKind::InFileName, "value-in-file-name"},
};

const QString MaskRemedy = QStringLiteral("mask --scope text");
const QString UnreadableRemedy =
    QStringLiteral("check the file by other means, or leave it out of what you share");
const QString RenameRemedy = QStringLiteral("rename the file");

QString latin1(QByteArrayView bytes)
{
    return QString::fromLatin1(bytes);
}

// The keyword as a command line names it, quoted for a POSIX shell.
QString keywordOption(QByteArrayView name)
{
    QString quoted = latin1(name);
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QStringLiteral("add --keyword '%1'").arg(quoted);
}

bool named(QByteArrayView name, const QList<QByteArray> &keywords)
{
    for (const QByteArray &k : keywords) {
        if (fcs::sameName(name, k))
            return true;
    }
    return false;
}

QString segmentName(fcs::SegmentKind kind)
{
    return kind == fcs::SegmentKind::PrimaryText ? QStringLiteral("primary TEXT")
                                                 : QStringLiteral("supplemental TEXT");
}

} // namespace

QString auditKindName(AuditKind kind)
{
    for (const KindName &k : kindNames) {
        if (k.kind == kind)
            return QString::fromLatin1(k.name);
    }
    return {};
}

QList<AuditFinding> auditText(const fcs::TextReading &reading, const QList<QByteArray> &keywords,
                              const QString &fileName)
{
    QList<AuditFinding> findings;
    const auto unreadable = [&](AuditKind kind, TextProblem problem, int dataSet, qint64 at,
                                const QString &what) {
        AuditFinding f;
        f.kind = kind;
        f.problem = problem;
        f.dataSet = dataSet;
        f.at = at;
        f.text = QStringLiteral("%1 cannot be read: %2").arg(what, fcs::problemText(problem));
        f.remedy = UnreadableRemedy;
        findings.append(f);
    };
    if (reading.outcome() == fcs::ReadOutcome::Failed) {
        unreadable(AuditKind::Unreadable, TextProblem::ReadFailed, 0, 0,
                   QStringLiteral("the text part"));
        return findings;
    }
    if (!reading.validHeader()) {
        const fcs::DataSet first = reading.dataSets.value(0, {});
        unreadable(AuditKind::NotFcs,
                   first.problem == TextProblem::None ? TextProblem::NotFcs : first.problem, 0,
                   first.problemAt, QStringLiteral("the text part"));
        return findings;
    }

    // Every readable value once as text, for the search of named values in the others.
    struct Other
    {
        fcs::Occurrence where;
        QByteArray name;
        QString value;
    };
    QList<Other> others;
    for (int s = 0; s < reading.dataSets.size(); ++s) {
        const fcs::DataSet &set = reading.dataSets.at(s);
        for (int g = 0; g < set.segments.size(); ++g) {
            const TextSegment &segment = set.segments.at(g);
            if (segment.problem != TextProblem::None) {
                unreadable(AuditKind::Unreadable, segment.problem, s, segment.problemAt,
                           QStringLiteral("the %1 of data set %2")
                               .arg(segmentName(segment.kind))
                               .arg(s + 1));
                continue;
            }
            for (int k = 0; k < segment.keywords.size(); ++k) {
                const fcs::TextKeyword &kw = segment.keywords.at(k);
                if (named(segment.name(kw), keywords) || allMasked(segment.rawValue(kw)))
                    continue;
                others.append({{s, g, k},
                               segment.name(kw).toByteArray(),
                               latin1(segment.value(kw, set.delimiter))});
            }
        }
        if (set.problem != TextProblem::None)
            unreadable(AuditKind::Unreadable, set.problem, s, set.problemAt,
                       QStringLiteral("the chain of data sets after data set %1").arg(s + 1));
    }

    for (const fcs::Occurrence &o : fcs::occurrencesOf(reading, keywords)) {
        const fcs::DataSet &set = reading.dataSets.at(o.dataSet);
        const TextSegment &segment = set.segments.at(o.segment);
        const fcs::TextKeyword &kw = segment.keywords.at(o.keyword);
        const QByteArrayView raw = segment.rawValue(kw);
        if (raw.isEmpty() || allMasked(raw))
            continue;
        AuditFinding f;
        f.where = o;
        for (const QByteArray &k : keywords) {
            f.keyword = segment.nameAsWanted(o.keyword, set.delimiter, k);
            if (!f.keyword.isEmpty())
                break;
        }
        f.dataSet = o.dataSet;
        f.at = segment.valueRange(kw).offset;
        const QString name = latin1(f.keyword);

        f.kind = AuditKind::Unmasked;
        f.text = QStringLiteral("%1 holds a value that is not masked").arg(name);
        f.remedy = MaskRemedy;
        findings.append(f);

        const QString value = latin1(segment.value(kw, set.delimiter)).trimmed();
        if (value.size() < MinComparedValue || allMasked(value.toLatin1()))
            continue;
        QSet<QByteArray> reported;
        for (const Other &other : others) {
            const QByteArray upper = other.name.toUpper();
            if (other.where == o || reported.contains(upper) ||
                !other.value.contains(value, Qt::CaseInsensitive))
                continue;
            reported.insert(upper);
            AuditFinding in = f;
            in.kind = AuditKind::InOtherValue;
            in.other = other.where;
            in.otherKeyword = other.name;
            in.text =
                QStringLiteral("the value of %1 also stands in %2").arg(name, latin1(other.name));
            in.remedy = keywordOption(other.name);
            findings.append(in);
        }
        if (fileName.contains(value, Qt::CaseInsensitive)) {
            AuditFinding in = f;
            in.kind = AuditKind::InFileName;
            in.text = QStringLiteral("the value of %1 also stands in the file's name").arg(name);
            in.remedy = RenameRemedy;
            findings.append(in);
        }
    }
    return findings;
}

} // namespace keyblot::masking
