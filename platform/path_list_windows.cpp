// SPDX-License-Identifier: MIT
#include "path_list.h"

#include <QFile>

#include <cstdio>

namespace keyblot::platform {

bool readPathList(const NativePath &source, char separator, QList<NativePath> &paths,
                  QString &error)
{
    QFile file;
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
    for (const QByteArray &entry : all.split(separator)) {
        if (!entry.isEmpty())
            paths.append(NativePath::fromText(QString::fromUtf8(entry)));
    }
    return true;
}

} // namespace keyblot::platform
