// SPDX-License-Identifier: MIT
// Keyblot's performance figures, each measured against a plain reference in the same run.
// The two sides of a ratio alternate repetition by repetition (and swap their identical
// directories) so that machine noise falls on both; every figure is a median.
//
//   keyblot_bench [--quick] [--only NAME] [--cli PATH]
//                                           the figures, one summary line each at the end;
//                                           with --cli also keyblot-cli's time (cli-overhead)
//                                           and its workers (cli-jobs)
//   keyblot_bench --list                    the figures' numbers and names
//   keyblot_bench --memory-child DIR        internal: one batch in a fresh process

#include "bench/figures.h"
#include "bench/selection.h"
#include "bench/timing.h"
#include "bench/workloads.h"
#include "platform/file_system.h"
#include "platform/process.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

using namespace keyblot;
using namespace keyblot::bench;

namespace {

// Numbered as docs/benchmarks.md records them; a new figure takes the next free number.
const FigureName Figures[] = {
    {1, "header-scan", "header scan and value location on one 2000-byte window"},
    {2, "masking-core", "masking core per file against the plain safe loop"},
    {3, "window-batch", "the window's batch (X_Out_Click) against the core"},
    {4, "file-list", "filling the file list; select all and read every entry"},
    {5, "batch-memory", "a batch's peak memory above the idle window"},
    {6, "cli-overhead", "keyblot-cli mask -r per file against the core (with --cli)"},
    {9, "cli-jobs", "keyblot-cli -j 8 against -j 1, cold and warm cache (with --cli)"},
};

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    platform::Process::setErrorSink([](const QString &, const QString &m) { die(m); });
    platform::Process::setEndHook([](int) { die(QStringLiteral("the program ended")); });

    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String("--memory-child"))
        return memoryChild(args.at(2));
    if (args.size() == 2 && args.at(1) == QLatin1String("--list")) {
        listFigures(Figures);
        return 0;
    }
    int only = 0;
    QString cli;
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--quick")) {
            scale.batchFiles /= 10;
            scale.listFiles /= 10;
            scale.reps = 3;
        } else if (args.at(i) == QLatin1String("--only") && i + 1 < args.size()) {
            only = chosenFigure(Figures, args.at(++i));
            if (only < 0)
                return 2;
        } else if (args.at(i) == QLatin1String("--cli") && i + 1 < args.size()) {
            cli = args.at(++i);
        } else {
            std::fprintf(stderr, "usage: keyblot_bench [--quick] [--only NAME] "
                                 "[--cli PATH-OF-keyblot-cli]\n       keyblot_bench --list\n");
            return 2;
        }
    }
    if (const int files = qEnvironmentVariableIntValue("KEYBLOT_BENCH_LIST_FILES"); files >= 4)
        scale.listFiles = files; // to see how the list grows beyond the usual size
    // A figure is named as it is chosen: the report lines of the call that follows carry it.
    const auto wanted = [&](int n) {
        const bool chosen = only == 0 || only == n;
        if (chosen)
            startFigure(Figures, n);
        return chosen;
    };

    const QByteArray base = qgetenv("KEYBLOT_BENCH_DIR");
    QTemporaryDir root(base.isEmpty() ? QDir::tempPath() + QStringLiteral("/keyblot-bench-XXXXXX")
                                      : QString::fromLocal8Bit(base) +
                                            QStringLiteral("/keyblot-bench-XXXXXX"));
    if (!root.isValid())
        die(QStringLiteral("cannot create a temporary directory"));
    root.setAutoRemove(qgetenv("KEYBLOT_BENCH_KEEP").isEmpty()); // kept to look into afterwards
    g_tempRoot = root.path();
    say("Temporary files in %s\n", qPrintable(root.path()));

    if (wanted(1))
        figureHeaderScan();
    if (wanted(2) || wanted(3) || wanted(14) || (wanted(6) && !cli.isEmpty())) {
        const QStringList samples = agreeingSamples();
        BatchDirs dirs{
            root.path() + QStringLiteral("/batchA"), root.path() + QStringLiteral("/batchB"), {}};
        const double t0 = now();
        fillBatchDir(dirs.a, scale.batchFiles, samples);
        fillBatchDir(dirs.b, scale.batchFiles, samples);
        for (const platform::ListedName &name :
             platform::listFiles(platform::NativePath::fromText(dirs.a)).names)
            dirs.names.append(name.display());
        say("\n(two identical batches of %d files from %lld samples created in %.1f s)\n",
            scale.batchFiles, qlonglong(samples.size()), now() - t0);
        if (wanted(2))
            figureCore(dirs);
        if (wanted(3))
            figureWindow(dirs);
        if (wanted(6) && !cli.isEmpty())
            figureCli(dirs, cli);
        if (wanted(14))
            figureCheck(dirs);
    }
    if (wanted(9) && !cli.isEmpty())
        figureJobs(root.path(), cli);
    if (wanted(4))
        figureList(root.path());
    if (wanted(5))
        figureMemory(root.path(), QCoreApplication::applicationFilePath());

    say("\n");
    for (const Figure &f : figures) {
        const QString tag = f.figure.isEmpty() ? QString() : QStringLiteral("[%1] ").arg(f.figure);
        if (f.goal.startsWith(QLatin1String("none")))
            say("%s%s: %s (%s)\n", qPrintable(tag), qPrintable(f.name), qPrintable(f.value),
                qPrintable(f.goal));
        else
            say("%s%s: %s (goal %s) %s\n", qPrintable(tag), qPrintable(f.name), qPrintable(f.value),
                qPrintable(f.goal), f.met ? "met" : "NOT MET");
    }
    return 0;
}
