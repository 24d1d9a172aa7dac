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

// The column order shared by the TSV header and appendFields, which writes its fields in this same
// order. Both must change together. appendFields also pads a row-less line by counting on this
// list: columns 2 to 13 are a Row's twelve fields, so 16 columns in all.
const QStringList ReportColumns = {
    QStringLiteral("path"),         QStringLiteral("fcs"),     QStringLiteral("keyword"),
    QStringLiteral("data_set"),     QStringLiteral("segment"), QStringLiteral("keyword_at"),
    QStringLiteral("value_at"),     QStringLiteral("length"),  QStringLiteral("outcome"),
    QStringLiteral("action"),       QStringLiteral("value"),   QStringLiteral("finding"),
    QStringLiteral("remedy"),       QStringLiteral("note"),    QStringLiteral("error_step"),
    QStringLiteral("error_reason"),
};

namespace {

// Appends text as UTF-8. ASCII text, the usual case, takes a fast path: out grows by one byte per
// UTF-16 unit and copyAscii fills that new room. Anything else goes through toUtf8, because one
// unit can then take two or three bytes.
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
    // Grows the array by the text's length, then copies into the new tail. Resizing first is what
    // makes the memcpy target valid.
    const qsizetype at = out.size();
    out.resize(at + qsizetype(text.size()));
    std::memcpy(out.data() + at, text.data(), text.size());
}

// An unknown FCS verdict (nullopt) gives an empty field, not "no". That keeps "not checked" apart
// from "checked and invalid".
const char *flagText(std::optional<bool> flag)
{
    return flag ? (*flag ? "yes" : "no") : "";
}

// Declared early because LineBytes::putJson falls back to it. Its definition comes after the
// writers that use it.
void appendJsonString(QByteArray &out, QStringView text);

// A line put together in a buffer reused from line to line, its parts copied into room made
// ahead: a part costs a copy, not a call. done() cuts the spare bytes off.
class LineBytes
{
public:
    // Sizes the buffer to its whole capacity, and at least 512 bytes, so that parts are written
    // straight into room that already exists. m_at marks how much is used, and done() cuts the
    // size back. A buffer reused from line to line therefore keeps the largest room it has needed.
    explicit LineBytes(QByteArray &buffer) : m_buffer(buffer)
    {
        m_buffer.resize(std::max(m_buffer.capacity(), qsizetype(512)));
        m_begin = m_at = m_buffer.data();
        m_end = m_begin + m_buffer.size();
    }

    // room(1) may reallocate, so the byte is written through the pointer it returns and not
    // through a pointer saved earlier.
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

    // Writes nothing when n equals the caller's "absent" value, leaving an empty field. 20 bytes
    // is enough for any qint64 in decimal: 19 digits and a sign. to_chars returns the end of what
    // it wrote, and that becomes the new write position.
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
        // Non-ASCII text goes through a temporary UTF-8 array. ASCII text is narrowed one unit per
        // byte.
        if (!isAscii(text)) {
            putBytes(text.toUtf8());
            return;
        }
        narrow(text);
    }

    // A JSON string, quotes and all.
    void putJson(QStringView text)
    {
        // QChar is a single UTF-16 unit, so the view's data can be read as char16_t.
        const auto *from = reinterpret_cast<const char16_t *>(text.data());
        const qsizetype n = text.size();
        // OR-ing every unit into one value sets bit 7 or higher exactly when some unit is 0x80 or
        // above. That lets a single comparison after the loop find any non-ASCII text without a
        // branch per unit.
        char16_t any = 0;
        char16_t escaped = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t u = from[i];
            any |= u;
            // Gets a bit from any control character, double quote or backslash: the units JSON
            // requires to be escaped.
            escaped |= char16_t(u < 0x20) | char16_t(u == u'"') | char16_t(u == u'\\');
        }
        // Any escape or non-ASCII unit sends the whole string through appendJsonString into a
        // temporary array. Only plain ASCII with nothing to escape is copied straight in between
        // quotes.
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
        // Bytes of 0x80 and above need no check here. UTF-8 can stand in a JSON string as it is,
        // so only the three escape cases are looked for.
        const auto *from = reinterpret_cast<const uchar *>(text.constData());
        const qsizetype n = text.size();
        uchar escaped = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const uchar u = from[i];
            escaped |= uchar(u < 0x20) | uchar(u == '"') | uchar(u == '\\');
        }
        if (escaped != 0) {
            // With an escape needed, the bytes are decoded and sent through putJson, which handles
            // escaping for UTF-16 text.
            putJson(QString::fromUtf8(text));
            return;
        }
        put('"');
        putBytes(text);
        put('"');
    }

    // Shrinks the buffer to the bytes written and returns it. The reference stays valid until the
    // next LineBytes is built on the same buffer, which is why callers pass it straight on.
    const QByteArray &done()
    {
        m_buffer.resize(m_at - m_begin);
        return m_buffer;
    }

private:
    // ASCII text, a byte per unit.
    void narrow(QStringView text)
    {
        // copyAscii is handed exactly text.size() bytes of room, one per unit. This is valid only
        // because callers have already checked the text is ASCII.
        copyAscii(text, room(text.size()));
        m_at += text.size();
    }

    // Reallocating moves the data, so the three pointers are rebuilt from the offset used. Growth
    // is by at least double, or by the request plus 256. For example, 500 bytes used in 512 with
    // 20 asked for grows to max(776, 1024) = 1024.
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
    // path and fcs come first on every line: keyword rows, failure rows and the stop row alike.
    out.putBytes(path);
    out.put('\t');
    out.put(flagText(fcs));
    out.put('\t');
    // Each of the row's twelve fields ends with its own tab, so an empty or absent field still
    // keeps its column.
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
        // Sentinels match the Row fields: 0 for no data set or no position, -1 for no length. A
        // sentinel gives an empty cell rather than a number.
        number(row->dataSet, 0);
        text(row->segment);
        number(row->keywordAt, 0);
        number(row->valueAt, 0);
        number(row->length, -1);
        text(row->outcome);
        text(row->action);
        // A value that was not requested or not located leaves the column empty. Its tab is
        // written on the next line either way.
        if (row->value)
            out.putUtf8(*row->value);
        out.put('\t');
        text(row->finding);
        text(row->remedy);
        text(row->note);
    } else {
        // A failure line has no Row, so the twelve row columns are written as twelve bare tabs.
        // For 16 columns this loop runs from 4 to 15, which is 12 times.
        for (qsizetype i = 4; i < ReportColumns.size(); ++i)
            out.put('\t');
    }
    // The last two columns hold no trailing tab. Without a failure, a single tab leaves both of
    // them empty.
    if (failure) {
        out.putUtf8(failure->step);
        out.put('\t');
        out.putUtf8(failure->reason);
    } else {
        out.put('\t');
    }
}

// plural(1, "file", "files") gives "1 file", and 0 or 3 give "0 files" or "3 files". Only exactly
// one takes the singular.
QString plural(qsizetype n, const char *one, const char *many)
{
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

// One line per file: the path, then what was found, done and noticed, in words.
class TextWriter : public ReportWriter
{
public:
    TextWriter(const Options &options, ReportOutput &out) : m_options(options), m_out(out) {}

    // m_line is emptied, not freed, so its room carries over to the next file. words already holds
    // the phrases joined with "; ".
    void file(const FileRows &rows) override
    {
        m_line.truncate(0);
        put(m_line, std::string_view(rows.path.constData(), std::size_t(rows.path.size())));
        put(m_line, ": ");
        put(m_line, std::string_view(rows.words.constData(), std::size_t(rows.words.size())));
        if (rows.failure) {
            // The separator comes only if some phrase came before it. A file that failed with no
            // phrases reads "path: failed: cannot open: ...".
            if (!rows.wordEnds.isEmpty())
                put(m_line, "; ");
            put(m_line, "failed: cannot ");
            appendUtf8(m_line, rows.failure->step);
            put(m_line, ": ");
            appendUtf8(m_line, rows.failure->reason);
        }
        m_out.line(m_line);
    }

    // The text format ends with the same summary line that summaryText builds for the other
    // formats.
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

    // The header line is the column names joined with tabs, so it always matches appendFields'
    // order.
    void start() override { m_out.line(ReportColumns.join(QLatin1Char('\t')).toUtf8()); }

    void file(const FileRows &rows) override
    {
        // One line per Row in the order read, then the failure line if the file had one. A file
        // with neither writes nothing.
        for (const Row &row : rows.rows)
            line(rows.path, rows.fcs, &row, nullptr);
        if (rows.failure)
            line(rows.path, rows.fcs, nullptr, &*rows.failure);
    }

    void listError(const ListErrorRow &error) override
    {
        // A listing error has no FCS verdict and no Row. It fills only the path and the two error
        // columns.
        line(error.path.toUtf8(), std::nullopt, nullptr, &error.failure);
    }

    // The rows have no summary; a stopped run says so in a last row of its own.
    void finish(const Tally &tally, qsizetype fileCount) override
    {
        Q_UNUSED(fileCount);
        // A run that ended normally adds nothing. A stopped one adds a row with an empty path and
        // only finding and note filled, so a reader can tell it apart from a file's row.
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
        // Each line is built in m_line and passed to the output before the next line reuses the
        // buffer.
        LineBytes out(m_line);
        appendFields(out, path, fcs, row, failure);
        m_out.line(out.done());
    }

    ReportOutput &m_out;
    QByteArray m_line; // reused from row to row
};

// Escapes only the quote, the backslash and control characters, which JSON requires. Everything
// else, non-ASCII included, is kept as is, since the result is converted to UTF-8 as a whole
// later.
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

    // In array mode the opening bracket is written before any object. finish writes the closing
    // bracket after the summary.
    void start() override
    {
        if (m_array)
            m_out.write("[\n");
    }

    void file(const FileRows &rows) override
    {
        // The object is built in m_object, which is reused from file to file, and handed on before
        // the next file overwrites it.
        LineBytes o(m_object);
        o.put("{\"path\": ");
        o.putJsonUtf8(rows.path);
        // fcs is left out entirely when unknown rather than written as null.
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
            // Writes ", " before every key except the first in this row. first is declared inside
            // the loop, so it starts over for each row.
            const auto key = [&](std::string_view name) {
                if (!first)
                    o.put(", ");
                first = false;
                o.put('"');
                o.put(name);
                o.put("\": ");
            };
            const auto text = [&](std::string_view name, const QString &t) {
                // Empty texts and sentinel numbers are left out of the object. Unlike TSV, a JSON
                // row holds only the keys that apply.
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
            // value is written whenever it is present, even when it is empty, so an empty value
            // located in the file stays distinct from no value at all.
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
        // A failed file still has its "rows" array, possibly empty, and adds "error" after it.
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

    // Listing errors carry their path as a QString, so this object goes through the QString form
    // of appendJsonString and is converted to UTF-8 at the end.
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
        // The keys depend on the command. Audit gets no scope. Only mask gets dry_run, masked or
        // would_mask, and refused. Inspect gets no attention count.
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
            // Keywords are bytes, so each one is made printable before it is quoted.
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
        // The four failure counts are always present, even at zero, so a reader can rely on them.
        o += QStringLiteral(", \"failed\": %1, \"unreadable_directories\": %2, "
                            "\"unreadable_entries\": %3, \"unfinished_writes\": %4, \"text\": ")
                 .arg(tally.filesFailed)
                 .arg(tally.directoriesFailed)
                 .arg(tally.entriesFailed)
                 .arg(tally.writeBacksFailed);
        appendJsonString(o, summaryText(m_options, tally, fileCount));
        // Signal 2 is reported as SIGINT. Any other non-zero signal is reported as SIGTERM.
        if (tally.stopSignal != 0)
            o += QStringLiteral(", \"stopped\": {\"signal\": \"%1\", \"not_reached\": %2, "
                                "\"tree_cut\": %3}")
                     .arg(tally.stopSignal == 2 ? QStringLiteral("SIGINT")
                                                : QStringLiteral("SIGTERM"))
                     .arg(tally.notReached)
                     .arg(tally.treeCut ? QStringLiteral("true") : QStringLiteral("false"));
        o += QStringLiteral("}}");
        object(o);
        // Closes the array after the summary, so the summary is the array's last element.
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
        // In array mode a comma comes before every object but the first, and the objects are not
        // written as lines. Together with "[\n" and "\n]\n" this gives one valid JSON array.
        if (m_array) {
            if (m_objects > 0)
                m_out.write(",\n");
            m_out.write(o);
        } else {
            m_out.line(o);
        }
        ++m_objects;
        // Each object is flushed as soon as it is written, so a reader following JSON Lines sees
        // each file as it finishes.
        m_out.flush();
    }

    const Options &m_options;
    ReportOutput &m_out;
    const bool m_array;
    qsizetype m_objects = 0;
    QByteArray m_object; // reused from file to file
};

// An HTML page: escaped text into UTF-8, every character that markup reads (& < > " ') as an
// entity. What is put here is printed already: no control or reordering character reaches it.
void putHtml(QByteArray &out, QStringView text)
{
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const char *entity = c == u'&'    ? "&amp;"
                             : c == u'<'  ? "&lt;"
                             : c == u'>'  ? "&gt;"
                             : c == u'"'  ? "&quot;"
                             : c == u'\'' ? "&#39;"
                                          : nullptr;
        if (!entity)
            continue;
        appendUtf8(out, text.sliced(from, i - from));
        out += entity;
        from = i + 1;
    }
    appendUtf8(out, text.sliced(from));
}

void putHtml(QByteArray &out, const QByteArray &utf8)
{
    // Decodes to UTF-16 so the scan can compare units one at a time, then appendUtf8 encodes the
    // result back.
    putHtml(out, QString::fromUtf8(utf8));
}

// The page's look: the verdict's colour, a table that prints on A4 and Letter with every column
// (widths in proportions, long names and hashes broken anywhere), and row groups that a browser
// lays out only when they come into view, so that a study of thousands of files opens at once.
// A browser skips the layout of a block, never of a part of a table, so on screen the table is
// laid out as blocks with each row a grid of the same widths as its columns; printed, it is a
// table again, whose header comes on every page.
const char *const PageStyle = R"(
:root { color-scheme: light; --clean: #1b6e2d; --need: #8a5a00; --fail: #a4161a; }
body { font: 14px/1.4 system-ui, sans-serif; margin: 1.5em; color: #1a1a1a; background: #fff; }
.verdict { border-left: 0.6em solid; padding: 0.4em 1em; margin-bottom: 1em; }
.verdict h1 { margin: 0; font-size: 1.6em; }
.verdict p { margin: 0.2em 0 0; }
.verdict.clean { border-color: var(--clean); background: #e8f5ea; color: var(--clean); }
.verdict.need { border-color: var(--need); background: #fdf3dc; color: var(--need); }
.verdict.fail { border-color: var(--fail); background: #fbe7e7; color: var(--fail); }
dl.facts { display: grid; grid-template-columns: max-content 1fr; gap: 0.15em 1em; margin: 0 0 1em; }
dl.facts dt { font-weight: 600; }
dl.facts dd { margin: 0; overflow-wrap: anywhere; }
code, .sha { font-family: ui-monospace, monospace; }
table { width: 100%; border-collapse: collapse; table-layout: fixed; }
th, td { text-align: left; vertical-align: top; padding: 0.3em 0.4em; border-bottom: 1px solid #ccc; overflow-wrap: anywhere; }
thead th { background: #eee; }
td.n { color: #555; }
tr.clean td.st { color: var(--clean); }
tr.need td.st { color: var(--need); font-weight: 600; }
tr.fail td.st { color: var(--fail); font-weight: 600; }
tr.need td:first-child { box-shadow: inset 0.3em 0 var(--need); }
tr.fail td:first-child { box-shadow: inset 0.3em 0 var(--fail); }
td ul { margin: 0; padding-left: 1.1em; }
.sha { font-size: 0.85em; word-break: break-all; }
.filter { margin: 0 0 0.6em; }
#only:checked ~ table tr.clean { display: none; }
@media screen {
  #files, #files thead, #files tbody { display: block; }
  #files tr { display: grid; grid-template-columns: 4% 22% 10% 25% 25% 14%; }
  #files thead { position: sticky; top: 0; z-index: 1; }
  #files tbody { content-visibility: auto; }
}
@media print {
  body { margin: 0; font-size: 9pt; }
  @page { margin: 12mm; }
  .filter, #only { display: none; }
  .verdict { print-color-adjust: exact; -webkit-print-color-adjust: exact; }
}
)";

// Groups of rows a browser may leave unlaid-out until they are scrolled to: few enough that
// laying out the next one fits in a frame or two.
constexpr qsizetype RowsPerGroup = 20;

// One self-contained page that a person reads and prints: the verdict, the run's facts, then one
// row per file in the run's order. The verdict comes first and is known last, so the rows are
// kept until the end; no script, and the page forbids any (its content security policy).
class HtmlWriter : public ReportWriter
{
public:
    HtmlWriter(const Options &options, const RunFacts &facts, ReportOutput &out)
        : m_options(options), m_facts(facts), m_out(out)
    {}

    void file(const FileRows &rows) override
    {
        // A failure outranks attention. The class is read by the stylesheet's colours and by the
        // "show only" filter, which hides "clean" rows.
        const char *status = rows.failure ? "fail" : rows.attention ? "need" : "clean";
        startRow(status);
        putPath(rows.path, rows.fcs);
        m_group += "<td class=\"st\">";
        m_group += statusWords(rows);
        m_group += "</td><td>";
        QList<const Row *> done;
        QList<const Row *> needs;
        QStringList notFound; // one item for them all: most keywords are in no file
        // A row with a finding goes to the "needs a person" column. A bare not-found goes into a
        // single shared line. Everything else goes to "found and done".
        for (const Row &row : rows.rows) {
            if (!row.finding.isEmpty())
                needs.append(&row);
            else if (row.outcome == QLatin1String("not-found") && row.note.isEmpty())
                notFound.append(row.keyword);
            else
                done.append(&row);
        }
        // An audit file with no rows and no failure still gets words in the column, so the cell is
        // never blank.
        if (rows.rows.isEmpty() && m_options.command == Command::Audit && !rows.failure)
            m_group += "no value left of the keywords looked for";
        // doneLength and needsLength count characters to estimate how tall the row is. Only the
        // longer of the two side-by-side columns counts toward the height.
        qsizetype doneLength = putList(done, false);
        if (!notFound.isEmpty()) {
            const QString text = notFound.join(QStringLiteral(", "));
            m_group += "<p>not found: ";
            putHtml(m_group, text);
            m_group += "</p>";
            doneLength += text.size();
        }
        m_group += "</td><td>";
        qsizetype needsLength = putList(needs, true);
        if (rows.failure) {
            const QString text = QStringLiteral("failed: cannot ") + rows.failure->step +
                                 QStringLiteral(": ") + rows.failure->reason;
            m_group += "<p>";
            putHtml(m_group, text);
            m_group += "</p>";
            needsLength += text.size();
        }
        m_group += "</td><td class=\"sha\">";
        // The hash is hexadecimal, so it holds no character markup reads and is appended without
        // escaping. It is empty when the file was not read.
        m_group += rows.sha256;
        m_group += "</td></tr>\n";
        endRow(std::max(doneLength, needsLength));
    }

    void listError(const ListErrorRow &error) override
    {
        startRow("fail");
        putPath(error.path.toUtf8(), std::nullopt);
        const QString text = QStringLiteral("failed: cannot ") + error.failure.step +
                             QStringLiteral(": ") + error.failure.reason;
        m_group += "<td class=\"st\">could not be read</td><td></td><td><p>";
        putHtml(m_group, text);
        m_group += "</p></td><td class=\"sha\"></td></tr>\n";
        // A listing error's only text is its failure line, so that line's length stands for the
        // row's height.
        endRow(text.size());
    }

    void finish(const Tally &tally, qsizetype fileCount) override
    {
        QByteArray page;
        // The page holds every stored row plus a fixed head and facts. Reserving up front saves
        // regrowing the array while it is assembled.
        page.reserve(m_rows.size() + 8192);
        const QString verdict = verdictText(tally);
        // The Content-Security-Policy allows nothing but inline styles, so the page loads nothing
        // and runs no script.
        page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                "style-src 'unsafe-inline'\">\n"
                "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                "<title>";
        putHtml(page, QStringLiteral("keyblot-cli %1: %2")
                          .arg(nameOf(CommandNames, m_options.command), verdict));
        page += "</title>\n<style>";
        page += PageStyle;
        page += "</style>\n</head>\n<body>\n<section class=\"verdict ";
        page += verdictClass(tally);
        page += "\" id=\"verdict\">\n<h1>";
        putHtml(page, verdict);
        page += "</h1>\n<p>";
        putHtml(page, summaryText(m_options, tally, fileCount));
        page += "</p>\n</section>\n<dl class=\"facts\">\n";
        const auto fact = [&](const char *term, const QString &text, bool code = false) {
            page += "<dt>";
            page += term;
            page += "</dt><dd>";
            page += code ? "<code>" : "";
            putHtml(page, text);
            page += code ? "</code>" : "";
            page += "</dd>\n";
        };
        fact("Counts", countsText(tally, fileCount));
        fact("Keywords", keywordList());
        fact("Scope", scopeText());
        fact("Command", m_facts.commandLine, true);
        // The Manifest fact appears only when a manifest path was given.
        if (!m_options.manifest.isEmpty())
            fact("Manifest", printedPath(m_options.manifest), true);
        fact("Version", QStringLiteral("keyblot-cli ") + m_facts.version);
        fact("Date", m_facts.date);
        fact("System", m_facts.system);
        page += "</dl>\n<input type=\"checkbox\" id=\"only\"> <label class=\"filter\" "
                "for=\"only\">Show only the files that need a person or could not be "
                "read</label>\n<table id=\"files\">\n<colgroup><col style=\"width:4%\">"
                "<col style=\"width:22%\"><col style=\"width:10%\"><col style=\"width:25%\">"
                "<col style=\"width:25%\"><col style=\"width:14%\"></colgroup>\n"
                "<thead><tr><th>#</th><th>File</th><th>Status</th><th>Found and done</th>"
                "<th>Needs a person</th><th>SHA-256 after the run</th></tr></thead>\n";
        // Closes the last group, which holds fewer than RowsPerGroup rows when the count is not a
        // multiple of 20. Without this step those rows would be missing from the page.
        endGroup();
        page += m_rows;
        page += "</table>\n</body>\n</html>\n";
        // The rows are written only once, here, after the verdict is known. The page is passed to
        // the output in a single write.
        m_rows.clear();
        m_out.write(page);
    }

private:
    void startRow(const char *status)
    {
        // A new group starts before rows 1, 21, 41 and so on. The call before row 1 does nothing
        // because m_group is still empty.
        if (m_count % RowsPerGroup == 0)
            endGroup();
        ++m_count;
        m_group += "<tr class=\"";
        m_group += status;
        m_group += "\"><td class=\"n\">";
        // m_count was just incremented, so numbering starts at 1 and runs across groups.
        m_group += QByteArray::number(m_count);
        m_group += "</td>";
    }

    // A group's height until it is laid out, so that the scroll bar is about right: a row is
    // some 5em high (its path and its SHA-256), more where the words of its findings wrap, some
    // 27 characters to an em in columns a quarter of the width.
    void endRow(qsizetype findingsLength) { m_groupHeight += 5 + findingsLength / 27; }

    void endGroup()
    {
        // Returns early when there are no rows, so no empty tbody is written.
        if (m_group.isEmpty())
            return;
        // The estimated height goes in the group's contain-intrinsic-size, so the scroll bar is
        // roughly right before the browser lays the group out. For example, two rows with findings
        // of 0 and 81 characters give 5 + (5 + 3) = 13em.
        m_rows += "<tbody style=\"contain-intrinsic-size: auto ";
        m_rows += QByteArray::number(m_groupHeight);
        m_rows += "em\">\n";
        m_rows += m_group;
        m_rows += "</tbody>\n";
        m_group.clear();
        m_groupHeight = 0;
    }

    void putPath(const QByteArray &path, std::optional<bool> fcs)
    {
        m_group += "<td><code>";
        putHtml(m_group, path);
        m_group += "</code>";
        // "not FCS" is shown only when the header check ran and failed. An unknown verdict shows
        // nothing.
        if (fcs && !*fcs)
            m_group += "<br>not FCS";
        m_group += "</td>";
    }

    // The first match wins: failure, then refusal, then attention, then masked. A refused file
    // therefore reads "not written" even though it also needs attention.
    const char *statusWords(const FileRows &rows) const
    {
        if (rows.failure)
            return "could not be read";
        if (!rows.refusal.isEmpty())
            return "not written: needs a person";
        if (rows.attention)
            return "needs a person";
        if (m_options.command == Command::Mask && rows.masked)
            return m_options.dryRun ? "would be masked" : "masked";
        return m_options.command == Command::Inspect ? "read" : "clean";
    }

    // Each row as one item: what it is about, then what was found or done, or what needs a
    // person and what would clear it. Returns the number of characters written.
    qsizetype putList(const QList<const Row *> &rows, bool needs)
    {
        // An empty list writes no <ul> and adds no height.
        if (rows.isEmpty())
            return 0;
        qsizetype characters = 0;
        m_group += "<ul>";
        for (const Row *row : rows) {
            const QString text = rowText(*row, needs);
            m_group += "<li>";
            putHtml(m_group, text);
            m_group += "</li>";
            characters += text.size();
        }
        m_group += "</ul>";
        return characters;
    }

    // Builds one readable line from a Row. For example, keyword X, outcome found, data set 1,
    // segment primary, value at byte 58, length 12 gives "X: found (data set 1, primary TEXT, byte
    // 58, 12 bytes)".
    static QString rowText(const Row &row, bool needs)
    {
        QStringList parts;
        if (!row.keyword.isEmpty())
            parts << row.keyword;
        // The names the other formats give, as words.
        const auto words = [](QString name) { return name.replace(QLatin1Char('-'), u' '); };
        if (needs)
            parts << words(row.finding);
        // An action other than "none" is shown in place of the outcome. "would-mask" becomes
        // "would mask".
        if (!row.action.isEmpty() && row.action != QLatin1String("none"))
            parts << words(row.action);
        else if (!row.outcome.isEmpty())
            parts << words(row.outcome);
        QStringList place;
        if (row.dataSet > 0)
            place << QStringLiteral("data set %1").arg(row.dataSet);
        if (!row.segment.isEmpty())
            place << row.segment + QStringLiteral(" TEXT");
        // With a value located, its byte and length are shown. Without one, the keyword's byte is
        // shown if known. The two are never shown together.
        if (row.valueAt > 0)
            place << QStringLiteral("byte %1, %2 %3")
                         .arg(row.valueAt)
                         .arg(row.length)
                         .arg(row.length == 1 ? QStringLiteral("byte") : QStringLiteral("bytes"));
        else if (row.keywordAt > 0)
            place << QStringLiteral("keyword at byte %1").arg(row.keywordAt);
        QString text = parts.join(QStringLiteral(": "));
        if (!place.isEmpty())
            text += QStringLiteral(" (") + place.join(QStringLiteral(", ")) + QLatin1Char(')');
        if (row.value)
            text += QStringLiteral(": \"") + *row.value + QLatin1Char('"');
        // A row holding only a note, such as the stop row, has no "; " in front of it.
        if (!row.note.isEmpty())
            text += (text.isEmpty() ? QString() : QStringLiteral("; ")) + row.note;
        if (!row.remedy.isEmpty())
            text += QStringLiteral("; to clear it: ") + row.remedy;
        return text;
    }

    QString keywordList() const
    {
        QStringList names;
        for (const QByteArray &keyword : m_options.keywords)
            names << printable(keyword);
        return names.join(QStringLiteral(", "));
    }

    QString scopeText() const
    {
        if (m_options.command == Command::Audit)
            return QStringLiteral("the whole text part of every data set (audit)");
        // Any scope other than Text is described as the header window.
        QString scope = m_options.scope == Scope::Text
                            ? QStringLiteral("text: the whole text part of every data set")
                            : QStringLiteral("header: the first 2000 bytes, as the window reads");
        if (m_options.dryRun)
            scope += QStringLiteral("; a dry run: nothing written");
        return scope;
    }

    QString countsText(const Tally &tally, qsizetype fileCount) const
    {
        // For mask the counts read, for example, "3 files, 2 masked, 0 need a person, 0 not
        // written, 0 could not be read".
        QStringList counts{plural(fileCount, "file", "files")};
        if (m_options.command == Command::Mask)
            counts << QStringLiteral("%1 %2")
                          .arg(tally.masked)
                          .arg(m_options.dryRun ? QStringLiteral("would be masked")
                                                : QStringLiteral("masked"));
        counts << QStringLiteral("%1 %2")
                      .arg(tally.attention)
                      .arg(tally.attention == 1 ? QStringLiteral("needs a person")
                                                : QStringLiteral("need a person"));
        if (m_options.command == Command::Mask)
            counts << QStringLiteral("%1 not written").arg(tally.refused);
        counts << QStringLiteral("%1 could not be read").arg(tally.filesFailed);
        if (tally.stopSignal != 0)
            counts << plural(tally.notReached, "file", "files") + QStringLiteral(" not reached");
        return counts.join(QStringLiteral(", "));
    }

    QString verdictText(const Tally &tally) const
    {
        // The checks run in order and the first that holds gives the verdict, so a stopped run
        // says so even when files also failed.
        if (tally.stopSignal != 0)
            return QStringLiteral("Stopped before the end: ") + stopText(tally);
        if (tally.filesFailed > 0)
            return plural(tally.filesFailed, "file", "files") +
                   QStringLiteral(" could not be read");
        if (tally.failed > 0) // a directory or an entry, or the writes' check: the line below says
            return QStringLiteral("The run did not finish cleanly");
        if (tally.attention > 0)
            return plural(tally.attention, "file needs", "files need") +
                   QStringLiteral(" a person");
        return m_options.command == Command::Inspect ? QStringLiteral("Every file read")
                                                     : QStringLiteral("Every file clean");
    }

    static const char *verdictClass(const Tally &tally)
    {
        // Same precedence as verdictText, but only a stop or tally.failed gives "fail";
        // filesFailed alone is not checked here.
        return tally.stopSignal != 0 || tally.failed > 0 ? "fail"
               : tally.attention > 0                     ? "need"
                                                         : "clean";
    }

    const Options &m_options;
    // Held by value, unlike m_options, which is held by reference.
    const RunFacts m_facts;
    ReportOutput &m_out;
    QByteArray m_rows;           // every file's row, until the verdict above them is known
    QByteArray m_group;          // the rows of the group not yet ended
    qsizetype m_groupHeight = 0; // in em
    // Rows started so far, counted across all groups. It numbers the rows and decides where each
    // group ends.
    qsizetype m_count = 0;
};

} // namespace

QString summaryText(const Options &options, const Tally &tally, qsizetype fileCount)
{
    // For example, a dry-run mask of 3 files with 2 that would be masked and none needing
    // attention gives "3 files, 2 would be masked".
    QString summary = plural(fileCount, "file", "files");
    if (options.command == Command::Mask)
        summary += (options.dryRun ? QStringLiteral(", %1 would be masked")
                                   : QStringLiteral(", %1 masked"))
                       .arg(tally.masked);
    // Attention is always shown for audit. For other commands it is shown only when it is
    // non-zero.
    if (options.command == Command::Audit || tally.attention > 0)
        summary += QStringLiteral(", %1 %2")
                       .arg(tally.attention)
                       .arg(tally.attention == 1 ? QStringLiteral("needs attention")
                                                 : QStringLiteral("need attention"));
    if (tally.filesFailed > 0)
        summary += QStringLiteral(", %1 failed").arg(tally.filesFailed);
    // Directory, entry and write-back failures follow "; " rather than ", ", which sets them off
    // from the file counts.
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
    // For example, "stopped by SIGTERM: 1 file not reached". The clause about the unwalked tree is
    // added only when the walk itself was cut short.
    return QStringLiteral("stopped by %1: %2 not reached")
               .arg(tally.stopSignal == 2 ? QStringLiteral("Ctrl-C (SIGINT)")
                                          : QStringLiteral("SIGTERM"),
                    plural(tally.notReached, "file", "files")) +
           (tally.treeCut ? QStringLiteral(", and the rest of the tree not walked") : QString());
}

std::unique_ptr<ReportWriter> makeWriter(const Options &options, const RunFacts &facts,
                                         ReportOutput &out)
{
    // json and jsonl share one writer and differ only in the array flag. html also receives the
    // run's facts for its page head.
    switch (options.format) {
    case Format::Text:
        return std::make_unique<TextWriter>(options, out);
    case Format::Tsv:
        return std::make_unique<TsvWriter>(out);
    case Format::Json:
        return std::make_unique<JsonWriter>(options, out, true);
    case Format::Jsonl:
        return std::make_unique<JsonWriter>(options, out, false);
    case Format::Html:
        return std::make_unique<HtmlWriter>(options, facts, out);
    }
    // Reached only for a format value outside the enumerators listed in the switch.
    return nullptr;
}

} // namespace keyblot::cli
