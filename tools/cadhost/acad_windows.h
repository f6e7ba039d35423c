// AutoCAD's windows as the scripted host presents them, release by release:
// the class names and titles of its top-level windows, the command-line
// windows' names and the text window's history-copy command. Written once
// here: the host makes its windows from it, and the host session and the
// tests' own look-alikes of AutoCAD's windows take the same names from it.
// Portable: class names are ASCII, titles UTF-16.
#pragma once

#include "tools/cadhost/options.h"

namespace cadhost {

// WM_COMMAND with this id to the text window puts the whole history on the
// clipboard.
inline constexpr unsigned kCopyHistoryCommand = 32781;

// The command-line windows, found by their titles.
inline constexpr wchar_t kPromptLineTitle[] = L"Headlands";  // its text is the prompt line
inline constexpr wchar_t kHistoryPaneTitle[] = L"MountTam";  // the history pane
inline constexpr char kPromptLineClass[] = "AcCmdLinePrompt";
inline constexpr char kHistoryPaneClass[] = "AcCmdLineHistory";
inline constexpr char kCommandLineClass[] = "AcCmdLineFrame";

// A floating command line (2004): its own top-level window.
inline constexpr char kFloatingClass[] = "Afx:00400000:8:00010003:00000010:00000000";
inline constexpr wchar_t kFloatingTitle[] = L"コマンド ライン";

// From 2015 on the command line sits in the text window: text window >
// AfxFrameOrView140u > "Marin" > the prompt line and the history pane.
inline constexpr char kFrameOrViewClass[] = "AfxFrameOrView140u";
inline constexpr wchar_t kMarinTitle[] = L"Marin";

// The main frame and the text window of a release. MFC names the frame class
// of 2000-2014 after hInstance, class style (":8:" is CS_DBLCLKS, ":b:"
// adds CS_HREDRAW | CS_VREDRAW), cursor, brush and icon; the frames of 2015
// and later carry MFC's own names. The text window's class of 2015 and
// later is on no record: a name of the same form without 2004's ":b:".
struct ReleaseWindows {
    const char* frame_class;
    const wchar_t* frame_title;
    const char* text_class;
    const wchar_t* text_title;
};

inline constexpr ReleaseWindows kRelease2004{
    "Afx:00400000:8:00010003:00000000:00000000", L"AutoCAD 2004 - [Drawing1.dwg]",
    "Afx:00400000:b:00010003:00000006:00000000", L"AutoCAD テキスト ウィンドウ - Drawing1.dwg"};
inline constexpr ReleaseWindows kRelease2015{"AfxMDIFrame110u", L"Autodesk AutoCAD 2015 - [Drawing1.dwg]",
                                             "Afx:0000000140000000:0:0000000000010003:0000000000000006",
                                             L"Autodesk AutoCAD 2015 テキスト ウィンドウ - Drawing1.dwg"};
inline constexpr ReleaseWindows kRelease2027{"AfxMDIFrame140u", L"Autodesk AutoCAD 2027 - [Drawing1.dwg]",
                                             "Afx:0000000140000000:0:0000000000010003:0000000000000006",
                                             L"Autodesk AutoCAD 2027 テキスト ウィンドウ - Drawing1.dwg"};

inline const ReleaseWindows& WindowsOf(Release release) {
    return release == Release::R2015 ? kRelease2015 : release == Release::R2027 ? kRelease2027 : kRelease2004;
}

}  // namespace cadhost
