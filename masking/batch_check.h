// SPDX-License-Identifier: MIT
#pragma once

#include "masking/fcs_text.h"
#include "masking/header_scan.h"
#include "masking/window_io.h"
#include "platform/file_system.h"
#include "platform/process.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace keyblot::platform {
class FileSlot;
} // namespace keyblot::platform

// What the window's 2000-byte rule cannot see: the keyword anywhere in a file's whole text
// part, for the inspection, and what a batch left in its files, with the offer to mask it.
// The whole text part is read, audited and masked exactly as keyblot-cli's text scope does.
namespace keyblot::masking {

// Where the whole text part holds a keyword: its first occurrence with a value that is not
// masked, else its first occurrence.
struct TextPlace
{
    bool found = false;
    bool inHeaderWindow = false; // the keyword's name lies within the first 2000 bytes
    qint64 byte = 0;             // 1-based position of its value
    int dataSet = 0;             // 1-based
    QByteArray value;            // escaped delimiters made single
};
// Nothing found when the text part cannot be read.
TextPlace placeInText(platform::FileSlot &file, const platform::FileLocation &path,
                      const QByteArray &keyword, fcs::TextReading &reading);

// One selected file as the batch left it.
struct BatchEntry
{
    platform::ListedName name;
    IdLocation where = IdLocation::Absent;
    QByteArray value; // Found: the value as it stood before the batch masked it
};

enum class LeftKind {
    Unmasked,        // the keyword holds a value that is not all "X"
    InOtherValue,    // the keyword's value, masked or not, also stands in another keyword
    InFileName,      // ... or in the file's name
    NoValue,         // the rule found the keyword, no value; the text part holds none either
    NotFcs,          // no valid FCS header: nothing in it can be vouched for
    Unreadable,      // a part of the text part cannot be read
    CannotRead,      // the system refused to open or read the file
    CrcNotVerifying, // masked, but the data set's CRC verifies under no known CRC: left as it was
    Refused,         // "Mask the rest" wrote nothing to it: a check before writing failed
    NotVouched,      // the keyword stands as a name where the reader cannot vouch for it
};

struct LeftFinding
{
    LeftKind kind = LeftKind::Unmasked;
    qint64 byte = 0;    // Unmasked: 1-based position of the value; NotVouched: of the name
    int dataSet = 0;    // Unmasked, Unreadable, CrcNotVerifying: 1-based
    QByteArray keyword; // InOtherValue: the keyword that holds the value
    QString problem;    // NotFcs, Unreadable, CannotRead, Refused: what is wrong
};

struct FileLeft
{
    platform::ListedName name;
    QList<LeftFinding> findings;
    // What "mask the rest" masks in it, the chosen keyword first; empty when nothing can be.
    QList<QByteArray> keywords;
};

// After a batch's DONE: reads each entry's whole text part once and gives, in list order, the
// files that still need attention. Only reads.
QList<FileLeft> checkBatch(const QByteArray &keyword, const platform::NativePath &directory,
                           const QList<BatchEntry> &entries, platform::FileSlot &file,
                           fcs::TextReading &reading);

struct RestOutcome
{
    int masked = 0;       // files handled
    QList<FileLeft> left; // what still needs a person, in list order
    std::optional<platform::Failure> failure;
    explicit operator bool() const { return !failure; }
};

// Masks, in each file that has keywords to mask, every value of them in the whole text part
// (verified before it is written, read back, its CRC kept valid), then has the system put the
// writes on the disk. A file whose check before writing fails is left as it was and still needs
// a person (LeftKind::Refused); a failure to open, read, write or flush stops at the file in
// hand, and the files before it stay masked.
// fields, when given, shows each file's path while it is handled.
RestOutcome maskTheRest(const QList<FileLeft> &files, const QString &directory,
                        const platform::NativePath &nativeDirectory, platform::FileSlot &file,
                        InfoFields *fields = nullptr);

} // namespace keyblot::masking
