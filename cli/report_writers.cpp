// SPDX-License-Identifier: MIT
#include "report_writers.h"

#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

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

void appendUtf8(QByteArray &out, QStringView text)
{
    if (!isAscii(text)) {
        out += text.toUtf8();
        return;
    }
    const qsizetype start = out.size();
    out.resize(start + text.size());
    copyAscii(text, out.data() + start);
}

// QByteArray's append of a literal goes through insert: this is a copy into a buffer that has
// the room already, nearly always.
void put(QByteArray &out, std::string_view text)
{
    const qsizetype at = out.size();
    out.resize(at + qsizetype(text.size()));
    std::memcpy(out.data() + at, text.data(), text.size());
}

const char *flagText(std::optional<bool> flag)
{
    return flag ? (*flag ? "yes" : "no") : "";
}

void appendJsonString(QByteArray &out, QStringView text);

// A line put together in a buffer reused from line to line, its parts copied into room made
// ahead: a part costs a copy, not a call. done() cuts the spare bytes off.
class LineBytes
{
public:
    explicit LineBytes(QByteArray &buffer) : m_buffer(buffer)
    {
        m_buffer.resize(std::max(m_buffer.capacity(), qsizetype(512)));
        m_begin = m_at = m_buffer.data();
        m_end = m_begin + m_buffer.size();
    }

    void put(char c)
    {
        *room(1) = c;
        ++m_at;
    }

    void put(std::string_view text)
    {
        std::memcpy(room(qsizetype(text.size())), text.data(), text.size());
        m_at += text.size();
    }

    void putBytes(const QByteArray &bytes)
    {
        put(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    }

    void putNumber(qint64 n, qint64 absent)
    {
        if (n == absent)
            return;
        room(20);
        m_at = std::to_chars(m_at, m_end, n).ptr;
    }

    // UTF-8; ASCII, nearly always, copied unit by unit.
    void putUtf8(QStringView text)
    {
        if (!isAscii(text)) {
            putBytes(text.toUtf8());
            return;
        }
        narrow(text);
    }

    // A JSON string, quotes and all.
    void putJson(QStringView text)
    {
        const auto *from = reinterpret_cast<const char16_t *>(text.data());
        const qsizetype n = text.size();
        char16_t any = 0;
        char16_t escaped = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t u = from[i];
            any |= u;
            escaped |= char16_t(u < 0x20) | char16_t(u == u'"') | char16_t(u == u'\\');
        }
        if (any >= 0x80 || escaped != 0) {
            QByteArray json;
            appendJsonString(json, text);
            putBytes(json);
            return;
        }
        put('"');
        narrow(text);
        put('"');
    }

    // The same of UTF-8 bytes.
    void putJsonUtf8(const QByteArray &text)
    {
        const auto *from = reinterpret_cast<const uchar *>(text.constData());
        const qsizetype n = text.size();
        uchar escaped = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const uchar u = from[i];
            escaped |= uchar(u < 0x20) | uchar(u == '"') | uchar(u == '\\');
        }
        if (escaped != 0) {
            putJson(QString::fromUtf8(text));
            return;
        }
        put('"');
        putBytes(text);
        put('"');
    }

    const QByteArray &done()
    {
        m_buffer.resize(m_at - m_begin);
        return m_buffer;
    }

private:
    // ASCII text, a byte per unit.
    void narrow(QStringView text)
    {
        copyAscii(text, room(text.size()));
        m_at += text.size();
    }

    char *room(qsizetype n)
    {
        if (m_end - m_at < n) {
            const qsizetype used = m_at - m_begin;
            m_buffer.resize(std::max(used + n + 256, 2 * m_buffer.size()));
            m_begin = m_buffer.data();
            m_at = m_begin + used;
            m_end = m_begin + m_buffer.size();
        }
        return m_at;
    }

    QByteArray &m_buffer;
    char *m_begin;
    char *m_at;
    char *m_end;
};

// One TSV row's fields, in the order of ReportColumns. Every text is printed already: no
// field holds a tab, a line break or a control character.
void appendFields(LineBytes &out, const QByteArray &path, std::optional<bool> fcs, const Row *row,
                  const FailureRow *failure)
{
    out.putBytes(path);
    out.put('\t');
    out.put(flagText(fcs));
    out.put('\t');
    if (row) {
        const auto text = [&](const QString &t) {
            out.putUtf8(t);
            out.put('\t');
        };
        const auto number = [&](qint64 n, qint64 absent) {
            out.putNumber(n, absent);
            out.put('\t');
        };
        text(row->keyword);
        number(row->dataSet, 0);
        text(row->segment);
        number(row->keywordAt, 0);
        number(row->valueAt, 0);
        number(row->length, -1);
        text(row->outcome);
        text(row->action);
        if (row->value)
            out.putUtf8(*row->value);
        out.put('\t');
        text(row->finding);
        text(row->remedy);
        text(row->note);
    } else {
        for (qsizetype i = 4; i < ReportColumns.size(); ++i)
            out.put('\t');
    }
    if (failure) {
        out.putUtf8(failure->step);
        out.put('\t');
        out.putUtf8(failure->reason);
    } else {
        out.put('\t');
    }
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
        m_line.truncate(0);
        put(m_line, std::string_view(rows.path.constData(), std::size_t(rows.path.size())));
        put(m_line, ": ");
        put(m_line, std::string_view(rows.words.constData(), std::size_t(rows.words.size())));
        if (rows.failure) {
            if (!rows.wordEnds.isEmpty())
                put(m_line, "; ");
            put(m_line, "failed: cannot ");
            appendUtf8(m_line, rows.failure->step);
            put(m_line, ": ");
            appendUtf8(m_line, rows.failure->reason);
        }
        m_out.line(m_line);
    }

    void finish(const Tally &tally, qsizetype fileCount) override
    {
        m_out.line(summaryText(m_options, tally, fileCount).toUtf8());
    }

private:
    const Options &m_options;
    ReportOutput &m_out;
    QByteArray m_line; // reused from file to file
};

// A header row, then one row per keyword, finding or note, and one per failure.
class TsvWriter : public ReportWriter
{
public:
    explicit TsvWriter(ReportOutput &out) : m_out(out) {}

    void start() override { m_out.line(ReportColumns.join(QLatin1Char('\t')).toUtf8()); }

    void file(const FileRows &rows) override
    {
        for (const Row &row : rows.rows)
            line(rows.path, rows.fcs, &row, nullptr);
        if (rows.failure)
            line(rows.path, rows.fcs, nullptr, &*rows.failure);
    }

    void listError(const ListErrorRow &error) override
    {
        line(error.path.toUtf8(), std::nullopt, nullptr, &error.failure);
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
        line(QByteArray(), std::nullopt, &row, nullptr);
    }

private:
    void line(const QByteArray &path, std::optional<bool> fcs, const Row *row,
              const FailureRow *failure)
    {
        LineBytes out(m_line);
        appendFields(out, path, fcs, row, failure);
        m_out.line(out.done());
    }

    ReportOutput &m_out;
    QByteArray m_line; // reused from row to row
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

// The same, into UTF-8 bytes: each file's object.
void appendJsonString(QByteArray &out, QStringView text)
{
    out += '"';
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c != u'"' && c != u'\\' && c >= 0x20)
            continue;
        appendUtf8(out, text.sliced(from, i - from));
        if (c < 0x20) {
            char escape[7];
            std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(c));
            out += escape;
        } else {
            out += '\\';
            out += char(c);
        }
        from = i + 1;
    }
    appendUtf8(out, text.sliced(from));
    out += '"';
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
        LineBytes o(m_object);
        o.put("{\"path\": ");
        o.putJsonUtf8(rows.path);
        if (rows.fcs)
            o.put(*rows.fcs ? ", \"fcs\": true" : ", \"fcs\": false");
        o.put(", \"rows\": [");
        bool firstRow = true;
        for (const Row &row : rows.rows) {
            if (!firstRow)
                o.put(", ");
            firstRow = false;
            o.put('{');
            bool first = true;
            const auto key = [&](std::string_view name) {
                if (!first)
                    o.put(", ");
                first = false;
                o.put('"');
                o.put(name);
                o.put("\": ");
            };
            const auto text = [&](std::string_view name, const QString &t) {
                if (t.isEmpty())
                    return;
                key(name);
                o.putJson(t);
            };
            const auto number = [&](std::string_view name, qint64 n, qint64 absent) {
                if (n == absent)
                    return;
                key(name);
                o.putNumber(n, absent);
            };
            text("keyword", row.keyword);
            number("data_set", row.dataSet, 0);
            text("segment", row.segment);
            number("keyword_at", row.keywordAt, 0);
            number("value_at", row.valueAt, 0);
            number("length", row.length, -1);
            text("outcome", row.outcome);
            text("action", row.action);
            if (row.value) {
                key("value");
                o.putJson(*row.value);
            }
            text("finding", row.finding);
            text("remedy", row.remedy);
            text("note", row.note);
            o.put('}');
        }
        o.put(']');
        if (rows.failure) {
            o.put(", \"error\": {\"step\": ");
            o.putJson(rows.failure->step);
            o.put(", \"reason\": ");
            o.putJson(rows.failure->reason);
            o.put('}');
        }
        o.put('}');
        object(o.done());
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

    void object(const QString &o) { object(o.toUtf8()); }

    void object(const QByteArray &o)
    {
        if (m_array) {
            if (m_objects > 0)
                m_out.write(",\n");
            m_out.write(o);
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
    QByteArray m_object; // reused from file to file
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
