// SPDX-License-Identifier: MIT
#include "fixtures.h"

#include <QDir>
#include <QFile>

namespace keyblot::test {

QString samplesDir()
{
    // A non-empty environment value wins and is decoded as local 8-bit. Otherwise the path
    // compiled in as KEYBLOT_SAMPLES_DIR is used.
    const QByteArray fromEnv = qgetenv("KEYBLOT_SAMPLES_DIR");
    return fromEnv.isEmpty() ? QStringLiteral(KEYBLOT_SAMPLES_DIR)
                             : QString::fromLocal8Bit(fromEnv);
}

bool samplesPresent()
{
    return !sampleNames().isEmpty();
}

QStringList sampleNames()
{
    // A missing directory yields an empty list, so samplesPresent() becomes false. SOURCES.md is
    // dropped and never counts as a sample.
    QStringList names = QDir(samplesDir()).entryList(QDir::Files, QDir::Name);
    names.removeAll(QStringLiteral("SOURCES.md"));
    return names;
}

QString copySample(const QString &name, const QString &dir)
{
    const QString target = QDir(dir).filePath(name);
    writeFile(target, readFile(QDir(samplesDir()).filePath(name)));
    return target;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // Any failure aborts the whole test process through qFatal instead of returning empty bytes.
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read fixture %s", qPrintable(path));
    return f.readAll();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // A short write counts as a failure too.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write fixture %s", qPrintable(path));
}

} // namespace keyblot::test
