// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Files that only some systems make, or make in their own way: a file another program holds,
// a read-only attribute, a path past the old length limit, names the system reads as devices.
// One file per system, chosen in CMake, makes each case and says what masking it must give.
namespace keyblot::test {

struct SystemCase
{
    QString path; // as the program is given it
    // Empty: the file is masked. Otherwise it is not, and the error says this.
    QString refusal;
    // The file's bytes, read past whatever the case makes of its name.
    std::function<QByteArray()> read;
    // Not empty: why this system cannot show the case after all (the row is skipped).
    QString skip;
    // Keeps the case as it is (a handle held, an attribute set) while it lives.
    std::shared_ptr<void> hold;
};

// The case named kind (one of systemCaseKinds), made in directory with bytes as the file's
// content; nothing where this system has no such case.
std::optional<SystemCase> makeSystemCase(const QString &kind, const QString &directory,
                                         const QByteArray &bytes);

// A link at link that leads to target, of the kind named: "symbolic link to a file" or
// "junction to a directory" (a symbolic link stands for a junction where the system has none).
// Empty once made; otherwise why this system cannot make it, or shows it only as what it leads
// to (the row is skipped).
QString makeLink(const QString &kind, const QString &link, const QString &target);

} // namespace keyblot::test
