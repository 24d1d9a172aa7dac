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

#include <QDateTime>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTimeZone>

#include <cstdio>
#include <cstdlib>

namespace keyblot::cli {

namespace {

int usageError(const QString &message)
{
    writeUsageError(message);
    RunEnd refused;
    refused.usageError = true;
    return exitCode(exitStatusFor(Tally(), refused));
}

// An argument as a shell would take it back: as it is when it holds nothing a shell reads,
// else between single quotes. Printed: nothing in it can hide what follows.
QString quotedArgument(const platform::NativePath &argument)
{
    // As typed where it is text (printedPath would turn "/" into the system's separator).
    const QString text = argument.text();
    const QString printed =
        text.toUtf8() == argument.slashedBytes() ? printedText(text) : printedPath(argument);
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_@%+=:,./-]+$"));
    if (plain.match(printed).hasMatch())
        return printed;
    QString quoted = printed;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// What the HTML report says of the run: the command line as given (the program by its name,
// wherever it was started from), the version, when, and on what system. SOURCE_DATE_EPOCH, where
// set, is the date, in UTC: a page made again from the same files is then the same page.
RunFacts runFacts(const QList<platform::NativePath> &arguments, const QString &version)
{
    RunFacts facts;
    QStringList words{QStringLiteral("keyblot-cli")};
    for (qsizetype i = 1; i < arguments.size(); ++i)
        words << quotedArgument(arguments.at(i));
    facts.commandLine = words.join(QLatin1Char(' '));
    facts.version = version;
    bool fixed = false;
    const qint64 epoch = qEnvironmentVariable("SOURCE_DATE_EPOCH").toLongLong(&fixed);
    const QDateTime now = fixed ? QDateTime::fromSecsSinceEpoch(epoch, QTimeZone::utc())
                                : QDateTime::currentDateTime();
    const int offset = now.offsetFromUtc();
    facts.date = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) +
                 QStringLiteral("UTC%1%2:%3")
                     .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                     .arg(std::abs(offset) / 3600, 2, 10, QLatin1Char('0'))
                     .arg(std::abs(offset) % 3600 / 60, 2, 10, QLatin1Char('0'));
    const QString zone = fixed ? QString() : now.timeZoneAbbreviation();
    if (!zone.isEmpty() && !zone.startsWith(QLatin1String("UTC")))
        facts.date += QStringLiteral(" (%1)").arg(printedText(zone));
    facts.system =
        printedText(QStringLiteral("%1; %2 %3, %4")
                        .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(),
                             QSysInfo::kernelVersion(), QSysInfo::currentCpuArchitecture()));
    return facts;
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
    Report report(options, progress, runFacts(arguments, version));
    report.start();
    return exitCode(runFiles(options, paths, report, progress));
}

} // namespace keyblot::cli
