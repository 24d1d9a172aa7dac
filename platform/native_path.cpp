// SPDX-License-Identifier: MIT
#include "native_path.h"

#include <algorithm>

namespace keyblot::platform {

bool isHiddenCharacter(char32_t c)
{
    // For example, 0x85 falls in the C1 range and 0x202A in the embeddings, while 0x2029 lies
    // within 0x2028 to 0x202E.
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x061c || c == 0x200e || c == 0x200f ||
           (c >= 0x2028 && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

QString displayText(QString text)
{
    // Most names need nothing: look before copying.
    const auto needsChange = [](QChar c) {
        return c.isSurrogate() || isHiddenCharacter(c.unicode());
    };
    // text is taken by value, so a name that needs no change is returned as it came, without
    // building a new string.
    if (std::none_of(text.cbegin(), text.cend(), needsChange))
        return text;
    QString shown;
    shown.reserve(text.size() + 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A high surrogate followed by a low one is a valid pair and is kept as one character. A
        // surrogate without its partner becomes U+FFFD.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            shown.append(c).append(text.at(++i));
        } else if (c.isSurrogate()) {
            shown.append(QChar::ReplacementCharacter);
        } else if (isHiddenCharacter(c.unicode())) {
            // The code is padded to four hex digits and then uppercased. For example, 0x1b becomes
            // "[U+001b]" and then "[U+001B]".
            shown.append(
                QStringLiteral("[U+%1]").arg(uint(c.unicode()), 4, 16, QLatin1Char('0')).toUpper());
        } else {
            shown.append(c);
        }
    }
    return shown;
}

QString NativePath::display() const
{
    return displayText(text());
}

} // namespace keyblot::platform
