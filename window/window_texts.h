// SPDX-License-Identifier: MIT
#pragma once

#include "masking/batch_check.h"

#include <QList>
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

// After the DONE banner, when selected files still need attention: how many, what is left in
// each of the first names, and the offer to mask the rest.
inline const QString NotMaskedTitle = QStringLiteral("Not masked");
inline constexpr qsizetype NotMaskedNamesShown = 20;
inline const QString MaskTheRestButton = QStringLiteral("Mask the rest");
inline const QString LeaveThemButton = QStringLiteral("Leave them");
inline const QString RestTitle = QStringLiteral("Mask the rest");

// What is left in a file, as a phrase after its name. afterRest: once the rest was masked,
// with what a person can do about it.
inline QString leftText(const QString &keyword, const masking::LeftFinding &f, bool afterRest)
{
    using masking::LeftKind;
    switch (f.kind) {
    case LeftKind::Unmasked:
        return QStringLiteral("'%1' value at byte %2 (data set %3) is not masked")
            .arg(keyword)
            .arg(f.byte)
            .arg(f.dataSet);
    case LeftKind::InOtherValue:
        return QStringLiteral("its '%1' value also stands in %2")
            .arg(keyword, QString::fromLatin1(f.keyword));
    case LeftKind::InFileName:
        return afterRest
                   ? QStringLiteral("its '%1' value stands in the file's name: rename it")
                         .arg(keyword)
                   : QStringLiteral("its '%1' value also stands in the file's name").arg(keyword);
    case LeftKind::NoValue:
        return QStringLiteral("'%1' found, but no value could be located").arg(keyword);
    case LeftKind::NotFcs:
        return QStringLiteral("its text part cannot be read (%1): nobody can vouch for it")
            .arg(f.problem);
    case LeftKind::Unreadable:
        return QStringLiteral("part of its text cannot be read (data set %1: %2)")
            .arg(f.dataSet)
            .arg(f.problem);
    case LeftKind::CannotRead:
        return QStringLiteral("it cannot be read: %1").arg(f.problem);
    case LeftKind::Refused:
        return QStringLiteral("a check before writing failed: %1").arg(f.problem);
    case LeftKind::CrcNotVerifying:
        return QStringLiteral("the CRC of data set %1 does not verify after masking and was left "
                              "as it was")
            .arg(f.dataSet);
    case LeftKind::NotVouched:
        return f.keyword.isEmpty()
                   ? QStringLiteral("its bytes from byte %1 on could not be looked through")
                         .arg(f.byte)
                   : QStringLiteral("'%1' stands at byte %2 where the reader cannot vouch for it")
                         .arg(keyword)
                         .arg(f.byte);
    }
    return {};
}

// One line per file, the first NotMaskedNamesShown of them, then how many more.
inline QString leftLines(const QString &keyword, const QList<masking::FileLeft> &files,
                         bool afterRest)
{
    QStringList lines;
    for (const masking::FileLeft &file : files.mid(0, NotMaskedNamesShown)) {
        QStringList what;
        for (const masking::LeftFinding &f : file.findings)
            what << leftText(keyword, f, afterRest);
        lines << file.name.display() + QStringLiteral(": ") + what.join(QStringLiteral("; "));
    }
    if (files.size() > NotMaskedNamesShown)
        lines << QStringLiteral("and %1 more").arg(files.size() - NotMaskedNamesShown);
    return lines.join(QLatin1Char('\n'));
}

// The box after DONE. canMask: some of the files have something "Mask the rest" can mask.
inline QString checkPrompt(const QString &keyword, const QList<masking::FileLeft> &files,
                           qsizetype selected, bool canMask)
{
    QString text = files.size() == 1
                       ? QStringLiteral("1 of the %1 selected files needs attention after the "
                                        "batch:")
                             .arg(selected)
                       : QStringLiteral("%1 of the %2 selected files need attention after the "
                                        "batch:")
                             .arg(files.size())
                             .arg(selected);
    text += QStringLiteral("\n\n") + leftLines(keyword, files, false) + QStringLiteral("\n\n");
    text += canMask ? QStringLiteral("\"Mask the rest\" masks every '%1' value in the whole text "
                                     "part of these files, and the keywords named above, checking "
                                     "each file before writing to it. \"Leave them\" writes "
                                     "nothing.")
                          .arg(keyword)
                    : QStringLiteral("Keyblot cannot mask what is left: check these files by other "
                                     "means, or leave them out of what you share.");
    return text;
}

// The box after "Mask the rest": how many files were masked, and what still needs a person.
inline QString restPrompt(const QString &keyword, qsizetype masked,
                          const QList<masking::FileLeft> &left)
{
    QString text = masked == 1 ? QStringLiteral("1 file masked.")
                               : QStringLiteral("%1 files masked.").arg(masked);
    if (left.isEmpty())
        return text + QStringLiteral(" Nothing is left that Keyblot can find.");
    text += left.size() == 1 ? QStringLiteral(" 1 file still needs a person:")
                             : QStringLiteral(" %1 files still need a person:").arg(left.size());
    text += QStringLiteral("\n\n") + leftLines(keyword, left, true);
    bool unvouched = false; // something Keyblot cannot read or clear, besides a name
    for (const masking::FileLeft &file : left) {
        for (const masking::LeftFinding &f : file.findings)
            unvouched = unvouched || f.kind != masking::LeftKind::InFileName;
    }
    if (unvouched)
        text += QStringLiteral("\n\nWhat Keyblot cannot read or clear: check it by other means, "
                               "or leave that file out of what you share.");
    return text;
}

} // namespace keyblot::window::texts
