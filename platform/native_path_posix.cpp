// SPDX-License-Identifier: MIT
#include "native_path.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstring>
#include <unistd.h>

namespace keyblot::platform {

// Keeps a path as the bytes POSIX calls take, and does its joining, parent, file name and
// normalization on those bytes alone, touching the file system only through getcwd. fromText
// copies ASCII text straight into bytes and hands any other text to QFile::encodeName. text
// decodes the bytes as UTF-8, and latin1Reading maps each byte to one character. normalized puts
// currentDirectory in front of a relative path, then resolves "." and ".." by name without looking
// at links.
NativePath NativePath::fromText(const QString &text)
{
    // ASCII is its own bytes in every encoding: most names, spelt out without the encoder.
    const char16_t *units = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype size = text.size();
    unsigned any = 0; // loops the compiler vectorizes
    for (qsizetype i = 0; i < size; ++i)
        any |= units[i];
    // The OR stays below 0x80 only when every unit does: "a/b" stays at 0x7F or less, while a
    // single "é" (0xE9) sends the whole text to the encoder.
    if (any >= 0x80)
        return NativePath(QFile::encodeName(text));
    QByteArray bytes(size, Qt::Uninitialized);
    char *out = bytes.data();
    for (qsizetype i = 0; i < size; ++i)
        out[i] = char(units[i]);
    return NativePath(bytes);
}

NativePath NativePath::currentDirectory()
{
    // getcwd fails with ERANGE when the path does not fit, so the buffer doubles from PATH_MAX
    // until it does.
    QByteArray buffer(PATH_MAX, Qt::Uninitialized);
    for (;;) {
        if (::getcwd(buffer.data(), size_t(buffer.size()))) {
            buffer.truncate(qsizetype(qstrlen(buffer.constData())));
            return NativePath(buffer);
        }
        // Any other failure gives an empty path, which normalized reads as having nothing to
        // prefix.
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

QByteArray NativePath::slashedBytes() const
{
    return m_native;
}

QString NativePath::latin1Reading() const
{
    return QString::fromLatin1(m_native);
}

NativePath NativePath::join(const NativePath &name) const
{
    // One allocation and two copies: a walk joins a path for each of thousands of files.
    const qsizetype separator = m_native.endsWith('/') ? 0 : 1;
    // "/a" joined with "b" needs 2 + 1 + 1 = 4 bytes and gives "/a/b"; "/" joined with "b" adds no
    // separator and gives "/b".
    QByteArray path(m_native.size() + separator + name.m_native.size(), Qt::Uninitialized);
    char *bytes = path.data();
    std::memcpy(bytes, m_native.constData(), size_t(m_native.size()));
    bytes += m_native.size();
    if (separator)
        *bytes++ = '/';
    std::memcpy(bytes, name.m_native.constData(), size_t(name.m_native.size()));
    return NativePath(path);
}

NativePath NativePath::joinAfterSeparator(const NativePath &name) const
{
    // The separator is always added: "/" joined with "b" gives "//b".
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
    // With "/home/u" as the current directory, "x/../y/./z" keeps home, u, y, z and gives
    // "/home/u/y/z"; a ".." at the root is dropped, so "/.." gives "/".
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
    // slash is 0 for "/a" and -1 for a bare "a", and both give "/".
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
    // Without a slash the index is -1, so the whole path is the name.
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
