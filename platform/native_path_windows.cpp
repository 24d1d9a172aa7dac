// SPDX-License-Identifier: MIT
#include "native_path.h"

#include "file_system.h"

#include <QCoreApplication>
#include <QDir>

namespace keyblot::platform {

// Windows names are UTF-16 already: the text is the path, lone surrogates and all.

NativePath NativePath::fromText(const QString &text)
{
    // Separators become backslashes, the form the other methods here hold and slashedBytes turns
    // back into '/'.
    return NativePath(QDir::toNativeSeparators(text));
}

NativePath NativePath::currentDirectory()
{
    return NativePath(QDir::toNativeSeparators(QDir::currentPath()));
}

QString NativePath::text() const
{
    return m_native;
}

QByteArray NativePath::slashedBytes() const
{
    QString slashed = m_native;
    return slashed.replace(QLatin1Char('\\'), QLatin1Char('/')).toUtf8();
}

QString NativePath::latin1Reading() const
{
    // The path is text already, so no reading of bytes as characters is needed.
    return m_native;
}

NativePath NativePath::join(const NativePath &name) const
{
    return NativePath(joinPath(m_native, name.m_native));
}

NativePath NativePath::joinAfterSeparator(const NativePath &name) const
{
    return NativePath(m_native + separator() + name.m_native);
}

NativePath NativePath::normalized() const
{
    return NativePath(nativeDirectory(QDir(QDir::fromNativeSeparators(m_native)).absolutePath()));
}

NativePath NativePath::parent() const
{
    QDir dir(QDir::fromNativeSeparators(m_native));
    // cdUp fails when there is no parent to move to, as at a drive root, and then the path itself
    // is returned.
    if (!dir.cdUp())
        return *this;
    return NativePath(nativeDirectory(dir.absolutePath()));
}

bool NativePath::isRoot() const
{
    // QDir judges this from the slashed form, such as "C:/".
    return QDir(QDir::fromNativeSeparators(m_native)).isRoot();
}

NativePath NativePath::fileName() const
{
    if (isRoot())
        return *this;
    return NativePath(QDir(QDir::fromNativeSeparators(m_native)).dirName());
}

QList<NativePath> commandLineArguments(int, char **)
{
    // Qt reads them from the wide command line, as the system holds them.
    QList<NativePath> arguments;
    // argc and argv go unused, and QCoreApplication::arguments needs a QCoreApplication to have
    // been constructed.
    for (const QString &argument : QCoreApplication::arguments())
        arguments.append(NativePath(argument));
    return arguments;
}

} // namespace keyblot::platform
