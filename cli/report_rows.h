#pragma once

#include "cli/audit_policy.h"
#include "cli/names.h"
#include "cli/options.h"
#include "masking/file_pass.h"
#include "platform/native_path.h"

#include <QList>
#include <QString>

#include <optional>

namespace keyblot::cli {

// What mask did, or would do, with a keyword's value.
enum class Action { None, Masked, WouldMask };
inline constexpr Named<Action> ActionNames[] = {
    {Action::None, "none"},
    {Action::Masked, "masked"},
    {Action::WouldMask, "would-mask"},
};

inline constexpr Named<masking::IdLocation> OutcomeNames[] = {
    {masking::IdLocation::Absent, "not-found"},
    {masking::IdLocation::Found, "found"},
    {masking::IdLocation::NoValue, "no-value"},
};

// One keyword of one file, as every format reports it.
struct KeywordRow
{
    const masking::KeywordFinding *finding;
    Action action = Action::None; // mask only
    bool nameHoldsValue = false;  // mask: the file name holds this keyword's value
};

struct FailureRow
{
    QString step;   // "open", "write"...
    QString reason; // the system's own words
    QString text;   // the whole of it: cannot <step> "<path>": <reason>
};

// One file's report: every row that any format shows, decided here once, so that the writers
// only lay them out. It points into the pass's result, which must outlive it.
struct FileRows
{
    QString path;                      // as printed
    bool scanned = false;              // the header window was read: fcs tells
    bool fcs = false;                  // bytes 1 to 3 are "FCS"
    QList<KeywordRow> keywords;        // each keyword asked, up to a failure
    QList<Note> attention;             // what needs a person (mask and audit)
    std::optional<FailureRow> failure; // the file could not be handled
    QString refusal;                   // mask chose not to write it, and why (see FileOutcome)
    bool listed = true;                // the audit lists only files that need attention
};

FileRows rowsFor(const Options &options, const platform::NativePath &path,
                 const masking::PassResult &result);

// A path as reports print it: U+FFFD for what is not text, reordering characters spelt out,
// the system's separators.
QString printedPath(const platform::NativePath &path);
// cannot <step> "<path>": <reason>
QString failureText(const QString &step, const QString &path, const QString &reason);

} // namespace keyblot::cli
