#include "report_rows.h"

#include <QDir>

namespace keyblot::cli {

QString printedPath(const platform::NativePath &path)
{
    return QDir::toNativeSeparators(path.display());
}

QString failureText(const QString &step, const QString &path, const QString &reason)
{
    return QStringLiteral("cannot %1 \"%2\": %3").arg(step, QDir::toNativeSeparators(path), reason);
}

FileRows rowsFor(const Options &options, const platform::NativePath &path,
                 const masking::PassResult &result)
{
    FileRows rows;
    rows.path = printedPath(path);
    rows.scanned = result.read;
    rows.fcs = result.fcs;
    rows.attention = notesFor(options.command, path, result);
    for (const masking::KeywordFinding &k : result.keywords) {
        KeywordRow row{&k};
        if (options.command == Command::Mask && k.masked)
            row.action = options.dryRun ? Action::WouldMask : Action::Masked;
        for (const Note &note : std::as_const(rows.attention)) {
            if (note.where == &k && note.finding == Finding::NameHoldsValue)
                row.nameHoldsValue = true;
        }
        rows.keywords.append(row);
    }
    if (result.failure) {
        const QString step = masking::stepName(result.failure->step);
        rows.failure = FailureRow{step, result.failure->reason,
                                  failureText(step, path.display(), result.failure->reason)};
    }
    rows.listed = options.command != Command::Audit || rows.failure || !rows.attention.isEmpty();
    return rows;
}

} // namespace keyblot::cli
