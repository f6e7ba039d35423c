// The main window TTarvelF as it is laid out, written once: its place and
// client size, its font, and each control with its name, caption, style,
// place and id, in the keyboard focus order (places in 96-dpi pixels). The
// window is made from it; its test, the benchmark's bare copy of the window
// and the driver that presses its buttons read it.
#pragma once

#include <windows.h>

#include "app/control_ids.h"

namespace tarvel::app::main_window {

struct Place {
    int left, top, width, height;
};

struct ControlLayout {
    const wchar_t* name;
    const wchar_t* caption;
    DWORD style;
    Place place;
    int id;
    bool checked;  // at start
};

// The window's left and top, its client area's width and height.
inline constexpr Place kWindow{196, 115, 169, 62};
inline constexpr wchar_t kFontFace[] = L"ＭＳ Ｐゴシック";
inline constexpr int kFontHeight = 12;  // pixels, internal leading excluded

inline constexpr ControlLayout kStart{L"bStart",       L"開始",  BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP,
                                      {8, 32, 47, 25}, kIdStart, false};
// The radio buttons form one group, closed by the WS_GROUP of bHelp; the
// checked one is the group's Tab stop.
inline constexpr ControlLayout kRadioButton1{L"RadioButton1", L"２段(上付)",   BS_AUTORADIOBUTTON | WS_GROUP,
                                             {88, 8, 73, 17}, kIdRadioButton1, false};
inline constexpr ControlLayout kRadioButton2{L"RadioButton2",  L"２段(中間)",   BS_AUTORADIOBUTTON | WS_TABSTOP,
                                             {88, 32, 73, 17}, kIdRadioButton2, true};
inline constexpr ControlLayout kRadioButton3{L"RadioButton3", L"1段",          BS_AUTORADIOBUTTON,
                                             {8, 8, 49, 17},  kIdRadioButton3, false};
inline constexpr ControlLayout kHelp{L"bHelp",         L"?",    BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP,
                                     {56, 32, 25, 25}, kIdHelp, false};

inline constexpr ControlLayout kControls[] = {kStart, kRadioButton1, kRadioButton2, kRadioButton3, kHelp};

// The tier options 1, 2 and 3 ("２段(上付)", "２段(中間)", "1段").
inline constexpr const ControlLayout* kOptions[] = {&kRadioButton1, &kRadioButton2, &kRadioButton3};

}  // namespace tarvel::app::main_window
