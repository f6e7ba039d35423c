/*
 * Drives the CAD host and the Tarvel application as separate processes for scenario runs.
 * Host::Start launches the host, keeps the --log path and polls until FindWindows has located the
 * frame, the text window, the floating command line if any, and the Headlands and MountTam panes,
 * with Headlands showing the idle prompt. Commands go to the frame as WM_COPYDATA; the prompt is
 * read from Headlands, and the history is fetched by asking the text window to copy it to the
 * emptied clipboard. TarvelApp finds its main window by class and its controls by the ids in the
 * main window layout, then clicks options and Start with BM_CLICK. Both Close methods post
 * WM_CLOSE and wait for the process to end.
 */
#include "tools/scenario/host_session.h"

#include "app/main_window_layout.h"
#include "support/win32/owner.h"
#include "support/win32/text.h"
#include "tools/cadhost/acad_windows.h"
#include "tools/common/clip_sample.h"
#include "tools/common/wait.h"
#include "tools/common/window_list.h"

namespace tarvel::driver {

using common::ClassName;
using common::Title;
using common::WaitFor;
using win32::ToUtf8;

namespace {

constexpr DWORD kMessageTimeoutMs = 5000;
constexpr DWORD kClipboardRetryMs = 1000;

// rfind from position 0 can only match at the start.
bool StartsWith(const std::wstring& s, const wchar_t* prefix) { return s.rfind(prefix, 0) == 0; }
bool Contains(const std::wstring& s, const wchar_t* part) { return s.find(part) != std::wstring::npos; }

// The pair of panes under `parent`, when it holds both.
bool FindPanes(HWND parent, HWND& headlands, HWND& mounttam) {
    headlands = mounttam = nullptr;
    for (HWND window : common::Descendants(parent)) {
        const std::wstring title = Title(window);
        if (title == L"Headlands") headlands = window;
        if (title == L"MountTam") mounttam = window;
    }
    return headlands && mounttam;
}

// The host's main frame by its title, of any release it plays: "AutoCAD
// 2004 - [...]" or "Autodesk AutoCAD 2027 - [...]".
bool IsFrameTitle(const std::wstring& title) {
    return (StartsWith(title, L"AutoCAD ") || StartsWith(title, L"Autodesk AutoCAD ")) &&
           !Contains(title, L"テキスト ウィンドウ");
}

}  // namespace

// ---- the host ----

Host::~Host() {
    // Close returns an empty string once the process has ended; the host is killed only if it has
    // not ended within 10 s.
    if (process_.Running() && !Close(10000).empty()) process_.Kill();
    if (clip_owner_) DestroyWindow(clip_owner_);
}

// All handles are reset on each call, so handles from an earlier poll do not survive. Both the
// frame and the text window are required. The panes are looked for under the frame, then the
// floating command line, then the text window, and the first parent holding both panes wins.
bool Host::FindWindows() {
    frame_ = text_ = floating_ = headlands_ = mounttam_ = pane_parent_ = nullptr;
    // The host's own windows, told apart by their titles (the classes
    // differ from release to release).
    for (HWND top : common::TopLevelWindowsOf(process_.Id())) {
        const std::wstring title = Title(top);
        if (Contains(title, L"テキスト ウィンドウ")) {
            text_ = top;
        } else if (Contains(title, L"コマンド ライン")) {
            floating_ = top;
        } else if (IsFrameTitle(title)) {
            frame_ = top;
        }
    }
    if (!frame_ || !text_) return false;
    for (HWND parent : {frame_, floating_, text_}) {
        if (parent && FindPanes(parent, headlands_, mounttam_)) {
            pane_parent_ = parent;
            return true;
        }
    }
    return false;
}

std::string Host::Start(const std::wstring& exe, const std::vector<std::wstring>& args, const std::wstring& folder,
                        DWORD timeout_ms) {
    // The last --log value wins; Log and WaitForLog read that file.
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == L"--log") log_ = args[i + 1];
    }
    if (!process_.Start(exe, args, folder)) {
        return "cadhost.exe did not start (CreateProcess failed, error " + std::to_string(GetLastError()) + ")";
    }
    // The poll also ends when the process exits, so an early crash is reported at once instead of
    // after the full timeout.
    const bool up = WaitFor(timeout_ms, [&] {
        return !process_.Running() || (FindWindows() && common::WindowText(headlands_, 3000) == kIdlePrompt);
    });
    if (!process_.Running()) {
        return "cadhost.exe ended before its windows appeared (exit code " + std::to_string(process_.ExitCode()) + ")";
    }
    if (up) return {};
    // On timeout the message lists every top-level window of the host, with its class and title,
    // and the prompt line if Headlands was found.
    std::string seen;
    for (HWND top : common::TopLevelWindowsOf(process_.Id())) {
        seen += " [" + ToUtf8(ClassName(top)) + " \"" + ToUtf8(Title(top)) + "\"]";
    }
    std::string line = "not found";
    if (headlands_) line = std::string(1, '"').append(ToUtf8(common::WindowText(headlands_))).append(1, '"');
    if (seen.empty()) seen = " none";
    return "cadhost.exe did not show its idle prompt line within " + std::to_string(timeout_ms / 1000) +
           " s (prompt line " + line + "; its windows:" + seen + ")";
}

// SMTO_ABORTIFHUNG gives up on a hung host and the timeout bounds the wait; either case returns -1
// instead of the handler's result. The const_cast is needed only because COPYDATASTRUCT takes a
// non-const pointer.
LRESULT Host::SendRaw(const void* data, DWORD cb, ULONG_PTR dw_data) const {
    COPYDATASTRUCT record{};
    record.dwData = dw_data;
    record.cbData = cb;
    record.lpData = const_cast<void*>(data);
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(frame_, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record), SMTO_ABORTIFHUNG,
                             kMessageTimeoutMs, &result)) {
        return -1;
    }
    return static_cast<LRESULT>(result);
}

LRESULT Host::TypeWide(const std::wstring& text) const {
    // cbData counts the terminator: "AB" sends 6 bytes.
    return SendRaw(text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

LRESULT Host::TypeAnsi(const std::string& bytes) const {
    return SendRaw(bytes.c_str(), static_cast<DWORD>(bytes.size() + 1));
}

// The encoding follows the frame: a Unicode window gets UTF-16 and any other gets the bytes
// win32::ToBytes makes.
LRESULT Host::Type(const std::wstring& text) const {
    return IsWindowUnicode(frame_) ? TypeWide(text) : TypeAnsi(win32::ToBytes(text));
}

// Returns empty when the length query fails or gives 0. The buffer allows two bytes per reported
// character plus a terminator; the result is cut at the first zero.
std::string Host::PromptA() const {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutA(headlands_, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kMessageTimeoutMs, &length) ||
        static_cast<LONG_PTR>(length) <= 0) {
        return {};
    }
    std::string buffer(2 * length + 2, '\0');
    DWORD_PTR got = 0;
    SendMessageTimeoutA(headlands_, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()),
                        SMTO_ABORTIFHUNG, kMessageTimeoutMs, &got);
    return buffer.substr(0, buffer.find('\0'));
}

std::wstring Host::PromptW() const {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(headlands_, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kMessageTimeoutMs, &length) ||
        static_cast<LONG_PTR>(length) <= 0) {
        return {};
    }
    std::wstring buffer(length + 1, L'\0');
    DWORD_PTR got = 0;
    SendMessageTimeoutW(headlands_, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()),
                        SMTO_ABORTIFHUNG, kMessageTimeoutMs, &got);
    return buffer.substr(0, buffer.find(L'\0'));
}

// Reads through the ANSI message and widens the result; PromptW reads the Unicode text directly.
std::wstring Host::Prompt() const { return win32::ToWide(PromptA()); }

// Polls every 20 ms; false as soon as the host has ended.
bool Host::WaitPrompt(const std::wstring& want, DWORD timeout_ms) const {
    return WaitFor(
        timeout_ms, [&] { return process_.Running() && Prompt() == want; }, 20);
}

// A message-only window, created on first use and destroyed by the destructor, owns the clipboard
// while it is open.
HWND Host::ClipboardOwner() const {
    if (!clip_owner_) {
        clip_owner_ = CreateWindowW(L"STATIC", L"host session", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    GetModuleHandleW(nullptr), nullptr);
    }
    return clip_owner_;
}

// The clipboard is emptied in its own scope and closed before the command is sent, because the
// host must open it to copy. If the copy is ignored, the clipboard stays empty rather than holding
// older text. True even when the command itself times out.
bool Host::CopyHistory() const {
    {
        const win32::ClipboardOpen open = win32::OpenClipboardRetrying(ClipboardOwner(), kClipboardRetryMs);
        if (!open) return false;
        EmptyClipboard();
    }
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(text_, WM_COMMAND, cadhost::kCopyHistoryCommand, 0, SMTO_ABORTIFHUNG, kMessageTimeoutMs,
                        &ignored);
    return true;
}

std::wstring Host::HistoryW() const { return CopyHistory() ? common::ClipboardText(ClipboardOwner()) : L"<busy>"; }

std::string Host::HistoryA() const { return CopyHistory() ? common::ClipboardAnsiText(ClipboardOwner()) : "<busy>"; }

// Splits on CR LF only: "a\r\n\r\nb" gives "a", "", "b", and a final CR LF adds no empty last
// line. A history ended with CR or LF alone comes back as one line.
std::vector<std::wstring> Host::HistoryLines() const {
    std::vector<std::wstring> lines;
    const std::wstring text = HistoryW();
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find(L"\r\n", start);
        lines.push_back(text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        if (end == std::wstring::npos) break;
        start = end + 2;
    }
    return lines;
}

// Trailing empty lines are skipped; empty when every line is empty.
std::wstring Host::LastHistoryLine() const {
    const std::vector<std::wstring> lines = HistoryLines();
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (!it->empty()) return *it;
    }
    return {};
}

std::vector<LogRecord> Host::Log() const { return ReadHostLog(log_); }

std::vector<LogRecord> Host::LogOf(const char* kind) const { return OfKind(Log(), kind); }

// Records before index skip are ignored, so a caller can pass the count taken before an action to
// wait only for new records. The whole log is reread on every 20 ms poll.
bool Host::WaitForLog(const char* kind, std::size_t skip, DWORD timeout_ms) const {
    return WaitFor(
        timeout_ms,
        [&] {
            const std::vector<LogRecord> records = Log();
            for (std::size_t i = skip; i < records.size(); ++i) {
                if (records[i].kind == kind) return true;
            }
            return false;
        },
        20);
}

// If FindWindows never found the frame, it is looked up by title now; with no frame, nothing is
// posted, but the wait still runs. An empty string means the process has ended.
std::string Host::Close(DWORD timeout_ms) {
    if (!process_.Running()) return {};
    HWND frame = frame_;
    for (HWND top : common::TopLevelWindowsOf(process_.Id())) {
        const std::wstring title = Title(top);
        if (!frame && IsFrameTitle(title)) frame = top;
    }
    if (frame) PostMessageW(frame, WM_CLOSE, 0, 0);
    if (!process_.WaitExit(timeout_ms)) {
        return "cadhost.exe did not end within " + std::to_string(timeout_ms / 1000) + " s of WM_CLOSE";
    }
    return {};
}

// ---- Tarvel ----

namespace layout = app::main_window;

// When several top-level windows share the class, the last one listed is returned; null when there
// is none.
HWND TarvelApp::TopLevel(const wchar_t* class_name) const {
    HWND found = nullptr;
    for (HWND top : common::TopLevelWindowsOf(process_.Id())) {
        if (ClassName(top) == class_name) found = top;
    }
    return found;
}

HWND TarvelApp::ApplicationWindow() const { return TopLevel(L"TApplication"); }

// Looks the control up by its layout id; null until the main window is known.
HWND TarvelApp::Control(const app::main_window::ControlLayout& control) const {
    return main_ ? GetDlgItem(main_, control.id) : nullptr;
}

std::string TarvelApp::Start(const std::wstring& exe, const std::wstring& folder, DWORD timeout_ms) {
    if (!process_.Start(exe, {}, folder)) {
        return "Tarvel.exe did not start (CreateProcess failed, error " + std::to_string(GetLastError()) + ")";
    }
    // start_ is set only once the main window is visible and has the Start control, so a hidden or
    // half-built window keeps the poll going.
    const bool shown = WaitFor(timeout_ms, [&] {
        if (!process_.Running()) return true;
        main_ = TopLevel(L"TTarvelF");
        start_ = main_ && IsWindowVisible(main_) ? Control(layout::kStart) : nullptr;
        return start_ != nullptr;
    });
    if (!process_.Running()) {
        return "Tarvel.exe ended before its window appeared (exit code " + std::to_string(process_.ExitCode()) + ")";
    }
    // Tells a missing window apart from a window without its Start button.
    if (!shown && !main_) {
        return "Tarvel.exe showed no window of class TTarvelF within " + std::to_string(timeout_ms / 1000) + " s";
    }
    if (!shown) return "Tarvel's window has no bStart button (id " + std::to_string(layout::kStart.id) + ")";
    return {};
}

// Options 1 to 3 index kOptions. After the click, the chosen radio must be checked and every other
// option unchecked.
std::string TarvelApp::CheckOption(int option) const {
    if (option < 1 || option > 3) return "no tier option " + std::to_string(option);
    const layout::ControlLayout& ob = *layout::kOptions[option - 1];
    const std::string name = ToUtf8(ob.name);
    HWND radio = Control(ob);
    if (!radio) return "Tarvel's window has no " + name + " (\"" + ToUtf8(ob.caption) + "\")";
    DWORD_PTR ignored = 0;
    if (!SendMessageTimeoutW(radio, BM_CLICK, 0, 0, SMTO_NORMAL, 5000, &ignored)) {
        return "BM_CLICK on " + name + " did not return";
    }
    if (SendMessageW(radio, BM_GETCHECK, 0, 0) != BST_CHECKED) return name + " is not checked after its click";
    for (const layout::ControlLayout* other : layout::kOptions) {
        if (other == &ob) continue;
        HWND w = Control(*other);
        if (w && SendMessageW(w, BM_GETCHECK, 0, 0) == BST_CHECKED) {
            return ToUtf8(other->name) + " is still checked after " + name + " was clicked";
        }
    }
    return {};
}

std::string TarvelApp::PressStart(DWORD timeout_ms) const {
    DWORD_PTR ignored = 0;
    // Cleared first, so the error read after a failure is the one the send set.
    SetLastError(0);
    // BM_CLICK returns only after Tarvel has handled the click, so timeout_ms bounds the whole run
    // it starts.
    if (SendMessageTimeoutW(start_, BM_CLICK, 0, 0, SMTO_NORMAL, timeout_ms, &ignored)) return {};
    const DWORD error = GetLastError();
    if (error == ERROR_TIMEOUT) return "did not end within " + std::to_string(timeout_ms / 1000) + " s";
    return "BM_CLICK on bStart failed (error " + std::to_string(error) + ")";
}

// WM_CLOSE goes to the main window found by Start; an empty string means the process ended within
// timeout_ms.
std::string TarvelApp::Close(DWORD timeout_ms) {
    if (!process_.Running()) return {};
    PostMessageW(main_, WM_CLOSE, 0, 0);
    if (!process_.WaitExit(timeout_ms)) {
        return "Tarvel.exe did not end within " + std::to_string(timeout_ms / 1000) + " s of WM_CLOSE";
    }
    return {};
}

}  // namespace tarvel::driver
