// SPDX-License-Identifier: MIT
#include "system_cases.h"

#include "fixtures.h"

#include <QDir>
#include <QFile>

// Names are plain names here, and a path has no length limit short of PATH_MAX. A file that
// another program holds or locks can still be written, and read-only files are tested with the
// permissions elsewhere.
namespace keyblot::test {

std::optional<SystemCase> makeSystemCase(const QString &kind, const QString &directory,
                                         const QByteArray &bytes)
{
    QString path;
    if (kind == QLatin1String("long path")) {
        QString deep = directory;
        for (int i = 0; i < 6; ++i)
            deep += QLatin1Char('/') + QString(50, QLatin1Char('d'));
        if (!QDir().mkpath(deep))
            return std::nullopt;
        path = deep + QStringLiteral("/A.FCS");
    } else if (kind == QLatin1String("reserved name CON") ||
               kind == QLatin1String("reserved name AUX.fcs") ||
               kind == QLatin1String("reserved name NUL") ||
               kind == QLatin1String("name ending in a dot") ||
               kind == QLatin1String("name ending in a space")) {
        const QString name = kind.endsWith(QLatin1String("dot"))     ? QStringLiteral("A.FCS.")
                             : kind.endsWith(QLatin1String("space")) ? QStringLiteral("A.FCS ")
                                                                     : kind.section(' ', 2);
        path = directory + QLatin1Char('/') + name;
    } else {
        return std::nullopt;
    }
    writeFile(path, bytes);
    SystemCase made;
    made.path = path;
    made.read = [path] { return readFile(path); };
    return made;
}

QString makeLink(const QString &, const QString &link, const QString &target)
{
    return QFile::link(target, link) ? QString()
                                     : QStringLiteral("cannot make a symbolic link here");
}

} // namespace keyblot::test
