#include "report_writers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace keyblot::cli {

using masking::IdLocation;
using masking::KeywordFinding;

namespace {

QString latin1(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes);
}

int valueAt(const KeywordFinding &k)
{
    return k.pos.OpenDelimPos + 1;
}

// Values are shown quoted; control characters and quotes would break the line.
QString quoted(const QByteArray &value)
{
    QString text = QStringLiteral("\"");
    for (char c : value) {
        const uchar u = uchar(c);
        if (u < 0x20 || u == 0x7f)
            text += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else if (c == '"')
            text += QStringLiteral("\\\"");
        else
            text += QChar(u); // Latin-1
    }
    return text + QLatin1Char('"');
}

QString tsvField(QString text)
{
    text.replace(QLatin1Char('\t'), QLatin1String("\\t"));
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    text.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    return text;
}

// One line per file: the path, then what was found, done and noticed, in words.
class TextWriter : public ReportWriter
{
public:
    TextWriter(const Options &options, ReportOutput &out) : m_options(options), m_out(out) {}

    void file(const FileRows &rows) override
    {
        QStringList parts;
        if (m_options.command == Command::Audit) {
            for (const Note &note : rows.attention)
                parts << describe(note);
        } else {
            if (rows.scanned && m_options.command == Command::Inspect)
                parts << (rows.fcs ? QStringLiteral("FCS") : QStringLiteral("not FCS"));
            for (const KeywordRow &k : rows.keywords)
                parts << describe(*k.finding);
            for (const Note &note : rows.attention) {
                if (note.finding == Finding::NameHoldsValue)
                    parts << describe(note);
            }
        }
        if (!rows.refusal.isEmpty())
            parts << rows.refusal;
        if (rows.failure)
            parts << QStringLiteral("failed: cannot %1: %2")
                         .arg(rows.failure->step, rows.failure->reason);
        m_out.line(rows.path + QStringLiteral(": ") + parts.join(QStringLiteral("; ")));
    }

    void finish(const Tally &tally, qsizetype fileCount) override
    {
        QString summary = QStringLiteral("%1 files").arg(fileCount);
        if (m_options.command == Command::Mask)
            summary += (m_options.dryRun ? QStringLiteral(", %1 would be masked")
                                         : QStringLiteral(", %1 masked"))
                           .arg(tally.masked);
        if (m_options.command != Command::Inspect)
            summary += QStringLiteral(", %1 need attention").arg(tally.attention);
        summary += QStringLiteral(", %1 failed").arg(tally.failed);
        m_out.line(summary);
    }

private:
    QString valueSuffix(const QByteArray &value) const
    {
        return m_options.showValues ? QStringLiteral(": ") + quoted(value) : QString();
    }

    QString describe(const KeywordFinding &k) const
    {
        const QString keyword = latin1(k.keyword);
        switch (k.where) {
        case IdLocation::Absent:
            return keyword + QStringLiteral(" not found");
        case IdLocation::NoValue:
            return keyword +
                   QStringLiteral(" found at byte %1, but no value can be located")
                       .arg(k.pos.KeyPos) +
                   (m_options.command == Command::Mask ? QStringLiteral(": not masked")
                                                       : QString());
        case IdLocation::Found:
            break;
        }
        if (m_options.command == Command::Inspect) {
            return keyword +
                   QStringLiteral(" found, value at byte %1, %2 bytes")
                       .arg(valueAt(k))
                       .arg(k.pos.ValueLen) +
                   valueSuffix(k.value);
        }
        if (k.pos.ValueLen == 0)
            return keyword + QStringLiteral(" found, empty value at byte %1: nothing to mask")
                                 .arg(valueAt(k));
        const QString done =
            m_options.dryRun ? QStringLiteral(" would be masked") : QStringLiteral(" masked");
        if (!k.masked) // the write failed
            return keyword + QStringLiteral(" found, value at byte %1, %2 bytes: not masked")
                                 .arg(valueAt(k))
                                 .arg(k.pos.ValueLen);
        return keyword + done +
               QStringLiteral(", %1 bytes at byte %2").arg(k.pos.ValueLen).arg(valueAt(k)) +
               valueSuffix(k.value);
    }

    QString describe(const Note &note) const
    {
        const QString keyword = latin1(note.keyword);
        const KeywordFinding &k = *note.where;
        switch (note.finding) {
        case Finding::Unmasked:
            return keyword +
                   QStringLiteral(" not masked, value at byte %1, %2 bytes")
                       .arg(valueAt(k))
                       .arg(k.pos.ValueLen) +
                   valueSuffix(k.value);
        case Finding::NoValue:
            return keyword +
                   QStringLiteral(" found at byte %1, but no value can be located: needs a person")
                       .arg(k.pos.KeyPos);
        case Finding::NameHoldsValue:
            return QStringLiteral("the file name holds the %1 value").arg(keyword) +
                   valueSuffix(k.value);
        }
        return {};
    }

    const Options &m_options;
    ReportOutput &m_out;
};

// A header row, then one row per keyword (audit: per finding) and one per failure.
class TsvWriter : public ReportWriter
{
public:
    TsvWriter(const Options &options, ReportOutput &out) : m_options(options), m_out(out) {}

    void start() override
    {
        QStringList columns = {QStringLiteral("path")};
        if (m_options.command == Command::Audit) {
            columns << QStringLiteral("keyword") << QStringLiteral("finding");
        } else {
            columns << QStringLiteral("fcs") << QStringLiteral("keyword")
                    << QStringLiteral("outcome");
        }
        columns << QStringLiteral("keyword_at") << QStringLiteral("value_at")
                << QStringLiteral("length");
        if (m_options.command == Command::Mask)
            columns << QStringLiteral("action");
        if (m_options.showValues)
            columns << QStringLiteral("value");
        columns << QStringLiteral("note");
        m_out.line(columns.join(QLatin1Char('\t')));
    }

    void file(const FileRows &rows) override
    {
        const QString path = tsvField(rows.path);
        const QString fcs =
            rows.scanned ? (rows.fcs ? QStringLiteral("yes") : QStringLiteral("no")) : QString();
        if (m_options.command == Command::Audit) {
            for (const Note &note : rows.attention)
                row({path, latin1(note.keyword), nameOf(FindingNames, note.finding)}, note.where,
                    {}, {});
        } else {
            for (const KeywordRow &k : rows.keywords) {
                row({path, fcs, latin1(k.finding->keyword), nameOf(OutcomeNames, k.finding->where)},
                    k.finding, nameOf(ActionNames, k.action),
                    k.nameHoldsValue ? QStringLiteral("the file name holds the value") : QString());
            }
        }
        if (!rows.refusal.isEmpty()) {
            const QStringList start =
                m_options.command == Command::Audit
                    ? QStringList{path, QString(), QStringLiteral("refused")}
                    : QStringList{path, fcs, QString(), QStringLiteral("refused")};
            row(start, nullptr, nameOf(ActionNames, Action::None), rows.refusal);
        }
        if (rows.failure) {
            const QStringList start =
                m_options.command == Command::Audit
                    ? QStringList{path, QString(), QStringLiteral("error")}
                    : QStringList{path, fcs, QString(), QStringLiteral("error")};
            row(start, nullptr, nameOf(ActionNames, Action::None), rows.failure->text);
        }
    }

private:
    void row(QStringList fields, const KeywordFinding *k, const QString &action,
             const QString &note)
    {
        fields << (k && k->pos.KeyPos ? QString::number(k->pos.KeyPos) : QString());
        const bool located = k && k->where == IdLocation::Found;
        fields << (located ? QString::number(valueAt(*k)) : QString());
        fields << (located ? QString::number(k->pos.ValueLen) : QString());
        if (m_options.command == Command::Mask)
            fields << action;
        if (m_options.showValues)
            fields << (located ? tsvField(latin1(k->value)) : QString());
        fields << tsvField(note);
        m_out.line(fields.join(QLatin1Char('\t')));
    }

    const Options &m_options;
    ReportOutput &m_out;
};

// One document at the end: the run's options, each file, every error and the summary.
class JsonWriter : public ReportWriter
{
public:
    JsonWriter(const Options &options, ReportOutput &out) : m_options(options), m_out(out) {}

    void file(const FileRows &rows) override
    {
        QJsonObject file;
        file.insert(QStringLiteral("path"), rows.path);
        if (rows.scanned)
            file.insert(QStringLiteral("fcs"), rows.fcs);
        if (m_options.command != Command::Audit) {
            QJsonArray keywords;
            for (const KeywordRow &row : rows.keywords) {
                const KeywordFinding &k = *row.finding;
                QJsonObject o;
                o.insert(QStringLiteral("keyword"), latin1(k.keyword));
                o.insert(QStringLiteral("outcome"), nameOf(OutcomeNames, k.where));
                located(o, k);
                if (m_options.command == Command::Mask)
                    o.insert(m_options.dryRun ? QStringLiteral("wouldMask")
                                              : QStringLiteral("masked"),
                             k.masked);
                keywords.append(o);
            }
            file.insert(QStringLiteral("keywords"), keywords);
        }
        if (m_options.command != Command::Inspect) {
            QJsonArray attention;
            for (const Note &note : rows.attention) {
                QJsonObject o;
                o.insert(QStringLiteral("keyword"), latin1(note.keyword));
                o.insert(QStringLiteral("finding"), nameOf(FindingNames, note.finding));
                located(o, *note.where);
                attention.append(o);
            }
            file.insert(QStringLiteral("attention"), attention);
        }
        if (!rows.refusal.isEmpty())
            file.insert(QStringLiteral("refused"), rows.refusal);
        if (rows.failure)
            file.insert(QStringLiteral("error"), rows.failure->text);
        m_files.append(file);
    }

    void error(const QString &text) override { m_errors.append(text); }

    void finish(const Tally &tally, qsizetype fileCount) override
    {
        QJsonObject summary;
        summary.insert(QStringLiteral("files"), fileCount);
        if (m_options.command == Command::Mask)
            summary.insert(m_options.dryRun ? QStringLiteral("wouldMask")
                                            : QStringLiteral("masked"),
                           tally.masked);
        if (m_options.command != Command::Inspect)
            summary.insert(QStringLiteral("attention"), tally.attention);
        summary.insert(QStringLiteral("failed"), tally.failed);
        QJsonObject root;
        root.insert(QStringLiteral("command"), nameOf(CommandNames, m_options.command));
        if (m_options.command == Command::Mask)
            root.insert(QStringLiteral("dryRun"), m_options.dryRun);
        QJsonArray keywords;
        for (const QByteArray &k : m_options.keywords)
            keywords.append(latin1(k));
        root.insert(QStringLiteral("keywords"), keywords);
        root.insert(QStringLiteral("files"), m_files);
        root.insert(QStringLiteral("errors"), m_errors);
        root.insert(QStringLiteral("summary"), summary);
        m_out.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    }

private:
    void located(QJsonObject &o, const KeywordFinding &k) const
    {
        if (k.pos.KeyPos)
            o.insert(QStringLiteral("keywordAt"), k.pos.KeyPos);
        if (k.where != IdLocation::Found)
            return;
        o.insert(QStringLiteral("valueAt"), valueAt(k));
        o.insert(QStringLiteral("length"), k.pos.ValueLen);
        if (m_options.showValues)
            o.insert(QStringLiteral("value"), latin1(k.value));
    }

    const Options &m_options;
    ReportOutput &m_out;
    QJsonArray m_files;
    QJsonArray m_errors;
};

} // namespace

std::unique_ptr<ReportWriter> makeWriter(const Options &options, ReportOutput &out)
{
    switch (options.format) {
    case Format::Text:
        return std::make_unique<TextWriter>(options, out);
    case Format::Tsv:
        return std::make_unique<TsvWriter>(options, out);
    case Format::Json:
        return std::make_unique<JsonWriter>(options, out);
    }
    return nullptr;
}

} // namespace keyblot::cli
