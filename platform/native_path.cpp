// SPDX-License-Identifier: MIT
#include "native_path.h"

#include <algorithm>

namespace keyblot::platform {

namespace {

// Embeddings, overrides and isolates: they make the characters around them appear in
// another order than they are stored.
bool reordersText(char16_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

QString displayText(QString text)
{
    // Most names need nothing: look before copying.
    const auto needsChange = [](QChar c) { return c.isSurrogate() || reordersText(c.unicode()); };
    if (std::none_of(text.cbegin(), text.cend(), needsChange))
        return text;
    QString shown;
    shown.reserve(text.size() + 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            shown.append(c).append(text.at(++i));
        } else if (c.isSurrogate()) {
            shown.append(QChar::ReplacementCharacter);
        } else if (reordersText(c.unicode())) {
            shown.append(QStringLiteral("[U+%1]").arg(QString::number(c.unicode(), 16).toUpper()));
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
