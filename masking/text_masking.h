// SPDX-License-Identifier: MIT
#pragma once

#include "platform/file_location.h"

#include "masking/fcs_crc.h"
#include "masking/fcs_text.h"
#include "masking/file_result.h"
#include "masking/random_access.h"
#include "masking/step.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace keyblot::platform {
class FileSlot;
}

// Masking of the whole text part: for each named keyword, every occurrence in every text
// segment of every data set has every byte of its value, escape pairs included, overwritten
// with "X". The file keeps its length and every other byte, but for the CRC field of a data
// set whose CRC verified before: that is rewritten so that it verifies after.
namespace keyblot::masking {

enum class TextPass {
    DryRun, // opened for reading; reports what Mask would write
    Mask,   // writes
};

// Keywords that say where the segments lie and how DATA is stored ($BEGINDATA, $NEXTDATA,
// $BYTEORD, $PAR, $TOT, $PnB, $PnR..., and the offsets without "$", which the reader also
// weighs): masking one would make the file unreadable.
bool isLayoutKeyword(QByteArrayView name);
// Whether a keyword asked for names one of them in any of its forms (fcs::nameForms: "NEXT
// DATA" masks NEXTDATA): a pass that is asked for one writes nothing and fails.
bool asksForLayout(QByteArrayView keyword);
// Whether the audit and the window's check after DONE may name a keyword as one whose value
// holds a named value, to be masked too: never a layout keyword, whose numbers a value matches
// by chance and which a pass refuses.
bool canHoldValue(QByteArrayView name);

// A finding for each CRC of result.crcs that does not verify (CrcAction::NotVerifying) and,
// after a pass, each it left as it was over values it masked (FormUnknown).
void addCrcFindings(FileResult &result, bool afterPass);

// The pass on bytes that are already open; storage is a reading's storage to reuse. A file
// that does not start with a valid FCS header, and any broken text segment, is never written:
// the result lists it among the findings (NotFcs: nothing written; Unreadable: the readable
// segments masked). Before anything is written, each changed segment is parsed again as it
// would be and must give the same names in the same order with exactly the masked values
// turned to "X"; every CRC that will be rewritten is verified. Then, where something is to be
// written, the file's lock (RandomAccess::lock), and the changed segments and the CRC fields
// read again under it: where another run changed them, the pass starts afresh. Then one
// positioned write per CRC field and then per value, then every changed segment and field is
// read back and compared. A step that fails is the result's failure.
FileResult maskText(RandomAccess &file, const QList<QByteArray> &keywords, TextPass pass,
                    QByteArray storage = {});
// The same into result, made ready for this file (FileResult::reset): its storage and lists
// serve again. So for maskTextFile and readTextFile.
void maskText(RandomAccess &file, const QList<QByteArray> &keywords, TextPass pass,
              FileResult &result);

// Opens path (Mask: for writing where the file allows it, as the batch does, and taking the
// file's lock before the first write, or failing at Step::Lock when another run holds it;
// DryRun: for reading), runs the pass, adds a file name that holds a value to the findings and
// closes the file. A file that can only be read fails at the write, and only when something is to
// be written.
FileResult maskTextFile(platform::FileSlot &file, const platform::FileLocation &path,
                        const QList<QByteArray> &keywords, TextPass pass, QByteArray storage = {});
void maskTextFile(platform::FileSlot &file, const platform::FileLocation &path,
                  const QList<QByteArray> &keywords, TextPass pass, FileResult &result);

// Opens path for reading, reads its whole text part and lists the keywords' values and the
// parts that cannot be read; nothing needs a person yet (see auditFile). With crcs, each data set
// that holds a value of them, masked or not, has its CRC checked as a pass checks it
// (FileResult::crcs), which reads its DATA where its field holds a number.
FileResult readTextFile(platform::FileSlot &file, const platform::FileLocation &path,
                        const QList<QByteArray> &keywords, QByteArray storage = {});
void readTextFile(platform::FileSlot &file, const platform::FileLocation &path,
                  const QList<QByteArray> &keywords, FileResult &result, bool crcs = false);

} // namespace keyblot::masking
