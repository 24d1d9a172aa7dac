// SPDX-License-Identifier: MIT
#pragma once

#include "bench/timing.h"
#include "bench/workloads.h"

#include <QString>
#include <QStringList>

// Each figure: its workload run against its reference, the result reported against its goal.
namespace keyblot::bench {

// One batch through the masking core, as the window drives it but without widgets.
Span runCore(const QString &dir, const QStringList &names);

void figureHeaderScan();                                     // 1
void figureCore(const BatchDirs &dirs);                      // 2
void figureWindow(const BatchDirs &dirs);                    // 3
void figureList(const QString &root);                        // 4
void figureMemory(const QString &root, const QString &self); // 5
void figureCli(const BatchDirs &dirs, const QString &cli);   // 6
void figureJobs(const QString &root, const QString &cli);    // 9: keyblot-cli's workers
void figureCheck(const BatchDirs &dirs);                     // 14: the check after DONE
// The child process of figure 5: one batch in a fresh window on dir.
int memoryChild(const QString &dir);

} // namespace keyblot::bench
