#pragma once

#include <array>
#include <string_view>

namespace keyblot::window::layout {

// Places and sizes in twips (1/1440 inch), as laid out for the window; the tab index gives
// the order of the keyboard focus. Option1 and Option2 sit inside Picture1.
struct Place
{
    std::string_view control;
    std::string_view container;
    int left, top, width, height;
    int tabIndex;
};

inline constexpr std::array<Place, 22> places{{
    {"Exit", "XForm", 2880, 4512, 1092, 396, 0},
    {"Drive1", "XForm", 192, 240, 2292, 288, 1},
    {"Dir1", "XForm", 192, 600, 2292, 1536, 2},
    {"File1", "XForm", 192, 2976, 2292, 3696, 3},
    {"CurrentFile", "XForm", 4440, 360, 4812, 324, 4},
    {"FileType", "XForm", 4416, 840, 4812, 324, 5},
    {"KeyWordStatus", "XForm", 4440, 1320, 4812, 324, 6},
    {"Pt_Name", "XForm", 4416, 1824, 4812, 300, 7},
    {"X_Out", "XForm", 2880, 3840, 3012, 396, 8},
    {"Label1", "XForm", 2880, 2544, 3012, 300, 9},
    {"Label2", "XForm", 3120, 360, 1452, 252, 10},
    {"Label3", "XForm", 3408, 840, 1092, 252, 11},
    {"Label4", "XForm", 2760, 1344, 2052, 252, 12},
    {"Label5", "XForm", 3000, 1800, 1452, 252, 13},
    {"Label6", "XForm", 384, 2400, 2292, 852, 14},
    {"InstructionsText", "XForm", 6144, 3072, 3084, 3492, 15},
    {"RationaleText", "XForm", 6144, 2976, 3084, 2316, 16},
    {"Picture1", "XForm", 2880, 2976, 2988, 588, 17},
    {"Option1", "Picture1", 0, 0, 2988, 300, 18},
    {"Option2", "Picture1", 0, 288, 2988, 300, 19},
    {"Command1", "XForm", 6144, 2496, 1356, 300, 20},
    {"Rationale", "XForm", 7872, 2496, 1356, 300, 21},
}};

// The window's bounds when not maximized: screen position and outer size.
inline constexpr int windowLeft = 0, windowTop = 912, windowWidth = 9000, windowHeight = 6120;

// t twips on a display of dpi dots per inch, rounded to the nearest pixel.
constexpr int toPixels(int twips, double dpi)
{
    const double px = twips * dpi / 1440.0;
    return int(px >= 0 ? px + 0.5 : px - 0.5);
}

} // namespace keyblot::window::layout
