// SPDX-License-Identifier: MIT
#include "path_list.h"

namespace keyblot::platform {

QList<QByteArray> splitPathList(const QByteArray &list, char separator)
{
    const bool lines = separator == '\n';
    QByteArrayView rest(list);
    // Only line lists drop a leading UTF-8 byte order mark; in a NUL list those three bytes stay
    // part of the first name.
    if (lines && rest.startsWith("\xef\xbb\xbf"))
        rest = rest.sliced(3);
    QList<QByteArray> entries;
    while (!rest.isEmpty()) {
        qsizetype end = rest.indexOf(separator);
        if (end < 0)
            end = rest.size();
        QByteArrayView entry = rest.first(end);
        if (lines && entry.endsWith('\r'))
            entry.chop(1);
        if (!entry.isEmpty())
            entries.append(entry.toByteArray());
        // After the last separator, end + 1 equals size and rest becomes empty; with no separator,
        // end is already size and qMin keeps the slice in range. For example, "a\n" gives "a",
        // then an empty rest.
        rest = rest.sliced(qMin(end + 1, rest.size()));
    }
    return entries;
}

} // namespace keyblot::platform
