// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

// The files the figures run on, made the same way on every run.
namespace keyblot::bench {

// Sizes of the runs; --quick divides the file counts by ten to try the program out.
struct Scale
{
    int batchFiles = 10000;
    int listFiles = 100000;
    int reps = 7;
};
extern Scale scale;

// The keyword the real samples carry.
extern const QString Keyword;
extern const QByteArray KeywordBytes;

// The real FCS files: KEYBLOT_SAMPLES_DIR from the environment, else the configured one.
QString samplesDir();
// Each real sample's name and bytes, by name; ends the program when there are none.
QList<QPair<QString, QByteArray>> sampleFiles();
// A file's first 2000 bytes, filled up with the scan's filler.
QByteArray headOf(const QString &path);
// A valid FCS 3.0 header whose backslash-delimited text part holds the keyword near byte 900,
// with event data up to 4096 bytes.
QByteArray craftedHeader();
void writeSparse(const QString &path, const QByteArray &head, qint64 size);
// Real samples on which Keyblot and the plain reference agree about what to overwrite: the
// two sides then do the same work. (Keyblot leaves alone backslash pairs outside a
// backslash-delimited text part; the reference would overwrite them.)
QStringList agreeingSamples();
// count files: every tenth a copy of a real sample, the others crafted headers made sparse to
// 1 MiB or 1 GiB in turn. The same call gives byte-identical directories.
void fillBatchDir(const QString &dir, int count, const QStringList &samples);
// count empty files with mixed-case names.
void fillListDir(const QString &dir, int count);
std::vector<std::string> toStd(const QStringList &names);

// Two identical batch directories, to alternate the two sides of a figure on.
struct BatchDirs
{
    QString a, b;
    QStringList names; // in the file list's order
};

} // namespace keyblot::bench
