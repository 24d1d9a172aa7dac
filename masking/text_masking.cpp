// SPDX-License-Identifier: MIT
#include "text_masking.h"

#include "masking/fcs_crc.h"
#include "masking/header_scan.h"
#include "masking/witness.h"
#include "platform/file_slot.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace keyblot::masking {

using fcs::ByteRange;
using fcs::TextSegment;

namespace {

// The CRC covers whole data sets, DATA included; it is read in pieces of this size.
constexpr qint64 CrcChunk = qint64(1) << 20;

// A segment in which something is masked. Its bytes as they will be are made a piece at a time
// where they are needed (MaskedBytes): a text of millions of values is never copied whole.
struct ChangedSegment
{
    int dataSet = 0;
    int segment = 0;
    // Its changes: FileResult::changes [firstChange, endChange), the ones to write masked.
    qsizetype firstChange = 0;
    qsizetype endChange = 0;
};

// The value ranges masked in one changed segment, in file order, read from the changes.
class MaskedRanges
{
public:
    MaskedRanges(const QList<ValueChange> &changes, const ChangedSegment &c)
        : m_at(changes.constData() + c.firstChange), m_end(changes.constData() + c.endChange)
    {
        skip();
    }
    bool done() const { return m_at == m_end; }
    const ByteRange &operator*() const { return m_at->value; }
    const ByteRange *operator->() const { return &m_at->value; }
    void next()
    {
        ++m_at;
        skip();
    }

private:
    void skip()
    {
        while (m_at != m_end && !m_at->write)
            ++m_at;
    }
    const ValueChange *m_at;
    const ValueChange *m_end;
};

// A changed segment's bytes as they will be: the bytes read, each masked range "X", made into
// a caller's buffer one piece at a time, the pieces in file order.
class MaskedBytes
{
public:
    MaskedBytes(const FileResult &result, const ChangedSegment &c)
        : m_segment(&result.reading.dataSets.at(c.dataSet).segments.at(c.segment)),
          m_masks(result.changes, c)
    {}
    const ByteRange &range() const { return m_segment->range; }
    // The bytes at [from, from + size) of the file, which lie in the segment, into out; from
    // never goes back.
    void copy(qint64 from, qint64 size, char *out)
    {
        const qint64 end = from + size;
        std::memcpy(out, m_segment->bytes.constData() + (from - range().offset), std::size_t(size));
        while (!m_masks.done() && m_masks->end() <= from)
            m_masks.next();
        for (MaskedRanges m = m_masks; !m.done() && m->offset < end; m.next()) {
            const qint64 lo = qMax(from, m->offset);
            std::memset(out + (lo - from), MaskLetter, std::size_t(qMin(end, m->end()) - lo));
        }
    }

private:
    const TextSegment *m_segment;
    MaskedRanges m_masks;
};

bool fail(FileResult &result, Step step, const QString &reason)
{
    result.failure = StepFailure{step, reason, {}};
    return false;
}

enum class Holds { Same, Other, Unread };

// Whether the file holds at range the bytes that expected(offset, size) gives, read and compared
// a piece at a time: a text of 64 MiB is compared without a second copy of it.
template <typename Expected>
Holds fileHolds(RandomAccess &file, const ByteRange &range, QByteArray &piece, Expected expected)
{
    for (qint64 at = 0; at < range.size; at += CrcChunk) {
        const qint64 n = qMin(CrcChunk, range.size - at);
        if (!file.readAt(range.offset + at, n, piece))
            return Holds::Unread;
        if (QByteArrayView(piece) != expected(range.offset + at, n))
            return Holds::Other;
    }
    return Holds::Same;
}

// The masked segment must read as the same keywords: placed at the same bytes, with the same
// names in the same order at the same places, every masked range exactly one keyword's value
// and all "X" once masked. The check masks the segment where the reading stored it and puts
// each masked value back after the parse, so that a text of millions of values takes no copy.
QString checkMasked(FileResult &result, const ChangedSegment &after)
{
    fcs::TextReading &reading = result.reading;
    const fcs::DataSet &set = reading.dataSets.at(after.dataSet);
    const TextSegment &before = set.segments.at(after.segment);
    const ByteRange windowRange{before.range.offset - before.edgeBefore.size(),
                                before.edgeBefore.size() + before.range.size +
                                    before.edgeAfter.size()};
    // Storage shared with another reading is not written to: that one gets a copy.
    QByteArray copy;
    char *window = nullptr;
    if (reading.storage.isDetached()) {
        window = reading.storage.data() + before.storageAt;
    } else {
        copy = QByteArray(before.edgeBefore.constData(), windowRange.size);
        window = copy.data();
    }
    char *const bytes = window + before.edgeBefore.size();
    // In the segment and in file order, none over another: each is put back as it was.
    qint64 from = before.range.offset;
    for (MaskedRanges range(result.changes, after); !range.done(); range.next()) {
        if (range->offset < from || range->end() > before.range.end())
            return QStringLiteral("the masked text changes a byte outside the values");
        from = range->end();
    }
    // The values as they were, one after the other, to put back.
    QByteArray kept;
    for (MaskedRanges range(result.changes, after); !range.done(); range.next()) {
        char *const value = bytes + (range->offset - before.range.offset);
        kept.append(value, range->size);
        std::memset(value, MaskLetter, std::size_t(range->size));
    }
    const QString differs = QStringLiteral("read again, the masked text gives other keywords");
    const auto check = [&]() -> QString {
        // The reader's own choice, made again on the bytes as they will be.
        const char delimiter = before.kind == fcs::SegmentKind::PrimaryText ? '\0' : set.delimiter;
        // Compared with the keywords read before as it goes, not kept: the text may hold
        // millions.
        const fcs::SegmentChoice again =
            fcs::chooseSegment(window, windowRange, before.declared, reading.fileSize, delimiter,
                               set.version, &before.keywords);
        if (again.problem != fcs::TextProblem::None || again.begin != before.range.offset ||
            again.parse.size != before.range.size || !again.parse.asExpected)
            return differs;
        // Each masked range is one keyword's value, so no name and no other value changed.
        MaskedRanges masks(result.changes, after);
        for (const fcs::TextKeyword &k : before.keywords) {
            const ByteRange own = before.valueRange(k);
            if (!masks.done() && masks->offset < own.offset)
                return QStringLiteral("the masked text changes a byte outside the values");
            if (masks.done() || *masks != own)
                continue;
            if (!allMasked(QByteArrayView(bytes + k.valueAt, k.valueSize)))
                return differs;
            masks.next();
        }
        if (!masks.done())
            return QStringLiteral("the masked text changes a byte outside the values");
        return {};
    };
    const QString wrong = check();
    const char *was = kept.constData();
    for (MaskedRanges range(result.changes, after); !range.done(); range.next()) {
        std::memcpy(bytes + (range->offset - before.range.offset), was, std::size_t(range->size));
        was += range->size;
    }
    return wrong;
}

} // namespace

bool isLayoutKeyword(QByteArrayView name)
{
    if (name.isEmpty())
        return false;
    if (name.front() != '$') {
        // The offsets without "$", which the reader also weighs: most names end here.
        static constexpr QByteArrayView bare[] = {"BEGINANALYSIS", "ENDANALYSIS", "BEGINDATA",
                                                  "ENDDATA",       "BEGINSTEXT",  "ENDSTEXT",
                                                  "NEXTDATA"};
        return std::any_of(std::begin(bare), std::end(bare),
                           [name](QByteArrayView b) { return fcs::sameName(name, b); });
    }
    static constexpr QByteArrayView fixed[] = {
        "$BEGINANALYSIS", "$ENDANALYSIS", "$BEGINDATA", "$ENDDATA",  "$BEGINSTEXT",
        "$ENDSTEXT",      "$NEXTDATA",    "$BYTEORD",   "$DATATYPE", "$MODE",
        "$PAR",           "$TOT",         "$CSMODE",    "$CSVBITS",  "$UNICODE",
    };
    for (QByteArrayView f : fixed) {
        if (fcs::sameName(name, f))
            return true;
    }
    // "$P" or "$CSV", a parameter or subset number, then what it says: how parameter n is
    // stored, scaled and named ($PnB, $PnDATATYPE, $PnE, $PnG, $PnN, $PnR), or how subset n
    // is flagged ($CSVnFLAG).
    const auto numbered = [name](QByteArrayView prefix,
                                 std::initializer_list<QByteArrayView> ends) {
        if (name.size() <= prefix.size() || !fcs::sameName(name.first(prefix.size()), prefix))
            return false;
        qsizetype i = prefix.size();
        const qsizetype digits = i;
        while (i < name.size() && name[i] >= '0' && name[i] <= '9')
            ++i;
        if (i == digits)
            return false;
        const QByteArrayView rest = name.sliced(i);
        return std::any_of(ends.begin(), ends.end(),
                           [rest](QByteArrayView e) { return fcs::sameName(rest, e); });
    };
    return numbered("$P", {"B", "DATATYPE", "E", "G", "N", "R"}) || numbered("$CSV", {"FLAG"});
}

void addCrcFindings(FileResult &result, bool afterPass)
{
    for (const CrcChange &crc : std::as_const(result.crcs)) {
        if (crc.action != CrcAction::NotVerifying &&
            (crc.action != CrcAction::FormUnknown || !afterPass))
            continue;
        Finding &f = result.findings.emplace_back();
        f.kind = FindingKind::CrcNotVerifying;
        f.dataSet = crc.dataSet;
        f.at = crc.field.offset;
        f.text = crc.action == CrcAction::NotVerifying
                     ? QStringLiteral("the CRC of data set %1 does not verify").arg(crc.dataSet + 1)
                     : QStringLiteral("the CRC of data set %1 reads alike in decimal and "
                                      "hexadecimal, so no new value can be written in its form")
                           .arg(crc.dataSet + 1);
        f.remedy = crcRemedy();
    }
}

bool asksForLayout(QByteArrayView keyword)
{
    const QList<QByteArray> forms = fcs::nameForms(keyword);
    return std::any_of(forms.cbegin(), forms.cend(),
                       [](const QByteArray &form) { return isLayoutKeyword(form); });
}

bool canHoldValue(QByteArrayView name)
{
    return !isLayoutKeyword(name);
}

bool FileResult::masked() const
{
    return std::any_of(values.cbegin(), values.cend(),
                       [](const FoundValue &v) { return v.action != ValueAction::None; });
}

void FileResult::reset()
{
    QByteArray storage = std::move(reading.storage);
    QList<fcs::DataSet> dataSets = std::move(reading.dataSets);
    QList<FoundValue> keptValues = std::move(values);
    QList<ValueChange> keptChanges = std::move(changes);
    *this = FileResult();
    storage.resize(0);
    dataSets.clear();
    keptValues.clear();
    keptChanges.clear();
    reading.storage = std::move(storage);
    reading.dataSets = std::move(dataSets);
    values = std::move(keptValues);
    changes = std::move(keptChanges);
}

qsizetype FileResult::maskedValues() const
{
    return std::count_if(changes.cbegin(), changes.cend(),
                         [](const ValueChange &c) { return c.write; });
}

namespace {

// Read: the whole text part into result.reading. False, failing at Step::Read, when the
// system refused a read; a file that is not FCS is read, with no valid header.
bool readPart(RandomAccess &file, FileResult &result)
{
    fcs::readText(file, result.reading);
    if (result.reading.outcome() == fcs::ReadOutcome::Failed)
        return fail(result, Step::Read, result.reading.readError);
    result.validHeader = result.reading.validHeader();
    return true;
}

// Occurrences: every occurrence of a keyword becomes a change, and each keyword asked its
// values (FileResult::values): ListedAlike of them, then one that stands for the rest. Each
// keyword's names are read once, in one pass over the text.
void listOccurrences(FileResult &result, const QList<QByteArray> &keywords)
{
    const fcs::TextReading &reading = result.reading;
    const fcs::NameSet wanted(keywords);
    struct Match
    {
        qsizetype change;
        int keyword;
        QByteArrayView name; // as stored
        int next = -1;       // the next of the same keyword
    };
    // Past ListedAlike matches of a keyword, the next one stands for the rest, counted here.
    struct Listed
    {
        qsizetype matches = 0;
        qsizetype rest = 0; // after the one that stands for them
        qsizetype restToMask = 0;
    };
    QVarLengthArray<Listed, 32> listed(keywords.size());
    QVarLengthArray<Match, 32> matches;
    QVarLengthArray<fcs::NameReading, 8> readings;
    QList<ValueChange> &changes = result.changes;
    const auto match = [&](qsizetype change, int keyword, QByteArrayView name, bool write) {
        Listed &l = listed[keyword];
        if (++l.matches <= ListedAlike + 1) {
            matches.append({change, keyword, name});
        } else {
            ++l.rest;
            l.restToMask += write ? 1 : 0;
        }
    };
    for (int s = 0; s < reading.dataSets.size(); ++s) {
        const fcs::DataSet &set = reading.dataSets.at(s);
        for (int g = 0; g < set.segments.size(); ++g) {
            const TextSegment &segment = set.segments.at(g);
            const fcs::TextKeyword *const keys = segment.keywords.constData();
            const fcs::TextKeyword *const end = keys + segment.keywords.size();
            const char *const bytes = segment.bytes.constData();
            for (const fcs::TextKeyword *at = keys; at != end; ++at) {
                const fcs::TextKeyword &kw = *at;
                const qsizetype change = changes.size();
                const bool write = !allMasked(segment.rawValue(kw));
                if (!kw.afterEmpty) {
                    const QByteArrayView name(bytes + kw.nameAt, kw.nameSize); // segment.name
                    if (!wanted.forEach(name, [&](int i) { match(change, i, name, write); }))
                        continue;
                } else {
                    readings.clear();
                    if (!fcs::namesGoneBy(segment, at - keys, set.delimiter, wanted, readings))
                        continue;
                    for (const fcs::NameReading &r : std::as_const(readings))
                        match(change, r.name, r.reading, write);
                }
                changes.append(
                    {segment.valueRange(kw), int(at - keys), qint16(s), qint8(g), write});
            }
        }
    }
    result.values.reserve(keywords.size() + matches.size());
    // Each keyword's matches, in file order.
    QVarLengthArray<int, 32> first(keywords.size(), -1);
    QVarLengthArray<int, 32> last(keywords.size(), -1);
    for (qsizetype m = 0; m < matches.size(); ++m) {
        const int i = matches[m].keyword;
        (last[i] < 0 ? first[i] : matches[last[i]].next) = int(m);
        last[i] = int(m);
    }
    for (qsizetype i = 0; i < keywords.size(); ++i) {
        const QByteArray &keyword = keywords.at(i);
        if (first[i] < 0) {
            result.values.emplace_back().keyword = keyword;
            continue;
        }
        for (int m = first[i]; m >= 0; m = matches[m].next) {
            const ValueChange &change = changes.at(matches[m].change);
            const fcs::DataSet &set = reading.dataSets.at(change.where().dataSet);
            const TextSegment &segment = set.segments.at(change.where().segment);
            const fcs::TextKeyword &k = segment.keywords.at(change.where().keyword);
            FoundValue &v = result.values.emplace_back();
            const QByteArrayView name = matches[m].name;
            v.keyword = name == keyword ? keyword : fcs::unescaped(name, set.delimiter);
            v.where = IdLocation::Found;
            v.keywordAt = segment.nameRange(k).offset;
            v.valueAt = change.value.offset;
            v.length = change.value.size;
            v.value = segment.value(k, set.delimiter);
            v.toMask = change.write;
            v.dataSet = change.where().dataSet;
            v.segment = segment.kind;
            v.countToMask = change.write ? 1 : 0;
        }
        // The last listed stands for the rest, if there are more.
        FoundValue &standing = result.values.last();
        standing.count += listed[i].rest;
        standing.countToMask += listed[i].restToMask;
        standing.toMask = standing.countToMask > 0;
    }
}

// The segments in which a value is to be written, each with its changes.
QList<ChangedSegment> changedSegments(const FileResult &result)
{
    QList<ChangedSegment> changed;
    for (qsizetype i = 0; i < result.changes.size(); ++i) {
        const ValueChange &change = result.changes.at(i);
        if (!change.write)
            continue;
        const fcs::Occurrence o = change.where();
        if (changed.isEmpty() || changed.last().dataSet != o.dataSet ||
            changed.last().segment != o.segment)
            changed.append({o.dataSet, o.segment, i, i});
        changed.last().endChange = i + 1;
    }
    return changed;
}

// Check: no value to write lies in another part of the file, the delimiter is not "X", and
// each changed segment reads again as the same keywords. False, failing at Step::Verify.
bool checkChanges(FileResult &result, const QList<ChangedSegment> &changed)
{
    const fcs::TextReading &reading = result.reading;
    // No value may lie in another text segment, readable or not, where it is declared or
    // read, nor in DATA or an ANALYSIS not read as pairs: the reader refuses such overlaps,
    // and a write there would change bytes that are not this value's.
    struct Placed
    {
        ByteRange range;
        int dataSet;
        int segment; // -1: DATA or ANALYSIS, which no value may touch
    };
    QList<Placed> placed;
    for (int s = 0; s < reading.dataSets.size(); ++s) {
        const fcs::DataSet &set = reading.dataSets.at(s);
        // An ANALYSIS read as pairs is a segment below; its values are written as the TEXT's.
        const bool analysisRead =
            !set.segments.isEmpty() && set.segments.last().kind == fcs::SegmentKind::Analysis;
        for (const ByteRange &r : {set.data, analysisRead ? ByteRange{} : set.analysis}) {
            if (!r.isEmpty())
                placed.append({r, s, -1});
        }
        for (int g = 0; g < set.segments.size(); ++g) {
            const TextSegment &segment = set.segments.at(g);
            if (!segment.declared.isEmpty())
                placed.append({segment.declared, s, g});
            if (segment.problem == fcs::TextProblem::None && !segment.range.isEmpty())
                placed.append({segment.range, s, g});
        }
    }
    std::sort(placed.begin(), placed.end(),
              [](const Placed &a, const Placed &b) { return a.range.offset < b.range.offset; });
    // The parts a value can touch begin before its end; walking back from there stops where
    // no part so far reaches into it, so each value looks at the few parts around it.
    QList<qint64> reach; // the furthest end among placed[0..i]
    for (const Placed &p : placed)
        reach.append(qMax(p.range.end(), reach.isEmpty() ? 0 : reach.last()));
    for (const ValueChange &v : std::as_const(result.changes)) {
        if (!v.write)
            continue;
        qsizetype r =
            std::partition_point(placed.cbegin(), placed.cend(),
                                 [&](const Placed &p) { return p.range.offset < v.value.end(); }) -
            placed.cbegin();
        while (r > 0 && reach.at(r - 1) > v.value.offset) {
            const Placed &p = placed.at(--r);
            if (p.range.end() <= v.value.offset)
                continue;
            if (p.dataSet != v.where().dataSet || p.segment != v.where().segment)
                return fail(result, Step::Verify,
                            QStringLiteral("A value at byte %1 lies in another part of the file. "
                                           "Nothing was written.")
                                .arg(v.value.offset + 1));
        }
    }

    // A name asked for that the witness found inside a value to write: the reader's parse is in
    // doubt there, and an "X" over that name would hide it and leave its value.
    for (const ValueChange &v : std::as_const(result.changes)) {
        if (!v.write)
            continue;
        auto u =
            std::lower_bound(result.unvouched.cbegin(), result.unvouched.cend(), v.value.offset,
                             [](const UnvouchedName &n, qint64 at) { return n.at < at; });
        for (; u != result.unvouched.cend() && u->at < v.value.end(); ++u) {
            if (!u->keyword.isEmpty())
                return fail(result, Step::Verify,
                            QStringLiteral("The value at byte %1 holds '%2' where the reader "
                                           "cannot vouch for it: masking the value would hide "
                                           "that name and leave its value. Nothing was written.")
                                .arg(v.value.offset + 1)
                                .arg(nameText(u->keyword)));
        }
    }

    for (const ChangedSegment &c : changed) {
        const fcs::DataSet &set = reading.dataSets.at(c.dataSet);
        if (set.delimiter == MaskLetter)
            return fail(result, Step::Verify,
                        QStringLiteral("The text part uses \"X\" as its delimiter: masking "
                                       "would change its keywords. Nothing was written."));
        const QString wrong = checkMasked(result, c);
        if (!wrong.isEmpty())
            return fail(result, Step::Verify,
                        QStringLiteral("In data set %1, %2. Nothing was written.")
                            .arg(c.dataSet + 1)
                            .arg(wrong));
    }
    return true;
}

// What a CRC field says of the data set as it was and as it will be.
struct CrcReading
{
    bool verifies = false;  // over the bytes as they were
    bool resumed = false;   // over the bytes as they will be
    bool ambiguous = false; // it verifies in forms that would write the new value differently
    fcs::CrcVariant variant = fcs::CrcVariant::Kermit;
    QByteArray after; // verifies: the field's new bytes
};

CrcReading readCrc(const QByteArray &before, const fcs::CrcSums &was, const fcs::CrcSums &will)
{
    CrcReading r;
    const fcs::CrcField field = fcs::parseCrcField(before);
    if (field.kind != fcs::CrcField::Number)
        return r;
    // The field's new bytes for each variant and base it verifies in: they must agree.
    // "00000005" reads the same in both bases, and a field could verify in two variants by
    // chance; where the new value would differ, the field's form cannot be told.
    for (fcs::CrcVariant v : fcs::CrcVariants) {
        for (int base : {10, 16}) {
            const int read = base == 10 ? field.decimal : field.hexadecimal;
            if (read == was.value(v)) {
                const QByteArray after = fcs::formatCrcField(before, base, will.value(v));
                r.ambiguous = r.ambiguous || (r.verifies && after != r.after);
                if (!r.verifies)
                    r.variant = v;
                r.verifies = true;
                r.after = after;
            } else if (!r.resumed && read == will.value(v)) {
                r.resumed = true;
                if (!r.verifies)
                    r.variant = v;
            }
        }
    }
    return r;
}

// One data set's CRC field checked against each known CRC on the file as it is (was) and as
// it will be (will), in one pass over the data set: where the data set ends, or one byte
// earlier where DATA's declared end names the field's first byte and only that reading
// verifies. False, failing at Step::Read.
bool checkCrc(RandomAccess &file, FileResult &result, int s, QList<MaskedBytes> &mine,
              bool alreadyMasked)
{
    const fcs::DataSet &set = result.reading.dataSets.at(s);
    const ByteRange fields[2] = {set.crcField, set.crcFieldLate};
    QByteArray before[2];
    bool number[2] = {};
    for (int i = 0; i < 2; ++i) {
        if (fields[i].isEmpty())
            continue;
        if (!file.readAt(fields[i].offset, fields[i].size, before[i]))
            return fail(result, Step::Read, file.errorString());
        if (before[i].size() != fields[i].size)
            return fail(result, Step::Read, QStringLiteral("The file ended early"));
        number[i] = fcs::parseCrcField(before[i]).kind == fcs::CrcField::Number;
    }
    CrcChange crc;
    crc.dataSet = s;
    crc.field = set.crcField;
    crc.before = before[0];
    crc.valuesMasked = alreadyMasked;
    if (!number[0] && !number[1]) {
        if (!mine.isEmpty())
            result.crcs.append(crc);
        return true;
    }
    fcs::CrcSums was;
    fcs::CrcSums will;
    QByteArray chunk;
    const auto add = [&](qint64 from, qint64 to) {
        for (qint64 at = from; at < to; at += CrcChunk) {
            const qint64 n = qMin(CrcChunk, to - at);
            if (!file.readAt(at, n, chunk))
                return fail(result, Step::Read, file.errorString());
            if (chunk.size() != n)
                return fail(result, Step::Read, QStringLiteral("The file ended early"));
            was.add(chunk.constData(), n);
            for (MaskedBytes &m : mine) {
                const qint64 lo = qMax(at, m.range().offset);
                const qint64 hi = qMin(at + n, m.range().end());
                if (lo < hi)
                    m.copy(lo, hi - lo, chunk.data() + (lo - at));
            }
            will.add(chunk.constData(), n);
        }
        return true;
    };
    const qint64 end = set.extent.end();
    if (!add(set.extent.offset, end - 1))
        return false;
    const CrcReading late = number[1] ? readCrc(before[1], was, will) : CrcReading{};
    if (!add(end - 1, end))
        return false;
    const CrcReading atEnd = number[0] ? readCrc(before[0], was, will) : CrcReading{};
    // One byte earlier only where that verifies and the field at the end does not: bytes there
    // that read as a number by chance are no CRC field.
    const bool takeLate = (late.verifies || late.resumed) && !atEnd.verifies && !atEnd.resumed;
    if (!number[0] && !takeLate) {
        if (!mine.isEmpty())
            result.crcs.append(crc);
        return true;
    }
    const CrcReading &r = takeLate ? late : atEnd;
    if (takeLate) {
        crc.field = fields[1];
        crc.before = before[1];
    }
    crc.variant = r.variant;
    crc.action = r.ambiguous  ? CrcAction::FormUnknown
                 : r.verifies ? CrcAction::Updated
                 : r.resumed  ? CrcAction::Resumed
                              : CrcAction::NotVerifying;
    if (crc.action == CrcAction::Updated)
        crc.after = r.after;
    if (!mine.isEmpty() || crc.action == CrcAction::NotVerifying)
        result.crcs.append(crc);
    return true;
}

// CRC: the fields of the data sets that change, or hold values masked before (a stopped pass
// may have left a field over the values it replaced), each becomes a CrcChange.
bool planCrcs(RandomAccess &file, FileResult &result, const QList<ChangedSegment> &changed)
{
    QList<bool> alreadyMasked(result.reading.dataSets.size(), false);
    for (const ValueChange &v : std::as_const(result.changes)) {
        if (!v.write && !v.value.isEmpty())
            alreadyMasked[v.where().dataSet] = true;
    }
    for (int s = 0; s < result.reading.dataSets.size(); ++s) {
        QList<MaskedBytes> mine;
        for (const ChangedSegment &c : changed) {
            if (c.dataSet == s)
                mine.append(MaskedBytes(result, c));
        }
        if ((!mine.isEmpty() || alreadyMasked.at(s)) &&
            !checkCrc(file, result, s, mine, alreadyMasked.at(s)))
            return false;
    }
    return true;
}

using Writes = QList<QPair<qint64, QByteArray>>;

// The pass's writes of CRC fields, each at its offset (see CrcAction); the values' follow.
Writes plannedCrcWrites(const FileResult &result)
{
    Writes writes;
    for (const CrcChange &crc : std::as_const(result.crcs)) {
        if (crc.action == CrcAction::Updated && crc.after != crc.before)
            writes.append({crc.field.offset, crc.after});
    }
    return writes;
}

// Write and read back: the CRC fields, then one write per value (only a value's own bytes are
// ever written, and values are never next to each other: a delimiter and a name lie between
// any two), then every changed segment and CRC field read back and compared. False, failing
// at Step::Write or ReadBack.
bool writeAndReadBack(RandomAccess &file, FileResult &result, const QList<ChangedSegment> &changed,
                      const Writes &crcWrites)
{
    for (const auto &[offset, bytes] : crcWrites) {
        if (!file.writeAt(offset, bytes))
            return fail(result, Step::Write, file.errorString());
        result.wrote = true;
    }
    QByteArray masks; // as many "X" as the value needs, made once for the longest so far
    for (const ValueChange &v : std::as_const(result.changes)) {
        if (!v.write)
            continue;
        if (masks.size() < v.value.size)
            masks = QByteArray(v.value.size, MaskLetter);
        if (!file.writeAt(v.value.offset, QByteArray::fromRawData(masks.constData(), v.value.size)))
            return fail(result, Step::Write, file.errorString());
        result.wrote = true;
    }

    QByteArray back;
    QByteArray masked;
    for (const ChangedSegment &c : changed) {
        MaskedBytes bytes(result, c);
        const Holds holds = fileHolds(file, bytes.range(), back, [&](qint64 offset, qint64 size) {
            masked.resize(size);
            bytes.copy(offset, size, masked.data());
            return QByteArrayView(masked);
        });
        if (holds == Holds::Unread)
            return fail(result, Step::ReadBack, file.errorString());
        if (holds == Holds::Other)
            return fail(result, Step::ReadBack,
                        QStringLiteral("The text read back from data set %1 differs from what "
                                       "was written")
                            .arg(c.dataSet + 1));
    }
    for (const CrcChange &crc : std::as_const(result.crcs)) {
        if (crc.action != CrcAction::Updated)
            continue;
        if (!file.readAt(crc.field.offset, crc.field.size, back))
            return fail(result, Step::ReadBack, file.errorString());
        if (back != crc.after)
            return fail(result, Step::ReadBack,
                        QStringLiteral("The CRC field read back from data set %1 differs from "
                                       "what was written")
                            .arg(crc.dataSet + 1));
    }
    return true;
}

// What needs a person once the pass is over: the parts that cannot be read, CRC fields left
// as they were; and what was done to each value.
void finish(FileResult &result, TextPass pass)
{
    if (!result.validHeader)
        return;
    result.findings = unreadableParts(result.reading);
    result.findings.append(unvouchedFindings(result));
    addCrcFindings(result, true);
    result.attention = !result.findings.isEmpty();
    if (!result.ok())
        return;
    for (FoundValue &v : result.values) {
        if (v.toMask)
            v.action = pass == TextPass::DryRun ? ValueAction::WouldMask : ValueAction::Masked;
    }
}

// The file's name, or a directory's on its path below a walk's root, holds a value about to be
// masked: masking leaves it there. Past the values listed, each occurrence that an entry
// stands for (FoundValue::count) is looked at too.
void addNameFindings(FileResult &result, const platform::FileLocation &path)
{
    const platform::NativePath fileName = path.fileName();
    const QList<platform::NativePath> directories = path.directoriesBelowRoot();
    AlikeFindings findings(result.findings);
    // Value i's findings, for a value at at.
    const auto check = [&](int i, qint64 at, QByteArrayView value) {
        const FoundValue &v = result.values.at(i);
        const auto add = [&](FindingKind kind, const QString &text, const QString &remedy) {
            Finding *f = findings.add(kind, v.keyword);
            if (!f)
                return;
            f->value = i;
            f->keyword = v.keyword;
            f->dataSet = v.dataSet;
            f->at = at;
            f->text = text.arg(nameText(v.keyword));
            f->remedy = remedy;
            result.attention = true;
        };
        if (nameHoldsValue(fileName, value))
            add(FindingKind::InFileName,
                QStringLiteral("the value of %1 also stands in the file's name"), renameRemedy());
        if (directoryHoldsValue(directories, value))
            add(FindingKind::InDirectoryName,
                QStringLiteral("the value of %1 also stands in a directory's name"),
                renameDirectoryRemedy());
    };
    QList<int> standing; // the entries that stand for more than themselves
    for (int i = 0; i < result.values.size(); ++i) {
        const FoundValue &v = result.values.at(i);
        if (v.count > 1)
            standing.append(i);
        if (v.toMask)
            check(i, v.valueAt, v.value);
    }
    if (standing.isEmpty())
        return;
    // The rest of each keyword lies after its standing entry; an occurrence goes to the one of
    // its name, the values listed aside.
    QList<qint64> listed;
    for (const FoundValue &v : std::as_const(result.values))
        listed.append(v.valueAt);
    std::sort(listed.begin(), listed.end());
    QByteArray unescaped;
    for (const ValueChange &c : std::as_const(result.changes)) {
        if (!c.write || c.value.size < MinComparedValue ||
            std::binary_search(listed.cbegin(), listed.cend(), c.value.offset))
            continue;
        const fcs::DataSet &set = result.reading.dataSets.at(c.where().dataSet);
        const TextSegment &segment = set.segments.at(c.where().segment);
        const fcs::TextKeyword &k = segment.keywords.at(c.where().keyword);
        QByteArrayView value = segment.rawValue(k);
        if (value.contains(set.delimiter)) {
            unescaped = fcs::unescaped(value, set.delimiter);
            value = unescaped;
        }
        int by = -1;
        for (int i : std::as_const(standing)) {
            const FoundValue &v = result.values.at(i);
            if (v.valueAt > c.value.offset)
                continue;
            if (by < 0 || fcs::sameUnescapedName(segment.name(k), set.delimiter, v.keyword))
                by = i;
        }
        if (by >= 0)
            check(by, c.value.offset, value);
    }
}

} // namespace

FileResult maskText(RandomAccess &file, const QList<QByteArray> &keywords, TextPass pass,
                    QByteArray storage)
{
    FileResult result;
    result.reading.storage = std::move(storage); // its capacity, reused
    maskText(file, keywords, pass, result);
    return result;
}

namespace {

enum class Since { Unchanged, Changed, Unread };

// Whether the file still holds what the plan was made from, as far as another run can change
// it: values (in the changed segments) and CRC fields are all such a run ever writes.
Since sincePlanned(RandomAccess &file, const FileResult &result,
                   const QList<ChangedSegment> &changed)
{
    QByteArray now;
    for (const ChangedSegment &c : changed) {
        const TextSegment &segment = result.reading.dataSets.at(c.dataSet).segments.at(c.segment);
        const Holds holds = fileHolds(file, segment.range, now, [&](qint64 offset, qint64 size) {
            return QByteArrayView(segment.bytes).sliced(offset - segment.range.offset, size);
        });
        if (holds != Holds::Same)
            return holds == Holds::Unread ? Since::Unread : Since::Changed;
    }
    for (const CrcChange &crc : std::as_const(result.crcs)) {
        if (!file.readAt(crc.field.offset, crc.field.size, now))
            return Since::Unread;
        if (now != crc.before)
            return Since::Changed;
    }
    return Since::Unchanged;
}

void maskText(RandomAccess &file, const QList<QByteArray> &keywords, TextPass pass,
              FileResult &result, bool locked)
{
    result.reset();
    result.headerRule = HeaderRule::ValidFcsHeader;
    for (const QByteArray &k : keywords) {
        if (asksForLayout(k)) {
            fail(result, Step::Verify,
                 QStringLiteral("%1 tells how to read the file's data; masking it would make the "
                                "data unreadable. Nothing was written.")
                     .arg(QString::fromLatin1(k)));
            return;
        }
    }
    if (!readPart(file, result) || !*result.validHeader) {
        finish(result, pass); // not FCS as far as can be told: never written in this scope
        return;
    }
    listOccurrences(result, keywords);
    witnessNames(file, result, keywords);
    const QList<ChangedSegment> changed = changedSegments(result);
    const bool alreadyMasked =
        std::any_of(result.changes.cbegin(), result.changes.cend(),
                    [](const ValueChange &v) { return !v.write && !v.value.isEmpty(); });
    // Nothing to write and no CRC a stopped pass may have left: the checks have nothing to see.
    if ((changed.isEmpty() && !alreadyMasked) || !checkChanges(result, changed) ||
        !planCrcs(file, result, changed) || pass == TextPass::DryRun) {
        finish(result, pass);
        return;
    }
    // Another run masking the same file between this one's reading and its writes would leave
    // a CRC that verifies over neither run's bytes: one run at a time writes a file. The lock
    // is taken only for a file to write (most of a study, once masked, is not); what was read
    // before it is read again under it, and the pass made afresh where another run changed it.
    const Writes writes = plannedCrcWrites(result);
    if (!locked && (!writes.isEmpty() || !changed.isEmpty())) {
        if (!file.lock()) {
            fail(result, Step::Lock, file.errorString());
            finish(result, pass);
            return;
        }
        switch (sincePlanned(file, result, changed)) {
        case Since::Unchanged:
            break;
        case Since::Changed:
            maskText(file, keywords, pass, result, true);
            return;
        case Since::Unread:
            fail(result, Step::Read, file.errorString());
            finish(result, pass);
            return;
        }
    }
    (void)writeAndReadBack(file, result, changed, writes);
    finish(result, pass);
}

} // namespace

void maskText(RandomAccess &file, const QList<QByteArray> &keywords, TextPass pass,
              FileResult &result)
{
    maskText(file, keywords, pass, result, false);
}

namespace {

// Opens path as the pass needs it; false, with the failure and the file closed, when it
// cannot.
bool openFor(platform::FileSlot &file, const platform::FileLocation &path, bool update,
             FileResult &result)
{
    // The lock, for a file to write, is the pass's to take (maskText).
    if (update ? file.openForUpdate(path) : file.open(path, platform::FileSlot::Access::Read))
        return true;
    fail(result, Step::Open, file.errorString());
    file.close(); // nothing read yet
    return false;
}

} // namespace

FileResult maskTextFile(platform::FileSlot &file, const platform::FileLocation &path,
                        const QList<QByteArray> &keywords, TextPass pass, QByteArray storage)
{
    FileResult result;
    result.reading.storage = std::move(storage); // its capacity, reused
    maskTextFile(file, path, keywords, pass, result);
    return result;
}

void maskTextFile(platform::FileSlot &file, const platform::FileLocation &path,
                  const QList<QByteArray> &keywords, TextPass pass, FileResult &result)
{
    result.reset();
    result.headerRule = HeaderRule::ValidFcsHeader;
    if (!openFor(file, path, pass == TextPass::Mask, result))
        return;
    SlotAccess access(file);
    maskText(access, keywords, pass, result);
    const bool writable = file.isWritable();
    if (pass == TextPass::Mask && result.wrote) {
        // As the header scope's pass: the run puts the file on the disk before its summary.
        if (result.ok() && !file.flushWrites())
            fail(result, Step::FinishWriting, file.errorString());
        if (!file.close() && result.ok())
            fail(result, Step::FinishWriting, file.errorString());
    } else {
        file.close(); // nothing written: closing cannot lose anything
    }
    if (result.failure) {
        const Step step = result.failure->step;
        if (writable &&
            (step == Step::Write || step == Step::ReadBack || step == Step::FinishWriting))
            result.failure->context =
                QStringLiteral("This file may be partly masked: check it before it is shared.");
        // What was done to the values is decided before the flush: a flush or close that fails
        // undoes the claim.
        for (FoundValue &v : result.values)
            v.action = ValueAction::None;
    }
    addNameFindings(result, path);
}

FileResult readTextFile(platform::FileSlot &file, const platform::FileLocation &path,
                        const QList<QByteArray> &keywords, QByteArray storage)
{
    FileResult result;
    result.reading.storage = std::move(storage);
    readTextFile(file, path, keywords, result);
    return result;
}

void readTextFile(platform::FileSlot &file, const platform::FileLocation &path,
                  const QList<QByteArray> &keywords, FileResult &result, bool crcs)
{
    result.reset();
    result.headerRule = HeaderRule::ValidFcsHeader;
    if (!openFor(file, path, false, result))
        return;
    SlotAccess access(file);
    const bool read = readPart(access, result);
    if (read && *result.validHeader) {
        listOccurrences(result, keywords);
        if (crcs)
            (void)planCrcs(access, result, changedSegments(result));
        witnessNames(access, result, keywords);
    }
    file.close(); // only read: closing cannot lose anything
    if (read)
        result.findings = unreadableParts(result.reading);
}

} // namespace keyblot::masking
