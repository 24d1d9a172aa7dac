// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QHashFunctions>
#include <QList>
#include <QMetaType>
#include <QString>

#include <utility>

namespace keyblot::platform {

// A path as the system holds it: the bytes of the names on Linux and macOS, which need not be
// valid UTF-8 (names copied from older systems hold Latin-1), and UTF-16 on Windows. Files and
// directories are opened by it, never by the text the user is shown: decoding a name and
// encoding it again loses the bytes that are not text. Copies share their data.
class NativePath
{
public:
#ifdef Q_OS_WIN
    using Native = QString;
#else
    using Native = QByteArray;
#endif

    NativePath() = default;
    explicit NativePath(Native native) : m_native(std::move(native)) {}

    // A path given as text: typed by the user or spelt by the program.
    static NativePath fromText(const QString &text);
    // Empty when the system cannot say (the directory was removed).
    static NativePath currentDirectory();

    const Native &native() const
    {
        return m_native;
    }
    bool isEmpty() const
    {
        return m_native.isEmpty();
    }

    // The path as text; what is not text becomes U+FFFD. For matching, not for showing.
    QString text() const;
    // As the user is shown it: text(), with every character isHiddenCharacter names spelt out
    // as "[U+202E]", so that a name such as "f_rtl[U+202E]gnp.fcs" cannot pose as
    // "f_rtlscf.png", nor a line break or a control hide part of a name.
    QString display() const;
    // One byte per character, as older systems wrote names (Latin-1); on Windows, text().
    QString latin1Reading() const;

    // name after this directory, with exactly one separator between them.
    NativePath join(const NativePath &name) const;
    // name after this directory and a separator, also when the directory already ends with one.
    NativePath joinAfterSeparator(const NativePath &name) const;
    // Absolute, from the current directory, without ".", "..", doubled or trailing separators.
    NativePath normalized() const;
    // Of a normalized path: the directory above it; a root is its own parent.
    NativePath parent() const;
    bool isRoot() const;
    // The last name of the path.
    NativePath fileName() const;
    // The path's bytes with "/" between its names, as a list that other systems read takes it:
    // the bytes as they are on Linux and macOS, UTF-8 on Windows.
    QByteArray slashedBytes() const;

    friend bool operator==(const NativePath &a, const NativePath &b)
    {
        return a.m_native == b.m_native;
    }
    friend bool operator!=(const NativePath &a, const NativePath &b)
    {
        return a.m_native != b.m_native;
    }
    friend bool operator<(const NativePath &a, const NativePath &b)
    {
        return a.m_native < b.m_native;
    }
    friend size_t qHash(const NativePath &path, size_t seed = 0)
    {
        return qHash(path.m_native, seed);
    }

private:
    Native m_native;
};

// The one list of characters that change how the text around them is read without showing
// themselves: C0 and C1 controls and DEL; those that reorder text (U+061C, U+200E, U+200F,
// the embeddings and overrides U+202A to U+202E, the isolates U+2066 to U+2069); those that
// break a line other than by a line feed (U+2028, U+2029; U+0085 is a C1 control). The window
// spells them out in names (displayText), keyblot-cli's reports as escaped bytes.
bool isHiddenCharacter(char32_t c);

// What the user is shown of a name: text with U+FFFD for what is not text (a lone UTF-16
// surrogate included) and every character isHiddenCharacter names spelt out as "[U+XXXX]".
QString displayText(QString text);

// The program's arguments, argv[0] first, exactly as the system passed them (on Linux and
// macOS, argv's bytes: QCoreApplication::arguments() decodes them and loses what is not text).
// The application object must exist.
QList<NativePath> commandLineArguments(int argc, char **argv);

} // namespace keyblot::platform

Q_DECLARE_METATYPE(keyblot::platform::NativePath)
Q_DECLARE_TYPEINFO(keyblot::platform::NativePath, Q_RELOCATABLE_TYPE);
