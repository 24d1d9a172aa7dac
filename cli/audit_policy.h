// SPDX-License-Identifier: MIT
#pragma once

#include "cli/names.h"
#include "cli/options.h"
#include "masking/file_pass.h"
#include "platform/native_path.h"

#include <QByteArray>
#include <QList>

namespace keyblot::cli {

// What needs a person in one file after the header scope's mask.
enum class Finding { NoValue, NameHoldsValue };
inline constexpr Named<Finding> FindingNames[] = {
    {Finding::NoValue, "no-value"},
    {Finding::NameHoldsValue, "value-in-file-name"},
};

struct Note
{
    QByteArray keyword;
    Finding finding;
    const masking::KeywordFinding *where;
};

// A file name that holds the value, ignoring letter case, read as text or, for names written
// by older systems, one byte per character. Values shorter than 3 characters (spaces trimmed)
// and values of "X" only are passed over: they would match by chance.
bool nameHoldsValue(const platform::NativePath &fileName, const QByteArray &value);
// What in one file's header-scope result needs a person: for mask, a keyword with no locatable
// value and a name that holds a value. Nothing for inspect. The audit reads the whole text part
// instead (masking::auditText).
QList<Note> notesFor(Command command, const platform::NativePath &path,
                     const masking::PassResult &result);

} // namespace keyblot::cli
