// SPDX-License-Identifier: MIT
#include "bench/figures.h"

#include "platform/native_path.h"
#include "platform/page_cache.h"

#include <QDir>
#include <QFile>

#include <array>

namespace keyblot::bench {

namespace {

// One keyblot-cli run over the tree, with its CPU time from the children's usage.
Span runCli(const QString &cli, const QString &dir, int jobs)
{
    return timeChild(cli,
                     {QStringLiteral("mask"), QStringLiteral("--keyword"), Keyword,
                      QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-j"),
                      QString::number(jobs), dir},
                     3600000);
}

// As after a restart for the files' data: written back, then forgotten by the page cache.
void dropCache(const QStringList &paths)
{
    for (const QString &path : paths) {
        QString error;
        if (platform::dropCachedPages(platform::NativePath::fromText(path), error) !=
            platform::CacheDrop::Dropped)
            die(QStringLiteral("cannot drop the cached pages of %1: %2").arg(path, error));
    }
}

// -j 1 first in even repetitions, -j 8 first in odd ones.
std::array<int, 2> sidesInTurn(int rep)
{
    return rep % 2 ? std::array<int, 2>{8, 1} : std::array<int, 2>{1, 8};
}

} // namespace

void figureJobs(const QString &root, const QString &cli)
{
    const int n = scale.batchFiles;
    say("\n[9] keyblot-cli mask -r -j 8 vs -j 1 on %d copies of the real samples\n", n);
    // Whole copies in directories of 500, as instruments write them: every file costs the
    // device a read of its own when the cache is cold.
    const QString tree = root + QStringLiteral("/jobs");
    const QStringList samples = agreeingSamples();
    const QDir source(samplesDir());
    QStringList paths;
    double t0 = now();
    for (int i = 0; i < n; ++i) {
        const QString dir =
            QStringLiteral("%1/run%2").arg(tree).arg(i / 500, 3, 10, QLatin1Char('0'));
        if (i % 500 == 0)
            QDir().mkpath(dir);
        const QString name = samples.at(i % samples.size());
        paths << QStringLiteral("%1/%2_%3").arg(dir).arg(i, 5, 10, QLatin1Char('0')).arg(name);
        if (!QFile::copy(source.filePath(name), paths.last()))
            die(QStringLiteral("cannot copy %1").arg(name));
    }
    say("  (created in %.1f s)\n", now() - t0);
    runCli(cli, tree, 1); // the values are masked once; every run after writes the same X's

    // Cold: each side in turn, after the files' pages were dropped.
    Series coldOne, coldEight;
    const int coldReps = qMax(3, scale.reps / 2);
    for (int rep = 0; rep < coldReps; ++rep) {
        for (const int jobs : sidesInTurn(rep)) {
            dropCache(paths);
            const Span s = runCli(cli, tree, jobs);
            (jobs == 1 ? coldOne : coldEight).add(s, double(n));
        }
        say("  cold repetition %d: -j 1 %.0f files/s, -j 8 %.0f files/s\n", rep + 1,
            1.0 / coldOne.wall.back(), 1.0 / coldEight.wall.back());
    }
    const double coldRatio = median(coldOne.wall) / median(coldEight.wall);
    say("  cold medians: -j 1 %.0f files/s, -j 8 %.0f files/s\n", 1.0 / median(coldOne.wall),
        1.0 / median(coldEight.wall));
    report(QStringLiteral("cold cache: -j 8 files/s vs -j 1"),
           QString::asprintf("%.2fx", coldRatio), QStringLiteral(">= 3x"), coldRatio >= 3.0);

    // Warm: the same, with every page in memory.
    Series warmOne, warmEight;
    runCli(cli, tree, 8);
    for (int rep = 0; rep < scale.reps; ++rep) {
        for (const int jobs : sidesInTurn(rep))
            (jobs == 1 ? warmOne : warmEight).add(runCli(cli, tree, jobs), double(n));
    }
    const double cpuRatio = median(warmEight.cpu) / median(warmOne.cpu);
    const double wallRatio = median(warmEight.wall) / median(warmOne.wall);
    say("  warm medians per file: -j 1 %.2f us CPU, %.2f us wall; -j 8 %.2f us CPU, %.2f us "
        "wall\n",
        median(warmOne.cpu) * 1e6, median(warmOne.wall) * 1e6, median(warmEight.cpu) * 1e6,
        median(warmEight.wall) * 1e6);
    report(QStringLiteral("warm cache: -j 8 CPU per file vs -j 1"),
           QString::asprintf("%.2fx", cpuRatio), QStringLiteral("<= 1.1x"), cpuRatio <= 1.1);
    report(QStringLiteral("warm cache: -j 8 wall time vs -j 1"),
           QString::asprintf("%.2fx", wallRatio), QStringLiteral("<= 1.0x"), wallRatio <= 1.0);
}

} // namespace keyblot::bench
