// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace keyblot::window {

enum class RestAnswer { MaskTheRest, LeaveThem };

// The box that names what a batch left and offers to mask it: "Mask the rest", the default
// button, or "Leave them", which Escape and closing the box answer.
RestAnswer askMaskTheRest(const QString &prompt, const QString &title, QWidget *parent);

// Tests answer the box without showing it; an empty hook shows the real one again.
using RestBoxHook = std::function<RestAnswer(const QString &prompt, const QString &title)>;
void setRestBoxHook(RestBoxHook hook);

} // namespace keyblot::window
