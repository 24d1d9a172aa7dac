#pragma once

#include <QString>

// The texts that the inspection and the batch write, exactly as the user reads them.
namespace keyblot::masking::texts {

inline const QString PatientId = QStringLiteral("PATIENT ID");
inline const QString SampleId = QStringLiteral("SAMPLE ID");

// Inspection.
inline const QString Fcs = QStringLiteral("FCS");
inline const QString NotFcs = QStringLiteral("not FCS");
inline const QString NotFound = QStringLiteral("not found");
inline QString keywordFound(const QString &keyword) { return QLatin1Char('\'') + keyword + QStringLiteral("' found"); }
inline QString keywordNotFound(const QString &keyword) { return QLatin1Char('\'') + keyword + QStringLiteral("' not found"); }
inline QString keywordNoValue(const QString &keyword)
{
    return QLatin1Char('\'') + keyword + QStringLiteral("' found, but no value can be located");
}
inline const QString NoValue = QStringLiteral("no value can be located");

// Batch.
inline const QString ConfirmPrompt = QStringLiteral("     Are you sure ?");
inline const QString ConfirmTitle = QStringLiteral("Attention, s'il vous plait!");
inline const QString ChickenBanner = QString(30, QLatin1Char(' ')) + QStringLiteral("*** Chicken.... ***");
inline const QString DoneBanner = QString(33, QLatin1Char(' ')) + QStringLiteral("*** DONE ***");
inline const QString BatchFound = QStringLiteral("found");
inline const QString BatchNotFound = QStringLiteral("NOT FOUND");
inline const QString BatchUnknownType = QStringLiteral("unknown; may still be 'FCS'");
inline const QString BatchNoValue = QStringLiteral("found, but no value can be located: not masked");
inline const QString BatchNotMasked = QStringLiteral("not masked");

} // namespace keyblot::masking::texts
