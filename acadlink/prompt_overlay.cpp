/*
 * Paints a one-line prompt straight onto another window's drawing surface and tells whether that
 * window can be seen on a monitor. DrawPromptText draws the text at the window's bottom-left in
 * the prompt colours; PaneOnScreen is the test to make before relying on that painting.
 */
#include "acadlink/prompt_overlay.h"

#include <limits>

#include "support/checked.h"
#include "support/win32/owner.h"

namespace tarvel {

void DrawPromptText(HWND window, const std::string& message) {
    if (!window || !IsWindow(window)) return;
    RECT rect{};
    if (!GetWindowRect(window, &rect)) return;
    const std::int32_t height = CheckedSub(rect.bottom, rect.top);

    const win32::WindowDc owned = win32::GetWindowDc(window);
    if (!owned) return;
    const HDC dc = owned.value().held;
    // A text longer than an int can count is cut to the int maximum, the most the ANSI text calls
    // accept.
    const int length = message.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())
                           ? std::numeric_limits<int>::max()
                           : static_cast<int>(message.size());
    SIZE extent{};
    GetTextExtentPoint32A(dc, message.data(), length, &extent);
    SetBkColor(dc, kPromptBackColor);
    SetTextColor(dc, kPromptTextColor);
    // Bottom-aligned: a window 120 high and text 16 high put the text's top at 104.
    TextOutA(dc, 0, CheckedSub(height, extent.cy), message.data(), length);
}

bool PaneOnScreen(HWND pane) {
    // IsWindowVisible answers for the pane's ancestors as well.
    if (!pane || !IsWindow(pane) || !IsWindowVisible(pane)) return false;
    const HWND top = GetAncestor(pane, GA_ROOT);
    if (!top || IsIconic(top)) return false;
    RECT rect{};
    if (!GetWindowRect(pane, &rect) || IsRectEmpty(&rect)) return false;
    return MonitorFromRect(&rect, MONITOR_DEFAULTTONULL) != nullptr;
}

}  // namespace tarvel
