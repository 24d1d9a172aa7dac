// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The texts that the inspection and the batch write, exactly as the user reads them.
namespace keyblot::masking::texts {

// The two keywords: the option buttons' captions, and what the scan looks for.
inline constexpr char PatientIdKeyword[] = "PATIENT ID";
inline constexpr char SampleIdKeyword[] = "SAMPLE ID";
inline const QString PatientId = QString::fromLatin1(PatientIdKeyword);
inline const QString SampleId = QString::fromLatin1(SampleIdKeyword);

// Inspection.
inline const QString Fcs = QStringLiteral("FCS");
inline const QString NotFcs = QStringLiteral("not FCS");
inline const QString NotFound = QStringLiteral("not found");
inline QString keywordFound(const QString &keyword)
{
    return QLatin1Char('\'') + keyword + QStringLiteral("' found");
}
inline QString keywordNotFound(const QString &keyword)
{
    return QLatin1Char('\'') + keyword + QStringLiteral("' not found");
}
inline QString keywordNoValue(const QString &keyword)
{
    return QLatin1Char('\'') + keyword + QStringLiteral("' found, but no value can be located");
}
inline const QString NoValue = QStringLiteral("no value can be located");
// The 2000-byte rule found no value, but the whole text part holds the keyword.
inline QString keywordBeyondWindow(const QString &keyword, qint64 byte, int dataSet)
{
    return QStringLiteral("'%1' not in the first 2000 bytes; found, value at byte %2 (data set %3)")
        .arg(keyword)
        .arg(byte)
        .arg(dataSet);
}
inline QString keywordElsewhere(const QString &keyword, qint64 byte, int dataSet)
{
    return QStringLiteral("'%1' found, value at byte %2 (data set %3), but not as the batch looks "
                          "for it")
        .arg(keyword)
        .arg(byte)
        .arg(dataSet);
}

// Batch.
inline const QString DoneBanner = QString(33, QLatin1Char(' ')) + QStringLiteral("*** DONE ***");
inline const QString BatchFound = QStringLiteral("found");
inline const QString BatchNotFound = QStringLiteral("NOT FOUND");
inline const QString BatchUnknownType = QStringLiteral("unknown; may still be 'FCS'");
inline const QString BatchNoValue =
    QStringLiteral("found, but no value can be located: not masked");
inline const QString BatchNotMasked = QStringLiteral("not masked");

// How far a batch got when a file stopped it.
inline QString batchStoppedAt(qsizetype handled, qsizetype selected, bool mayBePartial)
{
    QString text = QStringLiteral("%1 of the %2 selected files had been handled before it; "
                                  "the files after it were not touched.")
                       .arg(handled)
                       .arg(selected);
    if (mayBePartial)
        text += QStringLiteral("\nThis file may be partly masked: check it before it is shared.");
    return text;
}
// Every file handled, but the system could not say that what was written reached the disk.
inline QString batchNotOnTheDisk(qsizetype selected)
{
    return QStringLiteral("All %1 selected files had been handled, but the system could not "
                          "confirm that the masked ones reached the disk: check them before "
                          "they are shared.")
        .arg(selected);
}

// How far masking the rest got when a file stopped it.
inline QString restStoppedAt(qsizetype masked, qsizetype toMask)
{
    return QStringLiteral("%1 of the %2 files to mask had been masked before it; the files "
                          "after it were not touched.")
        .arg(masked)
        .arg(toMask);
}
inline QString restNotOnTheDisk(qsizetype masked)
{
    return QStringLiteral("%1 files had been masked, but the system could not confirm that "
                          "they reached the disk: check them before they are shared.")
        .arg(masked);
}

} // namespace keyblot::masking::texts
