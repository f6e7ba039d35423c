/*
 * Sets up each window test with a fresh application, main window and instructions window, and
 * plays scripted steps from a timer that has no window, so its ticks run inside whatever loop is
 * dispatching, a modal one included. Play fills the queue and Tick runs one step per 40 ms tick,
 * stopping the timer on the first tick that finds the queue empty. TearDown clears the queue,
 * frees the forms before the application and drains leftover messages.
 */
#include "app_fixture.h"

#include "support/win32/text.h"
#include "tools/common/wait.h"

namespace tarvel::app::testing {

namespace {
std::deque<std::function<void()>> g_steps;
UINT_PTR g_timer = 0;
}  // namespace

void TimerScript::Play(std::deque<std::function<void()>> steps) {
    g_steps = std::move(steps);
    // Play replaces any steps still queued, and the timer is set only when none runs, so a second
    // Play never starts a second timer.
    if (!g_timer) g_timer = SetTimer(nullptr, 0, 40, &TimerScript::Tick);
}

bool TimerScript::Done() { return g_steps.empty(); }

void CALLBACK TimerScript::Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (g_steps.empty()) {
        KillTimer(nullptr, g_timer);
        g_timer = 0;
        return;
    }
    // The step leaves the queue before it runs, so a step that opens a modal loop does not run
    // again on the ticks that loop dispatches.
    auto step = std::move(g_steps.front());
    g_steps.pop_front();
    step();
}

void AppTest::SetUp() {
    link.present = false;
    application = std::make_unique<Application>(GetModuleHandleW(nullptr));
    application->SetTitle(L"Tarvel");
    // The lambda reads the `run` member at call time, so a test that reassigns `run` after SetUp
    // changes what Start does.
    main = std::make_unique<TTarvelF>(*application, link,
                                      [this](tarvel::CadLink& l, tarvel::RunWindow& w) { return run(l, w); });
    main->Create();
    TarvelF = main.get();
    // The instructions window is owned by the main window's handle, so it is made after the main
    // window.
    about = std::make_unique<TAboutBox>(*application, main->Handle(), GetModuleHandleW(nullptr));
    about->Create();
    AboutBox = about.get();
    ShowWindow(main->Handle(), SW_SHOWNORMAL);
    application->ShowTaskBarButton();
    Pump(20);
}

void AppTest::TearDown() {
    g_steps.clear();
    AboutBox = nullptr;
    TarvelF = nullptr;
    about.reset();
    main.reset();
    application.reset();
    // A quit request left by a test must not reach the next one.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

RECT RectInParent(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    // Both corners go from screen to parent-client coordinates: a window at (110,220)-(210,270)
    // under a client origin at (100,200) gives (10,20)-(110,70).
    MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

RECT ClientRect(HWND window) {
    RECT r{};
    GetClientRect(window, &r);
    return r;
}

::testing::AssertionResult IsDialogFrame(HWND window, const wchar_t* class_name, const wchar_t* caption, int width,
                                         int height) {
    std::string wrong;
    if (ClassName(window) != class_name) wrong += " class " + win32::ToUtf8(ClassName(window)) + ";";
    if (WindowText(window) != caption) wrong += " caption " + win32::ToUtf8(WindowText(window)) + ";";
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    if (!(style & WS_CAPTION) || !(style & WS_SYSMENU)) wrong += " no caption with a close box;";
    if (style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) wrong += " a minimise or maximise box;";
    if (style & WS_THICKFRAME) wrong += " resizable;";
    if (!(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME)) wrong += " no dialog frame;";
    const RECT client = ClientRect(window);
    // The client rectangle's left and top are 0, so right and bottom are its width and height.
    if (client.right != width || client.bottom != height) {
        wrong += " client " + std::to_string(client.right) + "x" + std::to_string(client.bottom) + ";";
    }
    if (wrong.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "wrong:" << wrong;
}

void Pump(DWORD ms) {
    const ULONGLONG start = common::Now();
    // The loop pumps at least once, even for 0 ms.
    do {
        common::PumpMessages();
        Sleep(5);
    } while (common::Now() - start < ms);
}

}  // namespace tarvel::app::testing
