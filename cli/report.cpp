#include "report.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace keyblot::cli {

using masking::IdLocation;
using masking::KeywordFinding;

namespace {

bool allX(const QByteArray &value)
{
    for (char c : value) {
        if (c != 'X')
            return false;
    }
    return true;
}

QString latin1(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes);
}

// Paths are shown with U+FFFD for what is not text, and reordering characters spelt out.
QString native(const platform::NativePath &path)
{
    return QDir::toNativeSeparators(path.display());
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

QString outcomeName(IdLocation where)
{
    switch (where) {
    case IdLocation::Absent:
        return QStringLiteral("not-found");
    case IdLocation::Found:
        return QStringLiteral("found");
    case IdLocation::NoValue:
        return QStringLiteral("no-value");
    }
    return {};
}

QString findingName(Finding finding)
{
    switch (finding) {
    case Finding::Unmasked:
        return QStringLiteral("unmasked");
    case Finding::NoValue:
        return QStringLiteral("no-value");
    case Finding::NameHoldsValue:
        return QStringLiteral("name-holds-value");
    }
    return {};
}

int valueAt(const KeywordFinding &k)
{
    return k.pos.OpenDelimPos + 1;
}

QString failureText(const platform::Failure &failure)
{
    return QStringLiteral("cannot %1 \"%2\": %3")
        .arg(failure.operation, QDir::toNativeSeparators(failure.path), failure.reason);
}

} // namespace

bool nameHoldsValue(const platform::NativePath &fileName, const QByteArray &value)
{
    if (allX(value))
        return false;
    const QString text = latin1(value).trimmed();
    return text.size() >= 3 && (fileName.text().contains(text, Qt::CaseInsensitive) ||
                                fileName.latin1Reading().contains(text, Qt::CaseInsensitive));
}

QList<Note> notesFor(Command command, const FileResult &result)
{
    QList<Note> notes;
    if (command == Command::Inspect)
        return notes;
    const platform::NativePath fileName = result.path.fileName();
    for (const KeywordFinding &k : result.findings.keywords) {
        if (k.where == IdLocation::NoValue)
            notes.append({k.keyword, Finding::NoValue, &k});
        if (k.where != IdLocation::Found)
            continue;
        if (command == Command::Audit && !k.value.isEmpty() && !allX(k.value))
            notes.append({k.keyword, Finding::Unmasked, &k});
        if (nameHoldsValue(fileName, k.value))
            notes.append({k.keyword, Finding::NameHoldsValue, &k});
    }
    return notes;
}

Report::Report(const Options &options, Progress &progress)
    : m_options(options), m_progress(progress)
{
    m_stdout.open(stdout, QIODevice::WriteOnly);
    m_out.setDevice(&m_stdout);
}

void Report::line(const QString &text)
{
    if (m_options.quiet)
        return;
    m_progress.clear();
    m_out << text << '\n';
    if (m_progress.enabled())
        m_out.flush(); // before the progress line is drawn again
}

void Report::error(const QString &text)
{
    m_jsonErrors.append(text);
    m_progress.clear();
    m_out.flush();
    std::fprintf(stderr, "keyblot-cli: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

void Report::start()
{
    if (m_options.quiet || m_options.format != Format::Tsv)
        return;
    QStringList columns = {QStringLiteral("path")};
    if (m_options.command == Command::Audit) {
        columns << QStringLiteral("keyword") << QStringLiteral("finding");
    } else {
        columns << QStringLiteral("fcs") << QStringLiteral("keyword") << QStringLiteral("outcome");
    }
    columns << QStringLiteral("keyword_at") << QStringLiteral("value_at")
            << QStringLiteral("length");
    if (m_options.command == Command::Mask)
        columns << QStringLiteral("action");
    if (m_options.showValues)
        columns << QStringLiteral("value");
    columns << QStringLiteral("note");
    line(columns.join(QLatin1Char('\t')));
}

QString Report::valueSuffix(const QByteArray &value) const
{
    return m_options.showValues ? QStringLiteral(": ") + quoted(value) : QString();
}

QString Report::describe(const KeywordFinding &k) const
{
    const QString keyword = latin1(k.keyword);
    switch (k.where) {
    case IdLocation::Absent:
        return keyword + QStringLiteral(" not found");
    case IdLocation::NoValue:
        return keyword +
               QStringLiteral(" found at byte %1, but no value can be located").arg(k.pos.KeyPos) +
               (m_options.command == Command::Mask ? QStringLiteral(": not masked") : QString());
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
        return keyword +
               QStringLiteral(" found, empty value at byte %1: nothing to mask").arg(valueAt(k));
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

QString Report::describe(const Note &note) const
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

void Report::file(const FileResult &result)
{
    const QList<Note> notes = notesFor(m_options.command, result);
    if (!result.ok) {
        ++m_failed;
        error(failureText(result.failure));
    } else if (!notes.isEmpty()) {
        ++m_attention;
    }
    for (const KeywordFinding &k : result.findings.keywords) {
        if (k.masked) {
            ++m_masked;
            break;
        }
    }
    if (m_options.command == Command::Audit && result.ok && notes.isEmpty())
        return; // the audit lists only what needs attention
    switch (m_options.format) {
    case Format::Text:
        textFile(result, notes);
        break;
    case Format::Tsv:
        tsvFile(result, notes);
        break;
    case Format::Json:
        jsonFile(result, notes);
        break;
    }
}

void Report::listError(const QString &message)
{
    ++m_failed;
    error(message);
}

void Report::textFile(const FileResult &result, const QList<Note> &notes)
{
    QStringList parts;
    if (m_options.command == Command::Audit) {
        for (const Note &note : notes)
            parts << describe(note);
    } else {
        if (result.scanned() && m_options.command == Command::Inspect)
            parts << (result.findings.fcs ? QStringLiteral("FCS") : QStringLiteral("not FCS"));
        for (const KeywordFinding &k : result.findings.keywords)
            parts << describe(k);
        for (const Note &note : notes) {
            if (note.finding == Finding::NameHoldsValue)
                parts << describe(note);
        }
    }
    if (!result.ok)
        parts << QStringLiteral("failed: cannot %1: %2")
                     .arg(result.failure.operation, result.failure.reason);
    line(native(result.path) + QStringLiteral(": ") + parts.join(QStringLiteral("; ")));
}

void Report::tsvFile(const FileResult &result, const QList<Note> &notes)
{
    const QString path = tsvField(native(result.path));
    const QString fcs = result.scanned()
                            ? (result.findings.fcs ? QStringLiteral("yes") : QStringLiteral("no"))
                            : QString();
    auto row = [&](QStringList fields, const KeywordFinding *k, const QString &action,
                   const QString &note) {
        fields << (k && k->pos.KeyPos ? QString::number(k->pos.KeyPos) : QString());
        const bool located = k && k->where == IdLocation::Found;
        fields << (located ? QString::number(valueAt(*k)) : QString());
        fields << (located ? QString::number(k->pos.ValueLen) : QString());
        if (m_options.command == Command::Mask)
            fields << action;
        if (m_options.showValues)
            fields << (located ? tsvField(latin1(k->value)) : QString());
        fields << tsvField(note);
        line(fields.join(QLatin1Char('\t')));
    };

    if (m_options.command == Command::Audit) {
        for (const Note &note : notes)
            row({path, latin1(note.keyword), findingName(note.finding)}, note.where, {}, {});
    } else {
        for (const KeywordFinding &k : result.findings.keywords) {
            QString action;
            if (m_options.command == Command::Mask)
                action = k.masked ? (m_options.dryRun ? QStringLiteral("would-mask")
                                                      : QStringLiteral("masked"))
                                  : QStringLiteral("none");
            QString note;
            for (const Note &n : notes) {
                if (n.where == &k && n.finding == Finding::NameHoldsValue)
                    note = QStringLiteral("the file name holds the value");
            }
            row({path, fcs, latin1(k.keyword), outcomeName(k.where)}, &k, action, note);
        }
    }
    if (!result.ok) {
        const QStringList start = m_options.command == Command::Audit
                                      ? QStringList{path, QString(), QStringLiteral("error")}
                                      : QStringList{path, fcs, QString(), QStringLiteral("error")};
        row(start, nullptr, QStringLiteral("none"), failureText(result.failure));
    }
}

void Report::jsonFile(const FileResult &result, const QList<Note> &notes)
{
    QJsonObject file;
    file.insert(QStringLiteral("path"), native(result.path));
    if (result.scanned())
        file.insert(QStringLiteral("fcs"), result.findings.fcs);
    auto located = [&](QJsonObject &o, const KeywordFinding &k) {
        if (k.pos.KeyPos)
            o.insert(QStringLiteral("keywordAt"), k.pos.KeyPos);
        if (k.where != IdLocation::Found)
            return;
        o.insert(QStringLiteral("valueAt"), valueAt(k));
        o.insert(QStringLiteral("length"), k.pos.ValueLen);
        if (m_options.showValues)
            o.insert(QStringLiteral("value"), latin1(k.value));
    };
    if (m_options.command != Command::Audit) {
        QJsonArray keywords;
        for (const KeywordFinding &k : result.findings.keywords) {
            QJsonObject o;
            o.insert(QStringLiteral("keyword"), latin1(k.keyword));
            o.insert(QStringLiteral("outcome"), outcomeName(k.where));
            located(o, k);
            if (m_options.command == Command::Mask)
                o.insert(m_options.dryRun ? QStringLiteral("wouldMask") : QStringLiteral("masked"),
                         k.masked);
            keywords.append(o);
        }
        file.insert(QStringLiteral("keywords"), keywords);
    }
    if (m_options.command != Command::Inspect) {
        QJsonArray attention;
        for (const Note &note : notes) {
            QJsonObject o;
            o.insert(QStringLiteral("keyword"), latin1(note.keyword));
            o.insert(QStringLiteral("finding"), findingName(note.finding));
            located(o, *note.where);
            attention.append(o);
        }
        file.insert(QStringLiteral("attention"), attention);
    }
    if (!result.ok)
        file.insert(QStringLiteral("error"), failureText(result.failure));
    m_jsonFiles.append(file);
}

int Report::finish(qsizetype fileCount)
{
    m_progress.clear();
    if (!m_options.quiet) {
        if (m_options.format == Format::Json) {
            QJsonObject summary;
            summary.insert(QStringLiteral("files"), fileCount);
            if (m_options.command == Command::Mask)
                summary.insert(m_options.dryRun ? QStringLiteral("wouldMask")
                                                : QStringLiteral("masked"),
                               m_masked);
            if (m_options.command != Command::Inspect)
                summary.insert(QStringLiteral("attention"), m_attention);
            summary.insert(QStringLiteral("failed"), m_failed);
            QJsonObject root;
            root.insert(QStringLiteral("command"), commandName(m_options.command));
            if (m_options.command == Command::Mask)
                root.insert(QStringLiteral("dryRun"), m_options.dryRun);
            QJsonArray keywords;
            for (const QByteArray &k : m_options.keywords)
                keywords.append(latin1(k));
            root.insert(QStringLiteral("keywords"), keywords);
            root.insert(QStringLiteral("files"), m_jsonFiles);
            root.insert(QStringLiteral("errors"), m_jsonErrors);
            root.insert(QStringLiteral("summary"), summary);
            m_out << QJsonDocument(root).toJson(QJsonDocument::Indented);
        } else if (m_options.format == Format::Text) {
            QString summary = QStringLiteral("%1 files").arg(fileCount);
            if (m_options.command == Command::Mask)
                summary += (m_options.dryRun ? QStringLiteral(", %1 would be masked")
                                             : QStringLiteral(", %1 masked"))
                               .arg(m_masked);
            if (m_options.command != Command::Inspect)
                summary += QStringLiteral(", %1 need attention").arg(m_attention);
            summary += QStringLiteral(", %1 failed").arg(m_failed);
            line(summary);
        }
    }
    m_out.flush();
    if (m_stdout.error() != QFileDevice::NoError) {
        std::fprintf(stderr, "keyblot-cli: cannot write the report: %s\n",
                     m_stdout.errorString().toLocal8Bit().constData());
        return ExitFailed;
    }
    if (m_failed > 0)
        return ExitFailed;
    if (m_attention > 0)
        return ExitAttention;
    return ExitOk;
}

} // namespace keyblot::cli
