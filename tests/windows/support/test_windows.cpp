/*
 * Builds look-alike windows for the link's window search. In this process, TestWindow and Create
 * make top-level or child windows from 8-bit or Unicode classes, and FindTopLevel and FindChild
 * look them up by exact code-page title. ChildHost starts the test program again with --child, so
 * that RunChild builds such windows in a second process. The two sides meet through two named
 * manual-reset events: the child sets READY once its windows exist and ends when QUIT is set. Its
 * exit code is the number of messages its counting window procedures saw.
 */
#include "tests/windows/support/test_windows.h"

#include <cstring>

#include "support/win32/text.h"
#include "tools/cadhost/acad_windows.h"
#include "tools/common/window_list.h"

namespace wintest {

using tarvel::common::Title;
using tarvel::win32::ToBytes;
using tarvel::win32::ToWide;

// Every kind of line end, and an empty line at the end.
const char* const kChildHistory = "コマンド: ID\r\n点を指定: \rX = 1.0000     Y = 2.0000     Z = 0.0000\n\r\n";
// AutoCAD 2004's titles, as the scripted host has them, in code-page bytes.
const std::string kChildMainTitle = ToBytes(cadhost::kRelease2004.frame_title);
const std::string kChildTextTitle = ToBytes(cadhost::kRelease2004.text_title);
const std::string kPromptLineTitle = ToBytes(cadhost::kPromptLineTitle);
const char* const kInventorTitle = "Autodesk Inventor Professional 2027 - [Part1.ipt]";
// 0x89 0x83 is one character ("宴"); its trail byte 0x83 starts the bytes
// of "テキスト ウィンドウ", which do not begin a character here.
const char* const kFalseTextTitle = "AutoCAD 宴eキスト ウィンドウ - child.dwg";
const char* const kFalseCmdLineTitle = "宴Rマンド ライン";

namespace {

// A Unicode class gets the 8-bit name with "#W", so both kinds can be had.
void EnsureClass(const std::string& name, bool unicode, WNDPROC proc = nullptr) {
    // Fills the fields that WNDCLASSA and WNDCLASSW share. A caller's proc wins; otherwise the
    // default procedure of the matching character set is used.
    auto fill = [&](auto& wc, WNDPROC plain) {
        wc.lpfnWndProc = proc ? proc : plain;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    };
    if (unicode) {
        const std::wstring wide = ToWide(name) + L"#W";
        WNDCLASSW wc{};
        fill(wc, DefWindowProcW);
        wc.lpszClassName = wide.c_str();
        // Registering a name that is already known fails. The first registration, with its
        // procedure, therefore stays in place for every later window of that class.
        RegisterClassW(&wc);
    } else {
        WNDCLASSA wc{};
        fill(wc, DefWindowProcA);
        wc.lpszClassName = name.c_str();
        RegisterClassA(&wc);
    }
}

HWND Create(const std::string& window_class, const std::string& title, HWND parent, DWORD style, bool unicode,
            WNDPROC proc = nullptr) {
    EnsureClass(window_class, unicode, proc);
    // A parent makes it a child window; without one, style 0 gives an overlapped top-level window.
    if (parent) style |= WS_CHILD;
    if (unicode) {
        const std::wstring cls = ToWide(window_class) + L"#W";
        return CreateWindowExW(0, cls.c_str(), ToWide(title).c_str(), style, 0, 0, 200, 100, parent, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    }
    // The A path sets the title byte for byte in the code page, which the Shift-JIS titles here
    // depend on.
    return CreateWindowExA(0, window_class.c_str(), title.c_str(), style, 0, 0, 200, 100, parent, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

HWND FirstTitled(const std::vector<HWND>& windows, const std::string& title) {
    for (HWND window : windows) {
        // Titles are compared as code-page bytes. A window titled through a W call therefore
        // matches when its text converts to exactly these bytes.
        if (ToBytes(Title(window)) == title) return window;
    }
    return nullptr;
}

}  // namespace

TestWindow::TestWindow(const std::string& window_class, const std::string& title, HWND parent, DWORD style,
                       bool unicode)
    : window_(Create(window_class, title, parent, style, unicode)) {}

int IndexOf(const std::vector<HWND>& list, HWND window) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] == window) return static_cast<int>(i);
    }
    return -1;
}

void BringToTop(HWND window) { SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE); }

HWND FindTopLevel(DWORD process, const std::string& title) {
    return FirstTitled(tarvel::common::TopLevelWindowsOf(process), title);
}

HWND FindChild(HWND parent, const std::string& title) {
    return FirstTitled(tarvel::common::Descendants(parent), title);
}

// ---- the child process ----

ChildHost::ChildHost(const std::vector<std::string>& items) {
    // The process id and a per-process serial make the event names unique. Two ChildHosts of one
    // test, or test programs running at once, then never share events.
    static int serial = 0;
    const std::wstring tag = std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++serial);
    const std::wstring ready_name = L"TarvelLinkTestReady-" + tag;
    const std::wstring quit_name = L"TarvelLinkTestQuit-" + tag;
    // Both events are manual-reset and start unset. Once set they stay set, so neither side misses
    // a signal by starting its wait late.
    ready_event_.reset(CreateEventW(nullptr, TRUE, FALSE, ready_name.c_str()));
    quit_event_.reset(CreateEventW(nullptr, TRUE, FALSE, quit_name.c_str()));

    wchar_t exe[MAX_PATH] = {};
    // The child is this same executable, which RunChild serves under --child.
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::vector<std::wstring> args = {L"--child", ready_name, quit_name};
    for (const std::string& item : items) args.push_back(ToWide(item));
    // When the start fails, ready_ stays false and Finish returns -1.
    if (!process_.Start(exe, args)) return;
    const HANDLE waits[2] = {ready_event_.value(), process_.Handle()};
    // Waits on the event and the process handle together. If the child exits early, the result is
    // WAIT_OBJECT_0 + 1; with that or the 20 s timeout, ready_ stays false.
    ready_ = WaitForMultipleObjects(2, waits, FALSE, 20000) == WAIT_OBJECT_0;
}

int ChildHost::Finish(DWORD wait_ms) {
    // Only the first call acts. Later calls, including the destructor's, return what it got: -1
    // after a kill or a failed start.
    if (finished_) return exit_code_;
    finished_ = true;
    if (!process_.Started()) return -1;
    SetEvent(quit_event_.value());
    // A child that has not ended within wait_ms is killed with code 255, and Finish reports -1.
    if (!process_.WaitExit(wait_ms)) {
        process_.Kill(255);
        return -1;
    }
    exit_code_ = static_cast<int>(process_.ExitCode());
    return exit_code_;
}

ChildHost::~ChildHost() { Finish(); }

namespace {

// Shared by every counting window procedure of the child; RunChild returns it as the exit code.
int g_copydata_count = 0;
// Set by the "thirdparty" item.
bool g_thirdparty = false;

LRESULT CALLBACK ChildMainProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_COPYDATA) {
        ++g_copydata_count;
        return TRUE;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

// Another Autodesk program's frame: whatever reaches it from the link is
// counted.
LRESULT CALLBACK ChildInventorProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_COPYDATA || message == WM_COMMAND || message == WM_GETTEXTLENGTH || message == WM_GETTEXT) {
        ++g_copydata_count;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

LRESULT CALLBACK ChildTextProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // Puts kChildHistory on the clipboard as CF_TEXT only, its NUL included, before the message
    // returns. The sender therefore finds the clipboard written as soon as its call comes back.
    if (message == WM_COMMAND && LOWORD(wparam) == cadhost::kCopyHistoryCommand) {
        if (OpenClipboard(window)) {
            EmptyClipboard();
            const std::size_t n = std::strlen(kChildHistory) + 1;
            HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, n);
            std::memcpy(GlobalLock(block), kChildHistory, n);
            GlobalUnlock(block);
            // On success the system takes over block.
            SetClipboardData(CF_TEXT, block);
            CloseClipboard();
        }
        if (g_thirdparty) {
            // Another program writes to the clipboard right after the copy.
            if (HWND third = FindWindowA(kThirdProgramClass, nullptr)) {
                DWORD_PTR ignored = 0;
                // Sent rather than posted and capped at 5 s. The third program's write therefore
                // lands before the copy command returns to the test.
                SendMessageTimeoutA(third, kThirdProgramWrite, 0, 0, SMTO_NORMAL, 5000, &ignored);
            }
        }
        return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace

int RunChild(int argc, char** argv) {
    // The codes 250, 251 and 252 report too few arguments, an event that cannot be opened, and an
    // unknown item.
    if (argc < 4) return 250;
    // The child only sets READY and waits on QUIT, so it opens each event with just that right.
    const tarvel::win32::Handle ready(OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[2]));
    const tarvel::win32::Handle quit(OpenEventA(SYNCHRONIZE, FALSE, argv[3]));
    if (!ready || !quit) return 251;

    bool main = false, text = false, floating = false, dbcstext = false, inventor = false;
    for (int i = 4; i < argc; ++i) {
        const std::string item = argv[i];
        if (item == "main")
            main = true;
        else if (item == "text")
            text = true;
        else if (item == "floating")
            floating = true;
        else if (item == "dbcstext")
            dbcstext = true;
        else if (item == "inventor")
            inventor = true;
        else if (item == "thirdparty")
            g_thirdparty = true;
        else
            return 252;
    }

    if (main) {
        // The main frame counts WM_COPYDATA and carries the prompt-line pane as its child.
        HWND w = Create(kMainClass, kChildMainTitle, nullptr, 0, false, ChildMainProc);
        Create(kPaneClass, kPromptLineTitle, w, 0, false);
    }
    if (text) Create(kTextClass, kChildTextTitle, nullptr, 0, false, ChildTextProc);
    // dbcstext makes a text-class window titled kFalseTextTitle, with the same copy procedure as
    // "text".
    if (dbcstext) Create(kTextClass, kFalseTextTitle, nullptr, 0, false, ChildTextProc);
    // A frame of kRelease2027's class whose procedure counts WM_COPYDATA, WM_COMMAND,
    // WM_GETTEXTLENGTH and WM_GETTEXT.
    if (inventor) Create(cadhost::kRelease2027.frame_class, kInventorTitle, nullptr, 0, false, ChildInventorProc);
    if (floating) {
        // A top-level floating window holding both the prompt line and the history pane as
        // children.
        HWND f = Create(kFloatClass, ToBytes(cadhost::kFloatingTitle), nullptr, 0, false);
        Create(kPaneClass, kPromptLineTitle, f, 0, false);
        Create(kPaneClass, ToBytes(cadhost::kHistoryPaneTitle), f, 0, false);
    }
    // Let the windows settle, then tell the test.
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    // READY is set only after the creation messages have been drained, so the test finds every
    // window in place.
    SetEvent(ready.value());

    const HANDLE quit_event = quit.value();
    for (;;) {
        // Wakes for the quit event or for any input. The queued messages are dispatched, so the
        // windows keep answering the test while it runs.
        const DWORD r = MsgWaitForMultipleObjects(1, &quit_event, FALSE, INFINITE, QS_ALLINPUT);
        if (r == WAIT_OBJECT_0) break;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    // The count becomes the process exit code that Finish reports.
    return g_copydata_count;
}

}  // namespace wintest
