#include "acadlink/pointer_prompt.h"

#include <shellscalingapi.h>

#include <exception>
#include <mutex>
#include <thread>

#include "acadlink/prompt_overlay.h"
#include "support/win32/owner.h"
#include "support/win32/text.h"

namespace tarvel {

namespace {

constexpr wchar_t kClassName[] = L"TarvelPointerPrompt";
// Topmost, never activated, no task-bar button (a tool window), and
// click-through: a layered window that is also transparent is passed over
// when Windows looks for the window under the pointer.
constexpr DWORD kExStyle = WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_LAYERED | WS_EX_TRANSPARENT;

constexpr UINT kShowMessage = WM_APP + 1;    // show the pending text at the pointer
constexpr UINT kHideMessage = WM_APP + 2;    // hide, stop following
constexpr UINT kFollowMessage = WM_APP + 3;  // posted by the hook: the pointer moved
constexpr UINT_PTR kPollTimer = 1;           // follows the pointer when no hook could be set
constexpr UINT kPollMs = 50;
// The window's thread does nothing slow: a bound that is never reached
// unless the process is in trouble.
constexpr UINT kSendBoundMs = 2000;
constexpr DWORD kStartBoundMs = 10000;

// In 96-dpi pixels: the gap between the pointer and the window, the space
// around the text, the border.
constexpr int kRightOfPointer = 16;
constexpr int kBelowPointer = 20;
constexpr int kOtherSideGap = 6;
constexpr int kPaddingX = 6;
constexpr int kPaddingY = 3;
constexpr int kBorder = 1;

int Scale(int value, UINT dpi) { return MulDiv(value, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI); }

// The monitor's dpi. shcore.dll is loaded here, when a prompt first shows
// beside the pointer, not with Tarvel: every DLL the program imports is
// loaded at its start.
UINT MonitorDpi(HMONITOR monitor) {
    using GetDpi = HRESULT(WINAPI*)(HMONITOR, MONITOR_DPI_TYPE, UINT*, UINT*);
    static const GetDpi get_dpi = [] {
        const HMODULE shcore = LoadLibraryW(L"shcore.dll");
        return shcore ? reinterpret_cast<GetDpi>(reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))
                      : nullptr;
    }();
    UINT x = USER_DEFAULT_SCREEN_DPI, y = USER_DEFAULT_SCREEN_DPI;
    if (!get_dpi || FAILED(get_dpi(monitor, MDT_EFFECTIVE_DPI, &x, &y)) || x == 0) return GetDpiForSystem();
    return x;
}

// The user's UI font (the message font of the system's metrics) at `dpi`.
HFONT UiFont(UINT dpi) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) {
        metrics.cbSize = sizeof metrics;
        if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return nullptr;
        metrics.lfMessageFont.lfHeight =
            MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(dpi), static_cast<int>(GetDpiForSystem()));
    }
    return CreateFontIndirectW(&metrics.lfMessageFont);
}

}  // namespace

// Everything below Impl runs on the window's own thread, but for what
// Show, Hide and the destructor hand over: the text under the lock, and the
// messages sent or posted to the window.
struct PointerPrompt::Impl {
    std::thread thread;
    HWND window = nullptr;  // set by the thread before `ready`
    DWORD thread_id = 0;    // the same
    win32::Handle ready;
    std::mutex lock;
    std::wstring pending;  // under `lock`: the text the next show takes

    // The thread's own.
    std::wstring text;
    win32::Font font;
    UINT font_dpi = 0;
    SIZE size{};
    bool shown = false;
    win32::Hook hook;
    POINT pointer{};
    bool follow_posted = false;

    bool Start();
    void Run() noexcept;
    LRESULT Message(UINT message, WPARAM wparam, LPARAM lparam);
    void ShowAtPointer();
    void Hide();
    void MoveTo(POINT at);
    void Measure(UINT dpi);
    void Paint();
    void FollowPointer();
};

namespace {

// The prompt of this thread, for the hook, which has no other way to it.
thread_local PointerPrompt::Impl* t_prompt = nullptr;

LRESULT CALLBACK FollowHook(int code, WPARAM wparam, LPARAM lparam) {
    // Only noted here: the hook must return at once, whatever it costs to
    // move the window.
    PointerPrompt::Impl* prompt = t_prompt;
    if (code == HC_ACTION && wparam == WM_MOUSEMOVE && prompt && prompt->shown) {
        prompt->pointer = reinterpret_cast<const MSLLHOOKSTRUCT*>(lparam)->pt;
        if (!prompt->follow_posted) {
            prompt->follow_posted = PostMessageW(prompt->window, kFollowMessage, 0, 0) != FALSE;
        }
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

LRESULT CALLBACK PromptProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams));
    }
    auto* prompt = reinterpret_cast<PointerPrompt::Impl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!prompt || !prompt->window) return DefWindowProcW(window, message, wparam, lparam);
    try {
        return prompt->Message(message, wparam, lparam);
    } catch (...) {
        // Nothing it does throws but a failed allocation; the prompt then
        // shows what it showed before.
        return 0;
    }
}

}  // namespace

bool PointerPrompt::Impl::Start() {
    if (thread.joinable()) return window != nullptr;
    ready.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!ready) return false;
    try {
        thread = std::thread([this] { Run(); });
    } catch (const std::exception&) {
        return false;  // no thread: no prompt beside the pointer
    }
    return WaitForSingleObject(ready.value(), kStartBoundMs) == WAIT_OBJECT_0 && window != nullptr;
}

void PointerPrompt::Impl::Run() noexcept {
    t_prompt = this;
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = PromptProc;
    wc.hInstance = instance;
    wc.lpszClassName = kClassName;
    RegisterClassW(&wc);  // fails harmlessly when an earlier prompt registered it
    const HWND made =
        CreateWindowExW(kExStyle, kClassName, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, instance, this);
    if (made) SetLayeredWindowAttributes(made, 0, 255, LWA_ALPHA);
    window = made;
    thread_id = GetCurrentThreadId();
    SetEvent(ready.value());
    if (!made) return;
    // Until the destructor's WM_QUIT.
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    Hide();
    DestroyWindow(made);
    t_prompt = nullptr;
}

LRESULT PointerPrompt::Impl::Message(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case kShowMessage:
            ShowAtPointer();
            return 1;
        case kHideMessage:
            Hide();
            return 1;
        case kFollowMessage:
            follow_posted = false;
            if (shown) MoveTo(pointer);
            return 0;
        case WM_TIMER:
            if (wparam == kPollTimer) FollowPointer();
            return 0;
        case WM_PAINT:
            Paint();
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_NCHITTEST:
            return HTTRANSPARENT;
        case WM_MOUSEACTIVATE:
            return MA_NOACTIVATE;
        case WM_DPICHANGED:
            return 0;  // the window sizes and places itself at each move
        case WM_CLOSE:
            return 0;  // it goes when Tarvel ends (the destructor), not before
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

void PointerPrompt::Impl::ShowAtPointer() {
    {
        const std::lock_guard<std::mutex> hold(lock);
        text = pending;
    }
    SetWindowTextW(window, text.c_str());
    font_dpi = 0;  // measured anew for the new text
    POINT at{};
    GetCursorPos(&at);
    pointer = at;
    MoveTo(at);
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    InvalidateRect(window, nullptr, FALSE);
    shown = true;
    if (!hook) {
        hook.reset(SetWindowsHookExW(WH_MOUSE_LL, FollowHook, GetModuleHandleW(nullptr), 0));
        if (!hook) SetTimer(window, kPollTimer, kPollMs, nullptr);
    }
}

void PointerPrompt::Impl::Hide() {
    shown = false;
    hook.reset();
    KillTimer(window, kPollTimer);
    ShowWindow(window, SW_HIDE);
}

void PointerPrompt::Impl::FollowPointer() {
    POINT at{};
    if (!shown || !GetCursorPos(&at) || (at.x == pointer.x && at.y == pointer.y)) return;
    pointer = at;
    MoveTo(at);
}

void PointerPrompt::Impl::Measure(UINT dpi) {
    win32::Font made(UiFont(dpi));
    if (made) font = std::move(made);
    font_dpi = dpi;
    const win32::WindowDc dc = win32::GetWindowDc(window);
    SIZE extent{};
    if (dc) {
        const win32::Selection selected = font ? win32::Select(dc.value().held, font.value()) : win32::Selection();
        GetTextExtentPoint32W(dc.value().held, text.c_str(), static_cast<int>(text.size()), &extent);
    }
    size.cx = extent.cx + 2 * (Scale(kPaddingX, dpi) + kBorder);
    size.cy = extent.cy + 2 * (Scale(kPaddingY, dpi) + kBorder);
}

void PointerPrompt::Impl::MoveTo(POINT at) {
    const HMONITOR monitor = MonitorFromPoint(at, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(monitor, &info)) return;
    const UINT dpi = MonitorDpi(monitor);
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    if (dpi != font_dpi) {
        Measure(dpi);
        InvalidateRect(window, nullptr, FALSE);
    } else {
        flags |= SWP_NOSIZE;
    }
    const POINT to = PlaceBeside(at, size, info.rcWork, dpi);
    SetWindowPos(window, nullptr, to.x, to.y, size.cx, size.cy, flags);
}

void PointerPrompt::Impl::Paint() {
    const win32::PaintDc paint = win32::BeginPaintDc(window);
    if (!paint) return;
    const HDC dc = paint.value().dc;
    RECT client{};
    GetClientRect(window, &client);
    const win32::Brush back(CreateSolidBrush(kPromptBackColor));
    FillRect(dc, &client, back.value());
    const win32::Brush edge(CreateSolidBrush(kPromptTextColor));
    FrameRect(dc, &client, edge.value());
    const win32::Selection selected = font ? win32::Select(dc, font.value()) : win32::Selection();
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kPromptTextColor);
    RECT inside = client;
    InflateRect(&inside, -(Scale(kPaddingX, font_dpi) + kBorder), 0);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &inside,
              DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX | DT_NOCLIP);
}

POINT PointerPrompt::PlaceBeside(POINT pointer, SIZE size, const RECT& work, UINT dpi) {
    POINT at{pointer.x + Scale(kRightOfPointer, dpi), pointer.y + Scale(kBelowPointer, dpi)};
    if (at.x + size.cx > work.right) at.x = pointer.x - Scale(kOtherSideGap, dpi) - size.cx;
    if (at.y + size.cy > work.bottom) at.y = pointer.y - Scale(kOtherSideGap, dpi) - size.cy;
    if (at.x < work.left) at.x = work.left;
    if (at.y < work.top) at.y = work.top;
    return at;
}

PointerPrompt::PointerPrompt() : impl_(std::make_unique<Impl>()) {}

PointerPrompt::~PointerPrompt() {
    if (!impl_->thread.joinable()) return;
    if (impl_->window) PostThreadMessageW(impl_->thread_id, WM_QUIT, 0, 0);
    impl_->thread.join();
}

bool PointerPrompt::Show(const std::string& message) {
    if (!impl_->Start()) return false;
    {
        const std::lock_guard<std::mutex> hold(impl_->lock);
        impl_->pending = win32::ToWide(message);
    }
    DWORD_PTR shown = 0;
    return SendMessageTimeoutW(impl_->window, kShowMessage, 0, 0, SMTO_NORMAL, kSendBoundMs, &shown) && shown;
}

void PointerPrompt::Hide() noexcept {
    if (!impl_->window) return;
    DWORD_PTR hidden = 0;
    SendMessageTimeoutW(impl_->window, kHideMessage, 0, 0, SMTO_NORMAL, kSendBoundMs, &hidden);
}

HWND PointerPrompt::Window() const { return impl_->window; }

}  // namespace tarvel
