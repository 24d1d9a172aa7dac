// SPDX-License-Identifier: MIT
#include "path_list.h"

#include <QFile>
#include <QStringDecoder>

#include <cstdio>

#include <windows.h>

namespace keyblot::platform {

namespace {

bool isUtf8(const QByteArray &bytes)
{
    // Stateless, with the whole list decoded in one call, so a sequence cut short at the end
    // counts as an error; only whether an error was met decides.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

// entry in the ANSI code page; false where a byte is not of it.
bool fromAnsi(const QByteArray &entry, QString &text)
{
    // With no buffer the call returns the UTF-16 units needed; MB_ERR_INVALID_CHARS makes it
    // return 0 where a byte has no character in the code page.
    const int size = ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, entry.constData(),
                                           int(entry.size()), nullptr, 0);
    if (size <= 0)
        return false;
    text.resize(size);
    return ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, entry.constData(), int(entry.size()),
                                 reinterpret_cast<wchar_t *>(text.data()), size) == size;
}

} // namespace

bool readPathList(const NativePath &source, char separator, QList<NativePath> &paths,
                  QString &error)
{
    QFile file;
    // An empty source reads standard input through its C stream; otherwise the named file is
    // opened.
    const bool opened = source.isEmpty()
                            ? file.open(stdin, QIODevice::ReadOnly)
                            : (file.setFileName(source.native()), file.open(QIODevice::ReadOnly));
    if (!opened) {
        error = file.errorString();
        return false;
    }
    const QByteArray all = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        return false;
    }
    // Either UTF-16 byte order mark refuses the list before it is split by single bytes.
    if (all.startsWith("\xff\xfe") || all.startsWith("\xfe\xff")) {
        error = QStringLiteral("it is UTF-16 (\"Unicode\"): save it as UTF-8");
        return false;
    }
    const QList<QByteArray> entries = splitPathList(all, separator);
    // The whole list is tested, not each entry: one invalid byte anywhere sends every entry
    // through the ANSI code page.
    if (isUtf8(all)) {
        for (const QByteArray &entry : entries)
            paths.append(NativePath::fromText(QString::fromUtf8(entry)));
        return true;
    }
    // Notepad's "ANSI": the code page the system reads such files in.
    const UINT codePage = ::GetACP();
    // Entries gather in read and join paths only once every one has converted, so a refused list
    // adds nothing.
    QList<NativePath> read;
    QString text;
    for (const QByteArray &entry : entries) {
        // Where the ANSI page is itself UTF-8, bytes already found not to be UTF-8 cannot be read
        // in it, so the first entry refuses the list.
        if (codePage == CP_UTF8 || !fromAnsi(entry, text)) {
            error = codePage == CP_UTF8
                        ? QStringLiteral("it is not UTF-8: save it as UTF-8")
                        : QStringLiteral("it is neither UTF-8 nor in this system's code page "
                                         "(%1): save it as UTF-8")
                              .arg(codePage);
            return false;
        }
        read.append(NativePath::fromText(text));
    }
    paths.append(read);
    return true;
}

} // namespace keyblot::platform
