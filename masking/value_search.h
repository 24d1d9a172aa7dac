// SPDX-License-Identifier: MIT
#pragma once

#include "masking/findings.h"

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QPair>
#include <QtGlobal>

#include <algorithm>
#include <array>
#include <limits>

namespace keyblot::masking {

// Which of many values stand in a text, all found in one pass over it (Aho-Corasick): the
// audit looks for each named value in every other keyword's value, and a text part of
// 64,000 of each must not take 64,000 passes over 64,000 values.
class ValueSearch
{
public:
    // fold: the bytes that count as one, each mapped to one of them (latin1CaseFold: letter
    // case). It must outlive the search.
    explicit ValueSearch(const std::array<uchar, 256> &fold = latin1CaseFold()) : m_fold(fold) {}

    // The id of pattern (folded as it is added), the same for the same folded bytes.
    int add(QByteArrayView pattern)
    {
        const std::array<uchar, 256> &fold = m_fold;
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
        const std::array<uchar, 256> &fold = m_fold;
        int node = 0;
        for (char c : text) {
            node = step(node, fold[uchar(c)]);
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

    // Calls found(id, end) for every place a pattern ends in text, end one past its last byte
    // in text; node is where the search stood at text's start (0: a fresh start), and the
    // place where it stands at its end is returned, so that text may come in pieces.
    template <typename Found> int scan(QByteArrayView text, int node, Found found) const
    {
        const std::array<uchar, 256> &fold = m_fold;
        for (qsizetype i = 0; i < text.size(); ++i) {
            node = step(node, fold[uchar(text[i])]);
            if (node == 0)
                continue;
            for (int hit = m_nodes.at(node).pattern >= 0 ? node : m_nodes.at(node).output; hit > 0;
                 hit = m_nodes.at(hit).output)
                found(m_nodes.at(hit).pattern, i + 1);
        }
        return node;
    }

private:
    // The node after byte from node: down a child where one matches, else along the fail links.
    int step(int node, uchar byte) const
    {
        for (; node != 0; node = m_nodes.at(node).fail) {
            const int next = child(node, byte);
            if (next >= 0)
                return next;
        }
        return m_root[byte];
    }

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

    const std::array<uchar, 256> &m_fold;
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

} // namespace keyblot::masking
