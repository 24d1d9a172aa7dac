// SPDX-License-Identifier: MIT
#include "process_run.h"

#include <QProcess>

namespace keyblot::test {

// Runs the program with QProcess, writes input and closes standard input so a program that reads
// to the end can finish. A timeout or a crash returns the default run: status -1 and empty output.
ProcessRun runProcess(const QString &program, const QStringList &arguments,
                      const QString &workingDirectory, const QByteArray &input,
                      const QProcessEnvironment &environment)
{
    QProcess process;
    process.setWorkingDirectory(workingDirectory);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    ProcessRun run;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.status = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

} // namespace keyblot::test
