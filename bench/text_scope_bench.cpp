// SPDX-License-Identifier: MIT
// The text scope's performance figures: masking a file's whole text part against the header
// scope's masking of its first 2000 bytes, per file, on the real samples; and the text scope
// on files that differ only in the size of their DATA. Both sides of a ratio run in the same
// repetition, alternating which goes first, on identical fresh copies in the page cache; every
// figure is a median of CPU time of the measuring thread.
//
//   keyblot_text_bench [--quick] [--only NAME] [--cli PATH] [--slowfs PATH]
//   keyblot_text_bench --list            the figures' numbers and names
//
// With --cli, figure 7 (text-scope) is also taken through keyblot-cli: mask --scope text
// against --scope header, per file, start-up, walk and report included (the CPU time of the
// child, from getrusage); and so are figures 10 to 13 and 15 (bench/text_cli_figures.h). --slowfs
// names the delaying file system of figure 13 (slow-share).

#include "bench/selection.h"
#include "bench/text_cli_figures.h"
#include "bench/timing.h"
#include "bench/workloads.h"
#include "masking/file_pass.h"
#include "masking/header_scan.h"
#include "masking/identity_keywords.h"
#include "masking/text_masking.h"
#include "platform/file_slot.h"
#include "platform/native_path.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <vector>

using namespace keyblot;
using bench::die;
using bench::median;
using bench::since;
using bench::Span;
using bench::stamp;

namespace {

// Numbered as docs/benchmarks.md records them; a new figure takes the next free number.
const bench::FigureName Figures[] = {
    {7, "text-scope", "text scope against header scope per file, real samples"},
    {8, "data-size", "text scope per file, 1 GiB against 4 KiB of DATA"},
    {10, "large-text", "keyblot-cli on one TEXT of 64,000 keyword-value pairs (with --cli)"},
    {11, "text-memory", "keyblot-cli's peak memory, sparse files of 252 MiB of text (with --cli)"},
    {12, "floor-loop", "keyblot-cli -j 1 against a plain read loop (with --cli)"},
    {13, "slow-share", "-j 8 against -j 1 on a slow file system and a warm disk (with --cli)"},
    {15, "pairs-memory",
     "keyblot-cli's peak memory, one text of 5 million short pairs (with --cli)"},
};

struct Scale
{
    int copies = 5;     // of each sample, per side
    int cliCopies = 25; // through keyblot-cli: enough files that start-up is a small part
    int dataFiles = 2000;
    int reps = 9;
};
Scale scale;

const QList<QByteArray> Keywords = {"PATIENT ID", "SAMPLE ID"}; // what both scopes can mask

void report(const QString &name, double value, double goal)
{
    bench::report(name, QString::asprintf("%.2fx", value), QString::asprintf("at most %gx", goal),
                  value <= goal);
}

void writeFile(const QString &path, const QByteArray &bytes, qint64 size = -1)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() ||
        (size >= 0 && !f.resize(size)))
        die(QStringLiteral("cannot write %1").arg(path));
}

// Fresh copies, written anew before every repetition so that every pass finds its values
// unmasked: the work a first pass over a study does. The page cache holds them afterwards.
void refill(const QString &dir, const QList<QPair<QString, QByteArray>> &files, QStringList &paths,
            int copies = scale.copies)
{
    QDir().mkpath(dir);
    paths.clear();
    for (int c = 0; c < copies; ++c) {
        for (const auto &[name, bytes] : files) {
            const QString path = QStringLiteral("%1/%2_%3").arg(dir).arg(c).arg(name);
            writeFile(path, bytes);
            paths << path;
        }
    }
}

using Paths = QList<platform::NativePath>;

Paths nativePaths(const QStringList &paths)
{
    Paths out;
    for (const QString &p : paths)
        out.append(platform::NativePath::fromText(p));
    return out;
}

Span headerScope(const QStringList &textPaths)
{
    const Paths paths = nativePaths(textPaths);
    masking::HeaderScan scan;
    platform::FileSlot file;
    const Span t0 = stamp();
    for (const platform::NativePath &path : paths) {
        const masking::FileResult result =
            masking::runFilePass(scan, file, path, Keywords, masking::PassMode::Mask);
        if (result.failure)
            die(QStringLiteral("cannot %1 %2: %3")
                    .arg(masking::stepName(result.failure->step), path.display(),
                         result.failure->reason));
    }
    return since(t0);
}

Span textScope(const QStringList &textPaths, const QList<QByteArray> &keywords = Keywords)
{
    const Paths paths = nativePaths(textPaths);
    platform::FileSlot file;
    masking::FileResult result;
    const Span t0 = stamp();
    for (const platform::NativePath &path : paths) {
        // The reading's storage from file to file, as keyblot-cli's workers keep it.
        result = masking::maskTextFile(file, path, keywords, masking::TextPass::Mask,
                                       std::move(result.reading.storage));
        if (result.failure)
            die(QStringLiteral("cannot %1 %2: %3")
                    .arg(masking::stepName(result.failure->step), path.display(),
                         result.failure->reason));
    }
    return since(t0);
}

// keyblot-cli run on dir: its CPU time (user and system) and wall clock.
Span runCli(const QString &cli, const QStringList &arguments)
{
    return bench::timeChild(cli, arguments, 600000);
}

// Figure 7 as a user meets it: keyblot-cli mask -r on a directory of copies, one scope
// against the other, both naming the two keywords the header scope knows.
void figureSamplesCli(const QString &root, const QString &cli,
                      const QList<QPair<QString, QByteArray>> &files)
{
    std::printf("\n[7] Through keyblot-cli: mask --scope text vs --scope header -r, per file, "
                "%lld real samples x %d copies, start-up, walk and report included\n",
                qlonglong(files.size()), scale.cliCopies);
    const auto mask = [&](const QString &scope, const QString &dir) {
        return runCli(cli, {QStringLiteral("mask"), QStringLiteral("--scope"), scope,
                            QStringLiteral("--keyword"), QStringLiteral("PATIENT ID"),
                            QStringLiteral("--keyword"), QStringLiteral("SAMPLE ID"),
                            QStringLiteral("-r"), dir});
    };
    std::vector<double> header, text, wallHeader, wallText, headerAgain, textAgain, empty;
    const QString a = root + QStringLiteral("/cliA"), b = root + QStringLiteral("/cliB");
    const QString none = root + QStringLiteral("/cliEmpty");
    QDir().mkpath(none);
    QStringList pa, pb;
    for (int rep = 0; rep < scale.reps; ++rep) {
        const bool swap = rep % 2;
        refill(a, files, pa, scale.cliCopies);
        refill(b, files, pb, scale.cliCopies);
        const QString &forHeader = swap ? b : a;
        const QString &forText = swap ? a : b;
        const double n = double(pa.size());
        Span h, t;
        if (swap) {
            t = mask(QStringLiteral("text"), forText);
            h = mask(QStringLiteral("header"), forHeader);
        } else {
            h = mask(QStringLiteral("header"), forHeader);
            t = mask(QStringLiteral("text"), forText);
        }
        header.push_back(h.cpu / n);
        text.push_back(t.cpu / n);
        wallHeader.push_back(h.wall / n);
        wallText.push_back(t.wall / n);
        headerAgain.push_back(mask(QStringLiteral("header"), forHeader).cpu / n);
        textAgain.push_back(mask(QStringLiteral("text"), forText).cpu / n);
        empty.push_back(mask(QStringLiteral("text"), none).cpu);
    }
    std::printf("  first pass, medians per file: --scope header %.2f us CPU (%.2f wall), "
                "--scope text %.2f us CPU (%.2f wall)\n",
                median(header) * 1e6, median(wallHeader) * 1e6, median(text) * 1e6,
                median(wallText) * 1e6);
    std::printf("  second pass (values already X): header %.2f us, text %.2f us (%.2fx)\n",
                median(headerAgain) * 1e6, median(textAgain) * 1e6,
                median(textAgain) / median(headerAgain));
    // Start-up is paid once per run: without it, what each file costs in either scope.
    const double startUp = median(empty) / double(pa.size());
    std::printf("  start-up and an empty walk, once per run: %.0f us CPU (%.2f us per file here); "
                "without it, text vs header: %.2fx\n",
                median(empty) * 1e6, startUp * 1e6,
                (median(text) - startUp) / (median(header) - startUp));
    report(QStringLiteral("keyblot-cli mask --scope text vs --scope header per file, real samples"),
           median(text) / median(header), 1.5);
}

void figureSamples(const QString &root, const QString &cli)
{
    const QList<QPair<QString, QByteArray>> files = bench::sampleFiles();
    std::printf("\n[7] Text scope vs header scope, per file: %lld real samples x %d copies, "
                "\"PATIENT ID\" and \"SAMPLE ID\"\n",
                qlonglong(files.size()), scale.copies);

    std::vector<double> header, text, headerAgain, textAgain, wallHeader, wallText;
    QStringList a, b;
    for (int rep = 0; rep < scale.reps; ++rep) {
        const bool swap = rep % 2;
        refill(root + QStringLiteral("/samplesA"), files, a);
        refill(root + QStringLiteral("/samplesB"), files, b);
        const QStringList &forHeader = swap ? b : a;
        const QStringList &forText = swap ? a : b;
        const double n = double(a.size());
        Span h, t;
        if (swap) {
            t = textScope(forText);
            h = headerScope(forHeader);
        } else {
            h = headerScope(forHeader);
            t = textScope(forText);
        }
        header.push_back(h.cpu / n);
        text.push_back(t.cpu / n);
        wallHeader.push_back(h.wall / n);
        wallText.push_back(t.wall / n);
        // Again on the same files: the values are "X" now. The header scope writes them
        // again; the text scope finds nothing left to write.
        headerAgain.push_back(headerScope(forHeader).cpu / n);
        textAgain.push_back(textScope(forText).cpu / n);
    }
    std::printf("  first pass, medians per file: header scope %.2f us CPU (%.2f wall), text scope "
                "%.2f us CPU (%.2f wall)\n",
                median(header) * 1e6, median(wallHeader) * 1e6, median(text) * 1e6,
                median(wallText) * 1e6);
    std::printf(
        "  second pass (values already X): header scope %.2f us, text scope %.2f us (%.2fx)\n",
        median(headerAgain) * 1e6, median(textAgain) * 1e6,
        median(textAgain) / median(headerAgain));
    report(QStringLiteral("text scope vs header scope per file, real samples"),
           median(text) / median(header), 1.5);

    // For the record: the text scope with all identity keywords, which also masks $FIL, $OP...
    std::vector<double> wide;
    for (int rep = 0; rep < scale.reps; ++rep) {
        refill(root + QStringLiteral("/samplesA"), files, a);
        wide.push_back(textScope(a, masking::identityKeywords()).cpu / double(a.size()));
    }
    std::printf("  text scope with the 21 identity keywords, first pass: %.2f us per file\n",
                median(wide) * 1e6);
    if (!cli.isEmpty())
        figureSamplesCli(root, cli, files);
}

// A file like an acquisition program writes: a header, a primary TEXT of 98 keywords (about
// 2 KiB) with both identifiers, DATA of dataSize bytes (sparse) and an empty CRC field.
QByteArray syntheticHead(qint64 dataSize, qint64 &fileSize)
{
    QByteArray text = "/$BEGINANALYSIS/0/$ENDANALYSIS/0/$BEGINSTEXT/0/$ENDSTEXT/0/$BYTEORD/4,3,2,1"
                      "/$DATATYPE/F/$MODE/L/$NEXTDATA/0/$TOT/50000/$PAR/12";
    for (int p = 1; p <= 12; ++p)
        text += QStringLiteral("/$P%1N/Channel-%1/$P%1S/CD%1 FITC/$P%1B/32/$P%1E/0,0/$P%1R/262144"
                               "/$P%1V/450")
                    .arg(p)
                    .toLatin1();
    text += "/$CYT/Bench cytometer/$DATE/13-DEC-2026/$FIL/J DOE 1957-03-12.fcs/$OP/Dr A. Smith"
            "/SAMPLE ID/S-2024-0042/PATIENT ID/J DOE 1957-03-12/$BEGINDATA/";
    // Two 10-digit offsets follow, with "/$ENDDATA/" between them and the last delimiter.
    const qint64 textEnd = 58 + text.size() + 10 + 10 + 10 + 1 - 1;
    const qint64 dataBegin = textEnd + 1;
    const qint64 dataEnd = dataBegin + dataSize - 1;
    text += QByteArray::number(dataBegin).rightJustified(10, '0') + "/$ENDDATA/" +
            QByteArray::number(dataEnd).rightJustified(10, '0') + "/";
    QByteArray head = "FCS3.1    ";
    const bool small = dataEnd <= 99999999; // the header holds 8 digits
    for (qint64 offset :
         {qint64(58), textEnd, small ? dataBegin : 0, small ? dataEnd : 0, qint64(0), qint64(0)})
        head += QByteArray::number(offset).rightJustified(8, ' ');
    fileSize = dataEnd + 1 + 8;
    return head + text;
}

void figureDataSize(const QString &root)
{
    const QList<qint64> sizes = {qint64(4) << 10, qint64(1) << 20, qint64(1) << 30};
    std::printf("\n[8] Text scope per file, the same text part with DATA of 4 KiB, 1 MiB and 1 GiB "
                "(%d files each)\n",
                scale.dataFiles);
    std::vector<std::vector<double>> perSize(sizes.size());
    std::vector<std::vector<double>> again(sizes.size()); // nothing left to write
    for (int rep = 0; rep < scale.reps; ++rep) {
        for (qsizetype s = 0; s < sizes.size(); ++s) {
            const qsizetype k = (s + rep) % sizes.size(); // each size leads in turn
            const QString dir = root + QStringLiteral("/data%1").arg(k);
            QDir().mkpath(dir);
            qint64 fileSize = 0;
            const QByteArray head = syntheticHead(sizes[k], fileSize);
            QStringList paths;
            for (int i = 0; i < scale.dataFiles; ++i) {
                const QString path = QStringLiteral("%1/f%2.fcs").arg(dir).arg(i);
                writeFile(path, head, fileSize - 8);
                QFile crc(path);
                if (!crc.open(QIODevice::Append) || crc.write("00000000") != 8)
                    die(QStringLiteral("cannot write %1").arg(path));
                paths << path;
            }
            perSize[k].push_back(textScope(paths).cpu / double(paths.size()));
            again[k].push_back(textScope(paths).cpu / double(paths.size()));
        }
    }
    const char *const names[] = {"4 KiB", "1 MiB", "1 GiB"};
    for (qsizetype s = 0; s < sizes.size(); ++s)
        std::printf("  DATA %s: %.2f us per file (median CPU); second pass, nothing to write: "
                    "%.2f us\n",
                    names[s], median(perSize[s]) * 1e6, median(again[s]) * 1e6);
    report(QStringLiteral("text scope per file, 1 GiB vs 4 KiB of DATA"),
           median(perSize.back()) / median(perSize.front()), 1.25);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 2 && args.at(1) == QLatin1String("--list")) {
        bench::listFigures(Figures);
        return 0;
    }
    int only = 0;
    QString cli, slowfs;
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--cli") && i + 1 < args.size()) {
            cli = args.at(++i);
        } else if (args.at(i) == QLatin1String("--slowfs") && i + 1 < args.size()) {
            slowfs = args.at(++i);
        } else if (args.at(i) == QLatin1String("--quick")) {
            scale.copies = 2;
            scale.cliCopies = 5;
            scale.dataFiles = 200;
            scale.reps = 3;
            bench::cliScale = {16000, 1100, 200, 3};
        } else if (args.at(i) == QLatin1String("--only") && i + 1 < args.size()) {
            only = bench::chosenFigure(Figures, args.at(++i));
            if (only < 0)
                return 2;
        } else {
            std::fprintf(stderr, "usage: keyblot_text_bench [--quick] [--only NAME] [--cli PATH] "
                                 "[--slowfs PATH]\n       keyblot_text_bench --list\n");
            return 2;
        }
    }
    // A figure is named as it is chosen: the report lines of the call that follows carry it.
    const auto wanted = [&](int n) {
        const bool chosen = only == 0 || only == n;
        if (chosen)
            bench::startFigure(Figures, n);
        return chosen;
    };
    const QByteArray base = qgetenv("KEYBLOT_BENCH_DIR");
    QTemporaryDir root((base.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(base)) +
                       QStringLiteral("/keyblot-text-bench-XXXXXX"));
    if (!root.isValid())
        die(QStringLiteral("cannot create a temporary directory"));
    root.setAutoRemove(qgetenv("KEYBLOT_BENCH_KEEP").isEmpty());
    bench::g_tempRoot = root.path();
    std::printf("Temporary files in %s\n", qPrintable(root.path()));
    if (wanted(7))
        figureSamples(root.path(), cli);
    if (wanted(8))
        figureDataSize(root.path());
    if (!cli.isEmpty()) {
        if (wanted(10))
            bench::figurePairs(root.path(), cli);
        if (wanted(11))
            bench::figureTextMemory(root.path(), cli);
        if (wanted(12))
            bench::figureFloor(root.path(), cli);
        if (wanted(13))
            bench::figureSlowShare(root.path(), cli, slowfs);
        if (wanted(15))
            bench::figurePairsMemory(root.path(), cli);
    }

    std::printf("\n");
    for (const bench::Figure &f : bench::figures) {
        const QString tag = f.figure.isEmpty() ? QString() : QStringLiteral("[%1] ").arg(f.figure);
        std::printf("%s%s: %s (goal %s) %s\n", qPrintable(tag), qPrintable(f.name),
                    qPrintable(f.value), qPrintable(f.goal), f.met ? "met" : "NOT MET");
    }
    return 0;
}
