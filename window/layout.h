// SPDX-License-Identifier: MIT
#pragma once

// Places and sizes are in twips (1/1440 inch); the control table gives each control's.
namespace keyblot::window::layout {

// The window's bounds when not maximized: screen position and outer size.
inline constexpr int windowLeft = 0, windowTop = 912, windowWidth = 9000, windowHeight = 6120;

// t twips on a display of dpi dots per inch, rounded to the nearest pixel.
constexpr int toPixels(int twips, double dpi)
{
    const double px = twips * dpi / 1440.0;
    return int(px >= 0 ? px + 0.5 : px - 0.5);
}

} // namespace keyblot::window::layout
