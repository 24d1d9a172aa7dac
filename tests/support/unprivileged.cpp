// SPDX-License-Identifier: MIT
#include "unprivileged.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

namespace keyblot::test {

// Runs the current test row in a process that permissions bind. Where this process is bound
// already it returns true at once. Otherwise it starts this same test program under the
// unprivileged prefix with the row's name, and makes the child's pass or failure this row's
// result. Both ways of skipping and the child's run return false.
bool runWherePermissionsBind()
{
    if (!permissionsIgnored())
        return true;
    const QStringList prefix = unprivilegedPrefix();
    if (prefix.isEmpty()) {
        QTest::qSkip("file permissions do not bind this process (root, or Windows), and no "
                     "unprivileged user can run it here",
                     __FILE__, __LINE__);
        return false;
    }
    // The unprivileged user must be able to reach and run this program.
    for (QFileInfo at(QCoreApplication::applicationFilePath()); !at.isRoot();
         at = QFileInfo(at.path())) {
        // Every directory from the program up to the root, and the program itself, must grant
        // others execute: without search rights on one of them the child cannot start.
        if (!(at.permissions() & QFile::ExeOther)) {
            QTest::qSkip("running as root, and this program is out of an unprivileged user's reach",
                         __FILE__, __LINE__);
            return false;
        }
    }
    const QString function = QString::fromLatin1(QTest::currentTestFunction());
    const QString row = QString::fromLatin1(QTest::currentDataTag());
    // QTest takes function:row on its command line, so the child runs only this row.
    const QString argument = row.isEmpty() ? function : function + QLatin1Char(':') + row;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // HOME and XDG_RUNTIME_DIR are this process's, which the unprivileged user may not reach; HOME
    // points at the temporary directory instead.
    env.insert(QStringLiteral("HOME"), QDir::tempPath());
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(prefix.first(), prefix.mid(1)
                                    << QCoreApplication::applicationFilePath() << argument);
    // A lambda because QVERIFY2 returns on failure: it leaves the lambda, and the function still
    // returns false.
    [&] {
        QVERIFY2(child.waitForFinished(120000), "the unprivileged run did not finish");
        const QString output = QString::fromLocal8Bit(child.readAll());
        // A passing line looks like "PASS   : TestFcsText::crafted(plain)"; the row passed only if
        // some line starts with PASS and ends in that name.
        const QString passed = QStringLiteral("::%1(%2)").arg(function, row);
        bool rowPassed = false;
        for (const QString &line : output.split(QLatin1Char('\n')))
            rowPassed = rowPassed || (line.startsWith(QLatin1String("PASS   : ")) &&
                                      line.trimmed().endsWith(passed));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 && rowPassed,
                 qPrintable(QStringLiteral("as an unprivileged user:\n") + output));
    }();
    // False even after a pass: the child ran the row, so the caller must not run it again.
    return false;
}

} // namespace keyblot::test
