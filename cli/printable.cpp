// SPDX-License-Identifier: MIT
#include "printable.h"

#include <QDir>

namespace keyblot::cli {

namespace {

// The length of the UTF-8 sequence at bytes[i] and its code point; 0 when it is not one
// (a stray continuation byte, an overlong form, a surrogate, past U+10FFFF, cut short).
int utf8Sequence(QByteArrayView bytes, qsizetype i, char32_t &cp)
{
    const uchar lead = uchar(bytes[i]);
    int size = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        cp = lead;
        return 1;
    } else if (lead >= 0xc2 && lead <= 0xdf) {
        size = 2;
        cp = lead & 0x1f;
        min = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        size = 3;
        cp = lead & 0x0f;
        min = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        size = 4;
        cp = lead & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + size > bytes.size())
        return 0;
    for (int k = 1; k < size; ++k) {
        const uchar c = uchar(bytes[i + k]);
        if ((c & 0xc0) != 0x80)
            return 0;
        cp = (cp << 6) | (c & 0x3f);
    }
    if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
        return 0;
    return size;
}

void escapeBytes(QString &out, QByteArrayView bytes)
{
    for (char c : bytes)
        out += QStringLiteral("\\x%1").arg(uint(uchar(c)), 2, 16, QLatin1Char('0'));
}

// The system's own bytes of a path: one of the two serves, as the system holds paths.
[[maybe_unused]] QByteArray pathBytes(const QByteArray &native)
{
    return native;
}

// A separator cannot stand in a name here: the system's separators are put back after.
[[maybe_unused]] QByteArray pathBytes(const QString &native)
{
    return QDir::fromNativeSeparators(native).toUtf8();
}

// Printable ASCII throughout, no backslash: nothing to escape. A loop the compiler
// vectorizes, for bytes and for UTF-16 units alike.
template <typename Unit> bool plainAscii(const Unit *units, qsizetype size)
{
    Unit escaped = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const Unit u = units[i];
        escaped |= Unit(Unit(u - 0x20u) >= 0x5fu) | Unit(u == 0x5cu);
    }
    return escaped == 0;
}

} // namespace

QString printable(QByteArrayView bytes)
{
    // Most paths, names and values are printable ASCII throughout: taken in one step, as the
    // report prints one or more of them for every file.
    if (plainAscii(reinterpret_cast<const uchar *>(bytes.data()), bytes.size()))
        return QString::fromLatin1(bytes);
    qsizetype plain = 0;
    while (plain < bytes.size() && uchar(bytes[plain]) >= 0x20 && uchar(bytes[plain]) < 0x7f &&
           bytes[plain] != '\\')
        ++plain;
    QString out = QString::fromLatin1(bytes.first(plain));
    if (plain == bytes.size())
        return out;
    out.reserve(bytes.size());
    for (qsizetype i = plain; i < bytes.size();) {
        char32_t cp = 0;
        const int size = utf8Sequence(bytes, i, cp);
        if (size == 0) {
            escapeBytes(out, bytes.sliced(i, 1));
            ++i;
            continue;
        }
        if (cp == '\\')
            out += QLatin1String("\\\\");
        else if (cp == '\t')
            out += QLatin1String("\\t");
        else if (cp == '\n')
            out += QLatin1String("\\n");
        else if (cp == '\r')
            out += QLatin1String("\\r");
        else if (platform::isHiddenCharacter(cp))
            escapeBytes(out, bytes.sliced(i, size));
        else if (size == 1)
            out += QLatin1Char(char(cp));
        else
            out += QString::fromUtf8(bytes.sliced(i, size));
        i += size;
    }
    return out;
}

QString printedPath(const platform::NativePath &path)
{
    return QDir::toNativeSeparators(printable(pathBytes(path.native())));
}

namespace {

[[maybe_unused]] QByteArray printedBytes(const QByteArray &native)
{
    if (plainAscii(reinterpret_cast<const uchar *>(native.constData()), native.size()))
        return native;
    return QDir::toNativeSeparators(printable(native)).toUtf8();
}

[[maybe_unused]] QByteArray printedBytes(const QString &native)
{
    return QDir::toNativeSeparators(printable(pathBytes(native))).toUtf8();
}

} // namespace

QByteArray printedPathBytes(const platform::NativePath &path)
{
    return printedBytes(path.native());
}

QString printedText(const QString &text)
{
    // Most are plain ASCII: shared as they are.
    if (plainAscii(reinterpret_cast<const char16_t *>(text.constData()), text.size()))
        return text;
    return printable(text.toUtf8());
}

} // namespace keyblot::cli
