// SPDX-License-Identifier: MIT
#pragma once

#include "masking/fcs_text.h"

#include <QByteArray>
#include <QList>
#include <QString>

// What still needs a person in one file's text part, whatever scope masked it.
namespace keyblot::masking {

// Each has one name (auditKindName).
enum class AuditKind {
    NotFcs,       // no valid FCS header: the text part cannot be read at all
    Unreadable,   // a broken text segment or data set: what it holds is unknown
    Unmasked,     // a named keyword's value that is neither empty nor all "X"
    InOtherValue, // that value also stands in the value of a keyword not named
    InFileName,   // that value also stands in the file's name
};
QString auditKindName(AuditKind kind);

struct AuditFinding
{
    AuditKind kind = AuditKind::Unmasked;
    fcs::Occurrence where; // the named keyword's occurrence (Unmasked, InOtherValue, InFileName)
    QByteArray keyword;    // its name as the file writes it
    fcs::Occurrence other; // InOtherValue: the keyword whose value holds it
    QByteArray otherKeyword;
    fcs::TextProblem problem = fcs::TextProblem::None; // NotFcs, Unreadable
    int dataSet = 0;                                   // the data set concerned, counted from 0
    qint64 at = 0;  // file offset of the value, or of the problem
    QString text;   // what is wrong: "the value of PATIENT ID also stands in $FIL"
    QString remedy; // what would clear it: "add --keyword '$FIL'"
};

// Only values of 3 characters or more (spaces around them not counted), and not all "X",
// are looked for elsewhere: shorter ones would match by chance.
inline constexpr int MinComparedValue = 3;

// The findings for one file's reading: first each part of the text that cannot be read; then,
// for each named keyword (any letter case), every occurrence whose value is neither empty nor
// all "X", in file order, each followed by the keywords not named whose values also hold that
// value (ignoring letter case; once per keyword name) and by fileName (the file's name
// without its directory) when it holds it. Named keywords are not searched for one another's
// values: each unmasked one is a finding of its own, and masking clears both.
QList<AuditFinding> auditText(const fcs::TextReading &reading, const QList<QByteArray> &keywords,
                              const QString &fileName);

} // namespace keyblot::masking
