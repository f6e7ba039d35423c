// Windows made by the link's tests: AutoCAD look-alikes in this process and
// in a child process (the test program started again with --child).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "support/win32/owner.h"
#include "tools/cadhost/acad_windows.h"
#include "tools/common/process.h"

namespace wintest {

// AutoCAD 2004's classes, as the scripted host has them.
constexpr const char* kMainClass = cadhost::kRelease2004.frame_class;
constexpr const char* kTextClass = cadhost::kRelease2004.text_class;
constexpr const char* kFloatClass = cadhost::kFloatingClass;
constexpr const char* kPaneClass = cadhost::kPromptLineClass;
constexpr const char* kThirdProgramClass = "TarvelTestThirdProgram";
constexpr UINT kThirdProgramWrite = WM_APP + 17;

// A window of ours: DestroyWindow, unless it is gone already.
struct WindowTraits {
    using Value = HWND;
    static bool Holds(HWND window) { return window != nullptr; }
    static void Free(HWND window) {
        if (IsWindow(window)) DestroyWindow(window);
    }
};

// A window of this process, destroyed when dropped. The title is 8-bit
// (Shift-JIS) text set through the A functions, byte for byte.
class TestWindow {
public:
    TestWindow() = default;
    TestWindow(const std::string& window_class, const std::string& title, HWND parent = nullptr, DWORD style = 0,
               bool unicode = false);

    HWND Get() const { return window_.value(); }
    void Destroy() { window_.reset(); }

private:
    tarvel::win32::Owner<WindowTraits> window_;
};

// Index in a list, or -1.
int IndexOf(const std::vector<HWND>& list, HWND window);
// Puts a window at the top of the z-order, without activating it.
void BringToTop(HWND window);

// A top-level window of a process with exactly this title, or null.
HWND FindTopLevel(DWORD process, const std::string& title);
// A descendant of a window with exactly this title, or null.
HWND FindChild(HWND parent, const std::string& title);

// The test program started again as a child with --child READY QUIT items:
// AutoCAD look-alikes of another process for the window search, which the
// scripted host cannot play (a docked prompt line with a floating history
// pane, a text window's title with the marker across a character, another
// Autodesk program's frame). Items: main, text, floating, dbcstext,
// inventor (a frame of 2027's class titled kInventorTitle, as
// Autodesk Inventor has one), thirdparty (right after its history copy the
// text window sends kThirdProgramWrite to the window of class
// kThirdProgramClass, which then writes the clipboard). The faults of a
// slow or hung AutoCAD are the scripted host's (--delay, --hang-after).
class ChildHost {
public:
    explicit ChildHost(const std::vector<std::string>& items);
    ~ChildHost();
    ChildHost(const ChildHost&) = delete;
    ChildHost& operator=(const ChildHost&) = delete;

    bool Ready() const { return ready_; }
    DWORD Pid() const { return process_.Id(); }
    // Tells the child to end and waits; the child's exit code (the number of
    // WM_COPYDATA its main window received, and of WM_COPYDATA, WM_COMMAND,
    // WM_GETTEXTLENGTH and WM_GETTEXT the Inventor frame received), or -1.
    int Finish(DWORD wait_ms = 20000);

private:
    tarvel::common::Process process_;
    tarvel::win32::Handle ready_event_;
    tarvel::win32::Handle quit_event_;
    bool ready_ = false;
    bool finished_ = false;
    int exit_code_ = -1;
};

// The child's side; returns its exit code.
int RunChild(int argc, char** argv);

// The history the child's text window puts on the clipboard.
extern const char* const kChildHistory;
extern const std::string kChildMainTitle;
extern const std::string kChildTextTitle;
extern const char* const kInventorTitle;
extern const char* const kFalseTextTitle;  // "テキスト ウィンドウ"'s bytes from a trail byte on
extern const char* const kFalseCmdLineTitle;

}  // namespace wintest
