#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace keyblot::test {

// The directory of real FCS files used as read-only fixtures.
QString samplesDir();
// Every sample file's name, sorted.
QStringList sampleNames();
// Copies a sample into dir (writable) and returns the copy's path.
QString copySample(const QString &name, const QString &dir);

QByteArray readFile(const QString &path);
void writeFile(const QString &path, const QByteArray &bytes);

// A file with a valid FCS 3.0 header whose text part is text (starting with its delimiter),
// followed by dataSize bytes of event data that hold backslashes.
QByteArray craftFcs(const QByteArray &text, int dataSize = 512);
// bytes placed at 1-based position pos of a run of filler, size bytes long.
QByteArray placed(int size, int pos, const QByteArray &bytes, char filler = ' ');

} // namespace keyblot::test
