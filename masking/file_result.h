// SPDX-License-Identifier: MIT
#pragma once

#include "masking/fcs_crc.h"
#include "masking/fcs_text.h"
#include "masking/findings.h"
#include "masking/header_scan.h"
#include "masking/step.h"

#include <QByteArray>
#include <QList>

#include <optional>

// What handling one file gave, in either scope: the core's whole answer, which its callers
// only lay out.
namespace keyblot::masking {

// What was done with a value.
enum class ValueAction {
    None,
    Masked,    // overwritten with "X"
    WouldMask, // a dry run: it would be
};

// A keyword asked for, and where its value lies. A keyword that is not there, or has no value
// that can be located, is one entry with no value.
struct FoundValue
{
    QByteArray keyword; // as asked (header scope), as the file writes it (text scope)
    IdLocation where = IdLocation::Absent;
    qint64 keywordAt = -1; // 0-based file offset of the keyword's name; -1: not there
    qint64 valueAt = -1;   // 0-based file offset of the value's first byte; -1: none located
    qint64 length = -1;    // the value's bytes as stored; -1: none located
    QByteArray value;      // as read (text scope: doubled delimiters made single)
    // Something to mask: header scope, any byte; text scope, a byte other than "X".
    bool toMask = false;
    ValueAction action = ValueAction::None;
    int dataSet = -1; // text scope: counted from 0; -1: the header scope's window
    fcs::SegmentKind segment = fcs::SegmentKind::PrimaryText; // text scope
    // Text scope: past ListedAlike values of one keyword, one entry stands for the rest, from
    // its own on: how many they are, and how many of them hold a byte to mask (toMask: any
    // does). 1 and 0 or 1 otherwise.
    qsizetype count = 1;
    qsizetype countToMask = 0;
};

// Which rule FileResult::validHeader was decided by (see hasFcsSignature).
enum class HeaderRule {
    FcsSignature,   // the header scope: bytes 1 to 3
    ValidFcsHeader, // the text scope: a header of a supported version
};

// Text scope: an occurrence of a named keyword, in file order. A text may hold millions, so
// where it lies is kept in fewer bytes than an fcs::Occurrence: 24 bytes in all, not 32.
struct ValueChange
{
    fcs::ByteRange value; // the value's bytes as stored, escape pairs included
    int keyword = 0;
    qint16 dataSet = 0; // below fcs::MaxDataSets
    qint8 segment = 0;  // a data set has at most three
    bool write = false; // it holds a byte other than "X" (empty and masked values are left)

    fcs::Occurrence where() const { return {dataSet, segment, keyword}; }
};
static_assert(sizeof(ValueChange) == 24 && fcs::MaxDataSets <= 32767);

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
    FormUnknown,  // it verified, but reads alike in decimal and hexadecimal ("00000008") while
                  // the new value would not: the values are masked, the field left as it was;
                  // needs a person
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

// A keyword asked for that stands as a name where the reader cannot vouch for it (see
// witnessNames).
struct UnvouchedName
{
    QByteArray keyword; // as asked; empty: the bytes from at on were not looked through (too
                        // many, or a read failed)
    qint64 at = 0;      // 0-based file offset of the name's first byte
};

struct FileResult
{
    std::optional<StepFailure> failure; // the step that failed; nothing after it was done
    bool wrote = false; // a write reached a file open for writing: it may have changed
    // The file's header, by the scope's rule; none when it was not read.
    HeaderRule headerRule = HeaderRule::FcsSignature;
    std::optional<bool> validHeader;
    QList<FoundValue> values; // per keyword asked, in the order asked; each in file order
    QList<Finding> findings;  // what the report shows as needing a person, in file order
    // The findings need a person: mask and audit; inspect only shows them.
    bool attention = false;
    // Header scope, Mask and DryRun under WriteRule::FcsHeaderOnly: a located value was not
    // written (would not be), as the file does not start with a valid FCS header.
    bool withheld = false;

    // Text scope.
    fcs::TextReading reading;   // the file as it was before the pass
    QList<ValueChange> changes; // every occurrence of a named keyword, in file order
    QList<CrcChange> crcs;      // one per data set in which something is, or already was, masked
    QList<UnvouchedName> unvouched; // in file order; at most MostUnvouchedNames
    qsizetype unvouchedBeyond = 0;  // more of them, only counted

    bool ok() const { return !failure; }
    // As new, but keeping the capacity of the reading's storage and of the lists a pass fills
    // again: a run handles thousands of files with one result.
    void reset();
    // Some value was, or would be, overwritten.
    bool masked() const;
    // Values that are, or would be, overwritten (text scope).
    qsizetype maskedValues() const;
};

} // namespace keyblot::masking

// One per occurrence: millions in a large text part, moved as memory when their list grows.
Q_DECLARE_TYPEINFO(keyblot::masking::ValueChange, Q_PRIMITIVE_TYPE);
