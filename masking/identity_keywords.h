// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>

namespace keyblot::masking {

// Keywords that can name a person or a sample's source, as met in real files: the standard's
// own ($SRC is the specimen's source, "patient name" in the standard's words; $OP and $EXP
// name people; $FIL, $PROJ and $SMNO often carry a patient's or study's name or number) and
// those that acquisition programs add.
inline constexpr const char *IdentityKeywordNames[] = {
    "PATIENT ID",
    "SAMPLE ID",
    "$SRC",
    "$SMNO",
    "$OP",
    "$EXP",
    "$FIL",
    "$PROJ",
    "EXPERIMENT NAME",
    "TUBE NAME",
    "EXPORT USER NAME",
    "LOGIN NAME",
    "CASE NUMBER",
    "@SAMPLEID1",
    "@SAMPLEID2",
    "@SAMPLEID3",
    "@SAMPLEID4",
    "@BARCODE",
    "GTI$USERNAME",
    "GTI$FULLUSERNAME",
    "GTI$SAMPLEID",
};

inline QList<QByteArray> identityKeywords()
{
    QList<QByteArray> names;
    for (const char *name : IdentityKeywordNames)
        names.append(QByteArray(name));
    return names;
}

} // namespace keyblot::masking
