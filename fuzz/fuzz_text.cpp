// SPDX-License-Identifier: MIT
// libFuzzer target: the FCS text reader and the text-scope masking, on the input in memory.
//
// Every input must give: no crash or sanitizer report; every segment inside the file, within
// one byte of where it is declared, after its data set's header, none overlapping another
// but for one shared delimiter;
// every keyword's name and value inside its segment, in order, between delimiters; the names
// and values that an independent reading of each segment's bytes gives. Masking a copy must
// change only bytes of the named keywords' values, each into "X" (and CRC fields the pass says
// it updated), keep the length, and read again as the same data sets, segments and names at
// the same places with the masked values all "X"; masking it again changes nothing; a CRC the
// pass rewrites verifies (each input is tried once more with a CRC that verifies). A pass
// may refuse to write only for the reasons it knows (an "X" delimiter, a CRC whose form
// cannot be told, a segment placed by a guess that masking would move), and then it must
// have written nothing.

#include "masking/fcs_crc.h"
#include "masking/fcs_text.h"
#include "masking/text_masking.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

using namespace keyblot::masking;
using fcs::ByteRange;

namespace {

[[noreturn]] void finding(const char *what)
{
    std::fprintf(stderr, "text reader property violated: %s\n", what);
    std::abort();
}

void check(bool ok, const char *what)
{
    if (!ok)
        finding(what);
}

// The reference reading of one segment's bytes, written from the rules rather than from the
// reader's code: one byte at a time.
using Pairs = std::vector<std::pair<QByteArray, QByteArray>>;
Pairs referencePairs(const QByteArray &t, char d)
{
    Pairs out;
    qsizetype i = 1;
    const qsizetype n = t.size();
    while (i < n) {
        bool padding = true;
        for (qsizetype j = i; j < n; ++j)
            padding = padding && (t[j] == ' ' || t[j] == '\0');
        if (padding)
            break;
        QByteArray name;
        while (i < n && t[i] != d)
            name += t[i++];
        ++i; // the name's closing delimiter
        QByteArray value;
        if (i < n && t[i] == d) { // an empty value
            out.emplace_back(name, value);
            ++i;
            continue;
        }
        while (i < n) {
            if (t[i] == d) {
                if (i + 1 < n && t[i + 1] == d) {
                    value += d;
                    i += 2;
                    continue;
                }
                break;
            }
            value += t[i++];
        }
        ++i; // the value's closing delimiter
        out.emplace_back(name, value);
    }
    return out;
}

void checkReading(const fcs::TextReading &r, const QByteArray &file)
{
    check(r.fileSize == file.size(), "file size");
    std::vector<ByteRange> texts;
    qint64 previousEnd = 0;
    for (const fcs::DataSet &set : r.dataSets) {
        check(set.base >= previousEnd && set.base < qMax<qint64>(file.size(), 1),
              "data set before the previous one or past the end");
        if (!set.segments.isEmpty() && set.segments.first().problem == fcs::TextProblem::None)
            check(set.delimiter == set.segments.first().bytes.at(0),
                  "delimiter is not the first byte");
        for (const fcs::TextSegment &seg : set.segments) {
            if (seg.problem != fcs::TextProblem::None) {
                check(seg.keywords.isEmpty(), "a broken segment keeps keywords");
                continue;
            }
            const ByteRange &g = seg.range;
            check(g.offset >= set.base + fcs::HeaderBytes, "segment inside the header");
            check(g.size > 0 && g.end() <= file.size(), "segment outside the file");
            check(g.size <= fcs::MaxSegmentBytes + 2, "segment too large");
            check(qAbs(g.offset - seg.declared.offset) <= 1 &&
                      qAbs(g.end() - seg.declared.end()) <= 1,
                  "segment more than one byte from where it is declared");
            check(seg.bytes == file.mid(g.offset, g.size), "segment bytes are not the file's");
            check(seg.edgeBefore ==
                          file.mid(g.offset - seg.edgeBefore.size(), seg.edgeBefore.size()) &&
                      seg.edgeAfter == file.mid(g.end(), seg.edgeAfter.size()),
                  "edge bytes are not the file's");
            check(seg.bytes.at(0) == set.delimiter, "segment does not begin with the delimiter");
            const char d = set.delimiter;
            qint64 next = 1;
            for (const fcs::TextKeyword &k : seg.keywords) {
                check(k.nameAt == next && k.nameSize > 0, "name not where the last value ended");
                check(k.valueAt == k.nameAt + k.nameSize + 1, "value not after the name");
                check(k.valueAt + k.valueSize <= g.size, "value outside its segment");
                check(seg.bytes.at(k.nameAt - 1) == d && seg.bytes.at(k.valueAt - 1) == d,
                      "no delimiter before a name or a value");
                check(!seg.name(k).contains(d), "a name holds the delimiter");
                if (k.closed)
                    check(k.valueAt + k.valueSize < g.size &&
                              seg.bytes.at(k.valueAt + k.valueSize) == d,
                          "a closed value has no closing delimiter");
                next = k.valueAt + k.valueSize + 1;
                for (const ByteRange &other : {set.data, set.analysis}) {
                    const ByteRange v = seg.valueRange(k);
                    check(other.isEmpty() || v.isEmpty() || v.end() <= other.offset ||
                              other.end() <= v.offset,
                          "a value lies in DATA or ANALYSIS");
                }
            }
            const Pairs ref = referencePairs(seg.bytes, d);
            check(ref.size() == std::size_t(seg.keywords.size()),
                  "keyword count differs from the reference");
            for (qsizetype i = 0; i < seg.keywords.size(); ++i) {
                const fcs::TextKeyword &k = seg.keywords.at(i);
                check(seg.name(k) == ref[std::size_t(i)].first, "name differs from the reference");
                check(seg.value(k, d) == ref[std::size_t(i)].second,
                      "value differs from the reference");
            }
            texts.push_back(g);
        }
        previousEnd = set.extent.end();
    }
    std::sort(texts.begin(), texts.end(),
              [](const ByteRange &a, const ByteRange &b) { return a.offset < b.offset; });
    // Two segments may share one byte, a delimiter that ends one and begins the other (an end
    // offset one byte short); each begins with the delimiter, checked above.
    for (std::size_t i = 1; i < texts.size(); ++i)
        check(texts[i - 1].end() <= texts[i].offset + 1, "text segments overlap");
}

bool isX(char c)
{
    return c == 'X';
}

// The CRC as the standard describes it, one bit at a time.
quint16 referenceCrc(const char *bytes, qint64 size)
{
    quint16 crc = 0;
    for (qint64 i = 0; i < size; ++i) {
        crc ^= uchar(bytes[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0x8408) : quint16(crc >> 1);
    }
    return crc;
}

void checkMasking(const QByteArray &file, const fcs::TextReading &reading)
{
    QList<QByteArray> keywords = {"PATIENT ID", "SAMPLE ID", "$FIL", "$SRC"};
    // One of the file's own names too, so that random texts get masked as well.
    if (!reading.dataSets.isEmpty() && !reading.dataSets.first().segments.isEmpty()) {
        const fcs::TextSegment &seg = reading.dataSets.first().segments.first();
        if (!seg.keywords.isEmpty()) {
            const qsizetype pick = file.size() % seg.keywords.size();
            const QByteArray name = seg.name(seg.keywords.at(pick)).toByteArray();
            if (!isLayoutKeyword(name))
                keywords.append(name);
        }
    }

    QByteArray dry = file;
    MemoryAccess dryAccess(dry);
    TextMaskResult planned;
    const bool dryOk = maskText(dryAccess, keywords, TextPass::DryRun, planned);
    check(dry == file, "a dry run wrote");

    QByteArray once = file;
    MemoryAccess onceAccess(once);
    TextMaskResult result;
    const bool ok = maskText(onceAccess, keywords, TextPass::Mask, result);
    check(ok == dryOk, "a dry run and a pass disagree");
    if (!ok) {
        check(result.failedStep == Step::Verify,
              "an in-memory pass failed other than in its check");
        check(!result.wrote && once == file, "a refused pass wrote");
        // A segment placed by a guess (a begin one byte off, or a delimiter that is no
        // plausible one) may read otherwise once masked; the check refuses such a pass.
        bool guessed = false;
        bool xDelimiter = false;
        for (const fcs::DataSet &set : reading.dataSets) {
            xDelimiter = xDelimiter || set.delimiter == 'X';
            for (const fcs::TextSegment &seg : set.segments) {
                for (const fcs::NoteAt &n : seg.notes)
                    guessed = guessed || n.note == fcs::TextNote::BeginMoved;
                if (seg.kind == fcs::SegmentKind::PrimaryText && !seg.bytes.isEmpty())
                    guessed = guessed || !fcs::plausibleDelimiter(seg.bytes.at(0));
            }
        }
        const bool known =
            xDelimiter || result.failure.reason.contains(QLatin1String("CRC")) ||
            (guessed && result.failure.reason.contains(QLatin1String("other keywords")));
        check(known, "the masking's own check refused its work");
        return;
    }
    check(result.writes == planned.writes && result.bytesWritten == planned.bytesWritten,
          "a dry run reports other writes");
    check(once.size() == file.size(), "masking changed the length");
    if (!reading.validHeader())
        check(once == file, "a file without a valid header was written");

    std::vector<ByteRange> allowed;
    for (const ValueChange &v : result.values) {
        if (v.write) {
            allowed.push_back(v.value);
            check(std::all_of(once.cbegin() + v.value.offset, once.cbegin() + v.value.end(), isX),
                  "a masked value is not all X");
        }
    }
    for (const CrcChange &c : result.crcs) {
        if (c.action == CrcAction::Updated) {
            allowed.push_back(c.field);
            check(once.mid(c.field.offset, c.field.size) == c.after, "CRC field not as reported");
            const fcs::DataSet &set = reading.dataSets.at(c.dataSet);
            fcs::CrcSums sums; // in the CRC the field verified under before
            sums.add(once.constData() + set.extent.offset, set.extent.size);
            const quint16 crc =
                c.variant == fcs::CrcVariant::Kermit
                    ? referenceCrc(once.constData() + set.extent.offset, set.extent.size)
                    : sums.value(c.variant);
            const fcs::CrcField field = fcs::parseCrcField(c.after);
            check(field.decimal == crc || field.hexadecimal == crc,
                  "the rewritten CRC does not verify");
        }
    }
    for (qsizetype i = 0; i < file.size(); ++i) {
        if (once[i] == file[i])
            continue;
        const bool inside = std::any_of(allowed.cbegin(), allowed.cend(),
                                        [i](const ByteRange &r) { return r.contains(i); });
        check(inside, "a byte outside the masked values changed");
    }

    // Read again: the same structure, the masked values all X.
    const fcs::TextReading again = fcs::readText(onceAccess);
    checkReading(again, once);
    check(again.dataSets.size() == reading.dataSets.size(), "masking changed the data sets");
    for (qsizetype s = 0; s < reading.dataSets.size(); ++s) {
        const fcs::DataSet &a = reading.dataSets.at(s);
        const fcs::DataSet &b = again.dataSets.at(s);
        check(a.base == b.base && a.delimiter == b.delimiter && a.problem == b.problem &&
                  a.segments.size() == b.segments.size(),
              "masking changed a data set");
        for (qsizetype g = 0; g < a.segments.size(); ++g) {
            // A broken segment stays broken, though masking may change what breaks it.
            const bool readable = a.segments.at(g).problem == fcs::TextProblem::None;
            check(readable == (b.segments.at(g).problem == fcs::TextProblem::None),
                  "masking changed whether a segment can be read");
            if (readable)
                check(a.segments.at(g).range == b.segments.at(g).range &&
                          a.segments.at(g).keywords == b.segments.at(g).keywords,
                      "masking changed a segment's keywords");
        }
    }

    QByteArray twice = once;
    MemoryAccess twiceAccess(twice);
    TextMaskResult second;
    check(maskText(twiceAccess, keywords, TextPass::Mask, second), "masking again failed");
    check(twice == once && second.writes == 0, "masking twice differs from masking once");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray file(reinterpret_cast<const char *>(data), qsizetype(size));
    MemoryAccess access(file);
    const fcs::TextReading reading = fcs::readText(access);
    checkReading(reading, file);
    checkMasking(file, reading);

    // Random bytes almost never hold a CRC that verifies: give the first data set one, in a
    // form the input chooses, so that the pass must rewrite it.
    if (!reading.dataSets.isEmpty() && !reading.dataSets.first().crcField.isEmpty()) {
        const fcs::DataSet &set = reading.dataSets.first();
        const quint16 crc = referenceCrc(file.constData() + set.extent.offset, set.extent.size);
        static const char *const forms[] = {"%08u", "%8u", "%-8u", "%08X", "%8x"};
        QByteArray withCrc = file;
        withCrc.replace(set.crcField.offset, 8,
                        QByteArray(qPrintable(QString::asprintf(forms[size % 5], crc))));
        MemoryAccess crcAccess(withCrc);
        const fcs::TextReading again = fcs::readText(crcAccess);
        checkReading(again, withCrc);
        checkMasking(withCrc, again);
    }
    return 0;
}
