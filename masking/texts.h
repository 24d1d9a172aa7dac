#pragma once

#include <QString>
#include <QStringList>

// The texts that the inspection and the batch write, exactly as the user reads them.
namespace keyblot::masking::texts {

inline const QString PatientId = QStringLiteral("PATIENT ID");
inline const QString SampleId = QStringLiteral("SAMPLE ID");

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

// Batch.
inline const QString ConfirmPrompt = QStringLiteral("     Are you sure ?");
inline const QString ConfirmTitle = QStringLiteral("Attention, s'il vous plait!");
inline const QString ChickenBanner =
    QString(30, QLatin1Char(' ')) + QStringLiteral("*** Chicken.... ***");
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

// After the DONE banner, when selected files kept their value: how many, and the first names.
inline const QString NotMaskedTitle = QStringLiteral("Not masked");
inline constexpr qsizetype NotMaskedNamesShown = 20;
inline QString notMaskedPrompt(const QString &keyword, const QStringList &names)
{
    QString text =
        names.size() == 1
            ? QStringLiteral("1 selected file still holds its '%1' value: the keyword was found in "
                             "it, but no value could be located, so nothing was written to it. "
                             "Mask it by other means, or leave it out of what you share.")
                  .arg(keyword)
            : QStringLiteral("%1 selected files still hold their '%2' value: the keyword was "
                             "found in them, but no value could be located, so nothing was "
                             "written to them. Mask them by other means, or leave them out of "
                             "what you share.")
                  .arg(names.size())
                  .arg(keyword);
    text += QStringLiteral("\n\n") + names.mid(0, NotMaskedNamesShown).join(QLatin1Char('\n'));
    if (names.size() > NotMaskedNamesShown)
        text += QStringLiteral("\nand %1 more").arg(names.size() - NotMaskedNamesShown);
    return text;
}

} // namespace keyblot::masking::texts
