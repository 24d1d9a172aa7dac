// SPDX-License-Identifier: MIT
#include "text_audit.h"

#include "masking/header_scan.h"

#include <QHash>
#include <QStringList>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <limits>

namespace keyblot::masking {

using fcs::TextProblem;
using fcs::TextSegment;

namespace {

// Which of many values stand in a text, all found in one pass over it (Aho-Corasick): the
// audit looks for each named value in every other keyword's value, and a text part of
// 64,000 of each must not take 64,000 passes over 64,000 values.
class ValueSearch
{
public:
    // The id of pattern (folded as it is added), the same for the same folded bytes.
    int add(QByteArrayView pattern)
    {
        const std::array<uchar, 256> &fold = latin1CaseFold();
        int node = 0;
        for (char c : pattern) {
            const quint64 key = edge(node, fold[uchar(c)]);
            auto it = m_edges.find(key);
            if (it == m_edges.end()) {
                it = m_edges.insert(key, int(m_nodes.size()));
                m_nodes.append(Node{});
            }
            node = *it;
        }
        if (m_nodes[node].pattern < 0)
            m_nodes[node].pattern = m_patterns++;
        m_shortest = qMin(m_shortest, pattern.size());
        return m_nodes[node].pattern;
    }

    // After the last add: the links that let one pass find every pattern.
    void prepare()
    {
        QList<int> order{0}; // breadth first: a node's links come from shallower nodes
        QList<QList<QPair<uchar, int>>> children(m_nodes.size());
        for (auto it = m_edges.cbegin(); it != m_edges.cend(); ++it)
            children[int(it.key() >> 8)].append({uchar(it.key() & 0xff), it.value()});
        for (qsizetype i = 0; i < order.size(); ++i) {
            const int node = order.at(i);
            for (const auto &[byte, child] : std::as_const(children.at(node))) {
                int f = 0; // under the root: the root
                for (int back = m_nodes.at(node).fail; node != 0;) {
                    const auto it = m_edges.constFind(edge(back, byte));
                    if (it != m_edges.cend()) {
                        f = *it;
                        break;
                    }
                    if (back == 0)
                        break;
                    back = m_nodes.at(back).fail;
                }
                m_nodes[child].fail = f;
                m_nodes[child].output = m_nodes.at(f).pattern >= 0 ? f : m_nodes.at(f).output;
                order.append(child);
            }
        }
        m_seen.fill(-1, m_patterns);
        // The search follows edges by arrays, not by the hash: the root's by byte, each other
        // node's sorted by byte after one another.
        m_root.fill(0);
        m_childBegin.resize(m_nodes.size() + 1);
        m_childBytes.clear();
        m_childNodes.clear();
        for (qsizetype node = 0; node < m_nodes.size(); ++node) {
            m_childBegin[node] = int(m_childBytes.size());
            QList<QPair<uchar, int>> &edges = children[node];
            std::sort(edges.begin(), edges.end());
            for (const auto &[byte, child] : std::as_const(edges)) {
                if (node == 0)
                    m_root[byte] = child;
                m_childBytes.append(byte);
                m_childNodes.append(child);
            }
        }
        m_childBegin[m_nodes.size()] = int(m_childBytes.size());
    }

    bool empty() const { return m_patterns == 0; }

    // Calls found(id) once for each pattern that stands in text. stamp tells one search from
    // the next: different for each call.
    template <typename Found> void search(QByteArrayView text, int stamp, Found found)
    {
        if (text.size() < m_shortest)
            return; // most values are numbers of a few digits
        const std::array<uchar, 256> &fold = latin1CaseFold();
        int node = 0;
        for (char c : text) {
            const uchar byte = fold[uchar(c)];
            int next = -1;
            while (node != 0) {
                next = child(node, byte);
                if (next >= 0)
                    break;
                node = m_nodes.at(node).fail;
            }
            node = next >= 0 ? next : m_root[byte];
            if (node == 0)
                continue;
            // The patterns ending here, longest first; each shorter one is a suffix of the
            // longer, so once one was seen in this text, so were the rest.
            for (int hit = m_nodes.at(node).pattern >= 0 ? node : m_nodes.at(node).output; hit > 0;
                 hit = m_nodes.at(hit).output) {
                int &seen = m_seen[m_nodes.at(hit).pattern];
                if (seen == stamp)
                    break;
                seen = stamp;
                found(m_nodes.at(hit).pattern);
            }
        }
    }

private:
    struct Node
    {
        int pattern = -1; // the pattern that ends here
        int fail = 0;     // the longest proper suffix that is a node
        int output = -1;  // the nearest node down the fail links where a pattern ends
    };
    static quint64 edge(int node, uchar byte) { return quint64(node) << 8 | byte; }

    int child(int node, uchar byte) const
    {
        const uchar *bytes = m_childBytes.constData();
        const uchar *from = bytes + m_childBegin.at(node);
        const uchar *to = bytes + m_childBegin.at(node + 1);
        const uchar *at = std::lower_bound(from, to, byte);
        return at != to && *at == byte ? m_childNodes.at(at - bytes) : -1;
    }

    QList<Node> m_nodes{Node{}};
    QHash<quint64, int> m_edges;
    int m_patterns = 0;
    qsizetype m_shortest = std::numeric_limits<qsizetype>::max();
    QList<int> m_seen;
    std::array<int, 256> m_root{};
    QList<int> m_childBegin;
    QList<uchar> m_childBytes;
    QList<int> m_childNodes;
};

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
    using Words = quint64 __attribute__((vector_size(Block)));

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
                Words words = Words(hit);
                for (qsizetype h = 0; h < Block / 8; ++h) {
                    for (quint64 bits = words[h] & 0x8080808080808080u; bits != 0;
                         bits &= bits - 1) {
                        const qsizetype place = start + h * 8 + qCountTrailingZeroBits(bits) / 8;
                        if (place >= from && at(place) && !found(place))
                            return false;
                    }
                }
                return true;
            };
            const qsizetype stop = last - (Block - 1); // the last whole block starts here
            for (; i + Block <= stop; i += 2 * Block) {
                const Bytes one = block(i);
                const Bytes two = block(i + Block);
                const Words any = Words(one | two);
                if ((any[0] | any[1]) != 0 && !(tried(i, one, i) && tried(i + Block, two, i)))
                    return;
            }
            for (; i <= stop; i += Block) {
                const Bytes one = block(i);
                const Words any = Words(one);
                if ((any[0] | any[1]) != 0 && !tried(i, one, i))
                    return;
            }
            // The rest in one block that overlaps the one before.
            if (i <= last) {
                const Bytes one = block(stop);
                const Words any = Words(one);
                if ((any[0] | any[1]) != 0)
                    (void)tried(stop, one, i);
            }
            return;
        }
        for (; i <= last; ++i) {
            if ((t[i + value.a] | 0x20) == x && (t[i + value.b] | 0x20) == y && at(i) && !found(i))
                return;
        }
    }

    QList<Value> m_values;
    qsizetype m_shortest = std::numeric_limits<qsizetype>::max();
};

} // namespace

namespace {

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
// comes undoubled, lent: its bytes last only until the next call.
template <typename Each>
void otherValues(const fcs::TextReading &reading, const fcs::NameSet &named, qsizetype least,
                 Each each)
{
    QByteArray buffer; // a value whose delimiters are doubled, undoubled
    for (int s = 0; s < reading.dataSets.size(); ++s) {
        const fcs::DataSet &set = reading.dataSets.at(s);
        for (int g = 0; g < set.segments.size(); ++g) {
            const TextSegment &segment = set.segments.at(g);
            if (segment.problem != TextProblem::None)
                continue;
            for (int k = 0; k < segment.keywords.size(); ++k) {
                const fcs::TextKeyword &kw = segment.keywords.at(k);
                const QByteArrayView raw = segment.rawValue(kw);
                if (raw.size() < least || named.contains(segment.name(kw)) || allMasked(raw))
                    continue;
                if (std::memchr(raw.data(), set.delimiter, std::size_t(raw.size())) == nullptr) {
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
    otherValues(reading, named, MinComparedValue,
                [&](const fcs::Occurrence &where, QByteArrayView name, QByteArrayView value, bool) {
                    const int index = int(found.others.size());
                    search.search(value, stamp++, [&](int pattern) {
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
// run is looked through where it stands.
Holders holdersOf(const fcs::TextReading &reading, const fcs::NameSet &named, const FewValues &few)
{
    constexpr qsizetype Run = 16 * 1024;
    Holders found;
    found.holders.resize(few.size());
    QVarLengthArray<Other, 64> where;    // the values of the run
    QVarLengthArray<qsizetype, 64> ends; // where each ends in it
    QVarLengthArray<int, 64> index;      // into found.others; -1: none yet
    QByteArray buffer(Run, Qt::Uninitialized);
    qsizetype size = 0;
    const auto search = [&](QByteArrayView text) {
        for (int id = 0; id < int(few.size()); ++id) {
            const qsizetype length = few.value(id).size();
            qsizetype last = -1;
            few.forEachIn(text, id, [&](qsizetype at) {
                const qsizetype t =
                    std::upper_bound(ends.cbegin(), ends.cend(), at) - ends.cbegin();
                if (t == last || at + length > ends[t])
                    return true;
                last = t;
                if (index[t] < 0) {
                    index[t] = int(found.others.size());
                    found.others.append(where[t]);
                }
                found.holders[id].append(index[t]);
                return true;
            });
        }
        where.clear();
        ends.clear();
        index.clear();
        size = 0;
    };
    otherValues(reading, named, qMax<qsizetype>(few.shortest(), MinComparedValue),
                [&](const fcs::Occurrence &o, QByteArrayView name, QByteArrayView value, bool) {
                    if (size + value.size() > Run && size > 0)
                        search(QByteArrayView(buffer.constData(), size));
                    where.append({o, name});
                    index.append(-1);
                    if (value.size() >= Run) {
                        ends.append(value.size());
                        search(value);
                        return;
                    }
                    std::memcpy(buffer.data() + size, value.data(), std::size_t(value.size()));
                    size += value.size();
                    ends.append(size);
                });
    if (size > 0)
        search(QByteArrayView(buffer.constData(), size));
    return found;
}

// comparedBytes of a value, folded (latin1CaseFold); empty when it is not looked for.
QByteArrayView comparedFolded(QByteArrayView value, QByteArray &out)
{
    const QByteArrayView text = comparedBytes(value);
    if (text.isEmpty())
        return {};
    const std::array<uchar, 256> &fold = latin1CaseFold();
    out.resize(text.size());
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = char(fold[uchar(text[i])]);
    return out;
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
            if (latin1)
                folded.append(bytes);
            else
                text.append(n);
        }
    }
    // compared: comparedFolded's bytes of the value that value() gives as read.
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

// The parts, names read one byte per character, in one allocation.
QString joined(std::initializer_list<QLatin1StringView> parts)
{
    qsizetype size = 0;
    for (QLatin1StringView p : parts)
        size += p.size();
    QString out;
    out.reserve(size);
    for (QLatin1StringView p : parts)
        out.append(p);
    return out;
}

QList<Finding> auditFindings(const fcs::TextReading &reading, const QList<QByteArray> &keywords,
                             const QList<fcs::Occurrence> &occurrences, const QStringList &names)
{
    QList<Finding> findings = unreadableParts(reading);
    if (reading.outcome() == fcs::ReadOutcome::Failed || !reading.validHeader())
        return findings;

    // Each named value worth looking for, then every other readable value searched once for
    // all of them: for each value, the others that hold it, in file order.
    const std::shared_ptr<const fcs::NameSet> held = fcs::NameSet::of(keywords);
    const fcs::NameSet &named = *held;
    QList<QByteArray> compared(occurrences.size()); // folded
    QByteArray buffer;
    FewValues few;
    QList<int> patternOf(occurrences.size(), -1);
    for (qsizetype i = 0; i < occurrences.size(); ++i) {
        const fcs::Occurrence &o = occurrences.at(i);
        const fcs::DataSet &set = reading.dataSets.at(o.dataSet);
        const TextSegment &segment = set.segments.at(o.segment);
        const QByteArrayView raw = segment.rawValue(segment.keywords.at(o.keyword));
        if (raw.isEmpty() || allMasked(raw))
            continue;
        QByteArrayView value = raw;
        if (raw.contains(set.delimiter)) {
            buffer = fcs::unescaped(raw, set.delimiter);
            value = buffer;
        }
        if (!comparedFolded(value, compared[i]).isEmpty() && few.size() <= FewValues::Most)
            patternOf[i] = few.add(compared.at(i));
    }
    Holders holders;
    if (few.size() <= FewValues::Most) {
        if (!few.empty())
            holders = holdersOf(reading, named, few);
    } else {
        ValueSearch search;
        for (qsizetype i = 0; i < occurrences.size(); ++i)
            patternOf[i] = compared.at(i).isEmpty() ? -1 : search.add(compared.at(i));
        search.prepare();
        holders = holdersOf(reading, named, search);
    }

    const FileNames fileNames(names);
    QVarLengthArray<fcs::NameReading, 8> readings;
    QVarLengthArray<QByteArrayView, 8> reported;
    for (qsizetype i = 0; i < occurrences.size(); ++i) {
        const fcs::Occurrence &o = occurrences.at(i);
        const fcs::DataSet &set = reading.dataSets.at(o.dataSet);
        const TextSegment &segment = set.segments.at(o.segment);
        const fcs::TextKeyword &kw = segment.keywords.at(o.keyword);
        const QByteArrayView raw = segment.rawValue(kw);
        if (raw.isEmpty() || allMasked(raw))
            continue;
        Finding f;
        f.where = o;
        // The first keyword asked for that it is, as the file writes it.
        readings.clear();
        fcs::namesGoneBy(segment, o.keyword, set.delimiter, named, readings);
        const fcs::NameReading *by = std::min_element(
            readings.cbegin(), readings.cend(),
            [](const fcs::NameReading &a, const fcs::NameReading &b) { return a.name < b.name; });
        if (by != readings.cend()) {
            const QByteArray &keyword = keywords.at(by->name);
            f.keyword =
                by->reading == keyword ? keyword : fcs::unescaped(by->reading, set.delimiter);
        }
        f.dataSet = o.dataSet;
        f.at = segment.valueRange(kw).offset;
        const QLatin1StringView name(f.keyword);

        f.kind = FindingKind::Unmasked;
        f.text = joined({name, QLatin1StringView(" holds a value that is not masked")});
        f.remedy = maskRemedy();
        findings.append(f);

        if (compared.at(i).isEmpty())
            continue;
        if (patternOf.at(i) >= 0) {
            reported.clear();
            for (int h : holders.holders.value(patternOf.at(i))) {
                const Other &other = holders.others.at(h);
                if (other.where == o ||
                    std::any_of(reported.cbegin(), reported.cend(),
                                [&](QByteArrayView r) { return fcs::sameName(r, other.name); }))
                    continue;
                reported.append(other.name);
                Finding in = f;
                in.kind = FindingKind::InOtherValue;
                in.other = other.where;
                in.otherKeyword = other.name.toByteArray();
                in.text =
                    joined({QLatin1StringView("the value of "), name,
                            QLatin1StringView(" also stands in "), QLatin1StringView(other.name)});
                in.remedy = addKeywordRemedy(other.name);
                findings.append(in);
            }
        }
        if (fileNames.hold(compared.at(i), [&] { return segment.value(kw, set.delimiter); })) {
            Finding in = f;
            in.kind = FindingKind::InFileName;
            in.text = joined({QLatin1StringView("the value of "), name,
                              QLatin1StringView(" also stands in the file's name")});
            in.remedy = renameRemedy();
            findings.append(in);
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
               const platform::NativePath &fileName)
{
    QList<fcs::Occurrence> occurrences;
    occurrences.reserve(result.changes.size());
    for (const ValueChange &c : std::as_const(result.changes))
        occurrences.append(c.where);
    result.findings = auditFindings(result.reading, keywords, occurrences,
                                    {fileName.text(), fileName.latin1Reading()});
    result.attention = !result.findings.isEmpty();
}

} // namespace keyblot::masking
