// Keyblot's performance figures, each measured against a plain reference in the same run.
// The two sides of a ratio alternate repetition by repetition (and swap their identical
// directories) so that machine noise falls on both; every figure is a median.
//
//   keyblot_bench [--quick] [--only N] [--cli PATH]
//                                           the figures, one summary line each at the end;
//                                           with --cli also keyblot-cli's time (figure 6)
//   keyblot_bench --memory-child DIR        internal: one batch in a fresh process

#include "masking/header_scan.h"
#include "masking/id_masking.h"
#include "masking/texts.h"
#include "platform/file_system.h"
#include "platform/list_controls.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "window/xform.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace keyblot;

namespace {

// Sizes of the runs; --quick divides the file counts by ten to try the program out.
struct Scale
{
    int batchFiles = 10000;
    int listFiles = 100000;
    int reps = 7;
};
Scale scale;

const QString Keyword = masking::texts::SampleId; // the keyword the real samples carry
const QByteArray KeywordBytes = Keyword.toLatin1();

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Wall-clock and CPU time of the measuring thread. The figures compare CPU time: on a shared
// machine the wall clock also counts the time other processes hold the cores. For files in
// the page cache the two agree when the machine is quiet; both are printed.
struct Span
{
    double wall = 0;
    double cpu = 0;
    double user = 0; // the part of cpu spent outside the kernel
    Span &operator+=(const Span &o)
    {
        wall += o.wall;
        cpu += o.cpu;
        user += o.user;
        return *this;
    }
};

Span stamp()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    rusage usage;
    getrusage(RUSAGE_THREAD, &usage);
    return {now(), double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9,
            double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) * 1e-6};
}

Span since(const Span &start)
{
    const Span n = stamp();
    return {n.wall - start.wall, n.cpu - start.cpu, n.user - start.user};
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

volatile long g_sink = 0; // keeps measured work from being optimised away

// Repetitions of one side of a ratio, each already divided into a time per unit.
struct Series
{
    std::vector<double> wall, cpu, user;
    void add(const Span &s, double units)
    {
        wall.push_back(s.wall / units);
        cpu.push_back(s.cpu / units);
        user.push_back(s.user / units);
    }
};

struct Figure
{
    QString name;
    QString value;
    QString goal;
    bool met;
};
std::vector<Figure> figures;

void report(const QString &name, const QString &value, const QString &goal, bool met)
{
    figures.push_back({name, value, goal, met});
    std::printf("  => %s: %s (goal %s) %s\n", qPrintable(name), qPrintable(value), qPrintable(goal),
                met ? "met" : "NOT MET");
    std::fflush(stdout);
}

void say(const char *format, ...) __attribute__((format(printf, 1, 2)));
void say(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
    std::fflush(stdout);
}

// Prints both sides' medians (CPU and wall clock, in unit scaled by factor) and reports the
// CPU-time ratio against its goal.
void reportRatio(const QString &name, const char *ourName, const Series &ours,
                 const char *theirName, const Series &theirs, double goal, const char *unit,
                 double factor)
{
    const double oc = median(ours.cpu), tc = median(theirs.cpu);
    const double ow = median(ours.wall), tw = median(theirs.wall);
    say("  medians of %zu repetitions, CPU time: %s %.2f %s, %s %.2f %s (%.2fx)\n", ours.cpu.size(),
        ourName, oc * factor, unit, theirName, tc * factor, unit, oc / tc);
    say("  medians, wall clock:  %s %.2f %s, %s %.2f %s (%.2fx)\n", ourName, ow * factor, unit,
        theirName, tw * factor, unit, ow / tw);
    say("  of the CPU time, outside the kernel: %s %.2f %s, %s %.2f %s\n", ourName,
        median(ours.user) * factor, unit, theirName, median(theirs.user) * factor, unit);
    report(name, QString::asprintf("%.2fx", oc / tc), QString::asprintf("at most %gx", goal),
           oc / tc <= goal);
}

QString g_tempRoot; // removed by die() too, unless KEYBLOT_BENCH_KEEP is set

[[noreturn]] void die(const QString &what)
{
    std::fprintf(stderr, "keyblot_bench: %s\n", qPrintable(what));
    if (!g_tempRoot.isEmpty() && qgetenv("KEYBLOT_BENCH_KEEP").isEmpty())
        QDir(g_tempRoot).removeRecursively();
    std::exit(2);
}

QString samplesDir()
{
    const QByteArray env = qgetenv("KEYBLOT_SAMPLES_DIR");
    return env.isEmpty() ? QStringLiteral(KEYBLOT_BENCH_SAMPLES_DIR) : QString::fromLocal8Bit(env);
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

// The plain search that the reference loops use: the keyword, then the next two backslashes.
// Returns the value's 0-based start and sets len, or -1.
int plainLocate(const char *w, int size, const char *kw, size_t kwLen, int &len)
{
    const char *end = w + size;
    const char *key = static_cast<const char *>(memmem(w, size_t(size), kw, kwLen));
    if (!key)
        return -1;
    const char *open = static_cast<const char *>(std::memchr(key + 1, '\\', size_t(end - key - 1)));
    if (!open)
        return -1;
    const char *close =
        static_cast<const char *>(std::memchr(open + 1, '\\', size_t(end - open - 1)));
    if (!close)
        return -1;
    len = int(close - open - 1);
    return int(open + 1 - w);
}

// A valid FCS 3.0 header whose backslash-delimited text part holds the keyword near byte 900.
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
    const int begin = 58;
    const int end = begin + int(text.size()) - 1;
    QByteArray file = "FCS3.0    ";
    for (int offset : {begin, end, end + 1, end + 4096, 0, 0})
        file += QByteArray::number(offset).rightJustified(8, ' ');
    file += text;
    while (file.size() < 4096)
        file += char((file.size() * 37 + 11) & 0xff); // event data, with the odd backslash
    return file;
}

void writeSparse(const QString &path, const QByteArray &head, qint64 size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(head) != head.size() ||
        !f.resize(size))
        die(QStringLiteral("cannot write %1").arg(path));
}

// Real samples on which Keyblot and the plain reference agree about what to overwrite: the
// two sides then do the same work. (Keyblot leaves alone backslash pairs outside a
// backslash-delimited text part; the reference would overwrite them.)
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

// count files: every tenth a copy of a real sample, the others crafted headers made sparse to
// 1 MiB or 1 GiB in turn. The same call gives byte-identical directories.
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

// --- The core, driven as the window drives it but without widgets.

// As the window's list keeps them: each name's text and native bytes, made before the batch.
class AllSelected : public masking::FileListSource
{
public:
    AllSelected(QString dir, QStringList names)
        : m_dir(std::move(dir)), m_nativeDir(platform::NativePath::fromText(m_dir)),
          m_names(std::move(names))
    {
        for (const QString &name : m_names)
            m_nativeNames.append(platform::NativePath::fromText(name));
    }
    QString Path() const override { return m_dir; }
    QString FileName() const override { return m_names.value(0); }
    int ListCount() const override { return int(m_names.size()); }
    QString List(int i) const override { return m_names.at(i); }
    bool Selected(int) const override { return true; }
    platform::NativePath nativePath() const override { return m_nativeDir; }
    platform::NativePath nativeFileName() const override { return m_nativeNames.value(0); }
    platform::NativePath nativeName(int i) const override { return m_nativeNames.at(i); }

private:
    QString m_dir;
    platform::NativePath m_nativeDir;
    QStringList m_names;
    QList<platform::NativePath> m_nativeNames;
};

class PlainFields : public masking::InfoFields
{
public:
    QString CurrentFile, FileType, KeyWordStatus, Pt_Name;
    void setCurrentFile(const QString &t) override { CurrentFile = t; }
    void setFileType(const QString &t) override { FileType = t; }
    void setKeyWordStatus(const QString &t) override { KeyWordStatus = t; }
    void setPt_Name(const QString &t) override { Pt_Name = t; }
};

Span runCore(const QString &dir, const QStringList &names)
{
    masking::MaskingState state;
    const AllSelected list(QDir::toNativeSeparators(dir), names);
    PlainFields fields;
    const Span t0 = stamp();
    const bool ok = masking::MaskSelectedFiles(state, Keyword, list, fields);
    const Span t = since(t0);
    if (!ok || fields.Pt_Name != masking::texts::DoneBanner)
        die(QStringLiteral("the core batch failed in %1").arg(dir));
    return t;
}

// The plainest loop: open, read 2000 bytes, search, write the value, close; then, as a batch
// must before it says DONE, one syncfs so that what was written is on the disk. With
// checkType, also the one fstat that refusing anything but a regular file costs.
Span runReference(const QString &dir, const std::vector<std::string> &names, bool checkType = false)
{
    const std::string base = QFile::encodeName(dir).toStdString() + '/';
    char path[4096];
    std::memcpy(path, base.data(), base.size());
    char window[masking::HeaderSize];
    char xs[masking::HeaderSize];
    std::memset(xs, 'X', sizeof xs);
    const Span t0 = stamp();
    bool wrote = false;
    for (const std::string &name : names) {
        std::memcpy(path + base.size(), name.c_str(), name.size() + 1);
        const int fd = ::open(path, O_RDWR);
        if (fd < 0)
            die(QStringLiteral("reference: cannot open %1").arg(QString::fromLocal8Bit(path)));
        struct stat st;
        if (checkType && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)))
            die(QStringLiteral("reference: not a regular file"));
        const ssize_t n = ::read(fd, window, sizeof window);
        if (n < 0)
            die(QStringLiteral("reference: cannot read"));
        if (n < ssize_t(sizeof window))
            std::memset(window + n, ' ', sizeof window - size_t(n));
        int len = 0;
        const int at = plainLocate(window, int(sizeof window), KeywordBytes.constData(),
                                   size_t(KeywordBytes.size()), len);
        if (at >= 0 && len > 0) {
            if (::pwrite(fd, xs, size_t(len), at) != len)
                die(QStringLiteral("reference: cannot write"));
            wrote = true;
        }
        ::close(fd);
    }
    if (wrote) {
        const int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0 || ::syncfs(fd) != 0)
            die(QStringLiteral("reference: cannot sync %1").arg(dir));
        ::close(fd);
    }
    return since(t0);
}

std::vector<std::string> toStd(const QStringList &names)
{
    std::vector<std::string> out;
    for (const QString &n : names)
        out.push_back(QFile::encodeName(n).toStdString());
    return out;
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

// --- Figures 2 and 3: the batch, through the core and through the window.

struct BatchDirs
{
    QString a, b;
    QStringList names; // in the file list's order
};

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

void figureCore(const BatchDirs &dirs)
{
    say("\n[2] Masking core on %d files vs open/read/search/write/close\n", scale.batchFiles);
    Series ours, plain, typed;
    for (int rep = -1; rep < scale.reps; ++rep) { // -1: the first pass really changes the values
        const bool swap = rep % 2 != 0;
        const QString &mine = swap ? dirs.b : dirs.a;
        const QString &theirs = swap ? dirs.a : dirs.b;
        const auto [o, p] = alternateSlices(
            dirs.names, 500, [&](const QStringList &part) { return runCore(mine, part); },
            [&](const QStringList &part) { return runReference(theirs, toStd(part)); }, swap);
        if (rep < 0)
            continue;
        // For the record only: what the type check alone adds to the plain loop.
        const auto [f, q] = alternateSlices(
            dirs.names, 500,
            [&](const QStringList &part) { return runReference(mine, toStd(part), true); },
            [&](const QStringList &part) { return runReference(theirs, toStd(part)); }, swap);
        typed.add(f, double(dirs.names.size()));
        plain.add(q, double(dirs.names.size()));
        ours.add(o, double(dirs.names.size()));
        plain.add(p, double(dirs.names.size()));
        say("  repetition %d, per file: Keyblot %.2f us CPU (%.2f wall), reference %.2f us CPU "
            "(%.2f wall)\n",
            rep + 1, ours.cpu.back() * 1e6, ours.wall.back() * 1e6, plain.cpu.back() * 1e6,
            plain.wall.back() * 1e6);
    }
    say("  per file (the reference ran twice per repetition; plain loop + fstat %.2f us CPU):\n",
        median(typed.cpu) * 1e6);
    reportRatio(QStringLiteral("core time per file vs plain calls"), "Keyblot core", ours,
                "reference", plain, 1.25, "us", 1e6);
}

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

void figureWindow(const BatchDirs &dirs)
{
    say("\n[3] The same batch through the window's X_Out_Click vs the core\n");
    window::XForm form;
    form.show();
    form.Option2->click(); // "SAMPLE ID"
    QApplication::processEvents();
    platform::setMsgBoxHook([](const QString &, int, const QString &) { return platform::vbYes; });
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
    platform::setMsgBoxHook({});
    say("  per file:\n");
    reportRatio(QStringLiteral("window batch vs core"), "window", ours, "core", core, 8.0, "us",
                1e6);
}

// The command-line tool on the same batch, for the record: its CPU time (a child's, from
// getrusage) and wall clock per file against the core's, start-up included.
void figureCli(const BatchDirs &dirs, const QString &cli)
{
    say("\n[6] keyblot-cli mask on the same %lld files vs the core (for the record, no goal)\n",
        qlonglong(dirs.names.size()));
    const auto runCli = [&](const QString &dir) {
        rusage before, after;
        getrusage(RUSAGE_CHILDREN, &before);
        const double t0 = now();
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(cli, {QStringLiteral("mask"), QStringLiteral("--keyword"), Keyword,
                          QStringLiteral("-q"), QStringLiteral("-r"), dir});
        if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit ||
            child.exitCode() >= 2)
            die(QStringLiteral("keyblot-cli failed on %1").arg(dir));
        const double wall = now() - t0;
        getrusage(RUSAGE_CHILDREN, &after);
        const auto seconds = [](const timeval &t) {
            return double(t.tv_sec) + double(t.tv_usec) * 1e-6;
        };
        const double user = seconds(after.ru_utime) - seconds(before.ru_utime);
        return Span{wall, user + seconds(after.ru_stime) - seconds(before.ru_stime), user};
    };
    Series ours, core;
    againstCore(dirs, runCli, ours, core);
    const double oc = median(ours.cpu), cc = median(core.cpu);
    say("  medians per file, CPU time: keyblot-cli %.2f us, core %.2f us; wall clock: %.2f us, "
        "%.2f us\n",
        oc * 1e6, cc * 1e6, median(ours.wall) * 1e6, median(core.wall) * 1e6);
    figures.push_back({QStringLiteral("keyblot-cli time per file vs core"),
                       QString::asprintf("%.2fx", oc / cc), QStringLiteral("none, for the record"),
                       true});
}

// --- Figure 4: the file list on a huge directory.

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

// A plain directory read and sort by name: what any listing must at least do.
size_t plainListing(const QString &dir, std::vector<std::string> &names)
{
    names.clear();
    DIR *d = ::opendir(QFile::encodeName(dir).constData());
    if (!d)
        die(QStringLiteral("cannot read %1").arg(dir));
    while (const dirent *e = ::readdir(d)) {
        if (e->d_name[0] != '.' && e->d_type == DT_REG)
            names.emplace_back(e->d_name);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names.size();
}

void figureList(const QString &root)
{
    const int n = scale.listFiles;
    say("\n[4] Filling the file list with %d files vs a plain read and sort\n", n);
    const QString big = root + QStringLiteral("/list100");
    double t0 = now();
    fillListDir(big, n);
    say("  (created in %.1f s)\n", now() - t0);

    platform::FileListBox list;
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

int memoryChild(const QString &dir)
{
    window::XForm form;
    form.show();
    form.Option2->click();
    platform::setMsgBoxHook([](const QString &, int, const QString &) { return platform::vbYes; });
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
    int only = 0;
    QString cli;
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--quick")) {
            scale.batchFiles /= 10;
            scale.listFiles /= 10;
            scale.reps = 3;
        } else if (args.at(i) == QLatin1String("--only") && i + 1 < args.size()) {
            only = args.at(++i).toInt();
        } else if (args.at(i) == QLatin1String("--cli") && i + 1 < args.size()) {
            cli = args.at(++i);
        } else {
            std::fprintf(stderr,
                         "usage: keyblot_bench [--quick] [--only N] [--cli PATH-OF-keyblot-cli]\n");
            return 2;
        }
    }
    if (const int files = qEnvironmentVariableIntValue("KEYBLOT_BENCH_LIST_FILES"); files >= 4)
        scale.listFiles = files; // to see how the list grows beyond the usual size
    const auto wanted = [&](int n) { return only == 0 || only == n; };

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
    if (wanted(2) || wanted(3) || (wanted(6) && !cli.isEmpty())) {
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
    }
    if (wanted(4))
        figureList(root.path());
    if (wanted(5))
        figureMemory(root.path(), QCoreApplication::applicationFilePath());

    say("\n");
    for (const Figure &f : figures) {
        if (f.goal.startsWith(QLatin1String("none")))
            say("%s: %s (%s)\n", qPrintable(f.name), qPrintable(f.value), qPrintable(f.goal));
        else
            say("%s: %s (goal %s) %s\n", qPrintable(f.name), qPrintable(f.value),
                qPrintable(f.goal), f.met ? "met" : "NOT MET");
    }
    return 0;
}
