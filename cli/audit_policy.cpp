// SPDX-License-Identifier: MIT
#include "audit_policy.h"

namespace keyblot::cli {

using masking::IdLocation;
using masking::KeywordFinding;

bool nameHoldsValue(const platform::NativePath &fileName, const QByteArray &value)
{
    if (masking::allMasked(value))
        return false;
    const QString text = QString::fromLatin1(value).trimmed();
    return text.size() >= 3 && (fileName.text().contains(text, Qt::CaseInsensitive) ||
                                fileName.latin1Reading().contains(text, Qt::CaseInsensitive));
}

QList<Note> notesFor(Command command, const platform::NativePath &path,
                     const masking::PassResult &result)
{
    QList<Note> notes;
    if (command == Command::Inspect)
        return notes;
    const platform::NativePath fileName = path.fileName();
    for (const KeywordFinding &k : result.keywords) {
        if (k.where == IdLocation::NoValue)
            notes.append({k.keyword, Finding::NoValue, &k});
        if (k.where != IdLocation::Found)
            continue;
        if (nameHoldsValue(fileName, k.value))
            notes.append({k.keyword, Finding::NameHoldsValue, &k});
    }
    return notes;
}

} // namespace keyblot::cli
