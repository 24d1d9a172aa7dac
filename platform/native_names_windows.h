// SPDX-License-Identifier: MIT
#pragma once

#include "native_path.h"

#include <QDir>
#include <QString>

#include <cwctype>
#include <string>
#include <windows.h>

// What the Windows files share in naming files to the system and in its refusals.
namespace keyblot::platform::native {

// Whether the system would take name for something else than a file of that name: a device
// (CON, AUX.fcs, NUL, COM1...) or, with a trailing dot or space, the name without them.
inline bool isAmbiguousName(const std::wstring &name)
{
    if (name.empty() || name == L"." || name == L"..")
        return false;
    if (name.back() == L'.' || name.back() == L' ')
        return true;
    std::wstring stem = name.substr(0, name.find(L'.'));
    while (!stem.empty() && stem.back() == L' ')
        stem.pop_back();
    for (wchar_t &c : stem)
        c = wchar_t(::towupper(c));
    static const wchar_t *const devices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (const wchar_t *device : devices) {
        if (stem == device)
            return true;
    }
    return stem.size() == 4 && (stem.rfind(L"COM", 0) == 0 || stem.rfind(L"LPT", 0) == 0) &&
           stem[3] >= L'1' && stem[3] <= L'9';
}

// The path as the wide-character calls take it. Past MAX_PATH (less room for a file name in a
// directory), or with a last name the system would read as a device or trim, it becomes
// "\\?\C:\..." or "\\?\UNC\server\share\...", which the system takes as it stands. Other
// paths stay as they are, so that ".", ".." and "/" keep their usual meaning.
inline std::wstring systemPath(const NativePath &path)
{
    std::wstring text = QDir::toNativeSeparators(path.native()).toStdWString();
    if (text.rfind(L"\\\\?\\", 0) == 0 || text.rfind(L"\\\\.\\", 0) == 0)
        return text;
    const size_t cut = text.find_last_of(L'\\');
    std::wstring name = cut == std::wstring::npos ? text : text.substr(cut + 1);
    if (name.size() >= 2 && name[1] == L':')
        name = name.substr(2);
    const bool ambiguous = isAmbiguousName(name);
    constexpr size_t Limit = MAX_PATH - 12;
    if (text.size() < Limit && !ambiguous)
        return text;
    // The directory's full path, then the name as it is: the full path of the whole would
    // trim the name or turn it into a device.
    const std::wstring directory = ambiguous ? text.substr(0, text.size() - name.size()) : text;
    const std::wstring of = directory.empty() ? std::wstring(L".") : directory;
    const DWORD needed = ::GetFullPathNameW(of.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return text;
    std::wstring full(needed, L'\0');
    const DWORD length = ::GetFullPathNameW(of.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed)
        return text;
    full.resize(length);
    if (ambiguous) {
        if (full.back() != L'\\')
            full += L'\\';
        full += name;
    }
    if (full.rfind(L"\\\\", 0) == 0)
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// A file another program holds open without sharing it, or a range it locked: the
// acquisition software does that while it writes a file.
inline bool isInUse(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

inline QString inUseText(bool forWriting)
{
    return forWriting ? QStringLiteral("in use by another program: not masked")
                      : QStringLiteral("in use by another program");
}

} // namespace keyblot::platform::native
