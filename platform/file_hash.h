// SPDX-License-Identifier: MIT
#pragma once

#include "file_location.h"
#include "file_slot.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace keyblot::platform {

// The SHA-256 of a file's bytes as they stand now, read from the first to the last through file
// (opened for reading here and closed again, its open made afresh: not one made ahead), in
// pieces of buffer's size. expected, when known, is the file met before: another one put in its
// place is refused. The digest's 32 bytes, or nothing with the reason in error.
std::optional<QByteArray> sha256Of(FileSlot &file, FileLocation location,
                                   std::optional<FileIdentity> expected, QByteArray &buffer,
                                   QString &error);

} // namespace keyblot::platform
