// SPDX-License-Identifier: MIT
#include "report_rows.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace keyblot::cli {

using masking::IdLocation;
namespace fcs = masking::fcs;

namespace {

using masking::FindingKind;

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

const QString &findingName(FindingKind kind)
{
    return nameText<masking::FindingKindNames>(kind);
}

// The segment as the text format's places name it.
const char *segmentWord(fcs::SegmentKind kind)
{
    switch (kind) {
    case fcs::SegmentKind::PrimaryText:
        return "primary TEXT";
    case fcs::SegmentKind::SupplementalText:
        return "supplemental TEXT";
    case fcs::SegmentKind::Analysis:
        break;
    }
    return "ANALYSIS";
}

// The segment as the other formats' column names it.
QString segmentName(fcs::SegmentKind kind)
{
    switch (kind) {
    case fcs::SegmentKind::PrimaryText:
        return QStringLiteral("primary");
    case fcs::SegmentKind::SupplementalText:
        return QStringLiteral("supplemental");
    case fcs::SegmentKind::Analysis:
        break;
    }
    return QStringLiteral("analysis");
}

// A phrase of the text format, in the file's one UTF-8 buffer, as the report prints it. Its
// parts are copied into room made ahead (the buffer holds spare bytes past the last phrase
// until endPhrases cuts them off): a part costs a copy, not a call. "; " comes before all but
// the first.
class Phrase
{
public:
    explicit Phrase(FileRows &rows) : m_rows(rows)
    {
        m_begin = rows.words.data();
        m_end = m_begin + rows.words.size();
        m_at = m_begin + (rows.wordEnds.isEmpty() ? 0 : rows.wordEnds.back());
        if (!rows.wordEnds.isEmpty())
            put("; ");
    }

    void put(std::string_view text)
    {
        std::memcpy(room(qsizetype(text.size())), text.data(), text.size());
        m_at += text.size();
    }

    // UTF-8 made already.
    void putUtf8(const QByteArray &bytes)
    {
        put(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    }

    void put(qint64 n)
    {
        room(20);
        m_at = std::to_chars(m_at, m_end, n).ptr;
    }

    // Most of what goes in is ASCII: checked, then copied unit by unit.
    void put(QStringView text)
    {
        if (!isAscii(text)) {
            const QByteArray utf8 = text.toUtf8();
            put(std::string_view(utf8.constData(), std::size_t(utf8.size())));
            return;
        }
        copyAscii(text, room(text.size()));
        m_at += text.size();
    }

    // Text made by the program or the system, printed (see printedText).
    void putPrinted(const QString &text)
    {
        const qsizetype n = text.size();
        const auto *from = reinterpret_cast<const char16_t *>(text.constData());
        char16_t escaped = 0; // a loop the compiler vectorizes in 16-bit lanes, as the copy below
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t u = from[i];
            escaped |= char16_t(char16_t(u - 0x20) >= 0x5f) | char16_t(u == 0x5c);
        }
        if (escaped != 0) {
            put(printedText(text));
            return;
        }
        char *to = room(n);
        for (qsizetype i = 0; i < n; ++i)
            to[i] = char(from[i]);
        m_at += n;
    }

    void end() { m_rows.wordEnds.append(m_at - m_begin); }

private:
    char *room(qsizetype n)
    {
        if (m_end - m_at < n)
            grow(n);
        return m_at;
    }

    void grow(qsizetype n)
    {
        QByteArray &words = m_rows.words;
        const qsizetype used = m_at - m_begin;
        words.resize(std::max(used + n + 256, 2 * words.size()));
        m_begin = words.data();
        m_at = m_begin + used;
        m_end = m_begin + words.size();
    }

    FileRows &m_rows;
    char *m_begin;
    char *m_at;
    char *m_end;
};

// The spare bytes past the last phrase cut off.
void endPhrases(FileRows &rows)
{
    rows.words.resize(rows.wordEnds.isEmpty() ? 0 : rows.wordEnds.back());
}

void addPhrase(FileRows &rows, QStringView text)
{
    Phrase out(rows);
    out.put(text);
    out.end();
}

void addPhrase(FileRows &rows, std::string_view text)
{
    Phrase out(rows);
    out.put(text);
    out.end();
}

void addPhrase(FileRows &rows, const QByteArray &utf8)
{
    Phrase out(rows);
    out.putUtf8(utf8);
    out.end();
}

// ": "<value>"", a quote in the value escaped.
void putValue(Phrase &out, const std::optional<QString> &printed)
{
    if (!printed)
        return;
    out.put(": \"");
    if (!printed->contains(QLatin1Char('"'))) {
        out.put(*printed);
    } else {
        QString quoted;
        for (QChar c : *printed) {
            if (c == QLatin1Char('"'))
                quoted += QLatin1Char('\\');
            quoted += c;
        }
        out.put(quoted);
    }
    out.put("\"");
}

// Where a value lies, in words: "data set 2, supplemental TEXT, value at byte 2341, 9 bytes".
struct Place
{
    qint64 dataSet = 0;
    const char *segment = nullptr;
    qint64 valueAt = 0;
    qint64 length = -1;

    bool any() const { return dataSet > 0 || segment || valueAt > 0; }
};

void putPlace(Phrase &out, const Place &place)
{
    bool first = true;
    const auto comma = [&] {
        if (!first)
            out.put(", ");
        first = false;
    };
    if (place.dataSet > 0) {
        comma();
        out.put("data set ");
        out.put(place.dataSet);
    }
    if (place.segment) {
        comma();
        out.put(place.segment);
    }
    if (place.valueAt > 0) {
        comma();
        out.put("value at byte ");
        out.put(place.valueAt);
        if (place.length == 1) {
            out.put(", 1 byte");
        } else {
            out.put(", ");
            out.put(place.length);
            out.put(" bytes");
        }
    }
}

using masking::FileResult;
using masking::Finding;
using masking::FoundValue;

using masking::ValueAction;

bool textFormat(const Options &options)
{
    return options.format == Format::Text;
}

// The value as printed, with --show-values, where one was located.
std::optional<QString> shownValue(const Options &options, const FoundValue &v)
{
    if (options.showValues && v.where == IdLocation::Found)
        return printable(v.value);
    return std::nullopt;
}

// An entry that stands for the values of its keyword past the listed ones (FoundValue::count):
// "5160700 more values from here on", and what was done to them.
QString alikeValues(const Options &options, const FoundValue &v)
{
    QString words = QStringLiteral("%1 more values from here on").arg(v.count);
    if (options.command != Command::Mask)
        return words;
    if (v.countToMask == 0)
        return words + QStringLiteral(": nothing to mask");
    if (v.action == ValueAction::None)
        return words + QStringLiteral(": not masked");
    return words + QStringLiteral(": %1 %2")
                       .arg(v.countToMask)
                       .arg(v.action == ValueAction::WouldMask ? QStringLiteral("would be masked")
                                                               : QStringLiteral("masked"));
}

// A finding that stands for those alike past the listed ones (Finding::count): its words and
// how many they are.
QString alikeCount(const Finding &f)
{
    return f.count > 1 ? QStringLiteral(": %1 findings alike from here on").arg(f.count)
                       : QString();
}

QString alikeFindings(const Finding &f)
{
    return f.text + alikeCount(f);
}

// The row every format but text shows for a value found, or for a keyword without one.
Row valueRow(const Options &options, const FoundValue &v)
{
    Row row;
    row.keyword = printable(v.keyword);
    row.keywordAt = v.keywordAt + 1;
    row.outcome = nameText<OutcomeNames>(v.where);
    if (v.where == IdLocation::Found) {
        row.valueAt = v.valueAt + 1;
        row.length = v.length;
    }
    row.value = shownValue(options, v);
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
    rows.failure = FailureRow{step, printedText(reason),
                              failureText(step, QString::fromUtf8(rows.path), reason)};
}

bool isNameFinding(const Finding &f)
{
    return f.kind == FindingKind::InFileName || f.kind == FindingKind::InDirectoryName;
}

QString nameNote(const Finding &f)
{
    return f.kind == FindingKind::InFileName ? QStringLiteral("the file name holds the value")
                                             : QStringLiteral("a directory's name holds the value");
}

// Each finding after the first of value i that a name holds it: a row of its own, as row.
void addNameRows(const FileResult &result, int i, const Row &row, FileRows &rows)
{
    bool first = true;
    for (const Finding &f : result.findings) {
        if (f.value != i || !isNameFinding(f))
            continue;
        if (!std::exchange(first, false)) {
            Row more = row;
            more.finding = findingName(f.kind);
            more.remedy = f.remedy;
            more.note = nameNote(f);
            rows.rows.append(std::move(more));
        }
    }
}

// "the file name holds the <keyword> value", "a directory's name holds ..."
void addNamePhrase(FileRows &rows, const Finding &f, const QByteArray &keyword,
                   const std::optional<QString> &value)
{
    Phrase out(rows);
    out.put(f.kind == FindingKind::InFileName ? "the file name holds the "
                                              : "a directory's name holds the ");
    out.putUtf8(keyword);
    out.put(" value");
    putValue(out, value);
    out.end();
}

// The header scope: the window's reading of the first 2000 bytes.
void headerRows(const Options &options, const FileResult &result, FileRows &rows)
{
    if (!textFormat(options)) {
        for (int i = 0; i < result.values.size(); ++i) {
            Row row = valueRow(options, result.values.at(i));
            if (const Finding *f = findingOf(result, i)) {
                row.finding = findingName(f->kind);
                if (isNameFinding(*f)) {
                    row.remedy = f->remedy;
                    row.note = nameNote(*f);
                }
            }
            rows.rows.append(row);
            addNameRows(result, i, row, rows);
        }
        return;
    }
    const bool mask = options.command == Command::Mask;
    rows.words.resize(16 + 96 * result.values.size()); // room for the phrases
    if (result.validHeader && options.command == Command::Inspect)
        addPhrase(rows, *result.validHeader ? std::string_view("FCS") : "not FCS");
    for (const FoundValue &v : result.values) {
        const QByteArray keyword = printable(v.keyword).toUtf8();
        if (v.where == IdLocation::Absent) {
            addPhrase(rows, keyword + " not found");
            continue;
        }
        Phrase out(rows);
        out.putUtf8(keyword);
        if (v.where == IdLocation::NoValue) {
            out.put(" found at byte ");
            out.put(v.keywordAt + 1);
            out.put(mask ? ", but no value can be located: not masked"
                         : ", but no value can be located");
        } else if (!mask) {
            out.put(" found, value at byte ");
            out.put(v.valueAt + 1);
            out.put(", ");
            out.put(v.length);
            out.put(" bytes");
            putValue(out, shownValue(options, v));
        } else if (v.length == 0) {
            out.put(" found, empty value at byte ");
            out.put(v.valueAt + 1);
            out.put(": nothing to mask");
        } else if (v.action == ValueAction::None) { // the write failed
            out.put(" found, value at byte ");
            out.put(v.valueAt + 1);
            out.put(", ");
            out.put(v.length);
            out.put(" bytes: not masked");
        } else {
            out.put(options.dryRun ? " would be masked, " : " masked, ");
            out.put(v.length);
            out.put(" bytes at byte ");
            out.put(v.valueAt + 1);
            putValue(out, shownValue(options, v));
        }
        out.end();
    }
    // The file name's phrases come after every value's.
    for (int i = 0; i < result.values.size(); ++i) {
        for (const Finding &f : result.findings) {
            if (f.value != i || !isNameFinding(f))
                continue;
            const FoundValue &v = result.values.at(i);
            addNamePhrase(rows, f, printable(v.keyword).toUtf8(), shownValue(options, v));
        }
    }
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
    case masking::CrcAction::FormUnknown:
        row.finding = findingName(FindingKind::CrcNotVerifying);
        row.note = QStringLiteral("its CRC verified, but reads alike in decimal and "
                                  "hexadecimal: no new value can be written in its form; left "
                                  "as it was");
        row.remedy = masking::crcRemedy();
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
    if (textFormat(options)) {
        Phrase out(rows);
        out.put("data set ");
        out.put(row.dataSet);
        out.put(": ");
        out.put(row.note);
        out.end();
    } else {
        rows.rows.append(std::move(row));
    }
}

// mask and inspect --scope text: each occurrence of each keyword in the whole text part, the
// parts that cannot be read, the CRC fields.
void textRows(const Options &options, const FileResult &result, FileRows &rows)
{
    const bool mask = options.command == Command::Mask;
    const bool text = textFormat(options);
    if (!result.validHeader)
        return; // nothing, or not all, was read: the failure says so
    if (!*result.validHeader) {
        const QString note = mask ? QStringLiteral("not an FCS file: not written")
                                  : QStringLiteral("not an FCS file: its text part cannot be read");
        if (text) {
            addPhrase(rows, note);
        } else {
            Row row;
            row.finding = findingName(FindingKind::NotFcs);
            row.note = note;
            row.remedy = masking::unreadableRemedy();
            rows.rows.append(std::move(row));
        }
        return;
    }
    if (text) {
        rows.words.resize(16 + 120 * result.values.size()); // room for the phrases
        if (options.command == Command::Inspect)
            addPhrase(rows, std::string_view("FCS"));
    } else {
        rows.rows.reserve(result.values.size());
    }
    for (int i = 0; i < result.values.size(); ++i) {
        const FoundValue &v = result.values.at(i);
        const Finding *f = findingOf(result, i);
        if (!text) {
            Row row = valueRow(options, v);
            if (v.where == IdLocation::Found) {
                row.dataSet = v.dataSet + 1;
                row.segment = segmentName(v.segment);
                if (v.count > 1)
                    row.note = alikeValues(options, v);
                if (f) {
                    row.finding = findingName(f->kind);
                    row.remedy = f->remedy;
                    row.note +=
                        (row.note.isEmpty() ? QString() : QStringLiteral("; ")) + nameNote(*f);
                }
            }
            rows.rows.append(row);
            addNameRows(result, i, row, rows);
            continue;
        }
        const QByteArray keyword = printable(v.keyword).toUtf8();
        if (v.where != IdLocation::Found) {
            addPhrase(rows, keyword + " not found");
            continue;
        }
        Phrase out(rows);
        out.putUtf8(keyword);
        if (v.count > 1) {
            // "PATIENT ID: 5160700 more values from here on (data set 1, ...): 5160700 masked"
            const QString words = alikeValues(options, v);
            const qsizetype colon = words.indexOf(QLatin1Char(':'));
            out.put(": ");
            out.put(QStringView(words).first(colon < 0 ? words.size() : colon));
            out.put(" (");
            putPlace(out, {v.dataSet + 1, segmentWord(v.segment), v.valueAt + 1, v.length});
            out.put(")");
            if (colon >= 0)
                out.put(QStringView(words).sliced(colon));
            putValue(out, shownValue(options, v));
            out.end();
            for (const Finding &n : result.findings) {
                if (n.value == i && isNameFinding(n))
                    addNamePhrase(rows, n, keyword, std::nullopt);
            }
            continue;
        }
        out.put(!mask                                ? " found, "
                : !v.toMask                          ? " found, nothing to mask, "
                : v.action == ValueAction::None      ? " not masked, "
                : v.action == ValueAction::WouldMask ? " would be masked, "
                                                     : " masked, ");
        putPlace(out, {v.dataSet + 1, segmentWord(v.segment), v.valueAt + 1, v.length});
        putValue(out, shownValue(options, v));
        out.end();
        for (const Finding &n : result.findings) {
            if (n.value == i && isNameFinding(n))
                addNamePhrase(rows, n, keyword, std::nullopt);
        }
    }
    for (const Finding &f : result.findings) {
        if (f.kind != FindingKind::Unreadable && f.kind != FindingKind::NotVouched)
            continue;
        const QString note = f.text + (mask ? QStringLiteral(": not masked there") : QString());
        if (text) {
            addPhrase(rows, note);
            continue;
        }
        Row row;
        row.dataSet = f.dataSet + 1;
        if (f.segment)
            row.segment = segmentName(*f.segment);
        if (f.kind == FindingKind::NotVouched && !f.keyword.isEmpty()) {
            row.keyword = printable(f.keyword);
            row.keywordAt = f.at + 1;
        }
        row.finding = findingName(f.kind);
        row.note = note;
        row.remedy = f.remedy;
        rows.rows.append(std::move(row));
    }
    for (const masking::CrcChange &crc : result.crcs) {
        if (crc.action != masking::CrcAction::None)
            crcRow(options, result, crc, rows);
    }
}

bool asciiName(QByteArrayView name)
{
    return std::all_of(name.begin(), name.end(), [](char c) { return uchar(c) < 0x80; });
}

// A finding's text, printed. The core writes each name as masking::nameText reads it; a name
// that is not ASCII is put back as its own bytes print, a byte that is not UTF-8 as "\xHH".
QString printedNote(const Finding &f)
{
    QString out;
    QStringView rest = f.text;
    for (const QByteArray *name : {&f.keyword, &f.otherKeyword}) {
        if (asciiName(*name))
            continue;
        const QString read = masking::nameText(*name);
        const qsizetype at = rest.indexOf(read);
        if (at < 0)
            continue;
        out += printedText(rest.first(at).toString()) + printable(*name);
        rest = rest.sliced(at + read.size());
    }
    return out + printedText(rest.toString());
}

// audit: what still needs a person in the whole text part.
void auditRows(const Options &options, const FileResult &result, FileRows &rows)
{
    const fcs::TextReading &reading = result.reading;
    const bool text = textFormat(options);
    if (text) {
        qsizetype size = 0;
        for (const Finding &f : result.findings)
            size += f.text.size() + f.remedy.size() + 128;
        rows.words.resize(size); // room for the phrases
    } else {
        rows.rows.reserve(result.findings.size());
    }
    for (const Finding &f : result.findings) {
        Place place;
        place.dataSet = f.kind == FindingKind::NotFcs ? 0 : f.dataSet + 1;
        const fcs::TextKeyword *k = nullptr;
        const fcs::TextSegment *segment = nullptr;
        std::optional<QString> value;
        if (f.kind != FindingKind::NotFcs && f.kind != FindingKind::Unreadable &&
            f.kind != FindingKind::CrcNotVerifying && f.kind != FindingKind::NotVouched) {
            // A value that another keyword holds is placed where that one lies.
            const fcs::Occurrence &o = f.kind == FindingKind::InOtherValue ? f.other : f.where;
            const fcs::DataSet &set = reading.dataSets.at(o.dataSet);
            segment = &set.segments.at(o.segment);
            k = &segment->keywords.at(o.keyword);
            place.segment = segmentWord(segment->kind);
            place.valueAt = f.at + 1;
            place.length = k->valueSize;
            if (options.showValues)
                value = printable(segment->value(*k, set.delimiter));
        }
        if (text) {
            Phrase out(rows);
            if (asciiName(f.keyword) && asciiName(f.otherKeyword))
                out.putPrinted(alikeFindings(f));
            else
                out.put(QStringView(printedNote(f) + alikeCount(f)));
            if (place.any()) {
                out.put(" (");
                putPlace(out, place);
                out.put(")");
            }
            putValue(out, value);
            out.put("; to clear it: ");
            out.putPrinted(f.remedy);
            out.end();
            continue;
        }
        Row row;
        row.keyword = printable(f.keyword);
        row.dataSet = int(place.dataSet);
        row.finding = findingName(f.kind);
        row.remedy = printedText(f.remedy);
        row.note = printedNote(f) + alikeCount(f);
        if (f.kind == FindingKind::NotVouched && !f.keyword.isEmpty())
            row.keywordAt = f.at + 1;
        if (k) {
            row.segment = segmentName(segment->kind);
            row.keywordAt = segment->nameRange(*k).offset + 1;
            row.valueAt = place.valueAt;
            row.length = place.length;
            row.value = std::move(value);
        }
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
    FileRows rows;
    rowsFor(options, path, outcome, rows);
    return rows;
}

void rowsFor(const Options &options, const platform::NativePath &path, const FileOutcome &outcome,
             FileRows &rows)
{
    const FileResult &result = outcome.result;
    {
        QByteArray words = std::move(rows.words); // its capacity serves this file's phrases
        words.resize(0);
        rows = FileRows();
        rows.words = std::move(words);
    }
    // Under --quiet only a failure's line shows the path.
    if (!options.quiet || result.failure)
        rows.path = printedPathBytes(path);
    if (!outcome.sha256.isEmpty()) {
        rows.sha256 = outcome.sha256.toHex();
        if (!options.manifest.isEmpty())
            rows.hashedPath = path;
    }
    const QString refusal = !outcome.refusal.isEmpty() ? outcome.refusal
                            : result.withheld          ? withheldRefusal()
                                                       : QString();
    if (!refusal.isEmpty()) {
        // mask chose not to write it: that alone is its report, whatever else was read.
        rows.refusal = printedText(refusal);
        rows.attention = true;
        if (options.quiet) {
        } else if (textFormat(options)) {
            addPhrase(rows, rows.refusal);
            endPhrases(rows);
        } else {
            Row row;
            row.finding = QStringLiteral("refused");
            row.action = nameText<ActionNames>(ValueAction::None);
            row.note = rows.refusal;
            rows.rows.append(std::move(row));
        }
        return;
    }
    if (result.validHeader)
        rows.fcs = *result.validHeader;
    rows.attention = result.attention;
    rows.masked = result.masked();
    failureFields(result, rows);
    // A page lists every file, so that it holds each file's SHA-256.
    rows.listed = options.command != Command::Audit || options.format == Format::Html ||
                  rows.failure || rows.attention;
    // Nothing reads the rows under --quiet: only the tally and the failure's line.
    if (options.quiet)
        return;
    if (options.command == Command::Audit)
        auditRows(options, result, rows);
    else if (options.wholeText())
        textRows(options, result, rows);
    else
        headerRows(options, result, rows);
    endPhrases(rows);
}

} // namespace keyblot::cli
