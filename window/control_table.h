// SPDX-License-Identifier: MIT
#pragma once

#include "masking/texts.h"
#include "window/controls.h"
#include "window/list_controls.h"
#include "window/window_texts.h"
#include "window/xform.h"

#include <QColor>

#include <array>
#include <string_view>
#include <type_traits>

// The 22 controls of the window, each described once: what it is, its caption, where it lies,
// its place in the focus order and its look. XForm makes them from this table in one loop.
namespace keyblot::window {

enum class Kind {
    DriveList,
    DirList,
    FileList, // extended multiple selection
    Field,    // a read-only info field
    Box,      // the box that holds the option buttons
    Option,
    Button,    // never the window's default or cancel button
    Caption,   // a label on the window's surface, beneath every control
    HelpPanel, // a bordered label whose text wraps
};

enum class Background { Default, White, PaleYellow, Transparent };

// Arial, in points; NoFont keeps the window system's default font.
inline constexpr double CaptionFont = 10.8, FieldFont = 9.0, NoFont = 0;

struct Control
{
    std::string_view name;
    Kind kind;
    // Creates the control in its container and keeps it in its XForm member, whose type is the
    // kind's widget.
    QWidget *(*make)(XForm &form, QWidget *container);
    const char *caption; // the caption or initial text; nullptr for none
    std::string_view container;
    int left, top, width, height; // twips, from the container's top-left corner
    int tabIndex;
    double pointSize;
    Background background;
    QRgb text;             // 0 keeps the default text colour
    bool wordWrap = false; // captions and panels only
    bool hiddenAtStart = false;
};

template <auto Member> QWidget *makeInto(XForm &form, QWidget *container)
{
    using Widget = std::remove_pointer_t<std::remove_reference_t<decltype(form.*Member)>>;
    return form.*Member = new Widget(container);
}

// clang-format off
inline constexpr std::array<Control, 22> controls{{
    {"Exit", Kind::Button, makeInto<&XForm::Exit>, "Exit",
     "XForm", 2880, 4512, 1092, 396, 0, CaptionFont, Background::Default, 0},
    {"Drive1", Kind::DriveList, makeInto<&XForm::Drive1>, nullptr,
     "XForm", 192, 240, 2292, 288, 1, NoFont, Background::Default, 0},
    {"Dir1", Kind::DirList, makeInto<&XForm::Dir1>, nullptr,
     "XForm", 192, 600, 2292, 1536, 2, NoFont, Background::White, 0},
    {"File1", Kind::FileList, makeInto<&XForm::File1>, nullptr,
     "XForm", 192, 2976, 2292, 3696, 3, NoFont, Background::Default, 0},
    {"CurrentFile", Kind::Field, makeInto<&XForm::CurrentFile>, "",
     "XForm", 4440, 360, 4812, 324, 4, FieldFont, Background::White, qRgb(0, 0, 0)},
    // The only multi-line field; its text ends with a line break, so it holds an empty line.
    {"FileType", Kind::Field, makeInto<&XForm::FileType>, "double click file name to get file type\r\n",
     "XForm", 4416, 840, 4812, 324, 5, FieldFont, Background::White, 0},
    {"KeyWordStatus", Kind::Field, makeInto<&XForm::KeyWordStatus>, "chose an 'ID' keyword below and double click file name.",
     "XForm", 4440, 1320, 4812, 324, 6, FieldFont, Background::White, 0},
    {"Pt_Name", Kind::Field, makeInto<&XForm::Pt_Name>, "chose an \"ID\" keyword below and double click file name",
     "XForm", 4416, 1824, 4812, 300, 7, FieldFont, Background::White, 0},
    {"X_Out", Kind::Button, makeInto<&XForm::X_Out>, "Start 'X-ing' !",
     "XForm", 2880, 3840, 3012, 396, 8, CaptionFont, Background::Default, 0},
    // Label1's own colour is the system window background, but a transparent label never
    // paints it: all six captions look alike.
    {"Label1", Kind::Caption, makeInto<&XForm::Label1>, "Choose a keyword from the list below.",
     "XForm", 2880, 2544, 3012, 300, 9, CaptionFont, Background::Transparent, 0},
    {"Label2", Kind::Caption, makeInto<&XForm::Label2>, "Selected file:",
     "XForm", 3120, 360, 1452, 252, 10, CaptionFont, Background::Transparent, 0},
    {"Label3", Kind::Caption, makeInto<&XForm::Label3>, "File  type:",
     "XForm", 3408, 840, 1092, 252, 11, CaptionFont, Background::Transparent, 0},
    {"Label4", Kind::Caption, makeInto<&XForm::Label4>, "Key word status:",
     "XForm", 2760, 1344, 2052, 252, 12, CaptionFont, Background::Transparent, 0},
    {"Label5", Kind::Caption, makeInto<&XForm::Label5>, "Patient name:",
     "XForm", 3000, 1800, 1452, 252, 13, CaptionFont, Background::Transparent, 0},
    {"Label6", Kind::Caption, makeInto<&XForm::Label6>, "Double click file name to get file information.",
     "XForm", 384, 2400, 2292, 852, 14, CaptionFont, Background::Transparent, 0, true},
    {"InstructionsText", Kind::HelpPanel, makeInto<&XForm::InstructionsText>, texts::InstructionsText,
     "XForm", 6144, 3072, 3084, 3492, 15, FieldFont, Background::PaleYellow, 0, true},
    {"RationaleText", Kind::HelpPanel, makeInto<&XForm::RationaleText>, texts::RationaleText,
     "XForm", 6144, 2976, 3084, 2316, 16, FieldFont, Background::PaleYellow, 0, true, true},
    {"Picture1", Kind::Box, makeInto<&XForm::Picture1>, nullptr,
     "XForm", 2880, 2976, 2988, 588, 17, NoFont, Background::Default, 0},
    {"Option1", Kind::Option, makeInto<&XForm::Option1>, masking::texts::PatientIdKeyword,
     "Picture1", 0, 0, 2988, 300, 18, CaptionFont, Background::Default, 0},
    {"Option2", Kind::Option, makeInto<&XForm::Option2>, masking::texts::SampleIdKeyword,
     "Picture1", 0, 288, 2988, 300, 19, CaptionFont, Background::Default, 0},
    {"Command1", Kind::Button, makeInto<&XForm::Command1>, "Instructions",
     "XForm", 6144, 2496, 1356, 300, 20, CaptionFont, Background::Default, 0},
    {"Rationale", Kind::Button, makeInto<&XForm::Rationale>, "Rationale",
     "XForm", 7872, 2496, 1356, 300, 21, CaptionFont, Background::Default, 0},
}};
// clang-format on

} // namespace keyblot::window
