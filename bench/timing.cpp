// SPDX-License-Identifier: MIT
#include "timing.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include <sys/resource.h>
#include <time.h>

namespace keyblot::bench {

// Measures time for the benchmark figures and collects their results. stamp() takes the
// steady-clock wall time together with the calling thread's CPU and user time, and since()
// subtracts an earlier stamp to give a Span; timeChild() measures a child process through the
// children's resource usage instead. median() reduces repetitions to one value, and report()
// appends each result to figures, tagged with g_figure, and prints it at once; reportRatio()
// builds on both. die() removes g_tempRoot unless KEYBLOT_BENCH_KEEP is set, then exits with
// status 2.
volatile long g_sink = 0;
std::vector<Figure> figures;
QString g_figure;
QString g_tempRoot;

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

Span stamp()
{
    timespec ts;
    // cpu is the user plus system time of this thread alone, so work done by other threads or by
    // children is not counted; user comes from the thread's rusage, in microseconds.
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
    // An odd count takes the middle value; an even count averages the two middle ones, so {1, 2,
    // 3, 4} gives 2.5.
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void report(const QString &name, const QString &value, const QString &goal, bool met)
{
    // The figure tag is whatever g_figure holds at the time of the call.
    figures.push_back({name, value, goal, met, g_figure});
    std::printf("  => %s: %s (goal %s) %s\n", qPrintable(name), qPrintable(value), qPrintable(goal),
                met ? "met" : "NOT MET");
    // Flushed at once so that each result line appears while later figures run, even when stdout
    // goes to a pipe or a file.
    std::fflush(stdout);
}

void say(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
    std::fflush(stdout);
}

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

[[noreturn]] void die(const QString &what)
{
    // Before a QCoreApplication exists, the fixed name is printed instead.
    std::fprintf(stderr, "%s: %s\n",
                 QCoreApplication::instance() ? qPrintable(QCoreApplication::applicationName())
                                              : "keyblot_bench",
                 qPrintable(what));
    if (!g_tempRoot.isEmpty() && qgetenv("KEYBLOT_BENCH_KEEP").isEmpty())
        QDir(g_tempRoot).removeRecursively();
    std::exit(2);
}

Span timeChild(const QString &program, const QStringList &arguments, int timeoutMs)
{
    rusage before, after;
    // Children's usage only grows when a child is waited for, so the difference before and after
    // is this child's usage, as long as no other child ends in between.
    getrusage(RUSAGE_CHILDREN, &before);
    const double t0 = now();
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.setStandardOutputFile(QProcess::nullDevice()); // the report is written, not kept
    child.start(program, arguments);
    // Exit codes 0 and 1 are accepted; only 2 or more counts as a failure.
    if (!child.waitForFinished(timeoutMs) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() >= 2)
        die(QStringLiteral("%1 failed: %2").arg(program, arguments.join(QLatin1Char(' '))));
    const double wall = now() - t0;
    getrusage(RUSAGE_CHILDREN, &after);
    const auto seconds = [](const timeval &t) {
        return double(t.tv_sec) + double(t.tv_usec) * 1e-6;
    };
    const double user = seconds(after.ru_utime) - seconds(before.ru_utime);
    return Span{wall, user + seconds(after.ru_stime) - seconds(before.ru_stime), user};
}

} // namespace keyblot::bench
