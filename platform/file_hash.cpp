// SPDX-License-Identifier: MIT
#include "file_hash.h"

#if defined(KEYBLOT_HAVE_OPENSSL)
#include <openssl/evp.h>

#include <memory>
#else
#include <QCryptographicHash>
#endif

namespace keyblot::platform {

namespace {

// Large enough that a call costs little beside the bytes, small enough to stay in the cache.
constexpr qsizetype PieceBytes = qsizetype(256) << 10;

#if defined(KEYBLOT_HAVE_OPENSSL)

// OpenSSL's SHA-256 uses the processor's SHA instructions where there are some, which Qt's own
// code before Qt 6.5 does not: several times the speed on such a processor.
class Sha256
{
public:
    bool start() { return context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1; }
    bool add(const char *bytes, qint64 n)
    {
        return EVP_DigestUpdate(context.get(), bytes, size_t(n)) == 1;
    }
    std::optional<QByteArray> result()
    {
        QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(context.get(), reinterpret_cast<unsigned char *>(digest.data()),
                               &length) != 1)
            return std::nullopt;
        digest.truncate(length);
        return digest;
    }

private:
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context{EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free};
};

#else

class Sha256
{
public:
    bool start() { return true; }
    bool add(const char *bytes, qint64 n)
    {
        hash.addData(QByteArrayView(bytes, n));
        return true;
    }
    std::optional<QByteArray> result() { return hash.result(); }

private:
    QCryptographicHash hash{QCryptographicHash::Sha256};
};

#endif

QString hashFailure()
{
    return QStringLiteral("The SHA-256 could not be computed");
}

} // namespace

std::optional<QByteArray> sha256Of(FileSlot &file, FileLocation location,
                                   std::optional<FileIdentity> expected, QByteArray &buffer,
                                   QString &error)
{
    // The rules that decided whether to handle the file were applied by its pass.
    location.admit = nullptr;
    location.expected = expected;
    Sha256 hash;
    if (!hash.start()) {
        error = hashFailure();
        return std::nullopt;
    }
    if (!file.open(location, FileSlot::Access::Read)) {
        error = file.errorString();
        return std::nullopt;
    }
    if (buffer.size() < PieceBytes)
        buffer.resize(PieceBytes);
    for (;;) {
        const qint64 n = file.read(buffer.data(), buffer.size());
        if (n < 0) {
            error = file.errorString();
            file.close();
            return std::nullopt;
        }
        if (!hash.add(buffer.constData(), n)) {
            error = hashFailure();
            file.close();
            return std::nullopt;
        }
        if (n < buffer.size())
            break;
    }
    if (!file.close()) {
        error = file.errorString();
        return std::nullopt;
    }
    std::optional<QByteArray> digest = hash.result();
    if (!digest)
        error = hashFailure();
    return digest;
}

} // namespace keyblot::platform
