// SPDX-License-Identifier: MIT
#include "text_audit.h"

#include "masking/header_scan.h"
#include "masking/text_masking.h"
#include "masking/value_search.h"
#include "masking/witness.h"

#include <QHash>
#include <QStringList>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace keyblot::masking {

using fcs::TextProblem;
using fcs::TextSegment;

namespace {

// Where a few values stand in a text, each looked for in turn through all of it: a
// vector of places at a time is turned away by two of the value's bytes (the least likely in
// numbers, which most values are), and only what is left compared. A byte's folded form
// differs from it at most by 0x20, so bytes that fold alike also agree once 0x20 is set.
class FewValues
{
public:
    static constexpr qsizetype Most = 16; // beyond: ValueSearch, whose cost does not grow with them

    // The id of the folded value, the same for the same bytes.
    int add(QByteArrayView folded)
    {
        for (qsizetype i = 0; i < m_values.size(); ++i) {
            if (m_values.at(i).folded == folded)
                return int(i);
        }
        m_values.append(filtered(folded));
        m_shortest = qMin(m_shortest, folded.size());
        return int(m_values.size() - 1);
    }
    qsizetype size() const { return m_values.size(); }
    bool empty() const { return m_values.isEmpty(); }
    qsizetype shortest() const { return m_shortest; }
    // Some value holds this (folded) byte.
    bool holdByte(uchar folded) const
    {
        return std::any_of(m_values.cbegin(), m_values.cend(),
                           [&](const Value &v) { return v.folded.contains(char(folded)); });
    }

    QByteArrayView value(int id) const { return m_values.at(id).folded; }

    // Calls found(at) for each place where value id starts in text, in order, until found
    // returns false.
    template <typename Found> void forEachIn(QByteArrayView text, int id, Found found) const
    {
        places(text, m_values.at(id), latin1CaseFold(), found);
    }

    // text holds folded, ignoring letter case (latin1CaseFold).
    static bool holds(QByteArrayView text, QByteArrayView folded)
    {
        return folded.isEmpty() || holds(text, filtered(folded), latin1CaseFold());
    }

private:
    static constexpr qsizetype Block = 16;
    using Bytes = uchar __attribute__((vector_size(Block)));

    // One bit for each byte of a block that is all ones, from the first byte's up.
    static quint32 hitBits(Bytes hit)
    {
#if defined(__SSE2__)
        return quint32(_mm_movemask_epi8(__m128i(hit)));
#else
        quint32 bits = 0;
        for (int j = 0; j < Block; ++j)
            bits |= quint32(hit[j] & 1) << j;
        return bits;
#endif
    }
    static bool anyHit(Bytes hit)
    {
#if defined(__SSE2__)
        return _mm_movemask_epi8(__m128i(hit)) != 0;
#else
        using Words = quint64 __attribute__((vector_size(Block)));
        const Words any = Words(hit);
        return (any[0] | any[1]) != 0;
#endif
    }

    struct Value
    {
        QByteArrayView folded;
        qsizetype a = 0; // the two places compared first
        qsizetype b = 0;
    };

    static Value filtered(QByteArrayView folded)
    {
        // Digits and what numbers hold come last; the first and last places break ties.
        const auto rank = [](uchar c) {
            return (c >= '0' && c <= '9') || c == '.' || c == ',' || c == '-' || c == '+' ||
                           c == ' ' || c == 'e'
                       ? 0
                       : 1;
        };
        Value v{folded, 0, folded.size() - 1};
        const auto *f = reinterpret_cast<const uchar *>(folded.data());
        if (rank(f[v.a]) == 0) {
            for (qsizetype i = 1; i < v.b; ++i) {
                if (rank(f[i]) != 0) {
                    v.a = i;
                    break;
                }
            }
        }
        if (rank(f[v.b]) == 0) {
            for (qsizetype i = v.b - 1; i > v.a; --i) {
                if (rank(f[i]) != 0) {
                    v.b = i;
                    break;
                }
            }
        }
        return v;
    }

    static bool holds(QByteArrayView text, const Value &value, const std::array<uchar, 256> &fold)
    {
        bool any = false;
        places(text, value, fold, [&](qsizetype) { return !(any = true); });
        return any;
    }

    template <typename Found>
    static void places(QByteArrayView text, const Value &value, const std::array<uchar, 256> &fold,
                       Found found)
    {
        const qsizetype m = value.folded.size();
        const qsizetype last = text.size() - m; // the last place it may start
        if (last < 0)
            return;
        const auto *t = reinterpret_cast<const uchar *>(text.data());
        const auto *f = reinterpret_cast<const uchar *>(value.folded.data());
        const uchar x = f[value.a] | 0x20;
        const uchar y = f[value.b] | 0x20;
        const auto at = [&](qsizetype i) {
            for (qsizetype j = 0; j < m; ++j) {
                if (fold[t[i + j]] != f[j])
                    return false;
            }
            return true;
        };
        qsizetype i = 0;
        if (last >= Block - 1) {
            const Bytes caseBit = Bytes{} + uchar(0x20);
            const Bytes xs = Bytes{} + x;
            const Bytes ys = Bytes{} + y;
            const auto block = [&](qsizetype from) {
                Bytes p;
                Bytes q;
                std::memcpy(&p, t + from + value.a, sizeof p);
                std::memcpy(&q, t + from + value.b, sizeof q);
                return Bytes(((p | caseBit) == xs) & ((q | caseBit) == ys));
            };
            // Calls found for each place of a block's hits from place from on; false to stop.
            const auto tried = [&](qsizetype start, Bytes hit, qsizetype from) {
                for (quint32 bits = hitBits(hit); bits != 0; bits &= bits - 1) {
                    const qsizetype place = start + qCountTrailingZeroBits(bits);
                    if (place >= from && at(place) && !found(place))
                        return false;
                }
                return true;
            };
            const qsizetype stop = last - (Block - 1); // the last whole block starts here
            for (; i + 3 * Block <= stop; i += 4 * Block) {
                const Bytes one = block(i);
                const Bytes two = block(i + Block);
                const Bytes three = block(i + 2 * Block);
                const Bytes four = block(i + 3 * Block);
                if (anyHit((one | two) | (three | four)) &&
                    !(tried(i, one, i) && tried(i + Block, two, i) &&
                      tried(i + 2 * Block, three, i) && tried(i + 3 * Block, four, i)))
                    return;
            }
            for (; i <= stop; i += Block) {
                const Bytes one = block(i);
                if (anyHit(one) && !tried(i, one, i))
                    return;
            }
            // The rest in one block that overlaps the one before.
            if (i <= last) {
                const Bytes one = block(stop);
                if (anyHit(one))
                    (void)tried(stop, one, i);
            }
            return;
        }
        for (; i <= last; ++i) {
            if ((t[i + value.a] | 0x20) == x && (t[i + value.b] | 0x20) == y && at(i) && !found(i))
                return;
        }
    }

    QVarLengthArray<Value, Most + 1> m_values;
    qsizetype m_shortest = std::numeric_limits<qsizetype>::max();
};

} // namespace

namespace {

// n bytes, from sizeof(Word) to twice that, as two words that may overlap.
template <typename Word> inline void copyEnds(char *to, const char *p, qsizetype n)
{
    Word a;
    Word b;
    std::memcpy(&a, p, sizeof a);
    std::memcpy(&b, p + n - qsizetype(sizeof b), sizeof b);
    std::memcpy(to, &a, sizeof a);
    std::memcpy(to + n - qsizetype(sizeof b), &b, sizeof b);
}

// A short copy without a call: most values are a few bytes.
inline void copy(char *to, QByteArrayView from)
{
    const char *p = from.data();
    const qsizetype n = from.size();
    if (n >= 8 && n <= 16) {
        copyEnds<quint64>(to, p, n);
    } else if (n >= 4 && n < 8) {
        copyEnds<quint32>(to, p, n);
    } else if (n > 0) {
        std::memcpy(to, p, std::size_t(n));
    }
}

// A value not named that holds a named one.
struct Other
{
    fcs::Occurrence where;
    QByteArrayView name;
};

struct Holders
{
    QList<Other> others;
    QList<QList<int>> holders; // per value looked for: indexes into others
};

// Calls each(where, name, value, lent) for every readable value of a keyword not named that is
// not all "X" and has at least least bytes, in file order. A value whose delimiters are doubled
// comes undoubled, lent: its bytes last only until the next call; or as stored where
// asStored(delimiter) says the search finds the same in either.
template <typename AsStored, typename Each>
void otherValues(const fcs::TextReading &reading, const fcs::NameSet &named, qsizetype least,
                 AsStored asStored, Each each)
{
    QByteArray buffer; // a value whose delimiters are doubled, undoubled
    for (int s = 0; s < reading.dataSets.size(); ++s) {
        const fcs::DataSet &set = reading.dataSets.at(s);
        const bool stored = asStored(set.delimiter);
        for (int g = 0; g < set.segments.size(); ++g) {
            const TextSegment &segment = set.segments.at(g);
            if (segment.problem != TextProblem::None)
                continue;
            const fcs::TextKeyword *const keys = segment.keywords.constData();
            const int count = int(segment.keywords.size());
            for (int k = 0; k < count; ++k) {
                const fcs::TextKeyword &kw = keys[k];
                if (kw.valueSize < least)
                    continue; // most values are numbers of a few digits
                const QByteArrayView raw = segment.rawValue(kw);
                if (allMasked(raw) || named.contains(segment.name(kw)))
                    continue;
                if (stored ||
                    std::memchr(raw.data(), set.delimiter, std::size_t(raw.size())) == nullptr) {
                    each(fcs::Occurrence{s, g, k}, segment.name(kw), raw, false);
                } else {
                    buffer = fcs::unescaped(raw, set.delimiter);
                    each(fcs::Occurrence{s, g, k}, segment.name(kw), QByteArrayView(buffer), true);
                }
            }
        }
    }
}

// Every readable value of a keyword not named searched once for all the named values.
Holders holdersOf(const fcs::TextReading &reading, const fcs::NameSet &named, ValueSearch &search)
{
    Holders found;
    int stamp = 0;
    otherValues(
        reading, named, MinComparedValue, [](char) { return false; },
        [&](const fcs::Occurrence &where, QByteArrayView name, QByteArrayView value, bool) {
            const int index = int(found.others.size());
            search.search(value, stamp++, [&](int pattern) {
                if (!canHoldValue(name))
                    return;
                if (found.others.size() == index)
                    found.others.append({where, name});
                if (found.holders.size() <= pattern)
                    found.holders.resize(pattern + 1);
                found.holders[pattern].append(index);
            });
        });
    return found;
}

// The same for a few named values, each looked for once through the others laid end to end a
// run at a time, a place counting where it lies whole in one of them; a value longer than a
// run is looked through where it stands. Where no named value holds the delimiter (folded),
// values are looked through as stored: a doubled delimiter cannot be part of a place.
Holders holdersOf(const fcs::TextReading &reading, const fcs::NameSet &named, const FewValues &few)
{
    constexpr qsizetype Run = 16 * 1024;
    Holders found;
    found.holders.resize(few.size());
    struct Value
    {
        Other where;
        qsizetype end; // where it ends in the run
        int index;     // into found.others; -1: none yet
    };
    QVarLengthArray<Value, 64> values; // of the run
    char buffer[Run];
    qsizetype size = 0;
    const auto search = [&](QByteArrayView text) {
        for (int id = 0; id < int(few.size()); ++id) {
            const qsizetype length = few.value(id).size();
            qsizetype last = -1;
            few.forEachIn(text, id, [&](qsizetype at) {
                const qsizetype t =
                    std::upper_bound(values.cbegin(), values.cend(), at,
                                     [](qsizetype a, const Value &v) { return a < v.end; }) -
                    values.cbegin();
                if (t == last || at + length > values[t].end || !canHoldValue(values[t].where.name))
                    return true;
                last = t;
                if (values[t].index < 0) {
                    values[t].index = int(found.others.size());
                    found.others.append(values[t].where);
                }
                found.holders[id].append(values[t].index);
                return true;
            });
        }
        values.clear();
        size = 0;
    };
    const std::array<uchar, 256> &fold = latin1CaseFold();
    otherValues(
        reading, named, qMax<qsizetype>(few.shortest(), MinComparedValue),
        [&](char delimiter) { return !few.holdByte(fold[uchar(delimiter)]); },
        [&](const fcs::Occurrence &o, QByteArrayView name, QByteArrayView value, bool) {
            if (size + value.size() > Run && size > 0)
                search(QByteArrayView(buffer, size));
            if (value.size() >= Run) {
                values.append({{o, name}, value.size(), -1});
                search(value);
                return;
            }
            copy(buffer + size, value);
            size += value.size();
            values.append({{o, name}, size, -1});
        });
    if (size > 0)
        search(QByteArrayView(buffer, size));
    return found;
}

// The file's names, each folded as bytes where it is all Latin-1; kept as text otherwise.
struct FileNames
{
    explicit FileNames(const QStringList &names)
    {
        const std::array<uchar, 256> &fold = latin1CaseFold();
        for (const QString &n : names) {
            QByteArray bytes(n.size(), Qt::Uninitialized);
            bool latin1 = true;
            for (qsizetype i = 0; i < n.size() && latin1; ++i) {
                const char16_t c = n.at(i).unicode();
                latin1 = c < 256;
                bytes[i] = char(fold[uchar(c)]);
            }
            if (!latin1)
                text.append(n);
            else if (!folded.contains(bytes))
                folded.append(bytes); // a name read either way is mostly the same
        }
    }
    // compared: the comparedBytes, folded, of the value that value() gives as read.
    template <typename Value> bool hold(QByteArrayView compared, Value value) const
    {
        if (compared.isEmpty())
            return false;
        for (const QByteArray &n : folded) {
            if (FewValues::holds(n, compared))
                return true;
        }
        return !text.isEmpty() && std::any_of(text.cbegin(), text.cend(), [&](const QString &n) {
            return nameHoldsValue(n, value());
        });
    }

    QList<QByteArray> folded;
    QStringList text;
};

// A finding's words for one or two names, made once for the process and then shared: a run
// reports the same few names file after file.
enum WordsKind {
    UnmaskedWords,
    InOtherWords,
    InFileNameWords,
    InDirectoryNameWords,
    AddKeywordWords,
    WordsKinds
};
class MadeWords
{
public:
    template <typename Make>
    static QString get(WordsKind kind, QByteArrayView name, QByteArrayView other, Make make)
    {
        QString words;
        if (find(kind, name, other, words))
            return words;
        words = make();
        keep(kind, name, other, words);
        return words;
    }

private:
    static constexpr qsizetype Most = 64; // of each kind; beyond, made each time
    struct Made
    {
        QByteArray name;
        QByteArray other;
        QString words;
    };
    static bool same(const QByteArray &a, QByteArrayView b)
    {
        return a.size() == b.size() &&
               (b.isEmpty() || std::memcmp(a.constData(), b.data(), std::size_t(b.size())) == 0);
    }
    static bool find(WordsKind kind, QByteArrayView name, QByteArrayView other, QString &words)
    {
        const std::lock_guard hold(s_lock);
        for (const Made &m : std::as_const(s_made[kind])) {
            if (same(m.name, name) && same(m.other, other)) {
                words = m.words;
                return true;
            }
        }
        return false;
    }
    static void keep(WordsKind kind, QByteArrayView name, QByteArrayView other,
                     const QString &words)
    {
        const std::lock_guard hold(s_lock);
        if (s_made[kind].size() < Most)
            s_made[kind].append({name.toByteArray(), other.toByteArray(), words});
    }
    static inline std::mutex s_lock;
    static inline std::array<QList<Made>, WordsKinds> s_made;
};

// Occurrences: the named keywords' occurrences in file order, any list whose at(i) gives
// one as fcs::Occurrence.
template <typename Occurrences>
QList<Finding> auditFindings(const fcs::TextReading &reading, const QList<QByteArray> &keywords,
                             const Occurrences &occurrences, const QStringList &names,
                             const QStringList &directories = {})
{
    QList<Finding> findings = unreadableParts(reading);
    if (reading.outcome() == fcs::ReadOutcome::Failed || !reading.validHeader())
        return findings;

    // Each named value worth looking for, then every other readable value searched once for
    // all of them: for each value, the others that hold it, in file order.
    const fcs::NameSet named(keywords);
    // The comparedBytes of occurrence i, folded (latin1CaseFold); empty when it is not looked
    // for. Made again where it is needed, so that nothing is kept per occurrence but its
    // pattern.
    QByteArray buffer;
    QByteArray folded;
    const std::array<uchar, 256> &fold = latin1CaseFold();
    const auto compared = [&](qsizetype i) -> QByteArrayView {
        const fcs::Occurrence &o = occurrences.at(i);
        const fcs::DataSet &set = reading.dataSets.at(o.dataSet);
        const TextSegment &segment = set.segments.at(o.segment);
        const QByteArrayView raw = segment.rawValue(segment.keywords.at(o.keyword));
        if (raw.size() < MinComparedValue || allMasked(raw))
            return {};
        QByteArrayView value = raw;
        if (raw.contains(set.delimiter)) {
            buffer = fcs::unescaped(raw, set.delimiter);
            value = buffer;
        }
        const QByteArrayView text = comparedBytes(value);
        folded.resize(text.size());
        for (qsizetype j = 0; j < text.size(); ++j)
            folded[j] = char(fold[uchar(text[j])]);
        return folded;
    };
    FewValues few;
    QList<QByteArray> fewValues; // the bytes few refers to
    QList<int> patternOf(occurrences.size(), -1);
    for (qsizetype i = 0; i < occurrences.size() && few.size() <= FewValues::Most; ++i) {
        const QByteArrayView c = compared(i);
        if (c.isEmpty())
            continue;
        if (std::none_of(fewValues.cbegin(), fewValues.cend(),
                         [&](const QByteArray &v) { return v == c; }))
            fewValues.append(c.toByteArray());
        const auto it = std::find(fewValues.cbegin(), fewValues.cend(), c);
        patternOf[i] = few.add(*it);
    }
    Holders holders;
    if (few.size() <= FewValues::Most) {
        if (!few.empty())
            holders = holdersOf(reading, named, few);
    } else {
        ValueSearch search;
        for (qsizetype i = 0; i < occurrences.size(); ++i) {
            const QByteArrayView c = compared(i);
            patternOf[i] = c.isEmpty() ? -1 : search.add(c);
        }
        search.prepare();
        holders = holdersOf(reading, named, search);
    }

    const FileNames fileNames(names);
    const FileNames directoryNames(directories);
    QVarLengthArray<fcs::NameReading, 8> readings;
    QVarLengthArray<QByteArrayView, 8> reported;
    AlikeFindings alike(findings);
    for (qsizetype i = 0; i < occurrences.size(); ++i) {
        const fcs::Occurrence &o = occurrences.at(i);
        const fcs::DataSet &set = reading.dataSets.at(o.dataSet);
        const TextSegment &segment = set.segments.at(o.segment);
        const fcs::TextKeyword &kw = segment.keywords.at(o.keyword);
        const QByteArrayView raw = segment.rawValue(kw);
        if (raw.isEmpty() || allMasked(raw))
            continue;
        // The first keyword asked for that it is, as the file writes it.
        QByteArray keyword;
        readings.clear();
        fcs::namesGoneBy(segment, o.keyword, set.delimiter, named, readings);
        const fcs::NameReading *by = std::min_element(
            readings.cbegin(), readings.cend(),
            [](const fcs::NameReading &a, const fcs::NameReading &b) { return a.name < b.name; });
        if (by != readings.cend()) {
            const QByteArray &asked = keywords.at(by->name);
            keyword = by->reading == asked ? asked : fcs::unescaped(by->reading, set.delimiter);
        }
        const qint64 at = segment.valueRange(kw).offset;
        const auto name = [&keyword] { return nameText(keyword); };
        // The finding and those that follow it share where they are; past ListedAlike alike,
        // one stands for the rest (none is made).
        const auto add = [&](FindingKind kind, QByteArrayView other, auto text,
                             auto remedy) -> Finding * {
            Finding *f = alike.add(kind, keyword, other);
            if (!f)
                return nullptr;
            f->where = o;
            f->keyword = keyword;
            f->dataSet = o.dataSet;
            f->at = at;
            f->text = text();
            f->remedy = remedy();
            return f;
        };

        add(
            FindingKind::Unmasked, {},
            [&] {
                return MadeWords::get(UnmaskedWords, keyword, {}, [&] {
                    return name() + QLatin1StringView(" holds a value that is not masked");
                });
            },
            [] { return maskRemedy(); });

        if (patternOf.at(i) < 0)
            continue;
        reported.clear();
        for (int h : holders.holders.value(patternOf.at(i))) {
            const Other &other = holders.others.at(h);
            if (other.where == o ||
                std::any_of(reported.cbegin(), reported.cend(),
                            [&](QByteArrayView r) { return fcs::sameName(r, other.name); }))
                continue;
            reported.append(other.name);
            Finding *in = add(
                FindingKind::InOtherValue, other.name,
                [&] {
                    return MadeWords::get(InOtherWords, keyword, other.name, [&] {
                        return QLatin1StringView("the value of ") + name() +
                               QLatin1StringView(" also stands in ") + nameText(other.name);
                    });
                },
                [&] {
                    return MadeWords::get(AddKeywordWords, {}, other.name,
                                          [&] { return addKeywordRemedy(other.name); });
                });
            if (in) {
                // Its place is the holder's: where masking it would write.
                const TextSegment &holder =
                    reading.dataSets.at(other.where.dataSet).segments.at(other.where.segment);
                in->other = other.where;
                in->otherKeyword = other.name.toByteArray();
                in->dataSet = other.where.dataSet;
                in->at = holder.valueRange(holder.keywords.at(other.where.keyword)).offset;
            }
        }
        if (fileNames.hold(compared(i), [&] { return segment.value(kw, set.delimiter); })) {
            add(
                FindingKind::InFileName, {},
                [&] {
                    return MadeWords::get(InFileNameWords, keyword, {}, [&] {
                        return QLatin1StringView("the value of ") + name() +
                               QLatin1StringView(" also stands in the file's name");
                    });
                },
                [] { return renameRemedy(); });
        }
        if (directoryNames.hold(compared(i), [&] { return segment.value(kw, set.delimiter); })) {
            add(
                FindingKind::InDirectoryName, {},
                [&] {
                    return MadeWords::get(InDirectoryNameWords, keyword, {}, [&] {
                        return QLatin1StringView("the value of ") + name() +
                               QLatin1StringView(" also stands in a directory's name");
                    });
                },
                [] { return renameDirectoryRemedy(); });
        }
    }
    return findings;
}

} // namespace

QList<Finding> auditText(const fcs::TextReading &reading, const QList<QByteArray> &keywords,
                         const QString &fileName)
{
    return auditFindings(reading, keywords, fcs::occurrencesOf(reading, keywords), {fileName});
}

QList<Finding> auditText(const fcs::TextReading &reading, const QList<QByteArray> &keywords,
                         const platform::NativePath &fileName)
{
    return auditFindings(reading, keywords, fcs::occurrencesOf(reading, keywords),
                         {fileName.text(), fileName.latin1Reading()});
}

void auditFile(FileResult &result, const QList<QByteArray> &keywords,
               const platform::NativePath &fileName, const QList<platform::NativePath> &directories)
{
    QStringList directoryNames;
    for (const platform::NativePath &d : directories)
        directoryNames << d.text() << d.latin1Reading();
    // The occurrences, straight from the changes: no list of its own.
    struct Occurrences
    {
        const QList<ValueChange> &changes;
        qsizetype size() const { return changes.size(); }
        const fcs::Occurrence &at(qsizetype i) const { return changes.at(i).where; }
    };
    result.findings = auditFindings(result.reading, keywords, Occurrences{result.changes},
                                    {fileName.text(), fileName.latin1Reading()}, directoryNames);
    addCrcFindings(result, false);
    result.findings.append(unvouchedFindings(result));
    result.attention = !result.findings.isEmpty();
}

} // namespace keyblot::masking
