/*
 * Provides a small window framework: an Application that owns a zero-size window carrying the
 * task-bar button and runs the message loop, and Forms that build their windows and child controls
 * from a layout given in 96-dpi units. Each Form registers itself with the Application, the first
 * one becoming the main form. The Application routes keyboard messages of registered forms through
 * IsDialogMessage, passes the task bar's restore, minimise and close on to the main form, and
 * finishes start-up work from a timer after the first show. Forms rescale frame, controls and font
 * when their dpi changes, and ShowModal runs a nested loop while the other forms are disabled.
 */
#include "app/forms.h"

#include <algorithm>
#include <utility>

#include "app/error_report.h"
#include "support/errors.h"

namespace tarvel::app {

namespace {
constexpr wchar_t kApplicationClass[] = L"TApplication";
}  // namespace

// Converts a 96-dpi length to `dpi` with rounding: 10 at 144 dpi gives 15.
int ScaleForDpi(int value, UINT dpi) { return MulDiv(value, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI); }

void RegisterWindowClass(HINSTANCE instance, const wchar_t* name, WNDPROC procedure, UINT style, HBRUSH background,
                         HICON icon) {
    WNDCLASSEXW wc{};
    // A class already registered under this name for the instance stands as it is, and the other
    // arguments are ignored.
    if (GetClassInfoExW(instance, name, &wc)) return;
    // Cleared again, since the failed lookup may have written into it.
    wc = WNDCLASSEXW{};
    wc.cbSize = sizeof wc;
    wc.style = style;
    wc.lpfnWndProc = procedure;
    wc.hInstance = instance;
    wc.hIcon = icon;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    RegisterClassExW(&wc);
}

// Gives the highest dpi, from `dpi` down to 96, at which the scaled client plus the frame fits the
// work area; it never goes below 96, even when nothing fits. Example: client 400 wide, frame 16,
// work 600, dpi 192: 800+16 is too wide; stepping down, 141 gives 588+16=604 and 140 gives
// 583+16=599, so 140 (height fitting).
UINT FitLayoutDpi(UINT dpi, SIZE client96, SIZE frame, SIZE work) {
    auto fits = [&](UINT d) {
        return ScaleForDpi(client96.cx, d) + frame.cx <= work.cx && ScaleForDpi(client96.cy, d) + frame.cy <= work.cy;
    };
    UINT layout = dpi;
    while (layout > USER_DEFAULT_SCREEN_DPI && !fits(layout)) --layout;
    return layout;
}

// Left and top are scaled on their own and the size is added to them, so left 10 and width 10 at
// 144 dpi give left 15 and right 30.
RECT ScaleRect(const Rect96& rect, UINT dpi) {
    const int left = ScaleForDpi(rect.left, dpi);
    const int top = ScaleForDpi(rect.top, dpi);
    return RECT{left, top, left + ScaleForDpi(rect.width, dpi), top + ScaleForDpi(rect.height, dpi)};
}

// ---------------------------------------------------------------- Application

Application::Application(HINSTANCE instance) : instance_(instance) {
    RegisterWindowClass(instance_, kApplicationClass, &BoundWindowProc<Application>, 0, nullptr,
                        LoadIconW(instance_, L"MAINICON"));
    // A window of no size in the middle of the screen: unowned, so it takes
    // the task-bar button, and the forms it owns take none. It is shown once
    // the main form is on the screen (ShowTaskBarButton).
    handle_ = CreateWindowExW(0, kApplicationClass, L"", WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX,
                              GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0, nullptr,
                              nullptr, instance_, this);
}

void Application::ShowTaskBarButton() {
    // Shown without taking the activation, and only once: later calls change nothing while it is
    // visible.
    if (handle_ && !IsWindowVisible(handle_)) ShowWindow(handle_, SW_SHOWNOACTIVATE);
}

void Application::RestoreTaskBarButton() {
    // Only a minimised window is shown again (after SC_MINIMIZE minimised it), still without
    // activation.
    if (handle_ && IsIconic(handle_)) ShowWindow(handle_, SW_SHOWNOACTIVATE);
}

Application::~Application() {
    if (handle_) {
        SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);
        DestroyWindow(handle_);
    }
}

void Application::SetTitle(const std::wstring& title) {
    title_ = title;
    // The title is kept even without a window, as the caption of error reports.
    if (handle_) SetWindowTextW(handle_, title_.c_str());
}

namespace {
constexpr UINT_PTR kSettleTimer = 1;
}  // namespace

// Shows the main form and hands the foreground to it, then puts `shown` and the task-bar button
// off to Settle.
void Application::Run(const std::function<void()>& shown) {
    if (main_form_ && main_form_->Handle()) {
        ShowWindow(main_form_->Handle(), SW_SHOWNORMAL);
        UpdateWindow(main_form_->Handle());
        SetForegroundWindow(main_form_->Handle());
    }
    // The rest would only compete with the first paint for the processor
    // (and with the window server, which every program on the desktop
    // shares): it comes a moment later.
    after_showing_ = shown;
    settled_ = false;
    // Without a window or a timer, the deferred work runs at once instead.
    if (!handle_ || !SetTimer(handle_, kSettleTimer, kSettleMs, nullptr)) Settle();
    MSG msg;
    // A nested ProcessMessages that removed WM_QUIT sets terminated_, which ends this loop too.
    while (!terminated_) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            terminated_ = true;
            break;
        }
        // A GetMessage error ends the loop without marking the application terminated.
        if (got < 0) break;
        HandleMessage(msg);
    }
}

// The first call kills the timer and shows the task-bar button; each call runs the pending work if
// there still is some.
void Application::Settle() {
    if (!settled_) {
        settled_ = true;
        if (handle_) KillTimer(handle_, kSettleTimer);
        ShowTaskBarButton();
    }
    // Kept until it has run whole: when it fails (its error is reported),
    // the next call tries again.
    if (after_showing_) {
        after_showing_();
        after_showing_ = nullptr;
    }
}

// Drains the queue without waiting. A WM_QUIT met here is removed from the queue, so it is
// recorded in terminated_ for Run to see; messages behind it stay queued.
void Application::ProcessMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            terminated_ = true;
            break;
        }
        HandleMessage(msg);
    }
}

// Posts WM_QUIT to the calling thread; whichever loop takes it ends, and a modal loop posts it on
// again.
void Application::Terminate() { PostQuitMessage(0); }

void Application::HandleMessage(MSG& msg) {
    // Key messages whose top-level window is a registered form go to the dialog manager first, for
    // Tab, arrows and Enter; what it takes is neither translated nor dispatched.
    if (msg.hwnd && msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) {
        HWND root = GetAncestor(msg.hwnd, GA_ROOT);
        if (root && FindForm(root) && IsDialogMessageW(root, &msg)) return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

// The active window when it is a registered form, else the main form, else the application window.
HWND Application::OwnerForReports() const {
    HWND active = GetActiveWindow();
    if (active && FindForm(active)) return active;
    if (main_form_ && main_form_->Handle()) return main_form_->Handle();
    return handle_;
}

void Application::HandleException() { ReportCurrentException(OwnerForReports(), title_); }

// The first form added becomes the main form; no check is made against adding a form twice.
void Application::AddForm(Form* form) {
    forms_.push_back(form);
    if (!main_form_) main_form_ = form;
}

void Application::RemoveForm(Form* form) {
    // Every entry of the form goes; removing the main form leaves none, and no other form takes
    // its place.
    forms_.erase(std::remove(forms_.begin(), forms_.end(), form), forms_.end());
    if (main_form_ == form) main_form_ = nullptr;
}

Form* Application::FindForm(HWND window) const {
    for (Form* form : forms_) {
        if (form->Handle() == window) return form;
    }
    return nullptr;
}

void Application::RestoreMainForm() {
    if (!main_form_ || !main_form_->Handle()) return;
    HWND main = main_form_->Handle();
    RestoreTaskBarButton();
    // The button's window leaves its minimised state before the main form is restored and brought
    // forward.
    if (IsIconic(main)) ShowWindow(main, SW_RESTORE);
    // A modal form shown from the main form takes the activation.
    HWND popup = GetLastActivePopup(main);
    SetForegroundWindow(popup && IsWindowVisible(popup) ? popup : main);
}

LRESULT Application::WindowMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_SYSCOMMAND:
            // The low four bits of a system command are the system's own, so they are masked off.
            switch (wparam & 0xFFF0) {
                case SC_RESTORE:
                    if (!hold_minimised_) RestoreMainForm();
                    return 0;
                case SC_MINIMIZE:
                    // The task-bar button of the active program: minimised,
                    // and not brought straight back by the activation of
                    // this window that the minimise makes. This window, the
                    // button's, is minimised too, so that the task bar's
                    // next click on the button restores (SC_RESTORE) rather
                    // than minimising again, as a Windows program's button
                    // does.
                    if (main_form_ && main_form_->Handle()) {
                        // The earlier hold is saved and put back, so a minimise that comes during
                        // a run's hold does not end that hold.
                        const bool held = hold_minimised_;
                        hold_minimised_ = true;
                        ShowWindow(main_form_->Handle(), SW_MINIMIZE);
                        ShowWindow(handle_, SW_SHOWMINNOACTIVE);
                        // The activations these minimises cause are handled here, while the hold
                        // still keeps them from restoring.
                        ProcessMessages();
                        hold_minimised_ = held;
                    }
                    return 0;
                case SC_CLOSE:
                    // Posted to the main form, so its own WM_CLOSE handling decides what closing
                    // means.
                    if (main_form_ && main_form_->Handle()) PostMessageW(main_form_->Handle(), WM_CLOSE, 0, 0);
                    return 0;
            }
            break;
        case WM_ACTIVATE:
            // The task-bar button and Alt+Tab activate this window: hand the
            // activation on to the main form, restoring it when it is
            // minimised. Windows also activates this window, the owner, when
            // it minimises the main form: while that is held the activation
            // stays here.
            if (LOWORD(wparam) != WA_INACTIVE && !hold_minimised_) {
                RestoreMainForm();
                return 0;
            }
            break;
        case WM_CLOSE:
            if (main_form_ && main_form_->Handle()) PostMessageW(main_form_->Handle(), WM_CLOSE, 0, 0);
            return 0;
        case WM_TIMER:
            // The settle timer; other timers go to DefWindowProc.
            if (wparam == kSettleTimer) {
                Settle();
                return 0;
            }
            break;
    }
    return DefWindowProcW(handle_, message, wparam, lparam);
}

// ---------------------------------------------------------------- Form

Form::Form(Application& app, const FormLayout& layout, HWND owner) : app_(app), layout_(layout), owner_(owner) {}

// Makes the window once; a call while it exists does nothing. The window starts at the layout's
// 96-dpi size, then ApplyDpi rescales it to its dpi before OnCreate adds the controls.
void Form::Create() {
    if (handle_) return;
    RegisterWindowClass(app_.Instance(), layout_.class_name, &BoundWindowProc<Form>, CS_DBLCLKS,
                        reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1), LoadIconW(app_.Instance(), L"MAINICON"));
    // The layout gives the client size; AdjustWindowRectEx turns it into the outer size.
    RECT frame{0, 0, layout_.bounds.width, layout_.bounds.height};
    AdjustWindowRectEx(&frame, layout_.style, FALSE, layout_.ex_style);
    // Made hidden whatever the layout's style says. The result is not assigned to handle_: handle_
    // is set during creation, from the `this` passed last.
    CreateWindowExW(layout_.ex_style, layout_.class_name, layout_.caption, layout_.style & ~WS_VISIBLE,
                    layout_.bounds.left, layout_.bounds.top, frame.right - frame.left, frame.bottom - frame.top, owner_,
                    nullptr, app_.Instance(), this);
    if (!handle_) throw tarvel::Error("ウィンドウを作成できません");
    app_.AddForm(this);
    try {
        // GetDpiForWindow gives 0 on failure, which ApplyDpi takes as 96.
        ApplyDpi(GetDpiForWindow(handle_), nullptr);
        OnCreate();
    } catch (...) {
        // Not half made: a later Create starts again from nothing.
        TakeDown();
        throw;
    }
}

void Form::TakeDown() {
    // The form leaves the application before its window is destroyed, so MainForm() no longer
    // names it and a WM_DESTROY reaching HandleMessage does not end the program.
    app_.RemoveForm(this);
    if (handle_) {
        const HWND window = std::exchange(handle_, nullptr);
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        DestroyWindow(window);
    }
    // The controls were children of the destroyed window; only their entries are left to clear.
    controls_.clear();
    laid_out_ = false;
}

Form::~Form() { TakeDown(); }

HWND Form::AddControl(const std::wstring& name, const wchar_t* class_name, const wchar_t* caption, DWORD style,
                      const Rect96& rect, int id, void* param) {
    // Placed at the form's current layout dpi; the 96-dpi rectangle is kept so ApplyDpi can place
    // it again at another dpi.
    const RECT r = ScaleRect(rect, dpi_);
    HWND control = CreateWindowExW(0, class_name, caption, WS_CHILD | WS_VISIBLE | style, r.left, r.top,
                                   r.right - r.left, r.bottom - r.top, handle_,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), app_.Instance(), param);
    if (control) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_.value()), FALSE);
    // The entry is stored even when creation failed, with a null handle.
    controls_.push_back(ControlEntry{name, id, control, rect});
    return control;
}

// A linear search by name; with duplicate names the first one added wins.
const Form::ControlEntry* Form::Find(const std::wstring& name) const {
    for (const ControlEntry& entry : controls_) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

HWND Form::Control(const std::wstring& name) const {
    const ControlEntry* entry = Find(name);
    return entry ? entry->handle : nullptr;
}

int Form::ControlId(const std::wstring& name) const {
    const ControlEntry* entry = Find(name);
    // 0 for a name that is not there.
    return entry ? entry->id : 0;
}

std::vector<std::wstring> Form::ControlNames() const {
    std::vector<std::wstring> names;
    for (const ControlEntry& entry : controls_) names.push_back(entry.name);
    return names;
}

void Form::ApplyDpi(UINT dpi, const RECT* suggested) {
    if (!handle_) return;
    // A dpi of 0 counts as 96.
    if (dpi == 0) dpi = USER_DEFAULT_SCREEN_DPI;
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(handle_, GWL_STYLE));
    const DWORD ex_style = static_cast<DWORD>(GetWindowLongPtrW(handle_, GWL_EXSTYLE));
    // The frame is the system's, at the window's dpi; what it holds is drawn
    // at the layout's.
    RECT border{0, 0, 0, 0};
    AdjustWindowRectExForDpi(&border, style, FALSE, ex_style, dpi);
    // The layout dpi comes from the window's dpi and the border's size at that dpi, so it can
    // differ from the window's dpi.
    dpi_ = LayoutDpi(dpi, SIZE{border.right - border.left, border.bottom - border.top});
    RECT frame{0, 0, ScaleForDpi(layout_.bounds.width, dpi_), ScaleForDpi(layout_.bounds.height, dpi_)};
    AdjustWindowRectExForDpi(&frame, style, FALSE, ex_style, dpi);
    RECT placed{};
    GetWindowRect(handle_, &placed);
    POINT at{placed.left, placed.top};  // once laid out, where it is
    // A WM_DPICHANGED suggestion is followed; before the first layout the layout's position is
    // scaled at the window's dpi.
    if (suggested) {
        at = POINT{suggested->left, suggested->top};
    } else if (!laid_out_) {
        at = POINT{ScaleForDpi(layout_.bounds.left, dpi), ScaleForDpi(layout_.bounds.top, dpi)};
    }
    // SetWindowPos is skipped when place and size are already right.
    if (placed.left != at.x || placed.top != at.y || placed.right - placed.left != frame.right - frame.left ||
        placed.bottom - placed.top != frame.bottom - frame.top) {
        SetWindowPos(handle_, nullptr, at.x, at.y, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Where the frame the system draws differs from the computed one, the
    // client area is what must come out right: correct by the difference.
    RECT window{}, client{};
    GetWindowRect(handle_, &window);
    GetClientRect(handle_, &client);
    // Example: a layout 300 wide at layout dpi 120 needs a client 375 wide; a client of 373 gives
    // dx 2, and the window grows by 2.
    const int dx = ScaleForDpi(layout_.bounds.width, dpi_) - client.right;
    const int dy = ScaleForDpi(layout_.bounds.height, dpi_) - client.bottom;
    if (dx != 0 || dy != 0) {
        SetWindowPos(handle_, nullptr, 0, 0, window.right - window.left + dx, window.bottom - window.top + dy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    laid_out_ = true;

    // A negative height asks for the character height rather than the cell height.
    win32::Font font(CreateFontW(-ScaleForDpi(layout_.font.height, dpi_), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                 layout_.font.charset, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                 DEFAULT_PITCH | FF_DONTCARE, layout_.font.face));
    for (const ControlEntry& entry : controls_) {
        const RECT r = ScaleRect(entry.rect, dpi_);
        SetWindowPos(entry.handle, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageW(entry.handle, WM_SETFONT, reinterpret_cast<WPARAM>(font.value()), TRUE);
    }
    // font_ is replaced only after every control has been given the new font.
    font_ = std::move(font);
    OnDpiChanged();
}

int Form::ShowModal() {
    // Returns 0 without a window or when this form is already modal, so the loop is never entered
    // twice.
    if (!handle_ || modal_) return 0;
    OnShowModal();
    std::vector<HWND> disabled;
    // Only forms that were enabled are disabled and remembered; those already disabled stay so
    // afterwards.
    for (Form* form : app_.Forms()) {
        if (form != this && form->Handle() && IsWindowEnabled(form->Handle())) {
            EnableWindow(form->Handle(), FALSE);
            disabled.push_back(form->Handle());
        }
    }
    modal_ = true;
    modal_result_ = 0;
    ShowWindow(handle_, SW_SHOWNORMAL);
    SetForegroundWindow(handle_);
    if (HWND first = GetNextDlgTabItem(handle_, nullptr, FALSE)) SetFocus(first);

    MSG msg;
    // Ends when a result is set (WM_CLOSE sets IDCANCEL) or the window goes away.
    while (modal_result_ == 0 && handle_) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0) {
            // The program is ending: leave the quit request to the outer loop.
            if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
            modal_result_ = IDCANCEL;
            break;
        }
        app_.HandleMessage(msg);
    }
    // Enabled again before hiding, so the activation returns to them.
    for (HWND window : disabled) {
        if (IsWindow(window)) EnableWindow(window, TRUE);
    }
    if (handle_) ShowWindow(handle_, SW_HIDE);
    modal_ = false;
    return modal_result_;
}

LRESULT Form::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_COMMAND:
            OnCommand(LOWORD(wparam), HIWORD(wparam), reinterpret_cast<HWND>(lparam));
            return 0;
        case WM_DPICHANGED:
            // The low word of wparam is the new dpi; lparam is the rectangle Windows suggests.
            ApplyDpi(LOWORD(wparam), reinterpret_cast<const RECT*>(lparam));
            return 0;
        case WM_CLOSE:
            // Closing the main form destroys it, and its WM_DESTROY ends the program; a modal form
            // ends its loop with IDCANCEL; any other form only hides and can be shown again.
            if (app_.MainForm() == this) {
                DestroyWindow(handle_);
            } else if (modal_) {
                modal_result_ = IDCANCEL;
            } else {
                ShowWindow(handle_, SW_HIDE);
            }
            return 0;
        case WM_DESTROY:
            if (app_.MainForm() == this) app_.Terminate();
            return 0;
    }
    return DefWindowProcW(handle_, message, wparam, lparam);
}

}  // namespace tarvel::app
