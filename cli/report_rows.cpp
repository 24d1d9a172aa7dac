// SPDX-License-Identifier: MIT
#include "report_rows.h"

#include <array>
#include <charconv>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

namespace keyblot::cli {

using masking::IdLocation;
namespace fcs = masking::fcs;

namespace {

using masking::FindingKind;

QString segmentName(fcs::SegmentKind kind)
{
    return kind == fcs::SegmentKind::PrimaryText ? QStringLiteral("primary")
                                                 : QStringLiteral("supplemental");
}

// A name from one of the tables, made once: a row names its outcome, action and finding.
template <const auto &Names> const QString &nameText(decltype(Names[0].value) value)
{
    static const auto texts = [] {
        std::array<QString, std::size(Names)> all;
        for (std::size_t i = 0; i < all.size(); ++i)
            all[i] = QString::fromLatin1(Names[i].name);
        return all;
    }();
    static const QString none;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (Names[i].value == value)
            return texts[i];
    }
    return none;
}

void appendQuoted(QString &out, const QString &printed)
{
    out += QLatin1Char('"');
    if (!printed.contains(QLatin1Char('"'))) {
        out += printed;
    } else {
        for (QChar c : printed) {
            if (c == QLatin1Char('"'))
                out += QLatin1Char('\\');
            out += c;
        }
    }
    out += QLatin1Char('"');
}

const QString &findingName(FindingKind kind)
{
    return nameText<masking::FindingKindNames>(kind);
}

bool hasPlace(const Row &row)
{
    return row.dataSet > 0 || !row.segment.isEmpty() || row.valueAt > 0;
}

// Where a row's value lies, in words: "data set 2, supplemental TEXT, value at byte 2341,
// 9 bytes". ASCII throughout: put together in bytes, appended in one step.
void appendPlace(QString &out, const Row &row)
{
    struct
    {
        char bytes[128];
        std::size_t size = 0;
        void add(std::string_view words)
        {
            const std::size_t n = std::min(words.size(), sizeof bytes - size);
            std::memcpy(bytes + size, words.data(), n);
            size += n;
        }
        void add(qint64 n)
        {
            size = std::size_t(std::to_chars(bytes + size, bytes + sizeof bytes, n).ptr - bytes);
        }
    } place;
    if (row.dataSet > 0) {
        place.add("data set ");
        place.add(row.dataSet);
    }
    if (!row.segment.isEmpty()) {
        if (place.size > 0)
            place.add(", ");
        if (row.segment == QLatin1String("primary")) {
            place.add("primary");
        } else if (row.segment == QLatin1String("supplemental")) {
            place.add("supplemental");
        } else {
            for (QChar c : row.segment) { // not one of segmentName's words: ASCII all the same
                const char ascii = char(c.unicode());
                place.add(std::string_view(&ascii, 1));
            }
        }
        place.add(" TEXT");
    }
    if (row.valueAt > 0) {
        if (place.size > 0)
            place.add(", ");
        place.add("value at byte ");
        place.add(row.valueAt);
        if (row.length == 1) {
            place.add(", 1 byte");
        } else {
            place.add(", ");
            place.add(row.length);
            place.add(" bytes");
        }
    }
    out.append(QLatin1StringView(place.bytes, qsizetype(place.size)));
}

void appendValue(QString &out, const Row &row)
{
    if (row.value) {
        out += QLatin1String(": ");
        appendQuoted(out, *row.value);
    }
}

QString valueWords(const Row &row)
{
    QString out;
    appendValue(out, row);
    return out;
}

using masking::FileResult;
using masking::Finding;
using masking::FoundValue;

// A keyword as printed, and its "not found" words: the same few keywords come back in every
// file, so each thread keeps their texts to share instead of making them again.
struct KeywordTexts
{
    QByteArray bytes;
    QString printed;
    QString notFound;
};

const KeywordTexts &keywordTexts(QByteArrayView keyword)
{
    static constexpr std::size_t Kept = 64;
    thread_local std::vector<KeywordTexts> kept;
    for (const KeywordTexts &texts : kept) {
        if (texts.bytes.size() == keyword.size() &&
            (keyword.isEmpty() ||
             std::memcmp(texts.bytes.constData(), keyword.data(), size_t(keyword.size())) == 0))
            return texts;
    }
    KeywordTexts texts{keyword.toByteArray(), printable(keyword), {}};
    texts.notFound = texts.printed + QStringLiteral(" not found");
    if (kept.size() == Kept)
        kept.pop_back();
    kept.insert(kept.begin(), std::move(texts));
    return kept.front();
}
using masking::ValueAction;

// The row every format shows for a value found, or for a keyword without one.
Row valueRow(const Options &options, const FoundValue &v)
{
    Row row;
    row.keyword = keywordTexts(v.keyword).printed;
    row.keywordAt = v.keywordAt + 1;
    row.outcome = nameText<OutcomeNames>(v.where);
    if (v.where == IdLocation::Found) {
        row.valueAt = v.valueAt + 1;
        row.length = v.length;
        if (options.showValues)
            row.value = printable(v.value);
    }
    if (options.command == Command::Mask)
        row.action = nameText<ActionNames>(v.action);
    return row;
}

// The finding that concerns value i, if any.
const Finding *findingOf(const FileResult &result, int i)
{
    for (const Finding &f : result.findings) {
        if (f.value == i)
            return &f;
    }
    return nullptr;
}

void failureFields(const FileResult &result, FileRows &rows)
{
    if (!result.failure)
        return;
    const QString step = masking::stepName(result.failure->step);
    QString reason = result.failure->reason;
    if (!result.failure->context.isEmpty())
        reason += QLatin1Char(' ') + result.failure->context;
    rows.failure = FailureRow{step, printedText(reason), failureText(step, rows.path, reason)};
}

// The header scope: the window's reading of the first 2000 bytes.
void headerRows(const Options &options, const FileResult &result, FileRows &rows)
{
    if (result.validHeader && options.command == Command::Inspect)
        rows.words << (*result.validHeader ? QStringLiteral("FCS") : QStringLiteral("not FCS"));
    QStringList nameWords;
    for (int i = 0; i < result.values.size(); ++i) {
        const FoundValue &v = result.values.at(i);
        Row row = valueRow(options, v);
        if (const Finding *f = findingOf(result, i)) {
            row.finding = findingName(f->kind);
            if (f->kind == FindingKind::InFileName) {
                row.remedy = f->remedy;
                row.note = QStringLiteral("the file name holds the value");
                nameWords << QStringLiteral("the file name holds the %1 value").arg(row.keyword) +
                                 valueWords(row);
            }
        }

        const QString &keyword = row.keyword;
        QString words;
        if (v.where == IdLocation::Absent) {
            words = keywordTexts(v.keyword).notFound;
        } else if (v.where == IdLocation::NoValue) {
            words = keyword +
                    QStringLiteral(" found at byte %1, but no value can be located")
                        .arg(row.keywordAt) +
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
        } else if (v.action == ValueAction::None) { // the write failed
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
        rows.rows.append(std::move(row));
    }
    rows.words << nameWords;
}

// A data set's CRC field: rewritten, already right, or left and needing a person.
void crcRow(const Options &options, const FileResult &result, const masking::CrcChange &crc,
            FileRows &rows)
{
    Row row;
    row.dataSet = crc.dataSet + 1;
    if (crc.action == masking::CrcAction::Updated) { // the bytes written besides values
        row.valueAt = crc.field.offset + 1;
        row.length = crc.field.size;
    }
    // The standard's CRC goes unnamed; another one is named.
    const QString variant = crc.variant == fcs::CrcVariant::Kermit
                                ? QString()
                                : QStringLiteral(" (%1)").arg(fcs::crcVariantName(crc.variant));
    switch (crc.action) {
    case masking::CrcAction::Updated:
        row.note = (options.dryRun ? QStringLiteral("its CRC would be rewritten to verify")
                    : result.ok()  ? QStringLiteral("its CRC rewritten to verify")
                                   : QStringLiteral("its CRC not rewritten")) +
                   variant;
        break;
    case masking::CrcAction::Resumed:
        row.note = QStringLiteral("its CRC already verifies with the values masked: an "
                                  "earlier run stopped after writing it") +
                   variant;
        break;
    default:
        row.finding = findingName(FindingKind::CrcNotVerifying);
        row.note = crc.valuesMasked
                       ? QStringLiteral("its CRC does not verify, and values there were "
                                        "masked before: a run may have stopped before "
                                        "rewriting it; left as it was")
                       : QStringLiteral("its CRC verifies under no known CRC, before masking "
                                        "or after: left as it was");
        row.remedy = masking::crcRemedy();
        break;
    }
    rows.words << QStringLiteral("data set %1: ").arg(row.dataSet) + row.note;
    rows.rows.append(std::move(row));
}

// mask and inspect --scope text: each occurrence of each keyword in the whole text part, the
// parts that cannot be read, the CRC fields.
void textRows(const Options &options, const FileResult &result, FileRows &rows)
{
    const bool mask = options.command == Command::Mask;
    if (!result.validHeader)
        return; // nothing, or not all, was read: the failure says so
    if (!*result.validHeader) {
        Row row;
        row.finding = findingName(FindingKind::NotFcs);
        row.note = mask ? QStringLiteral("not an FCS file: not written")
                        : QStringLiteral("not an FCS file: its text part cannot be read");
        row.remedy = masking::unreadableRemedy();
        rows.words << row.note;
        rows.rows.append(std::move(row));
        return;
    }
    rows.rows.reserve(result.values.size());
    rows.words.reserve(result.values.size() + 1);
    if (options.command == Command::Inspect)
        rows.words << QStringLiteral("FCS");
    for (int i = 0; i < result.values.size(); ++i) {
        const FoundValue &v = result.values.at(i);
        Row row = valueRow(options, v);
        if (v.where != IdLocation::Found) {
            rows.words << keywordTexts(v.keyword).notFound;
            rows.rows.append(std::move(row));
            continue;
        }
        row.dataSet = v.dataSet + 1;
        row.segment = segmentName(v.segment);
        QString words;
        words.reserve(row.keyword.size() + (row.value ? row.value->size() + 4 : 0) + 96);
        words += row.keyword;
        words += !mask                                ? QLatin1String(" found, ")
                 : !v.toMask                          ? QLatin1String(" found, nothing to mask, ")
                 : v.action == ValueAction::None      ? QLatin1String(" not masked, ")
                 : v.action == ValueAction::WouldMask ? QLatin1String(" would be masked, ")
                                                      : QLatin1String(" masked, ");
        appendPlace(words, row);
        const Finding *f = findingOf(result, i);
        if (f) {
            row.finding = findingName(f->kind);
            row.remedy = f->remedy;
            row.note = QStringLiteral("the file name holds the value");
        }
        appendValue(words, row);
        rows.words << words;
        if (f)
            rows.words << QStringLiteral("the file name holds the %1 value").arg(row.keyword);
        rows.rows.append(std::move(row));
    }
    for (const Finding &f : result.findings) {
        if (f.kind != FindingKind::Unreadable)
            continue;
        Row row;
        row.dataSet = f.dataSet + 1;
        if (f.segment)
            row.segment = segmentName(*f.segment);
        row.finding = findingName(f.kind);
        row.note = f.text + (mask ? QStringLiteral(": not masked there") : QString());
        row.remedy = f.remedy;
        rows.words << row.note;
        rows.rows.append(std::move(row));
    }
    for (const masking::CrcChange &crc : result.crcs) {
        if (crc.action != masking::CrcAction::None)
            crcRow(options, result, crc, rows);
    }
}

// audit: what still needs a person in the whole text part.
void auditRows(const Options &options, const FileResult &result, FileRows &rows)
{
    const fcs::TextReading &reading = result.reading;
    rows.rows.reserve(result.findings.size());
    rows.words.reserve(result.findings.size());
    for (const Finding &f : result.findings) {
        Row row;
        row.keyword = keywordTexts(f.keyword).printed;
        row.dataSet = f.dataSet + 1;
        row.finding = findingName(f.kind);
        row.remedy = printedText(f.remedy);
        row.note = printedText(f.text);
        if (f.kind != FindingKind::NotFcs && f.kind != FindingKind::Unreadable) {
            const fcs::DataSet &set = reading.dataSets.at(f.where.dataSet);
            const fcs::TextSegment &segment = set.segments.at(f.where.segment);
            const fcs::TextKeyword &k = segment.keywords.at(f.where.keyword);
            row.segment = segmentName(segment.kind);
            row.keywordAt = segment.nameRange(k).offset + 1;
            row.valueAt = f.at + 1;
            row.length = k.valueSize;
            if (options.showValues)
                row.value = printable(segment.value(k, set.delimiter));
        } else if (f.kind == FindingKind::NotFcs) {
            row.dataSet = 0;
        }
        // One allocation for the phrase: the place's words are short.
        QString words;
        words.reserve(row.note.size() + row.remedy.size() +
                      (row.value ? row.value->size() + 4 : 0) + 96);
        words += row.note;
        if (hasPlace(row)) {
            words += QLatin1String(" (");
            appendPlace(words, row);
            words += QLatin1Char(')');
        }
        appendValue(words, row);
        words += QLatin1String("; to clear it: ");
        words += row.remedy;
        rows.words << words;
        rows.rows.append(std::move(row));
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
    const FileResult &result = outcome.result;
    FileRows rows;
    // Under --quiet only a failure's line shows the path.
    if (!options.quiet || result.failure)
        rows.path = printedPath(path);
    const QString refusal = !outcome.refusal.isEmpty() ? outcome.refusal
                            : result.withheld          ? withheldRefusal()
                                                       : QString();
    if (!refusal.isEmpty()) {
        // mask chose not to write it: that alone is its report, whatever else was read.
        rows.refusal = printedText(refusal);
        rows.attention = true;
        if (!options.quiet) {
            Row row;
            row.finding = QStringLiteral("refused");
            row.action = nameText<ActionNames>(ValueAction::None);
            row.note = rows.refusal;
            rows.words << row.note;
            rows.rows.append(std::move(row));
        }
        return rows;
    }
    if (result.validHeader)
        rows.fcs = *result.validHeader;
    rows.attention = result.attention;
    rows.masked = result.masked();
    failureFields(result, rows);
    rows.listed = options.command != Command::Audit || rows.failure || rows.attention;
    // Nothing reads the rows under --quiet: only the tally and the failure's line.
    if (options.quiet)
        return rows;
    if (options.command == Command::Audit)
        auditRows(options, result, rows);
    else if (options.wholeText())
        textRows(options, result, rows);
    else
        headerRows(options, result, rows);
    return rows;
}

} // namespace keyblot::cli
