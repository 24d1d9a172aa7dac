// SPDX-License-Identifier: MIT
// keyblot-cli: the window's masking for scripts and servers.
#include "cli/command.h"
#include "platform/interruption.h"
#include "platform/native_path.h"
#include "platform/terminal.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    using namespace keyblot;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("keyblot-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KEYBLOT_VERSION));
    // Before anything is read: a stop request ends the run between files, and a closed output
    // is a write error the run reports rather than the end of it.
    platform::catchInterruptions();
    platform::setUpStandardStreams();
    return cli::runCommandLine(platform::commandLineArguments(argc, argv),
                               QStringLiteral(KEYBLOT_VERSION));
}
