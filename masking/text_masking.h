// SPDX-License-Identifier: MIT
#pragma once

#include "platform/file_location.h"

#include "masking/fcs_text.h"
#include "masking/random_access.h"
#include "masking/step.h"
#include "platform/process.h"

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

struct ValueChange
{
    fcs::Occurrence where;
    fcs::ByteRange value; // the value's bytes as stored, escape pairs included
    bool write = false;   // it holds a byte other than "X" (empty and masked values are left)
};

enum class CrcAction {
    None,         // no CRC kept there: no field, "00000000", blanks, or bytes that are no number
    Updated,      // it verified before masking and is rewritten to verify after (DryRun: would be)
    NotVerifying, // a number that did not verify before masking: left as it was
};

// The CRC field of a data set in which something is masked.
struct CrcChange
{
    int dataSet = 0;
    CrcAction action = CrcAction::None;
    fcs::ByteRange field;
    QByteArray before; // the field's bytes as found
    QByteArray after;  // Updated: the bytes written (DryRun: that would be)
};

// Keywords that say where the segments lie and how DATA is stored ($BEGINDATA, $NEXTDATA,
// $BYTEORD, $PAR, $TOT, $PnB, $PnR...): masking one would make the file unreadable, so a pass
// that names one writes nothing and fails.
bool isLayoutKeyword(QByteArrayView name);

struct TextMaskResult
{
    fcs::TextReading reading;  // the file as it was before the pass
    QList<ValueChange> values; // every occurrence of a named keyword, in file order
    QList<CrcChange> crcs;     // one per data set in which something is masked
    int writes = 0;            // positioned writes done (DryRun: that would be done)
    qint64 bytesWritten = 0;   // bytes in them
    bool wrote = false;        // some write reached the file
    Step failedStep = Step::Open;
    platform::Failure failure; // when the pass returned false

    // Values that are, or would be, overwritten.
    qsizetype maskedValues() const;
};

// The pass on bytes that are already open. A file that does not start with a valid FCS
// header, and any broken text segment, is never written: the pass returns true with
// result.reading.outcome() NotFcs (nothing written) or Partial (the readable segments
// masked), which the caller reports. Before anything is written, each
// changed segment is parsed again as it would be and must give the same names in the same
// order with exactly the masked values turned to "X"; every CRC that will be rewritten is
// verified. Then one positioned write per value and per CRC field, then every changed
// segment and field is read back and compared. False, with failedStep and failure set
// (failure.path left empty), when a step fails.
bool maskText(RandomAccess &file, const QList<QByteArray> &keywords, TextPass pass,
              TextMaskResult &result);

// Opens path (Mask: for writing where the file allows it, as the batch does; DryRun: for
// reading), runs the pass and closes the file. A file that can only be read fails at the
// write, and only when something is to be written.
bool maskTextFile(platform::FileSlot &file, const platform::FileLocation &path,
                  const QList<QByteArray> &keywords, TextPass pass, TextMaskResult &result);

} // namespace keyblot::masking
