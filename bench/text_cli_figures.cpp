// SPDX-License-Identifier: MIT
#include "bench/text_cli_figures.h"

#include "bench/timing.h"
#include "bench/workloads.h"
#include "masking/fcs_text.h"
#include "masking/identity_keywords.h"
#include "masking/random_access.h"
#include "masking/text_masking.h"
#include "tests/support/sparse_fcs.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace keyblot::bench {

CliScale cliScale;

namespace {

// One child's own figures, from wait4: not the sum or the largest of all children so far.
struct ChildRun
{
    bool finished = false; // false: killed at the time-out
    int status = 0;
    double wall = 0;
    double cpu = 0;
    double maxRssMiB = 0;
};

ChildRun runChild(const QString &program, const QStringList &arguments, double timeoutSeconds)
{
    std::vector<QByteArray> bytes{program.toLocal8Bit()};
    for (const QString &a : arguments)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    // posix_spawn, not fork: a forked child would tear down its copy of this program's memory
    // in exec, and that time would count as the measured command's.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The report is written, not kept.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const double t0 = now();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        die(QStringLiteral("cannot start %1").arg(program));
    ChildRun run;
    rusage usage = {};
    int status = 0;
    for (;;) {
        const pid_t r = wait4(pid, &status, WNOHANG, &usage);
        if (r == pid)
            break;
        if (r < 0 && errno != EINTR)
            die(QStringLiteral("cannot wait for %1").arg(program));
        if (now() - t0 > timeoutSeconds) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            run.wall = now() - t0;
            return run;
        }
        const timespec pause{0, 200000};
        nanosleep(&pause, nullptr);
    }
    run.wall = now() - t0;
    const auto seconds = [](const timeval &t) {
        return double(t.tv_sec) + double(t.tv_usec) * 1e-6;
    };
    run.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    run.maxRssMiB = double(usage.ru_maxrss) / 1024.0;
    run.finished = true;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (run.status >= 2)
        die(QStringLiteral("%1 %2 ended with status %3")
                .arg(program, arguments.join(QLatin1Char(' ')))
                .arg(run.status));
    return run;
}

ChildRun mustFinish(const QString &program, const QStringList &arguments)
{
    const ChildRun run = runChild(program, arguments, 600);
    if (!run.finished)
        die(QStringLiteral("%1 %2 took over 10 minutes")
                .arg(program, arguments.join(QLatin1Char(' '))));
    return run;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        die(QStringLiteral("cannot write %1").arg(path));
}

// An FCS 3.1 file: header, the primary TEXT (text, then $BEGINDATA and $ENDDATA), 8 bytes of
// DATA and an empty CRC field.
QByteArray fcs31(QByteArray text)
{
    text += "/$BEGINDATA/";
    const qint64 textEnd = 58 + text.size() + 10 + 10 + 10 + 1 - 1;
    const qint64 dataBegin = textEnd + 1, dataEnd = dataBegin + 7;
    text += QByteArray::number(dataBegin).rightJustified(10, '0') + "/$ENDDATA/" +
            QByteArray::number(dataEnd).rightJustified(10, '0') + "/";
    QByteArray head = "FCS3.1    ";
    for (qint64 offset : {qint64(58), textEnd, dataBegin, dataEnd, qint64(0), qint64(0)})
        head += QByteArray::number(offset).rightJustified(8, ' ');
    return head + text + QByteArray(8, '\0') + "00000000";
}

const QByteArray Layout = "/$BEGINANALYSIS/0/$ENDANALYSIS/0/$BEGINSTEXT/0/$ENDSTEXT/0/$BYTEORD/"
                          "1,2,3,4/$DATATYPE/F/$MODE/L/$NEXTDATA/0/$TOT/1/$PAR/1/$P1B/32/$P1E/"
                          "0,0/$P1N/FSC/$P1R/1024";

// pairs keyword-value pairs with distinct values, every other one PATIENT ID and the others
// COMMENT, a keyword no option names, which the audit searches for each PATIENT ID's value:
// 64,000 make a 1.8 MB TEXT.
QByteArray pairsFile(int pairs)
{
    QByteArray text = Layout + "/$FIL/J DOE 1957.fcs";
    text.reserve(text.size() + 29 * qsizetype(pairs) + 64);
    for (int i = 0; i < pairs; ++i) {
        text += (i % 2 ? "/COMMENT/J DOE 1957-" : "/PATIENT ID/J DOE 1957-") +
                QByteArray::number(i).rightJustified(6, '0');
    }
    return fcs31(text);
}

} // namespace

// Item: mask and audit of one file whose TEXT holds many identity values. Each size doubles
// the last: a linear pass doubles its time, a quadratic one quadruples it. A run that takes
// longer than the limit stops the figure, so that a slow build never holds it up for minutes.
void figurePairs(const QString &root, const QString &cli)
{
    constexpr double Limit = 10; // seconds per run
    constexpr double Goal = 0.5; // seconds for the largest file, start-up included
    say("\n[10] One TEXT of many keyword-value pairs, every other one PATIENT ID: mask --scope "
        "text and audit --identity-keywords through keyblot-cli, wall clock per run (limit %.0f "
        "s)\n",
        Limit);
    const QString path = root + QStringLiteral("/pairs.fcs");
    const QList<QPair<QString, QStringList>> commands = {
        {QStringLiteral("mask --scope text"),
         {QStringLiteral("mask"), QStringLiteral("--scope"), QStringLiteral("text"),
          QStringLiteral("--keyword"), QStringLiteral("PATIENT ID"), QStringLiteral("-q"), path}},
        {QStringLiteral("audit --identity-keywords"),
         {QStringLiteral("audit"), QStringLiteral("--identity-keywords"), QStringLiteral("-q"),
          path}}};
    for (const auto &[name, arguments] : commands) {
        double last = 0, largest = -1;
        int reached = 0;
        for (int pairs = cliScale.pairsMax / 8; pairs <= cliScale.pairsMax; pairs *= 2) {
            const QByteArray bytes = pairsFile(pairs);
            std::vector<double> wall;
            bool slow = false;
            for (int rep = 0; rep < 3 && !slow; ++rep) {
                writeFile(path, bytes); // every value unmasked again
                const ChildRun run = runChild(cli, arguments, Limit);
                if (!run.finished) {
                    slow = true;
                    break;
                }
                wall.push_back(run.wall);
                slow = run.wall > Limit / 4; // one repetition is enough to tell
            }
            if (wall.empty()) {
                say("  %s, %d pairs (%.2f MB of TEXT): over %.0f s, stopped\n", qPrintable(name),
                    pairs, double(bytes.size()) / 1e6, Limit);
                break;
            }
            const double t = median(wall);
            say("  %s, %d pairs (%.2f MB of TEXT): %.3f s", qPrintable(name), pairs,
                double(bytes.size()) / 1e6, t);
            if (last > 0)
                say(" (%.2fx the half size)", t / last);
            say("\n");
            last = t;
            reached = pairs;
            if (pairs == cliScale.pairsMax)
                largest = t;
        }
        if (largest < 0)
            report(QStringLiteral("%1, %2 pairs").arg(name).arg(cliScale.pairsMax),
                   QStringLiteral("over %1 s (largest done: %2 pairs)").arg(Limit).arg(reached),
                   QStringLiteral("at most %1 s").arg(Goal), false);
        else
            report(QStringLiteral("%1, %2 pairs").arg(name).arg(cliScale.pairsMax),
                   QString::asprintf("%.3f s", largest), QStringLiteral("at most %1 s").arg(Goal),
                   largest <= Goal);
    }
}

// Item: the peak memory of one run over files whose text parts are as large as the reader
// takes, and beyond: four chained data sets of 63 MiB of TEXT each, a hole on the disk.
void figureTextMemory(const QString &root, const QString &cli)
{
    constexpr int Sets = 4;
    constexpr qint64 TextBytes = qint64(63) << 20;
    const double bound = double(masking::fcs::MaxTextBytes >> 20);
    say("\n[11] Peak memory (the child's ru_maxrss) of keyblot-cli on a sparse file of %d "
        "data sets with %lld MiB of TEXT each; the reader's bound is %.0f MiB of text per "
        "file\n",
        Sets, qlonglong(TextBytes >> 20), bound);
    const QString dir = root + QStringLiteral("/sparse");
    QDir().mkpath(dir);
    for (int i = 0; i < 8; ++i) {
        if (!test::writeSparseChain(QStringLiteral("%1/s%2.fcs").arg(dir).arg(i), Sets, TextBytes,
                                    "J DOE 1957"))
            die(QStringLiteral("cannot write the sparse files"));
    }
    const QString one = dir + QStringLiteral("/s0.fcs");
    const QString small = root + QStringLiteral("/small.fcs");
    writeFile(small, pairsFile(10));
    const double idle =
        mustFinish(cli, {QStringLiteral("audit"), QStringLiteral("-q"), small}).maxRssMiB;
    say("  a small file, for comparison: %.1f MiB\n", idle);
    // Each worker holds at most one file's text (the bound, and a quarter more for what is
    // parsed from it), and one audit at a time makes its copies of a large one (it compares
    // values as text: up to three times the bound), above the program's own.
    const auto check = [&](const QString &name, const QStringList &arguments, int workers) {
        const ChildRun run = mustFinish(cli, arguments);
        const double goal = idle + 1.25 * bound * workers + 3 * bound;
        say("  %s: %.1f MiB, exit status %d, %.2f s\n", qPrintable(name), run.maxRssMiB, run.status,
            run.wall);
        report(QStringLiteral("peak memory, %1").arg(name),
               QString::asprintf("%.0f MiB", run.maxRssMiB),
               QString::asprintf("at most %.0f MiB", goal), run.maxRssMiB <= goal);
        return run;
    };
    const ChildRun audit = check(QStringLiteral("audit, one sparse file"),
                                 {QStringLiteral("audit"), QStringLiteral("-q"), one}, 1);
    check(QStringLiteral("mask --scope text, one sparse file"),
          {QStringLiteral("mask"), QStringLiteral("--scope"), QStringLiteral("text"),
           QStringLiteral("-q"), one},
          1);
    check(QStringLiteral("audit -j 8, eight sparse files"),
          {QStringLiteral("audit"), QStringLiteral("-q"), QStringLiteral("-j"), QStringLiteral("8"),
           QStringLiteral("-r"), dir},
          8);
    if (audit.status != 1)
        die(QStringLiteral("the audit called the sparse file clean"));
}

// Item: the peak memory of one file whose text part is as large as the reader takes, all of
// it short PATIENT ID pairs ("/PATIENT ID/J", 13 bytes each): millions of occurrences, each
// to be masked, and each a finding to the audit.
void figurePairsMemory(const QString &root, const QString &cli)
{
    // 400 MB (381 MiB): a few times the text, whatever it repeats.
    constexpr double Goal = 400e6 / (1 << 20);
    const QByteArray pair = "/PATIENT ID/J";
    // The reader stores its first read of 4 KiB and the TEXT's window (a byte more on either
    // side) within its bound; the TEXT ends with $BEGINDATA and $ENDDATA and their values (43
    // bytes, see fcs31).
    constexpr qint64 Tail = 43;
    const qint64 pairs =
        (masking::fcs::MaxTextBytes - 4096 - 2 - Layout.size() - Tail) / pair.size();
    const qint64 textBytes = Layout.size() + pairs * pair.size() + Tail;
    say("\n[15] Peak memory (the child's ru_maxrss) of keyblot-cli on one file of %lld PATIENT "
        "ID pairs, %lld bytes of TEXT (the reader's bound: %lld with its first 4 KiB)\n",
        qlonglong(pairs), qlonglong(textBytes), qlonglong(masking::fcs::MaxTextBytes));
    // Written a piece at a time: a child's ru_maxrss starts from this program's own peak (it
    // shares this memory until it runs keyblot-cli), which must stay small.
    const QString pristine = root + QStringLiteral("/pairs-memory.orig");
    {
        const qint64 textEnd = 58 + textBytes - 1, dataBegin = textEnd + 1, dataEnd = dataBegin + 7;
        QByteArray head = "FCS3.1    ";
        for (qint64 offset : {qint64(58), textEnd, dataBegin, dataEnd, qint64(0), qint64(0)})
            head += QByteArray::number(offset).rightJustified(8, ' ');
        QFile f(pristine);
        bool ok = f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(head + Layout) > 0;
        QByteArray piece;
        for (int i = 0; i < 65536; ++i)
            piece += pair;
        for (qint64 left = pairs; ok && left > 0; left -= 65536) {
            const qint64 n = qMin<qint64>(left, 65536) * pair.size();
            ok = f.write(piece.constData(), n) == n;
        }
        ok = ok && f.write("/$BEGINDATA/" + QByteArray::number(dataBegin).rightJustified(10, '0') +
                           "/$ENDDATA/" + QByteArray::number(dataEnd).rightJustified(10, '0') +
                           "/" + QByteArray(8, '\0') + "00000000") > 0;
        if (!ok || f.size() != 58 + textBytes + 16)
            die(QStringLiteral("cannot write %1").arg(pristine));
    }
    rusage self = {};
    getrusage(RUSAGE_SELF, &self);
    say("  this program's own peak so far: %.1f MiB\n", double(self.ru_maxrss) / 1024.0);
    const QString path = root + QStringLiteral("/pairs-memory.fcs");
    const QString mask = QStringLiteral("mask");
    const QString scope = QStringLiteral("--scope");
    const QString textScope = QStringLiteral("text");
    const QString keyword = QStringLiteral("--keyword");
    const QString patient = QStringLiteral("PATIENT ID");
    const QString quiet = QStringLiteral("-q");
    const QList<QPair<QString, QStringList>> commands = {
        {QStringLiteral("audit"), {QStringLiteral("audit"), quiet, path}},
        {QStringLiteral("mask --scope text"),
         {mask, scope, textScope, keyword, patient, quiet, path}},
        {QStringLiteral("mask --scope text -j 8"),
         {mask, scope, textScope, keyword, patient, QStringLiteral("-j"), QStringLiteral("8"),
          quiet, path}},
    };
    for (const auto &[name, arguments] : commands) {
        QFile::remove(path); // every value unmasked again
        if (!QFile::copy(pristine, path))
            die(QStringLiteral("cannot copy %1").arg(pristine));
        const ChildRun run = mustFinish(cli, arguments);
        say("  %s: %.1f MiB, exit status %d, %.2f s (CPU %.2f s)\n", qPrintable(name),
            run.maxRssMiB, run.status, run.wall, run.cpu);
        if (name.startsWith(mask)) {
            // Every value masked: no pair is left as it was, a piece at a time.
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                die(QStringLiteral("cannot read %1").arg(path));
            const QByteArray unmasked = pair + '/';
            QByteArray carry;
            while (!f.atEnd()) {
                const QByteArray piece = carry + f.read(1 << 20);
                if (piece.contains(unmasked))
                    die(QStringLiteral("%1 left a value unmasked").arg(name));
                carry = piece.right(unmasked.size());
            }
        } else if (run.status != 1) {
            die(QStringLiteral("the audit called the pairs' file clean"));
        }
        report(QStringLiteral("peak memory, %1").arg(name),
               QString::asprintf("%.0f MiB", run.maxRssMiB),
               QString::asprintf("under %.0f MiB", Goal), run.maxRssMiB < Goal);
    }
}

namespace {

// What reading a file's text part reads, recorded: the sparse copies hold these bytes and a
// hole elsewhere, so every command reads exactly what it reads in the sample.
class RecordingAccess : public masking::MemoryAccess
{
public:
    explicit RecordingAccess(QByteArray &bytes) : MemoryAccess(bytes) {}
    qint64 read(qint64 offset, char *data, qint64 size) override
    {
        const qint64 n = MemoryAccess::read(offset, data, size);
        if (n > 0)
            ranges.push_back({offset, n});
        return n;
    }
    std::vector<std::pair<qint64, qint64>> ranges;
};

struct SparseSample
{
    QString name;
    qint64 size = 0;
    std::vector<std::pair<qint64, QByteArray>> pieces;
};

QList<SparseSample> sparseSamples()
{
    QList<SparseSample> out;
    for (const auto &[name, bytes] : sampleFiles()) {
        QByteArray copy = bytes;
        RecordingAccess access(copy);
        masking::maskText(access, masking::identityKeywords(), masking::TextPass::DryRun);
        access.ranges.push_back({0, qMin<qint64>(2000, bytes.size())}); // the header scope's
        std::sort(access.ranges.begin(), access.ranges.end());
        SparseSample s{name, bytes.size(), {}};
        for (const auto &[at, n] : access.ranges) {
            if (!s.pieces.empty() && at <= s.pieces.back().first + s.pieces.back().second.size()) {
                auto &last = s.pieces.back();
                const qint64 end = qMax(last.first + last.second.size(), at + n);
                last.second = bytes.mid(last.first, end - last.first);
            } else {
                s.pieces.push_back({at, bytes.mid(at, n)});
            }
        }
        out.append(s);
    }
    return out;
}

// count copies in directories of 500; fresh: only the pieces are written again (untimed).
QStringList fillTree(const QString &tree, const QList<SparseSample> &samples, int count)
{
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString dir =
            QStringLiteral("%1/run%2").arg(tree).arg(i / 500, 3, 10, QLatin1Char('0'));
        if (i % 500 == 0)
            QDir().mkpath(dir);
        const SparseSample &s = samples.at(i % samples.size());
        paths << QStringLiteral("%1/%2_%3").arg(dir).arg(i, 5, 10, QLatin1Char('0')).arg(s.name);
    }
    return paths;
}

void writePieces(const QStringList &paths, const QList<SparseSample> &samples)
{
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const SparseSample &s = samples.at(i % samples.size());
        const QByteArray name = QFile::encodeName(paths.at(i));
        const int fd = open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            die(QStringLiteral("cannot write %1").arg(paths.at(i)));
        bool ok = ftruncate(fd, s.size) == 0;
        for (const auto &[at, bytes] : s.pieces)
            ok = ok && pwrite(fd, bytes.constData(), size_t(bytes.size()), at) == bytes.size();
        if (close(fd) != 0 || !ok)
            die(QStringLiteral("cannot write %1").arg(paths.at(i)));
    }
}

// The least a reader of the primary TEXT does: open, the header, the TEXT, a memchr pass for
// the delimiter, close.
qint64 floorLoop(const std::vector<QByteArray> &paths, std::vector<char> &text)
{
    qint64 delimiters = 0;
    for (const QByteArray &path : paths) {
        const int fd = open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            die(QStringLiteral("cannot open %1").arg(QString::fromLocal8Bit(path)));
        char header[58];
        if (pread(fd, header, sizeof header, 0) == qint64(sizeof header)) {
            const auto field = [&](int i) {
                return std::strtoll(QByteArray(header + 10 + 8 * i, 8).constData(), nullptr, 10);
            };
            const qint64 begin = field(0), end = field(1);
            if (begin > 0 && end > begin) {
                text.resize(size_t(end - begin + 1));
                const qint64 n = pread(fd, text.data(), text.size(), begin);
                const char *p = text.data(), *stop = text.data() + qMax<qint64>(n, 0);
                while (p < stop &&
                       (p = static_cast<const char *>(std::memchr(p, text[0], size_t(stop - p))))) {
                    ++delimiters;
                    ++p;
                }
            }
        }
        close(fd);
    }
    return delimiters;
}

const QStringList Keywords = {QStringLiteral("--keyword"), QStringLiteral("PATIENT ID"),
                              QStringLiteral("--keyword"), QStringLiteral("SAMPLE ID")};

} // namespace

// Item: the whole-tree commands with one worker, against the floor loop, in one run; and mask
// in either scope.
void figureFloor(const QString &root, const QString &cli)
{
    const QList<SparseSample> samples = sparseSamples();
    const int n = cliScale.treeFiles;
    say("\n[12] keyblot-cli -j 1 on %d copies of the %lld real samples (their text parts; DATA "
        "a hole) against the floor loop (open, the header, the TEXT, memchr, close)\n",
        n, qlonglong(samples.size()));
    const QString a = root + QStringLiteral("/treeA"), b = root + QStringLiteral("/treeB");
    const QStringList pathsA = fillTree(a, samples, n), pathsB = fillTree(b, samples, n);
    writePieces(pathsA, samples);
    writePieces(pathsB, samples);
    std::vector<QByteArray> nativeA, nativeB;
    for (const QString &p : pathsA)
        nativeA.push_back(QFile::encodeName(p));
    for (const QString &p : pathsB)
        nativeB.push_back(QFile::encodeName(p));
    const QString empty = root + QStringLiteral("/emptyTree");
    QDir().mkpath(empty);

    const QStringList inspect = {QStringLiteral("inspect"), QStringLiteral("--scope"),
                                 QStringLiteral("text"),    QStringLiteral("-j"),
                                 QStringLiteral("1"),       QStringLiteral("-r")};
    const QStringList audit = {QStringLiteral("audit"), QStringLiteral("--identity-keywords"),
                               QStringLiteral("-j"), QStringLiteral("1"), QStringLiteral("-r")};
    // Each figure here is a ratio of two short runs on a shared machine: more repetitions than
    // elsewhere, so that their medians hold still from one run of the bench to the next.
    const int reps = 2 * cliScale.reps - 1;
    std::vector<char> text;
    std::vector<double> floor, inspected, audited, startUp;
    for (int rep = 0; rep < reps; ++rep) {
        const bool swap = rep % 2;
        const QString &tree = swap ? b : a;
        const std::vector<QByteArray> &other = swap ? nativeA : nativeB;
        const auto floorRun = [&] {
            const Span t0 = stamp();
            g_sink = g_sink + long(floorLoop(other, text));
            floor.push_back(since(t0).cpu / n);
        };
        if (swap)
            floorRun();
        inspected.push_back(mustFinish(cli, inspect + QStringList{tree}).cpu / n);
        audited.push_back(mustFinish(cli, audit + QStringList{tree}).cpu / n);
        if (!swap)
            floorRun();
        startUp.push_back(mustFinish(cli, audit + QStringList{empty}).cpu);
    }
    const double f = median(floor), i = median(inspected), au = median(audited);
    say("  per file, medians of CPU time (%d runs each): floor %.2f us, inspect --scope text %.2f "
        "us, audit --identity-keywords %.2f us; start-up and an empty walk %.1f ms per run (%.2f "
        "us per file here)\n",
        reps, f * 1e6, i * 1e6, au * 1e6, median(startUp) * 1e3, median(startUp) / n * 1e6);
    report(QStringLiteral("inspect --scope text -j 1 vs the floor loop"),
           QString::asprintf("%.2fx", i / f), QStringLiteral("at most 1.5x"), i / f <= 1.5);
    report(QStringLiteral("audit --identity-keywords -j 1 vs the floor loop"),
           QString::asprintf("%.2fx", au / f), QStringLiteral("at most 2x"), au / f <= 2.0);

    // mask, first pass: the values are written afresh (untimed) before each repetition.
    const QStringList mask = QStringList{QStringLiteral("mask"), QStringLiteral("-j"),
                                         QStringLiteral("1"), QStringLiteral("-r")} +
                             Keywords;
    std::vector<double> header, whole;
    for (int rep = 0; rep < reps; ++rep) {
        writePieces(pathsA, samples);
        writePieces(pathsB, samples);
        const bool swap = rep % 2;
        const QString &forText = swap ? a : b, &forHeader = swap ? b : a;
        const auto runText = [&] {
            whole.push_back(mustFinish(cli, mask + QStringList{QStringLiteral("--scope"),
                                                               QStringLiteral("text"), forText})
                                .cpu /
                            n);
        };
        if (swap)
            runText();
        header.push_back(mustFinish(cli, mask + QStringList{forHeader}).cpu / n);
        if (!swap)
            runText();
    }
    const double h = median(header), t = median(whole);
    say("  mask -j 1, first pass, per file, medians of %d runs each: --scope header %.2f us, "
        "--scope text %.2f us CPU\n",
        reps, h * 1e6, t * 1e6);
    report(QStringLiteral("mask --scope text vs --scope header per file, %1 files").arg(n),
           QString::asprintf("%.2fx", t / h), QStringLiteral("at most 1.5x"), t / h <= 1.5);
}

namespace {

bool mounted(const QString &path)
{
    struct statfs st = {};
    return statfs(QFile::encodeName(path).constData(), &st) == 0 && st.f_type == 0x65735546;
}

} // namespace

// Item: the workers where each open, read and write costs a round trip, and on a warm disk.
void figureSlowShare(const QString &root, const QString &cli, const QString &slowfs)
{
    const QList<SparseSample> samples = sparseSamples();
    const QStringList audit = {QStringLiteral("audit"), QStringLiteral("--identity-keywords"),
                               QStringLiteral("-r"), QStringLiteral("-j")};
    const QStringList mask = QStringList{QStringLiteral("mask"), QStringLiteral("-r")} + Keywords +
                             QStringList{QStringLiteral("-j")};
    const auto compare = [&](const QString &name, const QStringList &command, const QString &tree,
                             int files, int reps, bool filesPerSecond) {
        std::vector<double> one, eight;
        for (int rep = 0; rep < reps; ++rep) {
            for (const int jobs : rep % 2 ? std::array<int, 2>{8, 1} : std::array<int, 2>{1, 8})
                (jobs == 1 ? one : eight)
                    .push_back(
                        mustFinish(cli, command + QStringList{QString::number(jobs), tree}).wall);
        }
        const double w1 = median(one), w8 = median(eight);
        say("  %s: -j 1 %.3f s (%.0f files/s), -j 8 %.3f s (%.0f files/s)\n", qPrintable(name), w1,
            files / w1, w8, files / w8);
        if (filesPerSecond)
            report(QStringLiteral("%1: -j 8 files/s vs -j 1").arg(name),
                   QString::asprintf("%.2fx", w1 / w8), QStringLiteral("at least 5x"),
                   w1 / w8 >= 5.0);
        else
            report(QStringLiteral("%1: -j 8 wall time vs -j 1").arg(name),
                   QString::asprintf("%.2fx", w8 / w1), QStringLiteral("at most 1.0x"),
                   w8 / w1 <= 1.0);
    };

    if (slowfs.isEmpty()) {
        say("\n[13] (no slow file system: built without libfuse3)\n");
    } else {
        constexpr int DelayUs = 2000;
        const int n = cliScale.slowFiles;
        say("\n[13] keyblot-cli -j 8 vs -j 1 on a file system that waits %d ms before each open, "
            "read and write (FUSE), %d copies of the samples' text parts\n",
            DelayUs / 1000, n);
        const QString source = root + QStringLiteral("/slowSource");
        const QString mount = root + QStringLiteral("/slow");
        QDir().mkpath(mount);
        writePieces(fillTree(source, samples, n), samples);
        const pid_t pid = fork();
        if (pid == 0) {
            const QByteArray program = QFile::encodeName(slowfs), src = QFile::encodeName(source),
                             mnt = QFile::encodeName(mount), delay = QByteArray::number(DelayUs);
            execl(program.constData(), program.constData(), src.constData(), delay.constData(),
                  mnt.constData(), "-f", static_cast<char *>(nullptr));
            _exit(127);
        }
        const double t0 = now();
        while (!mounted(mount)) {
            if (now() - t0 > 10 || waitpid(pid, nullptr, WNOHANG) == pid)
                die(QStringLiteral("cannot mount %1 with %2").arg(mount, slowfs));
            usleep(10000);
        }
        compare(QStringLiteral("slow file system, audit --identity-keywords"), audit, mount, n, 3,
                true);
        compare(QStringLiteral("slow file system, mask"), mask, mount, n, 3, true);
        const QByteArray mnt = QFile::encodeName(mount);
        const pid_t unmount = fork();
        if (unmount == 0) {
            execlp("fusermount3", "fusermount3", "-u", mnt.constData(),
                   static_cast<char *>(nullptr));
            _exit(127);
        }
        waitpid(unmount, nullptr, 0);
        if (waitpid(pid, nullptr, 0) != pid)
            die(QStringLiteral("the slow file system did not end"));
    }

    // The same on the local disk with every page in memory: more files, as each costs less.
    const int n = cliScale.treeFiles;
    say("\n[13] keyblot-cli -j 8 vs -j 1 on the local disk, warm, %d copies\n", n);
    const QString tree = root + QStringLiteral("/warm");
    writePieces(fillTree(tree, samples, n), samples);
    mustFinish(cli, mask + QStringList{QStringLiteral("8"), tree});
    compare(QStringLiteral("warm disk, audit --identity-keywords"), audit, tree, n, cliScale.reps,
            false);
    compare(QStringLiteral("warm disk, inspect --scope text"),
            {QStringLiteral("inspect"), QStringLiteral("--scope"), QStringLiteral("text"),
             QStringLiteral("-r"), QStringLiteral("-j")},
            tree, n, cliScale.reps, false);
}

} // namespace keyblot::bench
