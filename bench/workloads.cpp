// SPDX-License-Identifier: MIT
#include "workloads.h"

#include "bench/references.h"
#include "bench/timing.h"
#include "masking/header_scan.h"
#include "masking/texts.h"
#include "tests/support/fcs_builder.h"

#include <QDir>
#include <QFile>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace keyblot::bench {

Scale scale;
const QString Keyword = masking::texts::SampleId;
const QByteArray KeywordBytes = Keyword.toLatin1();

QString samplesDir()
{
    const QByteArray env = qgetenv("KEYBLOT_SAMPLES_DIR");
    return env.isEmpty() ? QStringLiteral(KEYBLOT_SAMPLES_DIR) : QString::fromLocal8Bit(env);
}

QList<QPair<QString, QByteArray>> sampleFiles()
{
    QList<QPair<QString, QByteArray>> files;
    const QDir dir(samplesDir());
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
        if (name.endsWith(QLatin1String(".md")))
            continue;
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            die(QStringLiteral("cannot read %1").arg(name));
        files.append({name, f.readAll()});
    }
    if (files.isEmpty())
        die(QStringLiteral("no samples in %1").arg(samplesDir()));
    return files;
}

QByteArray headOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        die(QStringLiteral("cannot read %1").arg(path));
    QByteArray bytes = f.read(masking::HeaderSize);
    bytes.append(QByteArray(masking::HeaderSize - bytes.size(), masking::Filler));
    return bytes;
}

QByteArray craftedHeader()
{
    QByteArray text =
        "\\$BEGINANALYSIS\\0\\$ENDANALYSIS\\0\\$BEGINSTEXT\\0\\$ENDSTEXT\\0"
        "\\$BYTEORD\\1,2,3,4\\$DATATYPE\\F\\$MODE\\L\\$NEXTDATA\\0\\$TOT\\50000\\$PAR\\12";
    for (int p = 1; p <= 12; ++p)
        text += QStringLiteral("\\$P%1N\\Channel-%1\\$P%1B\\32\\$P%1E\\0,0\\$P%1R\\262144")
                    .arg(p)
                    .toLatin1();
    text += "\\SAMPLE ID\\J DOE 1957-03-12 Ward 4\\$CYT\\Bench cytometer\\$DATE\\13-DEC-2026\\";
    const qint64 begin = 58;
    const qint64 end = begin + text.size() - 1;
    const QByteArray file = test::fcsHeader(begin, end, end + 1, end + 4096) + text;
    return file + test::eventBytes(4096 - file.size(), file.size());
}

void writeSparse(const QString &path, const QByteArray &head, qint64 size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(head) != head.size() ||
        !f.resize(size))
        die(QStringLiteral("cannot write %1").arg(path));
}

QStringList agreeingSamples()
{
    QStringList kept;
    const QDir dir(samplesDir());
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
        if (name.endsWith(QLatin1String(".md")))
            continue;
        const QByteArray w = headOf(dir.filePath(name));
        masking::IdPositions pos;
        const bool ours = masking::locateIdValue(w.constData(), int(w.size()), KeywordBytes, pos) ==
                          masking::IdLocation::Found;
        int len = 0;
        const bool plain = plainLocate(w.constData(), int(w.size()), KeywordBytes.constData(),
                                       size_t(KeywordBytes.size()), len) >= 0;
        if (ours == plain)
            kept << name;
    }
    if (kept.isEmpty())
        die(QStringLiteral("no samples in %1").arg(samplesDir()));
    return kept;
}

void fillBatchDir(const QString &dir, int count, const QStringList &samples)
{
    QDir().mkpath(dir);
    const QByteArray head = craftedHeader();
    const QDir source(samplesDir());
    for (int i = 0; i < count; ++i) {
        if (i % 10 == 0) {
            const QString name = samples.at((i / 10) % samples.size());
            const QString target =
                QStringLiteral("%1/s%2_%3").arg(dir).arg(i, 5, 10, QLatin1Char('0')).arg(name);
            if (!QFile::copy(source.filePath(name), target))
                die(QStringLiteral("cannot copy %1").arg(name));
            QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        } else {
            const bool huge = i % 2 == 0;
            writeSparse(QStringLiteral("%1/t%2_%3.fcs")
                            .arg(dir)
                            .arg(i, 5, 10, QLatin1Char('0'))
                            .arg(huge ? "1GiB" : "1MiB"),
                        head, huge ? qint64(1) << 30 : qint64(1) << 20);
        }
    }
}

void fillListDir(const QString &dir, int count)
{
    QDir().mkpath(dir);
    const std::string base = QFile::encodeName(dir).toStdString() + '/';
    static const char *const prefixes[] = {"Tube", "tube", "TUBE", "Sample", "well"};
    for (int i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "%s_%06d.fcs", prefixes[i % 5], (i * 7919) % 1000003);
        const int fd = ::open((base + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            die(QStringLiteral("cannot create list files"));
        ::close(fd);
    }
}

std::vector<std::string> toStd(const QStringList &names)
{
    std::vector<std::string> out;
    for (const QString &n : names)
        out.push_back(QFile::encodeName(n).toStdString());
    return out;
}

} // namespace keyblot::bench
