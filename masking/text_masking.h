// SPDX-License-Identifier: MIT
#pragma once

#include "platform/file_location.h"

#include "masking/fcs_crc.h"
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

// A CRC field is written before the values, so a pass stopped anywhere leaves either the old
// file, or a field that verifies over the file as it will be once every value is "X": the
// next pass recognises that (Resumed) and finishes the values. A field that verifies neither
// over the bytes found nor over the bytes to be can be a writer's own mistake or the mark of a
// pass stopped between its value writes and its CRC write (the old field covers values that
// are gone): nothing can tell the two apart, so it is left and needs a person.
enum class CrcAction {
    None,         // no CRC kept there: no field, "00000000", blanks, or bytes that are no number
    Updated,      // it verified before masking and is rewritten to verify after (DryRun: would be)
    Resumed,      // it already verifies over the values all "X": an earlier pass stopped after
                  // writing it; nothing to write there
    NotVerifying, // a number that verifies under no known CRC, before masking or after: left
                  // as it was; needs a person
};

// The CRC field of a data set in which something is masked, or was already.
struct CrcChange
{
    int dataSet = 0;
    CrcAction action = CrcAction::None;
    fcs::CrcVariant variant = fcs::CrcVariant::Kermit; // Updated, Resumed: the one it verifies in
    fcs::ByteRange field;
    QByteArray before;         // the field's bytes as found
    QByteArray after;          // Updated: the bytes written (DryRun: that would be)
    bool valuesMasked = false; // NotVerifying: a named value there was "X" before this pass
};

// Keywords that say where the segments lie and how DATA is stored ($BEGINDATA, $NEXTDATA,
// $BYTEORD, $PAR, $TOT, $PnB, $PnR...): masking one would make the file unreadable, so a pass
// that names one writes nothing and fails.
bool isLayoutKeyword(QByteArrayView name);

struct TextMaskResult
{
    fcs::TextReading reading;  // the file as it was before the pass
    QList<ValueChange> values; // every occurrence of a named keyword, in file order
    QList<CrcChange> crcs;     // one per data set in which something is, or already was, masked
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
// verified. Then one positioned write per CRC field and then per value, then every changed
// segment and field is read back and compared. False, with failedStep and failure set
// (failure.path left empty), when a step fails.
bool maskText(RandomAccess &file, const QList<QByteArray> &keywords, TextPass pass,
              TextMaskResult &result);

// Opens path (Mask: for writing where the file allows it, as the batch does, and holding the
// file's lock, or failing at Step::Lock when another run holds it; DryRun: for reading), runs
// the pass and closes the file. A file that can only be read fails at the
// write, and only when something is to be written.
bool maskTextFile(platform::FileSlot &file, const platform::FileLocation &path,
                  const QList<QByteArray> &keywords, TextPass pass, TextMaskResult &result);

} // namespace keyblot::masking
