# SPDX-License-Identifier: MIT
# Cross-build for 64-bit Windows: MinGW-w64 (Debian's posix-thread compilers) against a static Qt
# of the host Qt's version, which lends it moc, rcc and uic. scripts/setup-windows unpacks or
# builds that Qt; KEYBLOT_WINDOWS_QT points elsewhere.
if(DEFINED ENV{KEYBLOT_WINDOWS_QT} AND NOT "$ENV{KEYBLOT_WINDOWS_QT}" STREQUAL "")
    set(_keyblot_qt "$ENV{KEYBLOT_WINDOWS_QT}")
elseif(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(_keyblot_qt "$ENV{XDG_CACHE_HOME}/keyblot/qt-6.4.2-mingw-w64-x86_64-static")
else()
    set(_keyblot_qt "$ENV{HOME}/.cache/keyblot/qt-6.4.2-mingw-w64-x86_64-static")
endif()
if(NOT EXISTS "${_keyblot_qt}/lib/cmake/Qt6/qt.toolchain.cmake")
    message(FATAL_ERROR "No static Qt for Windows in ${_keyblot_qt}: run scripts/setup-windows "
                        "or set KEYBLOT_WINDOWS_QT.")
endif()

set(QT_HOST_PATH /usr CACHE PATH "Host Qt (moc, rcc, uic)")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "Host Qt's CMake packages")
# Loads the MinGW-w64 compiler settings kept beside it, then finds the target Qt.
include("${_keyblot_qt}/lib/cmake/Qt6/qt.toolchain.cmake")

# One file per program: no libstdc++, libgcc or winpthread DLL beside the .exe.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
