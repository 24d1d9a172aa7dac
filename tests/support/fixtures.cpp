#include "fixtures.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace keyblot::test {

QString samplesDir()
{
    const QByteArray fromEnv = qgetenv("KEYBLOT_SAMPLES_DIR");
    return fromEnv.isEmpty() ? QStringLiteral(KEYBLOT_SAMPLES_DIR) : QString::fromLocal8Bit(fromEnv);
}

QStringList sampleNames()
{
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
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read fixture %s", qPrintable(path));
    return f.readAll();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write fixture %s", qPrintable(path));
}

QByteArray craftFcs(const QByteArray &text, int dataSize)
{
    const int begin = 58;
    const int end = begin + int(text.size()) - 1;
    const int dataBegin = end + 1;
    const int dataEnd = dataBegin + dataSize - 1;
    QByteArray file = "FCS3.0    ";
    for (int offset : {begin, end, dataBegin, dataEnd, 0, 0})
        file += QByteArray::number(offset).rightJustified(8, ' ');
    file += text;
    QByteArray data(dataSize, '\0');
    for (int i = 0; i < dataSize; ++i)
        data[i] = char((i * 37 + 11) & 0xff); // holds 0x5c, the backslash, now and then
    return file + data;
}

QByteArray placed(int size, int pos, const QByteArray &bytes, char filler)
{
    QByteArray out(size, filler);
    out.replace(pos - 1, bytes.size(), bytes);
    out.truncate(qMax(size, pos - 1 + int(bytes.size())));
    return out;
}

} // namespace keyblot::test
