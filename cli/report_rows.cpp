#include "report_rows.h"

#include <QDir>

namespace keyblot::cli {

QString printedPath(const platform::NativePath &path)
{
    return QDir::toNativeSeparators(path.display());
}

QString failureText(const QString &step, const QString &path, const QString &reason)
{
    return QStringLiteral("cannot %1 \"%2\": %3")
        .arg(step, QDir::toNativeSeparators(path), reason);
}

FileRows rowsFor(const Options &options, const FileResult &result)
{
    FileRows rows;
    rows.path = printedPath(result.path);
    rows.scanned = result.scanned();
    rows.fcs = result.findings.fcs;
    rows.attention = notesFor(options.command, result);
    for (const masking::KeywordFinding &k : result.findings.keywords) {
        KeywordRow row{&k};
        if (options.command == Command::Mask && k.masked)
            row.action = options.dryRun ? Action::WouldMask : Action::Masked;
        for (const Note &note : std::as_const(rows.attention)) {
            if (note.where == &k && note.finding == Finding::NameHoldsValue)
                row.nameHoldsValue = true;
        }
        rows.keywords.append(row);
    }
    if (!result.ok) {
        const platform::Failure &f = result.failure;
        rows.failure = FailureRow{f.operation, f.reason, failureText(f.operation, f.path, f.reason)};
    }
    rows.listed = options.command != Command::Audit || rows.failure || !rows.attention.isEmpty();
    return rows;
}

} // namespace keyblot::cli
