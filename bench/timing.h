// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// Clocks, medians and the figures' report lines.
namespace keyblot::bench {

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

// Seconds on the monotonic clock.
double now();
Span stamp();
Span since(const Span &start);
// Runs program with arguments to its end, its standard output thrown away: wall clock and CPU
// time (the children's usage). A crash, a time-out or a status of 2 or more ends the benchmark.
Span timeChild(const QString &program, const QStringList &arguments, int timeoutMs);
double median(std::vector<double> v);

// Keeps measured work from being optimised away.
extern volatile long g_sink;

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
    QString goal; // "none..." for a figure kept for the record
    bool met;
    QString figure = {}; // the short name it is chosen by, when the program set one
};
// Every figure reported so far, for the summary at the end.
extern std::vector<Figure> figures;
// The short name of the figure running now, given to each Figure that report() adds.
extern QString g_figure;

void report(const QString &name, const QString &value, const QString &goal, bool met);
// Prints both sides' medians (CPU and wall clock, in unit scaled by factor) and reports the
// CPU-time ratio against its goal.
void reportRatio(const QString &name, const char *ourName, const Series &ours,
                 const char *theirName, const Series &theirs, double goal, const char *unit,
                 double factor);
void say(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The temporary directory, removed by die() too unless KEYBLOT_BENCH_KEEP is set.
extern QString g_tempRoot;
[[noreturn]] void die(const QString &what);

} // namespace keyblot::bench
