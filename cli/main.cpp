// keyblot-cli: the window's masking for scripts and servers.
#include "cli/file_job.h"
#include "cli/file_walk.h"
#include "cli/options.h"
#include "cli/progress.h"
#include "cli/report.h"
#include "cli/tally.h"
#include "platform/interruption.h"
#include "platform/native_path.h"

#include <QCoreApplication>

#include <cstdio>

using namespace keyblot;
using namespace keyblot::cli;

namespace {

void say(FILE *stream, const QString &text)
{
    std::fprintf(stream, "%s\n", text.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("keyblot-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KEYBLOT_VERSION));

    Options options;
    QString message;
    QString help;
    switch (parseOptions(platform::commandLineArguments(argc, argv), options, message, help)) {
    case ParseResult::Help:
        std::fputs(help.toLocal8Bit().constData(), stdout);
        return ExitOk;
    case ParseResult::Version:
        say(stdout, QStringLiteral("keyblot-cli " KEYBLOT_VERSION));
        return ExitOk;
    case ParseResult::UsageError:
        say(stderr, QStringLiteral("keyblot-cli: ") + message + QStringLiteral(" (see --help)"));
        return ExitUsage;
    case ParseResult::Run:
        break;
    }

    // A closed output is a write error that the report names at the end, not a silent death.
    platform::catchInterruptions();
    const FileList list = collectFiles(options.paths, options.recursive);
    if (!list.usageErrors.isEmpty()) {
        for (const QString &error : list.usageErrors)
            say(stderr, QStringLiteral("keyblot-cli: ") + error);
        return ExitUsage; // nothing has been read or written
    }

    Progress progress(list.files.size(), !options.quiet);
    Report report(options, progress);
    report.start();
    for (const QString &error : list.listErrors)
        report.listError(error);

    FileWork work;
    for (const platform::NativePath &path : list.files) {
        // A failing file does not end the run: it is reported and the next one is handled.
        report.file(path, handleFile(options, work, path));
        progress.fileDone();
    }
    return report.finish(list.files.size());
}
