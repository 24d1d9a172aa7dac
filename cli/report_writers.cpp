// SPDX-License-Identifier: MIT
#include "report_writers.h"

#include <QStringList>

namespace keyblot::cli {

const QStringList ReportColumns = {
    QStringLiteral("path"),         QStringLiteral("fcs"),     QStringLiteral("keyword"),
    QStringLiteral("data_set"),     QStringLiteral("segment"), QStringLiteral("keyword_at"),
    QStringLiteral("value_at"),     QStringLiteral("length"),  QStringLiteral("outcome"),
    QStringLiteral("action"),       QStringLiteral("value"),   QStringLiteral("finding"),
    QStringLiteral("remedy"),       QStringLiteral("note"),    QStringLiteral("error_step"),
    QStringLiteral("error_reason"),
};

namespace {

enum class Kind { Text, Number, Flag };

struct Field
{
    Kind kind = Kind::Text;
    QString text; // empty: absent
};

// One row's fields, in the order of ReportColumns. Every text is printed already: no field
// holds a tab, a line break or a control character.
QList<Field> fieldsOf(const FileRows &file, const Row *row, const FailureRow *failure)
{
    const auto number = [](qint64 n, qint64 absent) {
        return Field{Kind::Number, n == absent ? QString() : QString::number(n)};
    };
    QList<Field> f;
    f << Field{Kind::Text, file.path};
    f << Field{Kind::Flag,
               file.fcs ? (*file.fcs ? QStringLiteral("yes") : QStringLiteral("no")) : QString()};
    if (row) {
        f << Field{Kind::Text, row->keyword} << number(row->dataSet, 0)
          << Field{Kind::Text, row->segment} << number(row->keywordAt, 0) << number(row->valueAt, 0)
          << number(row->length, -1) << Field{Kind::Text, row->outcome}
          << Field{Kind::Text, row->action} << Field{Kind::Text, row->value.value_or(QString())}
          << Field{Kind::Text, row->finding} << Field{Kind::Text, row->remedy}
          << Field{Kind::Text, row->note};
    } else {
        for (int i = 2; i < ReportColumns.size() - 2; ++i)
            f << Field{};
    }
    f << Field{Kind::Text, failure ? failure->step : QString()};
    f << Field{Kind::Text, failure ? failure->reason : QString()};
    return f;
}

QString plural(qsizetype n, const char *one, const char *many)
{
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

// One line per file: the path, then what was found, done and noticed, in words.
class TextWriter : public ReportWriter
{
public:
    TextWriter(const Options &options, ReportOutput &out) : m_options(options), m_out(out) {}

    void file(const FileRows &rows) override
    {
        QStringList parts = rows.words;
        if (rows.failure)
            parts << QStringLiteral("failed: cannot %1: %2")
                         .arg(rows.failure->step, rows.failure->reason);
        m_out.line(rows.path + QStringLiteral(": ") + parts.join(QStringLiteral("; ")));
    }

    void finish(const Tally &tally, qsizetype fileCount) override
    {
        m_out.line(summaryText(m_options, tally, fileCount));
    }

private:
    const Options &m_options;
    ReportOutput &m_out;
};

// A header row, then one row per keyword, finding or note, and one per failure.
class TsvWriter : public ReportWriter
{
public:
    explicit TsvWriter(ReportOutput &out) : m_out(out) {}

    void start() override { m_out.line(ReportColumns.join(QLatin1Char('\t'))); }

    void file(const FileRows &rows) override
    {
        for (const Row &row : rows.rows)
            line(fieldsOf(rows, &row, nullptr));
        if (rows.failure)
            line(fieldsOf(rows, nullptr, &*rows.failure));
    }

    void listError(const ListErrorRow &error) override
    {
        FileRows rows;
        rows.path = error.path;
        line(fieldsOf(rows, nullptr, &error.failure));
    }

    // The rows have no summary; a stopped run says so in a last row of its own.
    void finish(const Tally &tally, qsizetype fileCount) override
    {
        Q_UNUSED(fileCount);
        if (tally.stopSignal == 0)
            return;
        Row row;
        row.finding = QStringLiteral("stopped");
        row.note = stopText(tally);
        line(fieldsOf(FileRows(), &row, nullptr));
    }

private:
    void line(const QList<Field> &fields)
    {
        QStringList texts;
        for (const Field &f : fields)
            texts << f.text;
        m_out.line(texts.join(QLatin1Char('\t')));
    }

    ReportOutput &m_out;
};

void appendJsonString(QString &out, const QString &text)
{
    out += QLatin1Char('"');
    for (QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\') + c;
        else if (c.unicode() < 0x20) // printed text holds none; kept valid all the same
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    out += QLatin1Char('"');
}

// JSON Lines: one object per file, written and flushed as the file is done, then the summary.
// As one JSON array (--format json), the same objects between "[" and "]".
class JsonWriter : public ReportWriter
{
public:
    JsonWriter(const Options &options, ReportOutput &out, bool array)
        : m_options(options), m_out(out), m_array(array)
    {}

    void start() override
    {
        if (m_array)
            m_out.write("[\n");
    }

    void file(const FileRows &rows) override
    {
        QString o = QStringLiteral("{\"path\": ");
        appendJsonString(o, rows.path);
        if (rows.fcs)
            o += QStringLiteral(", \"fcs\": ") +
                 (*rows.fcs ? QStringLiteral("true") : QStringLiteral("false"));
        o += QStringLiteral(", \"rows\": [");
        for (qsizetype i = 0; i < rows.rows.size(); ++i) {
            if (i > 0)
                o += QStringLiteral(", ");
            const QList<Field> fields = fieldsOf(rows, &rows.rows.at(i), nullptr);
            o += QLatin1Char('{');
            bool first = true;
            for (int c = 2; c < ReportColumns.size() - 2; ++c) {
                const Field &f = fields.at(c);
                if (f.text.isEmpty() && !(c == 10 && rows.rows.at(i).value))
                    continue;
                if (!first)
                    o += QStringLiteral(", ");
                first = false;
                appendJsonString(o, ReportColumns.at(c));
                o += QStringLiteral(": ");
                if (f.kind == Kind::Number)
                    o += f.text;
                else
                    appendJsonString(o, f.text);
            }
            o += QLatin1Char('}');
        }
        o += QLatin1Char(']');
        if (rows.failure)
            appendError(o, *rows.failure);
        o += QLatin1Char('}');
        object(o);
    }

    void listError(const ListErrorRow &error) override
    {
        QString o = QStringLiteral("{\"path\": ");
        appendJsonString(o, error.path);
        appendError(o, error.failure);
        o += QLatin1Char('}');
        object(o);
    }

    void finish(const Tally &tally, qsizetype fileCount) override
    {
        QString o = QStringLiteral("{\"summary\": {\"command\": ");
        appendJsonString(o, nameOf(CommandNames, m_options.command));
        if (m_options.command != Command::Audit) {
            o += QStringLiteral(", \"scope\": ");
            appendJsonString(o, nameOf(ScopeNames, m_options.scope));
        }
        if (m_options.command == Command::Mask)
            o += QStringLiteral(", \"dry_run\": ") +
                 (m_options.dryRun ? QStringLiteral("true") : QStringLiteral("false"));
        o += QStringLiteral(", \"keywords\": [");
        for (qsizetype i = 0; i < m_options.keywords.size(); ++i) {
            if (i > 0)
                o += QStringLiteral(", ");
            appendJsonString(o, printable(m_options.keywords.at(i)));
        }
        o += QStringLiteral("], \"files\": %1").arg(fileCount);
        if (m_options.command == Command::Mask)
            o += (m_options.dryRun ? QStringLiteral(", \"would_mask\": %1")
                                   : QStringLiteral(", \"masked\": %1"))
                     .arg(tally.masked);
        if (m_options.command != Command::Inspect)
            o += QStringLiteral(", \"attention\": %1").arg(tally.attention);
        if (m_options.command == Command::Mask)
            o += QStringLiteral(", \"refused\": %1").arg(tally.refused);
        o += QStringLiteral(", \"failed\": %1, \"unreadable_directories\": %2, "
                            "\"unreadable_entries\": %3, \"unfinished_writes\": %4, \"text\": ")
                 .arg(tally.filesFailed)
                 .arg(tally.directoriesFailed)
                 .arg(tally.entriesFailed)
                 .arg(tally.writeBacksFailed);
        appendJsonString(o, summaryText(m_options, tally, fileCount));
        if (tally.stopSignal != 0)
            o += QStringLiteral(", \"stopped\": {\"signal\": \"%1\", \"not_reached\": %2, "
                                "\"tree_cut\": %3}")
                     .arg(tally.stopSignal == 2 ? QStringLiteral("SIGINT")
                                                : QStringLiteral("SIGTERM"))
                     .arg(tally.notReached)
                     .arg(tally.treeCut ? QStringLiteral("true") : QStringLiteral("false"));
        o += QStringLiteral("}}");
        object(o);
        if (m_array)
            m_out.write("\n]\n");
    }

private:
    static void appendError(QString &o, const FailureRow &failure)
    {
        o += QStringLiteral(", \"error\": {\"step\": ");
        appendJsonString(o, failure.step);
        o += QStringLiteral(", \"reason\": ");
        appendJsonString(o, failure.reason);
        o += QLatin1Char('}');
    }

    void object(const QString &o)
    {
        if (m_array) {
            m_out.write((m_objects > 0 ? QStringLiteral(",\n") + o : o).toUtf8());
        } else {
            m_out.line(o);
        }
        ++m_objects;
        m_out.flush();
    }

    const Options &m_options;
    ReportOutput &m_out;
    const bool m_array;
    qsizetype m_objects = 0;
};

} // namespace

QString summaryText(const Options &options, const Tally &tally, qsizetype fileCount)
{
    QString summary = plural(fileCount, "file", "files");
    if (options.command == Command::Mask)
        summary += (options.dryRun ? QStringLiteral(", %1 would be masked")
                                   : QStringLiteral(", %1 masked"))
                       .arg(tally.masked);
    if (options.command == Command::Audit || tally.attention > 0)
        summary += QStringLiteral(", %1 %2")
                       .arg(tally.attention)
                       .arg(tally.attention == 1 ? QStringLiteral("needs attention")
                                                 : QStringLiteral("need attention"));
    if (tally.filesFailed > 0)
        summary += QStringLiteral(", %1 failed").arg(tally.filesFailed);
    if (tally.directoriesFailed > 0)
        summary += QStringLiteral("; %1 could not be read")
                       .arg(plural(tally.directoriesFailed, "directory", "directories"));
    if (tally.entriesFailed > 0)
        summary += QStringLiteral("; %1 could not be read")
                       .arg(plural(tally.entriesFailed, "entry", "entries"));
    if (tally.writeBacksFailed > 0)
        summary += QStringLiteral("; %1 could not confirm the writes reached the disk")
                       .arg(plural(tally.writeBacksFailed, "file system", "file systems"));
    if (tally.stopSignal != 0)
        summary += QStringLiteral("; ") + stopText(tally);
    return summary;
}

QString stopText(const Tally &tally)
{
    return QStringLiteral("stopped by %1: %2 not reached")
               .arg(tally.stopSignal == 2 ? QStringLiteral("Ctrl-C (SIGINT)")
                                          : QStringLiteral("SIGTERM"),
                    plural(tally.notReached, "file", "files")) +
           (tally.treeCut ? QStringLiteral(", and the rest of the tree not walked") : QString());
}

std::unique_ptr<ReportWriter> makeWriter(const Options &options, ReportOutput &out)
{
    switch (options.format) {
    case Format::Text:
        return std::make_unique<TextWriter>(options, out);
    case Format::Tsv:
        return std::make_unique<TsvWriter>(out);
    case Format::Json:
        return std::make_unique<JsonWriter>(options, out, true);
    case Format::Jsonl:
        return std::make_unique<JsonWriter>(options, out, false);
    }
    return nullptr;
}

} // namespace keyblot::cli
