/*
 * Holds two fixed help texts as inline QString constants, one giving the tool's purpose and
 * limits, the other the steps for masking a keyword in a batch of files. Each is built at compile
 * time from adjacent string literals, so the parts join into one long line with no line breaks,
 * and the panel that shows it must wrap it. Both end by telling the user to click to close the
 * text.
 */
#pragma once

#include <QString>

namespace keyblot::window::help {

// Its literal pieces join with no separator, so each piece but the last must end with its own
// space.
inline const QString RationaleText = QStringLiteral(
    "Rationale: This utility is intended to 'X-out' the keyword value from selected 'ID' keywords "
    "in 'FCS' listmode data files collected using 'BD' software. The intention is to help preserve "
    "patient confidentiality. However, no warranties are made or implied that all patient "
    "identifiers are removed or that data has not been corrupted.  It is suggested to not 'X-out' "
    "the only copy of a data file. Click in the form to close this text.");

// Names its buttons and keyword in square brackets; a changed caption or default keyword elsewhere
// is not updated here.
inline const QString InstructionsText = QStringLiteral(
    "Instructions: Choose the 'ID' keyword to be X'd out. The default is [PATIENT ID]. Navigate to "
    "the subdirectory of choice. It is assumed that the listmode data files are not in the root "
    "directory. Select one 'FCS' file. Double-click on the file name. Check in the information "
    "boxes that the patient name was found correctly. If not, choose the other keyword and double "
    "click the file name again. Select a list of files to X-out. Click on the ['X' out patient "
    "name] button. When the 'X-ing' is done. Select an X'd-out file. Double-click on the file "
    "name. Check that the patient name has been X'd out. Click in the form to close this text.");

} // namespace keyblot::window::help
