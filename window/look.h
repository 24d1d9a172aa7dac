// SPDX-License-Identifier: MIT
#pragma once

class QPainter;
class QWidget;

namespace keyblot::window {

class XForm;
struct Control;

// A control's font, colours, border and the other settings of its look, from its row of the
// control table; its place has been set.
void applyControlLook(QWidget *widget, const Control &look);
// The window's own look, and what spans the controls: the focus order, the icon, the bounds.
void applyLook(XForm &form);
// The straight lines on the window's own surface, under every control.
void drawLines(XForm &form, QPainter &painter);

} // namespace keyblot::window
