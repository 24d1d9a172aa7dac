// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>

namespace keyblot::masking {

// Keywords that can name a person or a sample's source, as met in real files: the standard's
// own ($SRC is the specimen's source, "patient name" in the standard's words; $OP, $EXP and
// $LAST_MODIFIER name people; $FIL, $PROJ and $SMNO often carry a patient's or study's name or
// number) and those that acquisition programs add (FILENAME repeats $FIL; GROUPNAME names the
// group a specimen's tubes stand in, in some labs a donor's code). $COM is not among them: free
// text, which names nothing by its keyword; the audit reports an identifier's value that stands
// in it.
inline constexpr const char *IdentityKeywordNames[] = {
    "PATIENT ID",
    "SAMPLE ID",
    "$SRC",
    "$SMNO",
    "$OP",
    "$EXP",
    "$FIL",
    "$PROJ",
    "$LAST_MODIFIER",
    "FILENAME",
    "SAMPLE_NAME",
    "GROUPNAME",
    "EXPERIMENT NAME",
    "TUBE NAME",
    "TUBENAME",
    "EXPORT USER NAME",
    "LOGIN NAME",
    "LAST_LAST_MODIFIER",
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
