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
// cannot be told, a segment placed by a guess that masking would move, a value that runs into
// another part or holds a name the reader cannot vouch for), and then it must have written
// nothing. No masked byte is a segment's first
// or last byte, or lies in another segment, DATA or ANALYSIS.
//
// An input that does not start with "F" is a recipe instead: the target builds an FCS file
// from it (one or two data sets, any delimiter the space included, supplemental TEXT, values
// that begin or end with the delimiter, undoubled delimiters in values, names that hold it,
// names an ordinary reader takes for the ones asked ("$PATIENT ID", "SRC", a no-break space,
// joined words), pairs in ANALYSIS, duplicate offset keywords, NEXTDATA without "$", TEXT
// begins up to three bytes off and ends one byte off, overlapping segments) and knows each
// value it wrote. Then an audit that finds nothing (the second witness included) means that
// every named keyword the file holds has an empty or all-"X" value, and that a plain search of
// every byte outside event data finds no name asked for beside a value that is not all "X",
// before and after masking; and masking changes no byte outside a value.

#include "masking/fcs_crc.h"
#include "masking/fcs_text.h"
#include "masking/text_audit.h"
#include "masking/text_masking.h"

#include <fuzzer/FuzzedDataProvider.h>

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

// The ranges a pass wrote (a dry run: would write): CRC fields rewritten, then values.
std::vector<std::pair<qint64, qint64>> writesOf(const FileResult &r)
{
    std::vector<std::pair<qint64, qint64>> out;
    for (const CrcChange &c : r.crcs) {
        if (c.action == CrcAction::Updated && c.after != c.before)
            out.push_back({c.field.offset, c.field.size});
    }
    for (const ValueChange &v : r.changes) {
        if (v.write)
            out.push_back({v.value.offset, v.value.size});
    }
    return out;
}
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
        qsizetype run = 0;
        while (i + run < n && t[i + run] == d)
            ++run;
        ++i; // the name's closing delimiter
        QByteArray value;
        if (run == 2) { // an empty value
            out.emplace_back(name, value);
            ++i;
            continue;
        }
        while (i < n) {
            if (t[i] == d) {
                if (i + 1 < n && t[i + 1] == d) {
                    if (i + 2 == n) { // a pair at the end: its second byte closes the value
                        value += d;
                        ++i;
                        break;
                    }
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
                // An ANALYSIS read as pairs holds its own values.
                const bool analysis = seg.kind == fcs::SegmentKind::Analysis;
                for (const ByteRange &other : {set.data, analysis ? ByteRange{} : set.analysis}) {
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

// A primary TEXT that holds the keywords its version requires and ends on its delimiter: the
// reader takes it for sure. Any other reading is its best guess, which masking may change.
bool fullText(const fcs::TextSegment &seg, const QByteArray &version)
{
    QList<QByteArray> required = {"$PAR", "$TOT", "$BYTEORD", "$DATATYPE"};
    if (version != "FCS2.0")
        required += {"$BEGINDATA", "$ENDDATA", "$MODE"};
    for (const QByteArray &name : required) {
        const bool found =
            std::any_of(seg.keywords.cbegin(), seg.keywords.cend(), [&](const fcs::TextKeyword &k) {
                return fcs::sameName(seg.name(k), name);
            });
        if (!found)
            return false;
    }
    return seg.keywords.isEmpty() || seg.keywords.last().closed;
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
            if (!asksForLayout(name))
                keywords.append(name);
        }
    }

    QByteArray dry = file;
    MemoryAccess dryAccess(dry);
    const FileResult planned = maskText(dryAccess, keywords, TextPass::DryRun);
    const bool dryOk = planned.ok();
    check(dry == file, "a dry run wrote");

    QByteArray once = file;
    MemoryAccess onceAccess(once);
    const FileResult result = maskText(onceAccess, keywords, TextPass::Mask);
    const bool ok = result.ok();
    check(ok == dryOk, "a dry run and a pass disagree");
    if (!ok) {
        check(result.failure->step == Step::Verify,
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
                    guessed = guessed || !fcs::plausibleDelimiter(seg.bytes.at(0)) ||
                              !fullText(seg, set.version);
            }
        }
        const bool known =
            xDelimiter || result.failure->reason.contains(QLatin1String("CRC")) ||
            result.failure->reason.contains(QLatin1String("another part of the file")) ||
            result.failure->reason.contains(QLatin1String("cannot vouch")) ||
            (guessed && result.failure->reason.contains(QLatin1String("other keywords")));
        check(known, "the masking's own check refused its work");
        return;
    }
    check(writesOf(result) == writesOf(planned), "a dry run reports other writes");
    check(once.size() == file.size(), "masking changed the length");
    if (!reading.validHeader())
        check(once == file, "a file without a valid header was written");

    std::vector<ByteRange> allowed;
    for (const ValueChange &v : result.changes) {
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
            // Up to the field: the data set's end, or one byte before it where DATA's declared
            // end was the field's first byte.
            const qint64 covered = c.field.offset - set.extent.offset;
            fcs::CrcSums sums; // in the CRC the field verified under before
            sums.add(once.constData() + set.extent.offset, covered);
            const quint16 crc = c.variant == fcs::CrcVariant::Kermit
                                    ? referenceCrc(once.constData() + set.extent.offset, covered)
                                    : sums.value(c.variant);
            const fcs::CrcField field = fcs::parseCrcField(c.after);
            // A sum of 0 in a field padded with zeros reads as "no CRC kept", and is right.
            check(field.decimal == crc || field.hexadecimal == crc ||
                      (crc == 0 && field.kind == fcs::CrcField::NotComputed),
                  "the rewritten CRC does not verify");
        }
    }
    // Where no value may lie, whatever the reader made of the segments: the delimiters that
    // open and close them, the bytes declared for another segment, DATA and ANALYSIS.
    std::vector<std::pair<ByteRange, ByteRange>> forbidden; // (the bytes, the segment they
                                                            // may belong to)
    for (const fcs::DataSet &set : reading.dataSets) {
        forbidden.push_back({set.data, {}});
        // An ANALYSIS read as pairs is a segment of its own, below.
        if (std::none_of(
                set.segments.cbegin(), set.segments.cend(),
                [](const fcs::TextSegment &seg) { return seg.kind == fcs::SegmentKind::Analysis; }))
            forbidden.push_back({set.analysis, {}});
        for (const fcs::TextSegment &seg : set.segments) {
            forbidden.push_back({seg.declared, seg.range});
            if (seg.problem == fcs::TextProblem::None) {
                forbidden.push_back({{seg.range.offset, 1}, {}});
                if (seg.keywords.isEmpty() || seg.keywords.last().closed)
                    forbidden.push_back({{seg.range.end() - 1, 1}, {}});
            }
        }
    }
    for (qsizetype i = 0; i < file.size(); ++i) {
        if (once[i] == file[i])
            continue;
        const bool inside = std::any_of(allowed.cbegin(), allowed.cend(),
                                        [i](const ByteRange &r) { return r.contains(i); });
        check(inside, "a byte outside the masked values changed");
        bool crc = false;
        for (const CrcChange &c : result.crcs)
            crc = crc || (c.action == CrcAction::Updated && c.field.contains(i));
        if (crc)
            continue;
        for (const auto &[bytes, own] : forbidden) {
            // A value lies in its own segment's declared bytes: only another's count.
            check(!bytes.contains(i) || own.contains(i),
                  "a masked byte is a delimiter, or in another segment, DATA or ANALYSIS");
        }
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
    const FileResult second = maskText(twiceAccess, keywords, TextPass::Mask);
    check(second.ok(), "masking again failed");
    check(twice == once && writesOf(second).empty(), "masking twice differs from masking once");
}

// The keywords both the masking and the audit are asked for.
const QList<QByteArray> identity = {"PATIENT ID", "SAMPLE ID", "$FIL", "$SRC"};

// A value the recipe wrote: where its bytes lie (escape pairs included) and its name.
struct Written
{
    ByteRange at;
    QByteArray name;
};

// Builds a file from a recipe; written receives every value the file holds, as built, events
// where event data lies, and undoubled whether a value's delimiter was left single (then the
// values as built are not what any reader can know).
QByteArray generate(FuzzedDataProvider &in, std::vector<Written> &written,
                    std::vector<ByteRange> &events, bool &undoubled)
{
    static const char delimiters[] = {'/', '\\', '|', ' ', '\x0c', ',', '#', '\t', '!'};
    static const char *const names[] = {"PATIENT ID", "SAMPLE ID", "$FIL", "$SRC", "$COM",
                                        "patient id", "EMPTY", "A~B", "$P1N", "PATIENT", "ID",
                                        "$CYT",
                                        // what an ordinary reader takes for the names asked
                                        "$PATIENT ID", "SRC", "PATIENT ID\xa0", "PATIENT_ID",
                                        "Patient-ID", "PATIENTID", "\xc2\xa0sample id"};
    // "~" stands for the delimiter.
    static const char *const values[] = {"J DOE", "~J",  "J~", "a~~b", "~",    "1,2",   ",",
                                         "X",     "XXX", " ",  "",     "~~~x", "J DOE~"};
    static const char *const layout[] = {"$NEXTDATA", "$nextdata",  "$BEGINSTEXT",
                                         "$EndSText", "$BEGINDATA", "$ENDDATA"};
    const auto pick = [&in](const auto &table) {
        return table[in.ConsumeIntegralInRange<std::size_t>(0, std::size(table) - 1)];
    };
    const int sets = in.ConsumeIntegralInRange(1, 2);
    QByteArray file;
    for (int set = 0; set < sets; ++set) {
        const qint64 base = file.size();
        const bool fcs2 = in.ConsumeIntegralInRange(0, 3) == 0;
        const QByteArray version = fcs2 ? "FCS2.0" : in.ConsumeBool() ? "FCS3.1" : "FCS3.0";
        const char d = pick(delimiters);
        const auto escape = [d](QByteArray text) {
            text.replace('~', d);
            return text.replace(QByteArray(1, d), QByteArray(2, d));
        };
        // A writer that does not double the delimiter in values.
        const bool unescaped = in.ConsumeIntegralInRange(0, 5) == 0;
        undoubled = undoubled || unescaped;
        const auto escapeValue = [&](QByteArray text) {
            return unescaped ? text.replace('~', d) : escape(text);
        };
        using Pair = std::pair<QByteArray, QByteArray>; // as written, escaped
        std::vector<Pair> pairs;
        std::vector<QByteArray> plainNames;
        const auto add = [&](const QByteArray &name, const QByteArray &value) {
            pairs.push_back({escape(name), escapeValue(value)});
            plainNames.push_back(QByteArray(name).replace('~', d));
        };
        if (in.ConsumeIntegralInRange(0, 7) != 0) {
            for (const char *k : {"$BYTEORD", "$DATATYPE", "$MODE", "$PAR", "$TOT"})
                add(k, QByteArray(k) == "$BYTEORD" ? "1,2,3,4" : "1");
        }
        for (int n = in.ConsumeIntegralInRange(0, 5); n > 0; --n) {
            QByteArray value = pick(values);
            if (value.isEmpty() && in.ConsumeBool())
                value = "v"; // empty values now and then only
            add(pick(names), value);
        }
        const bool supplemental = in.ConsumeBool();
        std::vector<Pair> more;
        if (supplemental) {
            more.push_back({escape(pick(names)), escape(pick(values))});
            if (more.back().second.isEmpty())
                more.back().second = "s";
            more.push_back({escape("SAMPLE ID"), "S1"});
        }
        // A duplicate offset keyword, the same or not: added after the ones computed.
        const bool duplicate = in.ConsumeIntegralInRange(0, 5) == 0;
        const QByteArray dupName = pick(layout);
        const bool dupSame = in.ConsumeBool();
        const int slipBegin = in.ConsumeIntegralInRange(-3, 3);
        const int slipEnd = in.ConsumeIntegralInRange(-1, 1);
        const int slipSText = in.ConsumeIntegralInRange(-3, 1); // below -1: overlapping
        const int gap = in.ConsumeIntegralInRange(0, 2);
        const char filler = pick(",/ $");
        const int dataSize = in.ConsumeIntegralInRange(8, 40);
        // NEXTDATA without "$" reaches the next data set; $NEXTDATA says there is none.
        const bool plainNext = set + 1 < sets && in.ConsumeIntegralInRange(0, 3) == 0;
        // Pairs in ANALYSIS, after the CRC field.
        QByteArray analysis;
        std::vector<Pair> inAnalysis;
        if (in.ConsumeIntegralInRange(0, 3) == 0) {
            inAnalysis.push_back({escape(pick(names)), escapeValue(pick(values))});
            inAnalysis.push_back({"$SRC", "J DOE"});
            analysis = QByteArray(1, d);
            for (const auto &[name, value] : inAnalysis)
                analysis += name + d + value + d;
        }

        const auto number = [](qint64 v) { return QByteArray::number(v).rightJustified(10, '0'); };
        const auto text = [&](qint64 sb, qint64 se, qint64 db, qint64 de, qint64 next) {
            std::vector<Pair> all = pairs;
            all.push_back({"$BEGINDATA", number(db)});
            all.push_back({"$ENDDATA", number(de)});
            all.push_back({"$BEGINSTEXT", number(sb)});
            all.push_back({"$ENDSTEXT", number(se)});
            all.push_back({"$NEXTDATA", number(plainNext ? 0 : next)});
            if (plainNext)
                all.push_back({"NEXTDATA", number(next)});
            if (duplicate) {
                qint64 v = dupName.toUpper().contains("NEXT")     ? next
                           : dupName.toUpper().contains("BEGINS") ? sb
                           : dupName.toUpper().contains("ENDS")   ? se
                           : dupName.toUpper().contains("BEGIND") ? db
                                                                  : de;
                all.push_back({dupName, number(dupSame ? v : v + 7)});
            }
            QByteArray t(1, d);
            for (const auto &[name, value] : all)
                t += name + d + value + d;
            return t;
        };
        QByteArray stext;
        if (supplemental) {
            stext = QByteArray(1, d);
            for (const auto &[name, value] : more)
                stext += name + d + value + d;
        }
        const qint64 textBegin = 58 + gap;
        const qint64 textSize = text(0, 0, 0, 0, 0).size();
        const qint64 sb = supplemental ? textBegin + textSize : 0;
        const qint64 se = supplemental ? sb + stext.size() - 1 : 0;
        const qint64 db = textBegin + textSize + stext.size();
        const qint64 de = db + dataSize - 1;
        const qint64 crcSize = fcs2 ? 0 : 8;
        const qint64 ab = analysis.isEmpty() ? 0 : de + 1 + crcSize;
        const qint64 ae = analysis.isEmpty() ? 0 : ab + analysis.size() - 1;
        const qint64 next = set + 1 < sets ? de + 1 + crcSize + analysis.size() : 0;
        const QByteArray t =
            text(supplemental ? sb + slipSText : 0, supplemental ? se : 0, db, de, next);
        QByteArray header = version.leftJustified(10, ' ');
        for (qint64 v : {textBegin + slipBegin, textBegin + textSize - 1 + slipEnd, db, de, ab, ae})
            header += QByteArray::number(v).rightJustified(8, ' ');
        file += header + QByteArray(gap, filler);
        // Where each value lies: found again in the bytes as built, name then value.
        const auto note = [&](qint64 at, const QByteArray &bytes, const std::vector<Pair> &list,
                              const std::vector<QByteArray> &plain) {
            qint64 i = 1;
            for (std::size_t k = 0; k < list.size(); ++k) {
                i += list[k].first.size() + 1;
                written.push_back(
                    {{at + i, list[k].second.size()}, k < plain.size() ? plain[k] : list[k].first});
                i += list[k].second.size() + 1;
            }
            Q_UNUSED(bytes);
        };
        note(base + textBegin, t, pairs, plainNames);
        file += t;
        std::vector<QByteArray> morePlain;
        for (const auto &[name, value] : more)
            morePlain.push_back(QByteArray(name).replace(QByteArray(2, d), QByteArray(1, d)));
        note(base + sb, stext, more, morePlain);
        file += stext;
        events.push_back({file.size(), dataSize});
        for (int i = 0; i < dataSize; ++i)
            file += char(in.ConsumeIntegral<uint8_t>());
        file += QByteArray(crcSize, '0');
        std::vector<QByteArray> analysisPlain;
        for (const auto &[name, value] : inAnalysis)
            analysisPlain.push_back(QByteArray(name).replace(QByteArray(2, d), QByteArray(1, d)));
        note(base + ab, analysis, inAnalysis, analysisPlain);
        file += analysis;
    }
    return file;
}

bool sameAsAny(const QByteArray &name)
{
    return std::any_of(identity.cbegin(), identity.cend(),
                       [&name](const QByteArray &k) { return fcs::sameName(name, k); });
}

// The model beside the audit, written from the words of the rule and not from the code: each
// name asked for, "$" or not, its words joined by a space, "_", "-" (each alone or doubled) or
// nothing, any ASCII letter case, spaces or no-break spaces around it, between two equal bytes that
// can be a delimiter, looked for at every byte outside event data; a value follows it up to the
// next such byte. True when one such value is neither empty nor all "X".
bool modelLeaves(const QByteArray &file, const std::vector<ByteRange> &events)
{
    std::vector<QByteArray> forms;
    for (QByteArray name : identity) {
        if (name.startsWith('$'))
            name = name.mid(1);
        const qsizetype space = name.indexOf(' ');
        if (space < 0) {
            forms.push_back(name);
            continue;
        }
        // A join that is the TEXT's delimiter stands doubled.
        for (const char *join : {" ", "_", "-", "", "  ", "__", "--"})
            forms.push_back(name.left(space) + join + name.mid(space + 1));
    }
    const auto inEvents = [&](qint64 at) {
        return std::any_of(events.cbegin(), events.cend(),
                           [at](const ByteRange &r) { return r.contains(at); });
    };
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; };
    const auto padding = [](uchar c) { return c == ' ' || c == 0xa0 || c == 0xc2; };
    const auto delimiter = [](int c) {
        return c >= 1 && c <= 126 && !((c | 0x20) >= 'a' && (c | 0x20) <= 'z') &&
               !(c >= '0' && c <= '9');
    };
    const qsizetype n = file.size();
    for (qsizetype p = 0; p < n; ++p) {
        for (const QByteArray &form : forms) {
            const qsizetype end = p + form.size();
            bool same = end <= n;
            for (qsizetype i = 0; same && i < form.size(); ++i)
                same = upper(file[p + i]) == form[i] && !inEvents(p + i);
            if (!same)
                continue;
            std::vector<int> left;
            for (qsizetype from : {p, p > 0 && file[p - 1] == '$' ? p - 1 : p}) {
                qsizetype l = from;
                if (l > 0)
                    left.push_back(uchar(file[l - 1]));
                while (l > 0 && padding(uchar(file[l - 1])))
                    --l;
                if (l > 0)
                    left.push_back(uchar(file[l - 1]));
            }
            std::vector<qsizetype> right{end};
            qsizetype r = end;
            while (r < n && padding(uchar(file[r])))
                ++r;
            right.push_back(r);
            for (int l : left) {
                for (qsizetype at : right) {
                    if (at >= n || uchar(file[at]) != l || !delimiter(l))
                        continue;
                    qsizetype v = at + 1;
                    bool masked = true;
                    for (; v < n && v < at + 256 && file[v] != char(l); ++v)
                        masked = masked && file[v] == 'X';
                    if (v > at + 1 && !masked)
                        return true;
                }
            }
        }
    }
    return false;
}

// The audit as keyblot-cli runs it, the second witness included.
bool auditClean(const QByteArray &file)
{
    QByteArray copy = file;
    MemoryAccess access(copy);
    FileResult result = maskText(access, identity, TextPass::DryRun);
    auditFile(result, identity, keyblot::platform::NativePath::fromText(QString()));
    return result.ok() && !result.attention;
}

// An audit that finds nothing has left no named value in the file as it was built, and no name
// an ordinary reader would take for one beside a value.
void checkAuditAgainst(const QByteArray &file, const std::vector<Written> &written,
                       const std::vector<ByteRange> &events, const char *what)
{
    if (!auditClean(file))
        return;
    check(!modelLeaves(file, events), "the audit finds nothing, and a name stands beside a value");
    for (const Written &w : written) {
        if (!sameAsAny(w.name))
            continue;
        const QByteArray value = file.mid(w.at.offset, w.at.size);
        check(value.isEmpty() || std::all_of(value.cbegin(), value.cend(), isX), what);
    }
}

void checkGenerated(const QByteArray &file, const std::vector<Written> &written,
                    const std::vector<ByteRange> &events, bool undoubled)
{
    checkAuditAgainst(file, written, events, "the audit finds nothing, and a named value is there");
    QByteArray once = file;
    MemoryAccess access(once);
    const FileResult result = maskText(access, identity, TextPass::Mask);
    if (!result.ok())
        return;
    // An undoubled delimiter moves names and values: masking masks what the reader located.
    for (qsizetype i = 0; i < file.size() && !undoubled; ++i) {
        if (once[i] == file[i])
            continue;
        bool crc = false;
        for (const CrcChange &c : result.crcs)
            crc = crc || (c.action == CrcAction::Updated && c.field.contains(i));
        const bool value = std::any_of(written.cbegin(), written.cend(),
                                       [i](const Written &w) { return w.at.contains(i); });
        check(crc || value, "masking changed a byte that is no value as the file was built");
    }
    checkAuditAgainst(once, written, events,
                      "after masking the audit finds nothing, and a value is left");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray file(reinterpret_cast<const char *>(data), qsizetype(size));
    if (size > 0 && data[0] != 'F') {
        FuzzedDataProvider in(data + 1, size - 1);
        std::vector<Written> written;
        std::vector<ByteRange> events;
        bool undoubled = false;
        file = generate(in, written, events, undoubled);
        // To look at a finding's file: KEYBLOT_FUZZ_DUMP=path keyblot_fuzz_text finding
        if (const char *dump = std::getenv("KEYBLOT_FUZZ_DUMP")) {
            if (std::FILE *out = std::fopen(dump, "wb")) {
                std::fwrite(file.constData(), 1, std::size_t(file.size()), out);
                std::fclose(out);
            }
        }
        checkGenerated(file, written, events, undoubled);
    }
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
