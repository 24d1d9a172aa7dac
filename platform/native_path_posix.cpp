// SPDX-License-Identifier: MIT
#include "native_path.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <unistd.h>

namespace keyblot::platform {

NativePath NativePath::fromText(const QString &text)
{
    return NativePath(QFile::encodeName(text));
}

NativePath NativePath::currentDirectory()
{
    QByteArray buffer(PATH_MAX, Qt::Uninitialized);
    for (;;) {
        if (::getcwd(buffer.data(), size_t(buffer.size()))) {
            buffer.truncate(qsizetype(qstrlen(buffer.constData())));
            return NativePath(buffer);
        }
        if (errno != ERANGE)
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

QString NativePath::text() const
{
    // Invalid sequences become U+FFFD, one per sequence.
    return QString::fromUtf8(m_native);
}

QString NativePath::latin1Reading() const
{
    return QString::fromLatin1(m_native);
}

NativePath NativePath::join(const NativePath &name) const
{
    // One allocation: a batch joins a path for each of thousands of files.
    QByteArray path;
    path.reserve(m_native.size() + 1 + name.m_native.size());
    path.append(m_native);
    if (!m_native.endsWith('/'))
        path.append('/');
    return NativePath(path.append(name.m_native));
}

NativePath NativePath::joinAfterSeparator(const NativePath &name) const
{
    QByteArray path;
    path.reserve(m_native.size() + 1 + name.m_native.size());
    return NativePath(path.append(m_native).append('/').append(name.m_native));
}

NativePath NativePath::normalized() const
{
    QByteArray path = m_native;
    if (!path.startsWith('/')) {
        const NativePath current = currentDirectory();
        if (current.isEmpty())
            return *this; // nothing to make it absolute with; opening it will say why
        path = current.m_native + '/' + path;
    }
    QList<QByteArray> names;
    for (const QByteArray &name : path.split('/')) {
        if (name.isEmpty() || name == ".")
            continue;
        if (name == "..") {
            if (!names.isEmpty())
                names.removeLast();
            continue;
        }
        names.append(name);
    }
    return NativePath('/' + names.join('/'));
}

NativePath NativePath::parent() const
{
    const qsizetype slash = m_native.lastIndexOf('/');
    if (slash <= 0)
        return NativePath(QByteArrayLiteral("/"));
    return NativePath(m_native.left(slash));
}

bool NativePath::isRoot() const
{
    return m_native == "/";
}

NativePath NativePath::fileName() const
{
    if (isRoot())
        return *this;
    return NativePath(m_native.mid(m_native.lastIndexOf('/') + 1));
}

QList<NativePath> commandLineArguments(int argc, char **argv)
{
    QList<NativePath> arguments;
    arguments.reserve(argc);
    for (int i = 0; i < argc; ++i)
        arguments.append(NativePath(QByteArray(argv[i])));
    return arguments;
}

} // namespace keyblot::platform
