// SPDX-License-Identifier: MIT
#include "text_audit.h"

#include "masking/header_scan.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <array>
#include <limits>

namespace keyblot::masking {

using fcs::TextProblem;
using fcs::TextSegment;

namespace {

QString latin1(QByteArrayView bytes)
{
    return QString::fromLatin1(bytes);
}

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
    QList<QList<int>> holders; // per pattern: indexes into others
};

// Every readable value of a keyword not named searched once for all the named values.
Holders holdersOf(const fcs::TextReading &reading, const QList<QByteArray> &keywords,
                  ValueSearch &search)
{
    Holders found;
    QList<Other> &others = found.others;
    QList<QList<int>> &holders = found.holders;
    const fcs::NameSet named(keywords);
    QByteArray buffer; // a value whose delimiters are doubled, undoubled
    int stamp = 0;
    for (int s = 0; s < reading.dataSets.size() && !search.empty(); ++s) {
        const fcs::DataSet &set = reading.dataSets.at(s);
        for (int g = 0; g < set.segments.size(); ++g) {
            const TextSegment &segment = set.segments.at(g);
            if (segment.problem != TextProblem::None)
                continue;
            for (int k = 0; k < segment.keywords.size(); ++k) {
                const fcs::TextKeyword &kw = segment.keywords.at(k);
                const QByteArrayView raw = segment.rawValue(kw);
                if (named.contains(segment.name(kw)) || allMasked(raw))
                    continue;
                QByteArrayView value = raw;
                if (raw.contains(set.delimiter)) {
                    buffer = fcs::unescaped(raw, set.delimiter);
                    value = buffer;
                }
                const int index = int(others.size());
                search.search(value, stamp++, [&](int pattern) {
                    if (others.size() == index)
                        others.append({{s, g, k}, segment.name(kw)});
                    if (holders.size() <= pattern)
                        holders.resize(pattern + 1);
                    holders[pattern].append(index);
                });
            }
        }
    }
    return found;
}

QList<Finding> auditFindings(const fcs::TextReading &reading, const QList<QByteArray> &keywords,
                             const QList<fcs::Occurrence> &occurrences, const QStringList &names)
{
    QList<Finding> findings = unreadableParts(reading);
    if (reading.outcome() == fcs::ReadOutcome::Failed || !reading.validHeader())
        return findings;

    // Each named value worth looking for, then every other readable value searched once for
    // all of them: for each value, the others that hold it, in file order.
    ValueSearch search;
    QList<int> patternOf(occurrences.size(), -1);
    for (qsizetype i = 0; i < occurrences.size(); ++i) {
        const fcs::Occurrence &o = occurrences.at(i);
        const fcs::DataSet &set = reading.dataSets.at(o.dataSet);
        const TextSegment &segment = set.segments.at(o.segment);
        const fcs::TextKeyword &kw = segment.keywords.at(o.keyword);
        if (segment.rawValue(kw).isEmpty() || allMasked(segment.rawValue(kw)))
            continue;
        const QString value = comparedValue(segment.value(kw, set.delimiter));
        if (!value.isEmpty())
            patternOf[i] = search.add(value.toLatin1());
    }
    search.prepare();

    const Holders holders = holdersOf(reading, keywords, search);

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
        for (const QByteArray &k : keywords) {
            f.keyword = segment.nameAsWanted(o.keyword, set.delimiter, k);
            if (!f.keyword.isEmpty())
                break;
        }
        f.dataSet = o.dataSet;
        f.at = segment.valueRange(kw).offset;
        const QString name = latin1(f.keyword);

        f.kind = FindingKind::Unmasked;
        f.text = QStringLiteral("%1 holds a value that is not masked").arg(name);
        f.remedy = maskRemedy();
        findings.append(f);

        if (patternOf.at(i) < 0)
            continue;
        QSet<QByteArray> reported;
        for (int h : holders.holders.value(patternOf.at(i))) {
            const Other &other = holders.others.at(h);
            const QByteArray upper = other.name.toByteArray().toUpper();
            if (other.where == o || reported.contains(upper))
                continue;
            reported.insert(upper);
            Finding in = f;
            in.kind = FindingKind::InOtherValue;
            in.other = other.where;
            in.otherKeyword = other.name.toByteArray();
            in.text =
                QStringLiteral("the value of %1 also stands in %2").arg(name, latin1(other.name));
            in.remedy = addKeywordRemedy(other.name);
            findings.append(in);
        }
        const QByteArray value = segment.value(kw, set.delimiter);
        if (std::any_of(names.cbegin(), names.cend(),
                        [&](const QString &n) { return nameHoldsValue(n, value); })) {
            Finding in = f;
            in.kind = FindingKind::InFileName;
            in.text = QStringLiteral("the value of %1 also stands in the file's name").arg(name);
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
