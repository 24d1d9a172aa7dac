// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>

// Tests of what happens when the system refuses access need a process that permissions bind:
// not root. One file per system, chosen in CMake, and the harness that re-runs a test row as an
// unprivileged user.
namespace keyblot::test {

// File permissions do not bind this process (root on POSIX systems).
bool permissionsIgnored();
// The command prefix that runs a program as an unprivileged user, empty where none is known.
QStringList unprivilegedPrefix();

// Where permissions bind this process, true: the caller runs the current test row itself.
// Otherwise the row is run again, in this test program, as an unprivileged user, and its result
// becomes this row's (or the row is skipped when no such user can run it); false then, and the
// caller returns at once.
bool runWherePermissionsBind();

} // namespace keyblot::test
