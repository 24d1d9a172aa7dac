// SPDX-License-Identifier: MIT
#pragma once

#include "platform/file_location.h"

#include "masking/random_access.h"
#include "masking/step.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <cstddef>

namespace keyblot::platform {
class FileSlot;
} // namespace keyblot::platform

namespace keyblot::masking {

namespace fcs {
struct TextReading;
} // namespace fcs

inline constexpr int HeaderSize = 2000;
inline constexpr char Delimiter = '\\';
inline constexpr char Filler = ' ';
// Every byte of a located value becomes this letter.
inline constexpr char MaskLetter = 'X';

// Bytes made of the mask letter only (or none): a value already masked, or empty.
inline bool allMasked(QByteArrayView bytes)
{
    for (char c : bytes) {
        if (c != MaskLetter)
            return false;
    }
    return true;
}

// What the scan found for the ID keyword.
enum class IdLocation {
    Absent,  // the keyword's text is not in the window
    Found,   // a value lies between two backslashes after it
    NoValue, // the keyword is there, but no value can be located safely
};

// Positions, 1-based within the header window; 0 means "not found".
struct IdPositions
{
    qint16 KeyPos = 0;
    qint16 OpenDelimPos = 0;
    qint16 CloseDelimPos = 0;
    qint16 ValueLen = 0;
};

// The text part that a valid FCS header declares, as 1-based byte positions (inclusive).
struct TextPart
{
    bool valid = false;
    qint64 first = 0;
    qint64 last = 0;
};

// First occurrence of needle wholly within window[0, size), searching from 1-based position
// start; 1-based result, 0 when none.
int findFrom(const char *window, int size, const char *needle, int needleSize, int start);

// Two rules say whether a file is FCS, and they differ on purpose. The header scope keeps the
// window's: the signature alone says "FCS", and it writes within the first 2000 bytes of any
// file whose header declares a text part (declaredTextPart), whatever its version, as the
// window always has. The text scope reads every segment of every data set by the layout that
// the standard's versions give, and knows it for those versions only: its valid header wants
// a supported version and sound offsets.
//
// The header scope's: bytes 1 to 3 are "FCS", exactly.
bool hasFcsSignature(const char *window, int size);
// The text scope's: the reading's first data set has a header of a supported version
// (FCS2.0, 3.0, 3.1, 3.2) whose text offsets are numbers.
bool hasValidFcsHeader(const fcs::TextReading &reading);

// A valid header: the signature, a version such as "3.0", and the text part's begin and end
// offsets as ASCII numbers in bytes 11 to 26 (byte offsets from 0, the end inclusive).
TextPart declaredTextPart(const char *window, int size);

// Locates the keyword's value. KeyPos is set on every call; the other three only when the
// keyword is present, and they describe a value only when the result is Found. When the
// window starts with a valid FCS header, the keyword is its first occurrence that stands as a
// keyword name (a backslash right before and right after it), the part must be delimited by
// backslashes, and the keyword and both backslashes must lie in the text part, after its own
// delimiter; the declared offsets are taken within one byte (the delimiter at begin - 1, begin
// or begin + 1, the closing backslash up to end + 1). In any window, a value holding a control
// byte (0x00 to 0x1F but TAB, LF and CR, or 0x7F) is binary data. Otherwise the value is not
// located.
IdLocation locateIdValue(const char *window, int size, const QByteArray &keyword, IdPositions &pos);

// The header scan on the window state: the fields keep their values between calls, each
// call overwriting those it reaches. The positions are a base, so that they read as the scan's
// own fields (scan.KeyPos).
class HeaderScan : public IdPositions
{
public:
    QByteArray HeaderWindow;

    enum class Open { ForReading, ForUpdate };

    // Opens path in the slot and fills the window with the file's first 2000 bytes (filler
    // spaces past a short file's end); the slot stays open for the caller. On failure the
    // slot is closed, failure says which step failed and why, and false is returned.
    bool ReadHeaderWindow(platform::FileSlot &file, const platform::FileLocation &path, Open open,
                          StepFailure &failure);
    // The same from bytes already open, with one read at their start; false, with failure
    // at Step::Read, when it fails.
    bool ReadHeaderWindow(RandomAccess &file, StepFailure &failure);
    // The same from bytes in memory, for tools and tests.
    void setHeaderWindow(const QByteArray &bytes);

    bool HasFcsSignature() const;
    IdLocation LocateIdValue(const QByteArray &IdKeyword);
    QByteArray IdValueText() const;
};

} // namespace keyblot::masking
