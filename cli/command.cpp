// SPDX-License-Identifier: MIT
#include "cli/command.h"

#include "cli/exit_status.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "cli/printable.h"
#include "cli/progress.h"
#include "cli/report.h"
#include "cli/run.h"
#include "platform/file_system.h"
#include "platform/path_list.h"

#include <cstdio>

namespace keyblot::cli {

namespace {

int usageError(const QString &message)
{
    writeUsageError(message);
    RunEnd refused;
    refused.usageError = true;
    return exitCode(exitStatusFor(Tally(), refused));
}

} // namespace

int runCommandLine(const QList<platform::NativePath> &arguments, const QString &version)
{
    Options options;
    QString message;
    QString help;
    switch (parseOptions(arguments, options, message, help)) {
    case ParseResult::Help:
        std::fputs(help.toUtf8().constData(), stdout);
        return exitCode(ExitStatus::Ok);
    case ParseResult::Version:
        std::printf("keyblot-cli %s\n", version.toUtf8().constData());
        return exitCode(ExitStatus::Ok);
    case ParseResult::UsageError:
        return usageError(message);
    case ParseResult::Run:
        break;
    }

    QList<platform::NativePath> paths = options.paths;
    for (const platform::NativePath &path : std::as_const(options.paths)) {
        if (!options.recursive && platform::isDirectory(path)) {
            return usageError(
                QStringLiteral("\"%1\" is a directory: add -r to handle the files under it.")
                    .arg(printedPath(path)));
        }
    }
    if (options.hasFilesFrom) {
        // The whole list before the first file: a list that cannot be read is a usage error,
        // with nothing written yet.
        QString error;
        if (!platform::readPathList(options.filesFrom, options.nullSeparated ? '\0' : '\n', paths,
                                    error)) {
            const QString list = options.filesFrom.isEmpty()
                                     ? QStringLiteral("standard input")
                                     : QStringLiteral("\"%1\"").arg(printedPath(options.filesFrom));
            return usageError(
                QStringLiteral("cannot read the list of paths from %1: %2").arg(list, error));
        }
    }

    Progress progress(!options.quiet);
    Report report(options, progress);
    report.start();
    return exitCode(runFiles(options, paths, report, progress));
}

} // namespace keyblot::cli
