// SPDX-License-Identifier: MIT
#include "report_rows.h"

namespace keyblot::cli {

using masking::IdLocation;
using masking::KeywordFinding;
namespace fcs = masking::fcs;

namespace {

QString segmentName(fcs::SegmentKind kind)
{
    return kind == fcs::SegmentKind::PrimaryText ? QStringLiteral("primary")
                                                 : QStringLiteral("supplemental");
}

QString quoted(const QString &printed)
{
    QString text = printed;
    text.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Where a row's value lies, in words: "data set 2, supplemental TEXT, value at byte 2341,
// 9 bytes".
QString placeWords(const Row &row)
{
    QStringList parts;
    if (row.dataSet > 0)
        parts << QStringLiteral("data set %1").arg(row.dataSet);
    if (!row.segment.isEmpty())
        parts << row.segment + QStringLiteral(" TEXT");
    if (row.valueAt > 0)
        parts << QStringLiteral("value at byte %1, ").arg(row.valueAt) +
                     (row.length == 1 ? QStringLiteral("1 byte")
                                      : QStringLiteral("%1 bytes").arg(row.length));
    return parts.join(QStringLiteral(", "));
}

QString valueWords(const Row &row)
{
    return row.value ? QStringLiteral(": ") + quoted(*row.value) : QString();
}

// The header scope: the window's reading of the first 2000 bytes.
void headerRows(const Options &options, const platform::NativePath &path,
                const masking::PassResult &result, FileRows &rows)
{
    if (result.read)
        rows.fcs = result.fcs;
    if (result.read && options.command == Command::Inspect)
        rows.words << (result.fcs ? QStringLiteral("FCS") : QStringLiteral("not FCS"));
    const QList<Note> notes = notesFor(options.command, path, result);
    rows.attention = !notes.isEmpty();
    QStringList nameWords;
    for (const KeywordFinding &k : result.keywords) {
        Row row;
        row.keyword = printable(k.keyword);
        row.keywordAt = k.pos.KeyPos;
        row.outcome = nameOf(OutcomeNames, k.where);
        const bool located = k.where == IdLocation::Found;
        if (located) {
            row.valueAt = k.pos.OpenDelimPos + 1;
            row.length = k.pos.ValueLen;
            if (options.showValues)
                row.value = printable(k.value);
        }
        if (options.command == Command::Mask) {
            row.action = nameOf(ActionNames, !k.masked        ? Action::None
                                             : options.dryRun ? Action::WouldMask
                                                              : Action::Masked);
            rows.masked = rows.masked || k.masked;
        }
        for (const Note &note : notes) {
            if (note.where != &k)
                continue;
            row.finding = nameOf(FindingNames, note.finding);
            if (note.finding == Finding::NameHoldsValue) {
                row.remedy = QStringLiteral("rename the file");
                row.note = QStringLiteral("the file name holds the value");
                nameWords << QStringLiteral("the file name holds the %1 value").arg(row.keyword) +
                                 valueWords(row);
            }
        }

        const QString &keyword = row.keyword;
        QString words;
        if (k.where == IdLocation::Absent) {
            words = keyword + QStringLiteral(" not found");
        } else if (k.where == IdLocation::NoValue) {
            words =
                keyword +
                QStringLiteral(" found at byte %1, but no value can be located").arg(k.pos.KeyPos) +
                (options.command == Command::Mask ? QStringLiteral(": not masked") : QString());
        } else if (options.command == Command::Inspect) {
            words = keyword +
                    QStringLiteral(" found, value at byte %1, %2 bytes")
                        .arg(row.valueAt)
                        .arg(row.length) +
                    valueWords(row);
        } else if (row.length == 0) {
            words =
                keyword +
                QStringLiteral(" found, empty value at byte %1: nothing to mask").arg(row.valueAt);
        } else if (!k.masked) { // the write failed
            words = keyword + QStringLiteral(" found, value at byte %1, %2 bytes: not masked")
                                  .arg(row.valueAt)
                                  .arg(row.length);
        } else {
            words =
                keyword +
                (options.dryRun ? QStringLiteral(" would be masked") : QStringLiteral(" masked")) +
                QStringLiteral(", %1 bytes at byte %2").arg(row.length).arg(row.valueAt) +
                valueWords(row);
        }
        rows.words << words;
        rows.rows.append(row);
    }
    rows.words << nameWords;
    if (result.failure) {
        const QString step = masking::stepName(result.failure->step);
        rows.failure = FailureRow{step, printedText(result.failure->reason),
                                  failureText(step, rows.path, result.failure->reason)};
    }
}

// The parts of the text that could not be read: what they hold is unknown, which needs a person
// when mask was to clear it.
void unreadableRows(const fcs::TextReading &reading, bool mask, FileRows &rows)
{
    const auto add = [&](int dataSet, const QString &segment, fcs::TextProblem problem,
                         const QString &what) {
        Row row;
        row.dataSet = dataSet + 1;
        row.segment = segment;
        row.finding = masking::auditKindName(masking::AuditKind::Unreadable);
        row.note = QStringLiteral("%1 cannot be read: %2").arg(what, fcs::problemText(problem)) +
                   (mask ? QStringLiteral(": not masked there") : QString());
        row.remedy =
            QStringLiteral("check the file by other means, or leave it out of what you share");
        rows.words << row.note;
        rows.rows.append(row);
        rows.attention = rows.attention || mask;
    };
    for (int s = 0; s < reading.dataSets.size(); ++s) {
        const fcs::DataSet &set = reading.dataSets.at(s);
        for (const fcs::TextSegment &segment : set.segments) {
            if (segment.problem != fcs::TextProblem::None)
                add(s, segmentName(segment.kind), segment.problem,
                    QStringLiteral("the %1 TEXT of data set %2")
                        .arg(segmentName(segment.kind))
                        .arg(s + 1));
        }
        if (set.problem != fcs::TextProblem::None)
            add(s, {}, set.problem,
                QStringLiteral("the chain of data sets after data set %1").arg(s + 1));
    }
}

// mask and inspect --scope text: each occurrence of each keyword in the whole text part.
void textRows(const Options &options, const platform::NativePath &path, const FileOutcome &outcome,
              FileRows &rows)
{
    const masking::TextMaskResult &text = outcome.text;
    const fcs::TextReading &reading = text.reading;
    const bool mask = options.command == Command::Mask;
    if ((!outcome.textOk &&
         (text.failedStep == masking::Step::Open || text.failedStep == masking::Step::Lock)) ||
        reading.outcome() == fcs::ReadOutcome::Failed) {
        // Nothing, or not all, was read: the failure says so.
    } else if (!reading.validHeader()) {
        rows.fcs = false;
        Row row;
        row.finding = masking::auditKindName(masking::AuditKind::NotFcs);
        row.note = mask ? QStringLiteral("not an FCS file: not written")
                        : QStringLiteral("not an FCS file: its text part cannot be read");
        row.remedy =
            QStringLiteral("check the file by other means, or leave it out of what you share");
        rows.words << row.note;
        rows.rows.append(row);
        rows.attention = mask;
    } else {
        rows.fcs = true;
        if (options.command == Command::Inspect)
            rows.words << QStringLiteral("FCS");
        const platform::NativePath fileName = path.fileName();
        for (const QByteArray &keyword : options.keywords) {
            bool found = false;
            for (const masking::ValueChange &change : text.values) {
                const fcs::DataSet &set = reading.dataSets.at(change.where.dataSet);
                const fcs::TextSegment &segment = set.segments.at(change.where.segment);
                const fcs::TextKeyword &k = segment.keywords.at(change.where.keyword);
                const QByteArray name =
                    segment.nameAsWanted(change.where.keyword, set.delimiter, keyword);
                if (name.isEmpty())
                    continue;
                found = true;
                Row row;
                row.keyword = printable(name);
                row.dataSet = change.where.dataSet + 1;
                row.segment = segmentName(segment.kind);
                row.keywordAt = segment.nameRange(k).offset + 1;
                row.valueAt = change.value.offset + 1;
                row.length = change.value.size;
                row.outcome = nameOf(OutcomeNames, IdLocation::Found);
                const QByteArray value = segment.value(k, set.delimiter);
                if (options.showValues)
                    row.value = printable(value);
                QString words = row.keyword + QStringLiteral(" found, ") + placeWords(row);
                if (mask) {
                    const bool done = change.write && outcome.textOk;
                    row.action = nameOf(ActionNames, !done            ? Action::None
                                                     : options.dryRun ? Action::WouldMask
                                                                      : Action::Masked);
                    rows.masked = rows.masked || done;
                    words = row.keyword + QStringLiteral(" ") +
                            (!change.write    ? QStringLiteral("found, nothing to mask")
                             : !done          ? QStringLiteral("not masked")
                             : options.dryRun ? QStringLiteral("would be masked")
                                              : QStringLiteral("masked")) +
                            QStringLiteral(", ") + placeWords(row);
                    if (change.write && nameHoldsValue(fileName, value)) {
                        row.finding = masking::auditKindName(masking::AuditKind::InFileName);
                        row.remedy = QStringLiteral("rename the file");
                        row.note = QStringLiteral("the file name holds the value");
                        rows.attention = true;
                    }
                }
                rows.words << words + valueWords(row);
                if (!row.note.isEmpty())
                    rows.words
                        << QStringLiteral("the file name holds the %1 value").arg(row.keyword);
                rows.rows.append(row);
            }
            if (!found) {
                Row row;
                row.keyword = printable(keyword);
                row.outcome = nameOf(OutcomeNames, IdLocation::Absent);
                if (mask)
                    row.action = nameOf(ActionNames, Action::None);
                rows.words << row.keyword + QStringLiteral(" not found");
                rows.rows.append(row);
            }
        }
        unreadableRows(reading, mask, rows);
        for (const masking::CrcChange &crc : text.crcs) {
            if (crc.action == masking::CrcAction::None)
                continue;
            Row row;
            row.dataSet = crc.dataSet + 1;
            if (crc.action == masking::CrcAction::Updated) { // the bytes written besides values
                row.valueAt = crc.field.offset + 1;
                row.length = crc.field.size;
            }
            // The standard's CRC goes unnamed; another one is named.
            const QString variant =
                crc.variant == fcs::CrcVariant::Kermit
                    ? QString()
                    : QStringLiteral(" (%1)").arg(fcs::crcVariantName(crc.variant));
            switch (crc.action) {
            case masking::CrcAction::Updated:
                row.note = (options.dryRun ? QStringLiteral("its CRC would be rewritten to verify")
                            : outcome.textOk ? QStringLiteral("its CRC rewritten to verify")
                                             : QStringLiteral("its CRC not rewritten")) +
                           variant;
                break;
            case masking::CrcAction::Resumed:
                row.note = QStringLiteral("its CRC already verifies with the values masked: an "
                                          "earlier run stopped after writing it") +
                           variant;
                break;
            default:
                row.finding = QStringLiteral("crc-not-verifying");
                row.note =
                    crc.valuesMasked
                        ? QStringLiteral("its CRC does not verify, and values there were masked "
                                         "before: a run may have stopped before rewriting it; "
                                         "left as it was")
                        : QStringLiteral("its CRC verifies under no known CRC, before masking "
                                         "or after: left as it was");
                row.remedy = QStringLiteral("check the file's data by other means: its CRC "
                                            "cannot vouch for it");
                rows.attention = true;
                break;
            }
            rows.words << QStringLiteral("data set %1: ").arg(row.dataSet) + row.note;
            rows.rows.append(row);
        }
    }
    if (!outcome.textOk) {
        const QString step = masking::stepName(text.failedStep);
        QString reason = text.failure.reason;
        if (!text.failure.context.isEmpty())
            reason += QLatin1Char(' ') + text.failure.context;
        rows.failure = FailureRow{step, printedText(reason), failureText(step, rows.path, reason)};
    }
}

// audit: what still needs a person in the whole text part.
void auditRows(const Options &options, const FileOutcome &outcome, FileRows &rows)
{
    const fcs::TextReading &reading = outcome.text.reading;
    if (outcome.textOk)
        rows.fcs = reading.validHeader();
    for (const masking::AuditFinding &f : outcome.findings) {
        Row row;
        row.keyword = printable(f.keyword);
        row.dataSet = f.dataSet + 1;
        row.finding = masking::auditKindName(f.kind);
        row.remedy = printedText(f.remedy);
        row.note = printedText(f.text);
        if (f.kind != masking::AuditKind::NotFcs && f.kind != masking::AuditKind::Unreadable) {
            const fcs::DataSet &set = reading.dataSets.at(f.where.dataSet);
            const fcs::TextSegment &segment = set.segments.at(f.where.segment);
            const fcs::TextKeyword &k = segment.keywords.at(f.where.keyword);
            row.segment = segmentName(segment.kind);
            row.keywordAt = segment.nameRange(k).offset + 1;
            row.valueAt = f.at + 1;
            row.length = k.valueSize;
            if (options.showValues)
                row.value = printable(segment.value(k, set.delimiter));
        } else if (f.kind == masking::AuditKind::NotFcs) {
            row.dataSet = 0;
        }
        const QString place = placeWords(row);
        rows.words << row.note +
                          (place.isEmpty() ? QString()
                                           : QStringLiteral(" (") + place + QLatin1Char(')')) +
                          valueWords(row) + QStringLiteral("; to clear it: ") + row.remedy;
        rows.rows.append(row);
    }
    rows.attention = !outcome.findings.isEmpty();
    if (!outcome.textOk) {
        const QString step = masking::stepName(outcome.text.failedStep);
        rows.failure = FailureRow{step, printedText(outcome.text.failure.reason),
                                  failureText(step, rows.path, outcome.text.failure.reason)};
    }
}

} // namespace

QString failureText(const QString &step, const QString &printedPath, const QString &reason)
{
    return QStringLiteral("cannot %1 \"%2\": %3").arg(step, printedPath, printedText(reason));
}

FileRows rowsFor(const Options &options, const platform::NativePath &path,
                 const FileOutcome &outcome)
{
    FileRows rows;
    rows.path = printedPath(path);
    if (!outcome.refusal.isEmpty()) {
        // mask chose not to write it: that alone is its report, whatever else was read.
        Row row;
        row.finding = QStringLiteral("refused");
        row.action = nameOf(ActionNames, Action::None);
        row.note = printedText(outcome.refusal);
        rows.refusal = row.note;
        rows.words << row.note;
        rows.rows.append(row);
        rows.attention = true;
        return rows;
    }
    if (options.command == Command::Audit)
        auditRows(options, outcome, rows);
    else if (options.wholeText())
        textRows(options, path, outcome, rows);
    else
        headerRows(options, path, outcome.pass, rows);
    rows.listed = options.command != Command::Audit || rows.failure || rows.attention;
    return rows;
}

} // namespace keyblot::cli
