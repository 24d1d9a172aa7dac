#pragma once

class QPainter;

namespace keyblot::window {

class XForm;

// Fonts, colours, borders and the other fixed settings of the window's look.
void applyLook(XForm &form);
// The straight lines on the window's own surface, under every control.
void drawLines(XForm &form, QPainter &painter);

} // namespace keyblot::window
