// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <functional>

class QMessageBox;
class QWidget;

namespace keyblot::window {

// Answer codes of the message box.
inline constexpr int vbYes = 6;
inline constexpr int vbNo = 7;
// Styles: buttons (OK alone, 0; Yes and No, 4, Yes the default) plus an icon (the question
// mark, 32; the exclamation mark, 48).
inline constexpr int vbOKOnly = 0;
inline constexpr int vbYesNo = 4;
inline constexpr int vbQuestion = 32;
inline constexpr int vbExclamation = 48;

// Modal message box. Returns the code of the button pressed.
int MsgBox(const QString &prompt, int style, const QString &title, QWidget *parent = nullptr);

// Shows box until it is answered, as QMessageBox::exec, taking only keys pressed while it is
// shown: the auto-repeat of a key held since before (Enter held on the box before it) would
// otherwise answer it unseen. Every box of the window is shown through it.
int execBox(QMessageBox &box);

// Tests answer the box without showing it; an empty hook shows the real one again.
using MsgBoxHook = std::function<int(const QString &prompt, int style, const QString &title)>;
void setMsgBoxHook(MsgBoxHook hook);

// Failures are shown in a modal error box from here on.
void installErrorBox(QWidget *parent);

} // namespace keyblot::window
