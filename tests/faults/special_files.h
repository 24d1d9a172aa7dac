// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>

// What the fault tests need of the system beyond Qt: one file per system, chosen in CMake.
namespace keyblot::test {

// Creates a FIFO at path; false where the system cannot.
bool makeFifo(const QString &path);

// Lowers the size up to which this process may write files, as a full disk or a quota would
// stop a write; writes past it then fail instead of raising a signal. False where unavailable.
bool limitFileSize(qint64 bytes);
// Lifts the limit again.
void unlimitFileSize();

} // namespace keyblot::test
