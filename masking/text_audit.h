// SPDX-License-Identifier: MIT
#pragma once

#include "masking/fcs_text.h"
#include "masking/file_result.h"
#include "masking/findings.h"
#include "platform/native_path.h"

#include <QByteArray>
#include <QList>
#include <QString>

// What still needs a person in one file's text part, whatever scope masked it.
namespace keyblot::masking {

// The findings for one file's reading: first each part of the text that cannot be read
// (unreadableParts); then, for each named keyword (any letter case), every occurrence whose
// value is neither empty nor all "X", in file order, each followed by the keywords not named
// whose values also hold that value (ignoring letter case; once per keyword name; values as
// MinComparedValue says) and by fileName (the file's name without its directory) when it
// holds it (nameHoldsValue). Named keywords are not searched for one another's values: each
// unmasked one is a finding of its own, and masking clears both.
QList<Finding> auditText(const fcs::TextReading &reading, const QList<QByteArray> &keywords,
                         const QString &fileName);
// The same with a file's name as the system holds it: read as text or one byte per character.
QList<Finding> auditText(const fcs::TextReading &reading, const QList<QByteArray> &keywords,
                         const platform::NativePath &fileName);
// The same for a file read by readTextFile, whose occurrences it has already: its findings
// become the audit's, and each needs a person. The name counts read as text or one byte per
// character; so do directories, the names of those between a walk's root and the file
// (platform::FileLocation::directoriesBelowRoot).
void auditFile(FileResult &result, const QList<QByteArray> &keywords,
               const platform::NativePath &fileName,
               const QList<platform::NativePath> &directories = {});

} // namespace keyblot::masking
