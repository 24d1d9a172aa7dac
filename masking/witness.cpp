// SPDX-License-Identifier: MIT
#include "masking/witness.h"

#include "masking/text_masking.h"
#include "masking/value_search.h"

#include <QHash>
#include <QString>
#include <QVarLengthArray>

#include <algorithm>
#include <memory>
#include <mutex>

namespace keyblot::masking {

using fcs::ByteRange;
using fcs::TextSegment;

namespace {

constexpr qint64 Chunk = 64 * 1024; // read and searched at a time
// Spaces looked past on either side of a name for the byte that delimits it.
constexpr qint64 MostPadding = 64;

// Letter case aside, and the three ways of joining words as one.
const std::array<uchar, 256> &nameFold()
{
    static const std::array<uchar, 256> table = [] {
        std::array<uchar, 256> t = latin1CaseFold();
        t['_'] = ' ';
        t['-'] = ' ';
        return t;
    }();
    return table;
}

// The bytes each keyword may stand as, its leading "$" left to the place: each form of its
// words, in Latin-1 and in UTF-8 (upper and lower case; the search folds Latin-1 only). A
// TEXT whose delimiter is the byte that joins the words holds that byte doubled.
QList<QByteArray> searchedForms(const QByteArray &keyword)
{
    QByteArrayView name = keyword;
    if (name.size() > 1 && name.front() == '$')
        name = name.sliced(1);
    QList<QByteArray> forms = fcs::nameForms(name);
    for (qsizetype i = 0, n = forms.size(); i < n; ++i) {
        QByteArray doubled;
        for (char c : std::as_const(forms.at(i)))
            doubled.append(c == ' ' || c == '_' || c == '-' ? QByteArray(2, c) : QByteArray(1, c));
        if (doubled.size() != forms.at(i).size())
            forms.append(doubled);
    }
    QList<QByteArray> out;
    for (const QByteArray &form : std::as_const(forms)) {
        const QString utf8 = QString::fromUtf8(form);
        const bool isUtf8 = utf8.toUtf8() == form;
        const QString text = isUtf8 ? utf8 : QString::fromLatin1(form);
        out.append(form);
        for (const QString &t : {text, text.toUpper(), text.toLower()}) {
            out.append(t.toUtf8());
            bool latin1 = true;
            for (QChar c : t)
                latin1 = latin1 && c.unicode() < 256;
            if (latin1)
                out.append(t.toLatin1());
        }
    }
    return out;
}

// The file's bytes the witness looks through: all but the DATA of each data set whose primary
// TEXT was read, where that DATA runs into no text segment.
QList<ByteRange> witnessedRegions(const fcs::TextReading &reading)
{
    QList<ByteRange> skipped;
    for (const fcs::DataSet &set : reading.dataSets) {
        if (set.segments.isEmpty() || set.segments.front().problem != fcs::TextProblem::None)
            continue;
        const qint64 from = qMax<qint64>(set.data.offset, 0);
        const qint64 to = qMin(set.data.end(), reading.fileSize);
        if (to <= from)
            continue;
        const ByteRange data{from, to - from};
        bool intoText = false;
        for (const fcs::DataSet &other : reading.dataSets) {
            for (const TextSegment &segment : other.segments) {
                intoText = intoText ||
                           (segment.range.offset < data.end() && data.offset < segment.range.end());
            }
        }
        if (!intoText)
            skipped.append(data);
    }
    std::sort(skipped.begin(), skipped.end(),
              [](const ByteRange &a, const ByteRange &b) { return a.offset < b.offset; });
    QList<ByteRange> regions;
    qint64 at = 0;
    for (const ByteRange &s : std::as_const(skipped)) {
        if (s.offset > at)
            regions.append({at, s.offset - at});
        at = qMax(at, s.end());
    }
    if (at < reading.fileSize)
        regions.append({at, reading.fileSize - at});
    return regions;
}

// Where segments begin and end as the reader knows them: a name may end there.
QList<qint64> segmentEdges(const fcs::TextReading &reading)
{
    QList<qint64> edges;
    const auto add = [&](const ByteRange &r) {
        if (!r.isEmpty())
            edges.append({r.offset, r.end()});
    };
    for (const fcs::DataSet &set : reading.dataSets) {
        add({set.base, fcs::HeaderBytes});
        add(set.data);
        add(set.analysis);
        for (const TextSegment &segment : set.segments) {
            add(segment.declared);
            add(segment.range);
        }
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    return edges;
}

// The file range of the name an occurrence was read as, the names joined to it after empty
// values included.
ByteRange nameRangeOf(const fcs::TextReading &reading, const fcs::Occurrence &o)
{
    const TextSegment &segment = reading.dataSets.at(o.dataSet).segments.at(o.segment);
    qsizetype first = o.keyword;
    while (first > 0 && segment.keywords.at(first).afterEmpty)
        --first;
    const ByteRange own = segment.nameRange(segment.keywords.at(o.keyword));
    const qint64 from = segment.nameRange(segment.keywords.at(first)).offset;
    return {from, own.end() - from};
}

// A place [from, to) that the reader read as (part of) the name of an occurrence asked for.
bool readAsAsked(const FileResult &result, qint64 from, qint64 to)
{
    const QList<ValueChange> &changes = result.changes; // in file order
    auto it = std::upper_bound(changes.cbegin(), changes.cend(), from,
                               [&](qint64 at, const ValueChange &c) {
                                   return at < nameRangeOf(result.reading, c.where()).offset;
                               });
    // Joined names may reach back past their neighbours' own: look a few back.
    for (int back = 0; back < 8 && it != changes.cbegin(); ++back) {
        --it;
        const ByteRange name = nameRangeOf(result.reading, it->where());
        if (name.offset <= from && to <= name.end())
            return true;
    }
    return false;
}

// The readable segment that holds [from, to), and its data set's delimiter; null when none.
const TextSegment *segmentHolding(const fcs::TextReading &reading, qint64 from, qint64 to,
                                  uchar &delimiter)
{
    for (const fcs::DataSet &set : reading.dataSets) {
        for (const TextSegment &segment : set.segments) {
            if (segment.problem == fcs::TextProblem::None && segment.range.contains(from) &&
                to <= segment.range.end()) {
                delimiter = uchar(set.delimiter);
                return &segment;
            }
        }
    }
    return nullptr;
}

// Whether a reader that began segment up to three bytes off its declared begin could take one
// of delimiters for its delimiter (unread bytes: it could).
bool couldDelimit(RandomAccess &file, const TextSegment &segment,
                  const QVarLengthArray<uchar, 4> &delimiters)
{
    QByteArray begins;
    const qint64 first = qMax<qint64>(segment.declared.offset - 3, 0);
    return !file.readAt(first, 7, begins) ||
           std::any_of(begins.cbegin(), begins.cend(),
                       [&](char c) { return delimiters.contains(uchar(c)); });
}

// Inside one name or value of a segment the reader read, bounded by spaces or by bytes that no
// reading of that segment begun up to three bytes off its declared begin would take for its
// delimiter.
bool insideOneField(RandomAccess &file, const fcs::TextReading &reading, qint64 from, qint64 to,
                    const QVarLengthArray<uchar, 4> &delimiters)
{
    uchar delimiter = 0;
    const TextSegment *segment = segmentHolding(reading, from, to, delimiter);
    if (segment == nullptr)
        return false;
    // Spaces pad a header's fields: a reader that took one for the delimiter would read the
    // words of every value as names, and this name in words split apart.
    const bool words = delimiters.size() == 1 && delimiters.front() == ' ';
    if (delimiters.contains(delimiter) || (!words && couldDelimit(file, *segment, delimiters)))
        return false;
    const qint64 at = from - segment->range.offset;
    const auto &keywords = segment->keywords;
    auto k = std::upper_bound(keywords.cbegin(), keywords.cend(), at,
                              [](qint64 a, const fcs::TextKeyword &kw) { return a < kw.nameAt; });
    if (k == keywords.cbegin())
        return false;
    --k;
    const qint64 end = to - segment->range.offset;
    return (at >= k->nameAt && end <= k->nameAt + k->nameSize) ||
           (at >= k->valueAt && end <= k->valueAt + k->valueSize);
}

// A name the reader read as asked for that also stands, past spaces, between two equal bytes
// other than its segment's delimiter which a reader begun a few bytes off could take for one
// ("$SRC  $BEGINDATA" read under " " and under "$"): that reader shows it another value.
bool readOtherwise(RandomAccess &file, const fcs::TextReading &reading,
                   const QVarLengthArray<uchar, 4> &tokenDelimiters, qint64 from, qint64 to)
{
    uchar delimiter = 0;
    const TextSegment *segment = segmentHolding(reading, from, to, delimiter);
    QVarLengthArray<uchar, 4> others;
    for (uchar d : tokenDelimiters) {
        if (d != delimiter && d != ' ') // spaces: as in insideOneField
            others.append(d);
    }
    return segment != nullptr && !others.isEmpty() && couldDelimit(file, *segment, others);
}

bool isPadding(uchar c)
{
    return c == ' ' || c == 0xa0;
}

// How a found name [from, to) of region stands: a token between delimiters, and which.
struct Token
{
    bool any = false;
    bool edge = false;
    QVarLengthArray<uchar, 4> delimiters;
};

using Delimiters = std::array<bool, 256>;

// The bytes that may delimit a name: any from 1 to 126 but letters and digits, which stand
// next to a name in words ("StatsPaneOpen=" is no "OP"), and the delimiter of every TEXT the
// reader read, whatever it is.
Delimiters delimitersOf(const fcs::TextReading &reading)
{
    Delimiters d{};
    for (int c = 1; c <= 126; ++c)
        d[std::size_t(c)] = !QChar::isLetterOrNumber(char32_t(c));
    for (const fcs::DataSet &set : reading.dataSets) {
        if (set.delimiter != 0)
            d[uchar(set.delimiter)] = true;
    }
    return d;
}

Token tokenAt(RandomAccess &file, const ByteRange &region, const QList<qint64> &edges,
              const Delimiters &delimiters, qint64 from, qint64 to)
{
    const qint64 windowAt = qMax(region.offset, from - 1 - MostPadding - 1);
    const qint64 windowEnd = qMin(region.end(), to + MostPadding + 1);
    QByteArray window;
    if (!file.readAt(windowAt, windowEnd - windowAt, window))
        return {true, true, {}}; // unread: it cannot be vouched for
    constexpr int Edge = -1;
    constexpr int Unknown = -2;
    const auto isEdge = [&](qint64 p) {
        return p == region.offset || p == region.end() ||
               std::binary_search(edges.cbegin(), edges.cend(), p);
    };
    const auto byteAt = [&](qint64 p) -> int {
        return p >= windowAt && p < windowAt + window.size() ? uchar(window[p - windowAt])
                                                             : Unknown;
    };
    const auto before = [&](qint64 p) { return isEdge(p) ? Edge : byteAt(p - 1); };
    const auto after = [&](qint64 p) { return isEdge(p) ? Edge : byteAt(p); };
    QVarLengthArray<int, 4> left;
    for (qint64 p : {from, before(from) == '$' ? from - 1 : from}) {
        left.append(before(p));
        qint64 q = p;
        while (q - p > -MostPadding && !isEdge(q)) {
            const int b = byteAt(q - 1);
            if (b == 0xa0 && byteAt(q - 2) == 0xc2)
                q -= 2;
            else if (b >= 0 && isPadding(uchar(b)))
                --q;
            else
                break;
        }
        if (q != p)
            left.append(before(q));
    }
    QVarLengthArray<int, 4> right{after(to)};
    qint64 r = to;
    while (r - to < MostPadding && !isEdge(r)) {
        const int b = byteAt(r);
        if (b == 0xc2 && byteAt(r + 1) == 0xa0)
            r += 2;
        else if (b >= 0 && isPadding(uchar(b)))
            ++r;
        else
            break;
    }
    if (r != to)
        right.append(after(r));
    const auto delimiter = [&](int b) { return b >= 0 && delimiters[std::size_t(b)]; };
    Token token;
    for (int l : left) {
        for (int rb : right) {
            if ((l == Edge && (rb == Edge || delimiter(rb))) || (rb == Edge && delimiter(l))) {
                token.any = token.edge = true;
            } else if (l == rb && delimiter(l)) {
                token.any = true;
                if (!token.delimiters.contains(uchar(l)))
                    token.delimiters.append(uchar(l));
            }
        }
    }
    return token;
}

// Every form of each keyword asked for in one search, and which keyword and length each
// pattern found stands for.
struct NameSearch
{
    QList<QByteArray> keywords;
    ValueSearch search{nameFold()};
    QList<int> keywordOf;
    QList<qsizetype> lengthOf;
};

// Made once for the list last asked for and shared by the run's workers, whom scanning leaves
// it unchanged: a run asks for one list file after file, and the identity keywords' thousands
// of forms take longer to add than most files to scan.
std::shared_ptr<const NameSearch> nameSearchFor(const QList<QByteArray> &keywords)
{
    static std::mutex lock;
    static std::shared_ptr<const NameSearch> last;
    {
        const std::lock_guard<std::mutex> held(lock);
        if (last && last->keywords == keywords)
            return last;
    }
    auto made = std::make_shared<NameSearch>();
    made->keywords = keywords;
    for (int k = 0; k < keywords.size(); ++k) {
        for (const QByteArray &form : searchedForms(keywords.at(k))) {
            if (form.isEmpty())
                continue;
            const int id = made->search.add(form);
            if (id == made->keywordOf.size()) {
                made->keywordOf.append(k);
                made->lengthOf.append(form.size());
            }
        }
    }
    made->search.prepare();
    const std::lock_guard<std::mutex> held(lock);
    last = made;
    return made;
}

} // namespace

void witnessNames(RandomAccess &file, FileResult &result, const QList<QByteArray> &keywords)
{
    if (keywords.isEmpty())
        return;
    const std::shared_ptr<const NameSearch> names = nameSearchFor(keywords);
    const ValueSearch &search = names->search;
    const QList<int> &keywordOf = names->keywordOf;
    const QList<qsizetype> &lengthOf = names->lengthOf;
    const fcs::TextReading &reading = result.reading;
    const QList<qint64> edges = segmentEdges(reading);
    const Delimiters delimiters = delimitersOf(reading);
    const auto add = [&](const QByteArray &keyword, qint64 at) {
        if (!result.unvouched.isEmpty() && result.unvouched.back().at == at)
            return;
        if (result.unvouched.size() < MostUnvouchedNames)
            result.unvouched.append({keyword, at});
        else
            ++result.unvouchedBeyond;
    };
    qint64 budget = MostWitnessedBytes;
    for (const fcs::DataSet &set : reading.dataSets) {
        for (const TextSegment &segment : set.segments)
            budget += segment.range.size;
    }
    QByteArray chunk;
    const QList<ByteRange> regions = witnessedRegions(reading);
    for (qsizetype i = 0; i < regions.size() && budget >= 0; ++i) {
        const ByteRange &region = regions.at(i);
        int node = 0;
        for (qint64 at = region.offset; at < region.end(); at += chunk.size()) {
            const qint64 size = qMin(Chunk, region.end() - at);
            if (size > budget || !file.readAt(at, size, chunk) || chunk.isEmpty()) {
                add({}, at);
                budget = -1;
                break;
            }
            budget -= chunk.size();
            // Places are kept as found (by their end), not sorted: a short name found inside a
            // longer one is turned away as no token.
            node = search.scan(chunk, node, [&](int id, qsizetype end) {
                const qint64 to = at + end;
                const qint64 from = to - lengthOf.at(id);
                if (from < region.offset)
                    return;
                // Read as asked: explained, unless spaces beside it let it stand otherwise.
                const bool asked = readAsAsked(result, from, to);
                if (asked && end < chunk.size() && !isPadding(uchar(chunk.at(end))) &&
                    uchar(chunk.at(end)) != 0xc2)
                    return;
                const Token token = tokenAt(file, region, edges, delimiters, from, to);
                if (!token.any)
                    return;
                if (asked
                        ? !readOtherwise(file, reading, token.delimiters, from, to)
                        : !token.edge && insideOneField(file, reading, from, to, token.delimiters))
                    return;
                QByteArray dollar;
                const bool hasDollar =
                    from > region.offset && file.readAt(from - 1, 1, dollar) && dollar == "$";
                add(keywords.at(keywordOf.at(id)), hasDollar ? from - 1 : from);
            });
        }
    }
    // Where the reader cannot choose between two readings of a name asked for: an empty value
    // whose two delimiters come before no "$" name, which a reader that allows no empty value
    // takes for an escaped delimiter and the bytes after it for the value ("$SRC//J/": "/J"
    // from a writer that does not double delimiters); and a value followed by a name without
    // "$" that has an empty value, where a delimiter the writer did not double may have cut
    // the value short ("$SRC J DOE  $TOT 1" under " ": "J DOE ").
    // And a segment with a layout keyword's name for a value has its names and values swapped
    // somewhere, by a delimiter its writer did not double: none of its values is vouched for.
    // Looked at once a segment: a segment may hold millions of keywords.
    QHash<const TextSegment *, bool> swappedSegments;
    const auto swapped = [&](const TextSegment &segment) {
        auto known = swappedSegments.constFind(&segment);
        if (known != swappedSegments.cend())
            return *known;
        const bool is = std::any_of(
            segment.keywords.cbegin(), segment.keywords.cend(), [&](const fcs::TextKeyword &k) {
                return k.valueSize > 1 && segment.rawValue(k).front() == '$' &&
                       isLayoutKeyword(segment.rawValue(k));
            });
        swappedSegments.insert(&segment, is);
        return is;
    };
    for (const FoundValue &v : std::as_const(result.values)) {
        if (v.where != IdLocation::Found)
            continue;
        const fcs::DataSet &set = reading.dataSets.at(v.dataSet);
        const auto segment =
            std::find_if(set.segments.cbegin(), set.segments.cend(),
                         [&](const TextSegment &g) { return g.kind == v.segment; });
        if (segment == set.segments.cend())
            continue;
        if (swapped(*segment)) {
            add(v.keyword, v.keywordAt);
            continue;
        }
        const char d = set.delimiter;
        if (v.length == 0) {
            QByteArray around;
            if (v.valueAt + 1 < segment->range.end() && file.readAt(v.valueAt - 1, 3, around) &&
                around.size() == 3 && around[0] == d && around[1] == d && around[2] != d &&
                around[2] != '$')
                add(v.keyword, v.keywordAt);
            continue;
        }
        const qint64 at = v.valueAt - segment->range.offset;
        const auto &keywords = segment->keywords;
        const auto k =
            std::lower_bound(keywords.cbegin(), keywords.cend(), at,
                             [](const fcs::TextKeyword &kw, qint64 a) { return kw.valueAt < a; });
        if (k == keywords.cend() || k->valueAt != at || k + 1 == keywords.cend())
            continue;
        const fcs::TextKeyword &next = *(k + 1);
        if (next.valueSize == 0 && !segment->name(next).startsWith('$'))
            add(v.keyword, v.keywordAt);
    }
    std::sort(result.unvouched.begin(), result.unvouched.end(),
              [](const UnvouchedName &a, const UnvouchedName &b) { return a.at < b.at; });
}

QList<Finding> unvouchedFindings(const FileResult &result)
{
    QList<Finding> findings;
    for (const UnvouchedName &u : result.unvouched) {
        Finding &f = findings.emplace_back();
        f.kind = FindingKind::NotVouched;
        f.dataSet = -1;
        f.at = u.at;
        f.remedy = notVouchedRemedy();
        if (u.keyword.isEmpty()) {
            f.text = QStringLiteral("the bytes from byte %1 on could not be looked through for "
                                    "the keywords' names")
                         .arg(u.at + 1);
            continue;
        }
        f.keyword = u.keyword;
        f.text = QStringLiteral("'%1' stands at byte %2 where the reader cannot vouch for it")
                     .arg(QString::fromLatin1(f.keyword))
                     .arg(u.at + 1);
    }
    if (result.unvouchedBeyond > 0) {
        Finding &f = findings.emplace_back();
        f.kind = FindingKind::NotVouched;
        f.dataSet = -1;
        f.at = result.unvouched.back().at;
        f.remedy = notVouchedRemedy();
        f.text = QStringLiteral("and %1 more places after byte %2 where the reader cannot vouch "
                                "for a keyword's name")
                     .arg(result.unvouchedBeyond)
                     .arg(f.at + 1);
    }
    return findings;
}

} // namespace keyblot::masking
