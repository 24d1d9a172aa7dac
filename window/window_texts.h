// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

// The window's own texts, exactly as the user reads them. The controls' captions and initial
// texts are in the control table.
namespace keyblot::window::texts {

inline constexpr char WindowCaption[] = "Keyblot";

inline constexpr char RationaleText[] =
    "Rationale: This utility is intended to 'X-out' the keyword value from selected 'ID' keywords "
    "in 'FCS' listmode data files collected using 'BD' software. The intention is to help preserve "
    "patient confidentiality. However, no warranties are made or implied that all patient "
    "identifiers are removed or that data has not been corrupted.  It is suggested to not 'X-out' "
    "the only copy of a data file. Click in the form to close this text.";

inline constexpr char InstructionsText[] =
    "Instructions: Choose the 'ID' keyword to be X'd out. The default is [PATIENT ID]. Navigate to "
    "the subdirectory of choice. It is assumed that the listmode data files are not in the root "
    "directory. Select one 'FCS' file. Double-click on the file name. Check in the information "
    "boxes that the patient name was found correctly. If not, choose the other keyword and double "
    "click the file name again. Select a list of files to X-out. Click on the ['X' out patient "
    "name] button. When the 'X-ing' is done. Select an X'd-out file. Double-click on the file "
    "name. Check that the patient name has been X'd out. Click in the form to close this text.";

// The batch's confirmation, and its banner when the answer is not Yes.
inline const QString ConfirmPrompt = QStringLiteral("     Are you sure ?");
inline const QString ConfirmTitle = QStringLiteral("Attention, s'il vous plait!");
inline const QString ChickenBanner =
    QString(30, QLatin1Char(' ')) + QStringLiteral("*** Chicken.... ***");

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

} // namespace keyblot::window::texts
