// SPDX-License-Identifier: MIT
#include "file_hash.h"

#include <QCryptographicHash>

namespace keyblot::platform {

namespace {

// Large enough that a call costs little beside the bytes, small enough to stay in the cache.
constexpr qsizetype PieceBytes = qsizetype(256) << 10;

} // namespace

std::optional<QByteArray> sha256Of(FileSlot &file, FileLocation location,
                                   std::optional<FileIdentity> expected, QByteArray &buffer,
                                   QString &error)
{
    // The rules that decided whether to handle the file were applied by its pass.
    location.admit = nullptr;
    location.expected = expected;
    if (!file.open(location, FileSlot::Access::Read)) {
        error = file.errorString();
        return std::nullopt;
    }
    if (buffer.size() < PieceBytes)
        buffer.resize(PieceBytes);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (;;) {
        const qint64 n = file.read(buffer.data(), buffer.size());
        if (n < 0) {
            error = file.errorString();
            file.close();
            return std::nullopt;
        }
        hash.addData(QByteArrayView(buffer.constData(), n));
        if (n < buffer.size())
            break;
    }
    if (!file.close()) {
        error = file.errorString();
        return std::nullopt;
    }
    return hash.result();
}

} // namespace keyblot::platform
