// SPDX-License-Identifier: MIT
#include "figures.h"

#include "bench/references.h"
#include "bench/timing.h"
#include "bench/workloads.h"
#include "masking/batch_check.h"
#include "masking/header_scan.h"
#include "masking/id_masking.h"
#include "masking/texts.h"
#include "tests/support/fakes.h"
#include "window/attention_box.h"
#include "window/list_controls.h"
#include "window/message_box.h"
#include "window/xform.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include <sys/resource.h>

namespace keyblot::bench {

// --- The core, driven as the window drives it but without widgets.

Span runCore(const QString &dir, const QStringList &names)
{
    masking::MaskingState state;
    // As the window's list keeps them, every entry selected: each name's text and native bytes,
    // made before the batch.
    const masking::FileListSource list =
        test::FileList::allSelected(QDir::toNativeSeparators(dir), names);
    test::InfoTexts fields;
    fields.logWrites = false;
    const Span t0 = stamp();
    const bool ok = bool(masking::MaskSelectedFiles(state, Keyword, list, fields));
    const Span t = since(t0);
    if (!ok || fields.Pt_Name != masking::texts::DoneBanner)
        die(QStringLiteral("the core batch failed in %1").arg(dir));
    return t;
}

// --- Figure 1: the header scan on one window.

void figureHeaderScan()
{
    say("\n[1] Header scan and value location on one 2000-byte window\n");
    // Every real sample's window, and the crafted one, each searched for both keywords.
    std::vector<QByteArray> windows;
    const QDir dir(samplesDir());
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name))
        if (!name.endsWith(QLatin1String(".md")))
            windows.push_back(headOf(dir.filePath(name)));
    windows.push_back(craftedHeader().left(masking::HeaderSize));
    const QByteArray keywords[] = {masking::texts::PatientId.toLatin1(), KeywordBytes};

    const int rounds = 2000;
    const double calls = double(rounds) * double(windows.size()) * 2;
    masking::HeaderScan scan;
    Series ours, plain;
    for (int rep = 0; rep < 15; ++rep) {
        Span t0 = stamp();
        for (int r = 0; r < rounds; ++r)
            for (const QByteArray &w : windows) {
                scan.HeaderWindow = w; // shares the bytes, as a read leaves them
                for (const QByteArray &kw : keywords)
                    g_sink = g_sink + int(scan.LocateIdValue(kw)) + scan.ValueLen;
            }
        ours.add(since(t0), calls);
        t0 = stamp();
        for (int r = 0; r < rounds; ++r)
            for (const QByteArray &w : windows)
                for (const QByteArray &kw : keywords) {
                    int len = 0;
                    g_sink = g_sink +
                             plainLocate(w.constData(), int(w.size()), kw.constData(),
                                         size_t(kw.size()), len) +
                             len;
                }
        plain.add(since(t0), calls);
    }
    say("  %zu windows x 2 keywords, per window and keyword:\n", windows.size());
    reportRatio(QStringLiteral("header scan vs memmem/memchr"), "Keyblot", ours, "memmem/memchr",
                plain, 2.0, "ns", 1e9);
}

// --- Figures 2 and 3: the batch, through the core and through the window; 6: keyblot-cli.

namespace {

// Times of one repetition over all files for both sides, alternating in slices of the list
// so that a burst of other load falls on both.
std::pair<Span, Span> alternateSlices(const QStringList &names, int slice,
                                      const std::function<Span(const QStringList &)> &first,
                                      const std::function<Span(const QStringList &)> &second,
                                      bool secondFirst)
{
    Span a, b;
    for (qsizetype at = 0; at < names.size(); at += slice) {
        const QStringList part = names.mid(at, slice);
        if (secondFirst) {
            b += second(part);
            a += first(part);
        } else {
            a += first(part);
            b += second(part);
        }
    }
    return {a, b};
}

} // namespace

void figureCore(const BatchDirs &dirs)
{
    say("\n[2] Masking core on %d files vs open/fstat/pread/pwrite/close\n", scale.batchFiles);
    // The reference is the smallest safe loop: the fstat that refuses FIFOs and devices is part
    // of doing the job safely. The loop without it is printed beside, for the record.
    Series ours, safe, bare;
    for (int rep = -1; rep < scale.reps; ++rep) { // -1: the first pass really changes the values
        const bool swap = rep % 2 != 0;
        const QString &mine = swap ? dirs.b : dirs.a;
        const QString &theirs = swap ? dirs.a : dirs.b;
        const auto [o, p] = alternateSlices(
            dirs.names, 500, [&](const QStringList &part) { return runCore(mine, part); },
            [&](const QStringList &part) { return runReference(theirs, toStd(part), true); }, swap);
        if (rep < 0)
            continue;
        const auto [f, q] = alternateSlices(
            dirs.names, 500,
            [&](const QStringList &part) { return runReference(mine, toStd(part), false); },
            [&](const QStringList &part) { return runReference(theirs, toStd(part), true); }, swap);
        bare.add(f, double(dirs.names.size()));
        safe.add(q, double(dirs.names.size()));
        ours.add(o, double(dirs.names.size()));
        safe.add(p, double(dirs.names.size()));
        say("  repetition %d, per file: Keyblot %.2f us CPU (%.2f wall), safe reference %.2f us "
            "CPU (%.2f wall)\n",
            rep + 1, ours.cpu.back() * 1e6, ours.wall.back() * 1e6, safe.cpu.back() * 1e6,
            safe.wall.back() * 1e6);
    }
    say("  per file (the safe reference ran twice per repetition; the four-call loop without "
        "fstat: %.2f us CPU, so the core is %.2fx of it)\n",
        median(bare.cpu) * 1e6, median(ours.cpu) / median(bare.cpu));
    reportRatio(QStringLiteral("core time per file vs the five-call safe loop"), "Keyblot core",
                ours, "safe reference", safe, 1.25, "us", 1e6);
}

namespace {

// One warm-up run, then ours and the core in turn on the two identical directories, which
// swap sides every repetition so that neither side always meets the same copy.
template <typename Run>
void againstCore(const BatchDirs &dirs, const Run &runOurs, Series &ours, Series &core)
{
    runOurs(dirs.a);
    const double n = double(dirs.names.size());
    for (int rep = 0; rep < scale.reps; ++rep) {
        const bool swap = rep % 2;
        ours.add(runOurs(swap ? dirs.b : dirs.a), n);
        core.add(runCore(swap ? dirs.a : dirs.b, dirs.names), n);
    }
}

} // namespace

void figureWindow(const BatchDirs &dirs)
{
    say("\n[3] The same batch through the window's X_Out_Click vs the core\n");
    window::XForm form;
    form.show();
    form.Option2->click(); // "SAMPLE ID"
    QApplication::processEvents();
    window::setMsgBoxHook([](const QString &, int, const QString &) { return window::vbYes; });
    // The check after DONE runs too; what it names is left, so both sides write the same.
    window::setRestBoxHook(
        [](const QString &, const QString &) { return window::RestAnswer::LeaveThem; });
    const auto runWindow = [&](const QString &dir) {
        form.Dir1->setPath(dir);
        form.File1->selectAll();
        QApplication::processEvents();
        if (form.File1->ListCount() != dirs.names.size())
            die(QStringLiteral("the window lists %1 files").arg(form.File1->ListCount()));
        const Span t0 = stamp();
        form.X_Out_Click();
        const Span t = since(t0);
        if (form.Pt_Name->text() != masking::texts::DoneBanner)
            die(QStringLiteral("the window's batch did not finish"));
        return t;
    };
    Series ours, core;
    againstCore(dirs, runWindow, ours, core);
    window::setMsgBoxHook({});
    window::setRestBoxHook({});
    say("  per file:\n");
    reportRatio(QStringLiteral("window batch vs core"), "window", ours, "core", core, 8.0, "us",
                1e6);
}

// --- Figure 14: the batch with the check after DONE (the whole text part of every file read
// and audited) against the same batch alone, both through the core on real-sized files.

void figureCheck(const BatchDirs &dirs)
{
    const QStringList names = dirs.names.mid(0, std::max(1, scale.batchFiles / 10));
    say("\n[14] A %lld-file batch with the check after DONE vs the batch alone\n",
        qlonglong(names.size()));
    const auto batch = [&](const QString &dir, bool check) {
        masking::MaskingState state;
        const masking::FileListSource list =
            test::FileList::allSelected(QDir::toNativeSeparators(dir), names);
        test::InfoTexts fields;
        fields.logWrites = false;
        QList<masking::BatchEntry> entries;
        const Span t0 = stamp();
        if (!masking::MaskSelectedFiles(state, Keyword, list, fields, &entries))
            die(QStringLiteral("the batch failed in %1").arg(dir));
        if (check) {
            const QList<masking::FileLeft> left = masking::checkBatch(
                KeywordBytes, list.nativePath, entries, state.file1, state.textPart);
            g_sink = g_sink + left.size();
        }
        return since(t0);
    };
    batch(dirs.a, true);
    Series checked, alone;
    const double n = double(names.size());
    for (int rep = 0; rep < scale.reps; ++rep) {
        const bool swap = rep % 2;
        checked.add(batch(swap ? dirs.b : dirs.a, true), n);
        alone.add(batch(swap ? dirs.a : dirs.b, false), n);
    }
    say("  per file:\n");
    reportRatio(QStringLiteral("batch with the check vs the batch alone"), "with check", checked,
                "batch", alone, 1.5, "us", 1e6);
}

// The command-line tool on the same batch, for the record: its CPU time (a child's, from
// getrusage) and wall clock per file against the core's, start-up included.
void figureCli(const BatchDirs &dirs, const QString &cli)
{
    say("\n[6] keyblot-cli mask -r on the same %lld files, start-up and walk included, vs the "
        "core (default -j 8; -j 1 beside it)\n",
        qlonglong(dirs.names.size()));
    const auto runCli = [&](const QString &dir, const QStringList &extra) {
        return timeChild(cli,
                         QStringList{QStringLiteral("mask"), QStringLiteral("--keyword"), Keyword,
                                     QStringLiteral("-q"), QStringLiteral("-r")} +
                             extra + QStringList{dir},
                         600000);
    };
    Series ours, core, one, coreOne;
    againstCore(
        dirs, [&](const QString &dir) { return runCli(dir, {}); }, ours, core);
    againstCore(
        dirs,
        [&](const QString &dir) {
            return runCli(dir, {QStringLiteral("-j"), QStringLiteral("1")});
        },
        one, coreOne);
    const double oc = median(ours.cpu), cc = median(core.cpu);
    const double jc = median(one.cpu), jcc = median(coreOne.cpu);
    say("  medians per file, CPU time: keyblot-cli %.2f us, core %.2f us; wall clock: %.2f us, "
        "%.2f us\n",
        oc * 1e6, cc * 1e6, median(ours.wall) * 1e6, median(core.wall) * 1e6);
    say("  with -j 1: keyblot-cli %.2f us CPU, core %.2f us (%.2fx); wall clock %.2f us, %.2f us\n",
        jc * 1e6, jcc * 1e6, jc / jcc, median(one.wall) * 1e6, median(coreOne.wall) * 1e6);
    report(QStringLiteral("keyblot-cli mask -r time per file vs core"),
           QString::asprintf("%.2fx (-j 1: %.2fx)", oc / cc, jc / jcc), QStringLiteral("<= 1.5x"),
           oc / cc <= 1.5);
}

// --- Figure 4: the file list on a huge directory.

void figureList(const QString &root)
{
    const int n = scale.listFiles;
    say("\n[4] Filling the file list with %d files vs a plain read and sort\n", n);
    const QString big = root + QStringLiteral("/list100");
    double t0 = now();
    fillListDir(big, n);
    say("  (created in %.1f s)\n", now() - t0);

    window::FileListBox list;
    list.resize(300, 400);
    list.show();
    QApplication::processEvents();
    std::vector<std::string> names;
    Series ours, plain, shown;
    list.setPath(big);
    for (int rep = 0; rep < scale.reps; ++rep) {
        Span s0 = stamp();
        if (!list.setPath(big))
            die(QStringLiteral("setPath failed"));
        ours.add(since(s0), 1);
        QApplication::processEvents(); // the view lays out the new entries
        shown.add(since(s0), 1);
        s0 = stamp();
        g_sink = g_sink + long(plainListing(big, names));
        plain.add(since(s0), 1);
    }
    if (list.ListCount() != int(names.size()) || list.List(0) == QString())
        die(QStringLiteral("the list holds %1 entries, the directory %2")
                .arg(list.ListCount())
                .arg(names.size()));
    say("  setPath until the view has laid the entries out: %.1f ms CPU\n",
        median(shown.cpu) * 1e3);
    reportRatio(QStringLiteral("file list of %1 files vs plain read and sort").arg(n), "setPath",
                ours, "read+sort", plain, 3.0, "ms", 1e3);

    // Selecting all and reading every entry, as a batch does, at three sizes.
    std::vector<std::pair<int, double>> perEntry;
    for (int size : {n / 4, n / 2, n}) {
        QString dir = big;
        if (size != n) {
            dir = root + QStringLiteral("/list%1").arg(size);
            fillListDir(dir, size);
        }
        list.setPath(dir);
        QApplication::processEvents();
        std::vector<double> times;
        for (int rep = 0; rep < scale.reps; ++rep) {
            list.clearSelection();
            const Span s0 = stamp();
            list.selectAll();
            long s = 0;
            for (int i = 0; i < list.ListCount(); ++i)
                s += (list.Selected(i) ? 1 : 0) + list.List(i).size();
            times.push_back(since(s0).cpu);
            g_sink = g_sink + s;
        }
        perEntry.emplace_back(size, median(times) / size);
        say("  select all and read Selected(i), List(i) of %d entries: %.1f ms CPU (%.0f ns per "
            "entry)\n",
            size, median(times) * 1e3, median(times) / size * 1e9);
    }
    // Per entry, four times the entries cost the same when the work is linear and four times
    // as much when it is quadratic; 2x lies halfway (on a log scale) and leaves room for the
    // caches, which hold 25,000 entries but not 100,000.
    const double growth = perEntry.back().second / perEntry.front().second;
    report(QStringLiteral("select all + Selected(i) per entry, %1 vs %2 entries").arg(n).arg(n / 4),
           QString::asprintf("%.2fx", growth), QStringLiteral("at most 2x; quadratic would be 4x"),
           growth <= 2.0);
}

// --- Figure 5: peak memory of a batch, in a fresh process per directory.

namespace {

long statusKiB(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

} // namespace

int memoryChild(const QString &dir)
{
    window::XForm form;
    form.show();
    form.Option2->click();
    window::setMsgBoxHook([](const QString &, int, const QString &) { return window::vbYes; });
    window::setRestBoxHook(
        [](const QString &, const QString &) { return window::RestAnswer::LeaveThem; });
    form.Dir1->setPath(dir);
    form.File1->selectAll();
    QApplication::processEvents();
    // The idle window with the list filled and selected; the peak is counted from here.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    const bool reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    clear.close();
    const long idle = statusKiB("VmRSS");
    form.X_Out_Click();
    const long peak = statusKiB("VmHWM");
    if (form.Pt_Name->text() != masking::texts::DoneBanner)
        return 3;
    if (!reset)
        std::fprintf(stderr,
                     "keyblot_bench: the peak could not be reset; it counts from start-up\n");
    std::printf("%ld %ld\n", idle, peak);
    return 0;
}

void figureMemory(const QString &root, const QString &self)
{
    say("\n[5] Peak memory of a %d-file batch above the idle window\n", scale.batchFiles);
    const QByteArray head = craftedHeader();
    std::vector<double> deltas;
    for (const qint64 size : {qint64(4096), qint64(1) << 30}) {
        const QString dir = root + QStringLiteral("/mem%1").arg(size);
        QDir().mkpath(dir);
        for (int i = 0; i < scale.batchFiles; ++i)
            writeSparse(QStringLiteral("%1/m%2.fcs").arg(dir).arg(i, 5, 10, QLatin1Char('0')), head,
                        size);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(self, {QStringLiteral("--memory-child"), dir});
        if (!child.waitForFinished(600000) || child.exitCode() != 0)
            die(QStringLiteral("the memory child failed"));
        const QList<QByteArray> out = child.readAllStandardOutput().trimmed().split(' ');
        const double idle = out.value(0).toDouble() / 1024, peak = out.value(1).toDouble() / 1024;
        deltas.push_back(peak - idle);
        say("  files of %s: idle window %.1f MiB, batch peak %.1f MiB, +%.2f MiB\n",
            size < (1 << 20) ? "4 KiB" : "1 GiB", idle, peak, peak - idle);
    }
    const double worst = std::max(deltas[0], deltas[1]);
    const double spread = std::abs(deltas[1] - deltas[0]);
    report(QStringLiteral("batch peak memory above idle window"),
           QString::asprintf("%.2f MiB (4 KiB files %.2f, 1 GiB files %.2f)", worst, deltas[0],
                             deltas[1]),
           QStringLiteral("at most 4 MiB, size-independent within 1 MiB"),
           worst <= 4.0 && spread <= 1.0);
}

} // namespace keyblot::bench
