// The prompt painted on a window of this process, read back pixel by pixel;
// the prompt beside the pointer, where the pane is not on the screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acadlink/pointer_prompt.h"
#include "acadlink/prompt_overlay.h"
#include "tools/common/wait.h"
#include "tools/common/window_list.h"

namespace {

// The test pane's size in pixels; the prompt's text cell has to be shorter than kHeight so that at
// least one row above it can be checked for white.
constexpr int kWidth = 400;
constexpr int kHeight = 60;
// COLORREF is 0x00BBGGRR, so all three colour bytes at 0xFF make white, the colour the class's
// WHITE_BRUSH fills with.
constexpr COLORREF kWhite = 0xFFFFFF;

// A white pane at the top left of the screen, painted before it is returned.
HWND MakeVisibleWindow(int width = kWidth, int height = kHeight) {
    // Each call registers the class again; after the first, RegisterClassW returns 0 because the
    // class exists, and CreateWindowExW goes on with the class already registered.
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    // DefWindowProcW erases with this brush on WM_ERASEBKGND, so an unpainted pane is white in
    // every pixel, the baseline the tests assert before drawing.
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = L"TarvelTestOverlayPane";
    RegisterClassW(&wc);
    // Topmost and at screen origin 0,0: the NullOrDestroyedWindowPaintsNothing test reads the
    // screen over exactly this area.
    HWND w = CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"MountTam", WS_POPUP | WS_VISIBLE, 0, 0, width, height,
                             nullptr, nullptr, wc.hInstance, nullptr);
    // UpdateWindow sends WM_PAINT at once, the pump handles what is left, and GdiFlush pushes
    // batched GDI work out, so the white is on the surface before any census.
    UpdateWindow(w);
    tarvel::common::PumpMessages();
    GdiFlush();
    return w;
}

// Pixels sorted by colour: the prompt's background, pure black text, the pane's white, and
// anything else, such as anti-aliased glyph edges.
struct Census {
    int back = 0;
    int text = 0;
    int white = 0;
    int other = 0;
};

// The window's pixels in one copy, as COLORREF values.
Census Count(HWND w, RECT r) {
    Census c;
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height makes the DIB top-down, so pixel i is at row i / width, column i % width.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    // At 32 bits a row needs no padding, and each pixel is four bytes in the order blue, green,
    // red, unused.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC dc = GetDC(w);
    HDC memory = CreateCompatibleDC(dc);
    void* bits = nullptr;
    // The DIB section gives a direct pointer to its pixels, so they are read without GetDIBits.
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    // Copies rect r of the window's client area to 0,0 of the memory bitmap.
    BitBlt(memory, 0, 0, width, height, dc, r.left, r.top, SRCCOPY);
    // GDI may batch the BitBlt; flushing makes the bits complete before the loop reads them.
    GdiFlush();
    const auto* px = static_cast<const unsigned char*>(bits);
    for (int i = 0; i < width * height; ++i) {
        // The bytes are reordered from B,G,R into a COLORREF; for example 0xFF,0xFF,0xFF gives
        // 0xFFFFFF, which equals kWhite.
        const COLORREF p = RGB(px[4 * i + 2], px[4 * i + 1], px[4 * i]);
        // The background colour is tested first, so a pixel that matched it and another class
        // would count as background.
        if (p == tarvel::kPromptBackColor)
            ++c.back;
        else if (p == 0)
            ++c.text;
        else if (p == kWhite)
            ++c.white;
        else
            ++c.other;
    }
    // The old bitmap goes back into the memory DC before the DIB is deleted, since GDI does not
    // delete a bitmap still selected into a DC.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(w, dc);
    return c;
}

TEST(PromptOverlay, BlackOnLightRedAtTheBottomLeft) {
    const HWND w = MakeVisibleWindow();
    ASSERT_TRUE(w);
    ASSERT_EQ(Count(w, {0, 0, kWidth, kHeight}).white, kWidth * kHeight) << "the window is not white to start with";

    // The extent is measured with the pane DC's font over the same bytes and byte count given to
    // DrawPromptText; the checks below expect the prompt to fill exactly extent.cx by extent.cy at
    // the bottom left.
    const std::string message = "寸法線開始点を入力";
    HDC dc = GetDC(w);
    SIZE extent{};
    GetTextExtentPoint32A(dc, message.data(), static_cast<int>(message.size()), &extent);
    ReleaseDC(w, dc);
    ASSERT_GT(extent.cx, 0);
    // Guarantees row kHeight - extent.cy - 1 exists for the "above the cell" probe.
    ASSERT_LT(extent.cy, kHeight);

    tarvel::DrawPromptText(w, message);
    GdiFlush();

    HDC check = GetDC(w);
    // With extent.cy of 16, for example, the cell covers rows 44 to 59: rows 59 and 44 must be
    // background, row 43 and the column past extent.cx must stay white.
    EXPECT_EQ(GetPixel(check, 0, kHeight - 1), tarvel::kPromptBackColor) << "bottom-left pixel";
    EXPECT_EQ(GetPixel(check, 0, kHeight - extent.cy), tarvel::kPromptBackColor) << "top-left of the cell";
    EXPECT_EQ(GetPixel(check, 0, kHeight - extent.cy - 1), kWhite) << "above the cell";
    EXPECT_EQ(GetPixel(check, extent.cx + 1, kHeight - 1), kWhite) << "right of the cell";
    ReleaseDC(w, check);

    // No white inside the cell means the background is filled between and around the glyphs, not
    // only behind them.
    const Census cell = Count(w, {0, kHeight - extent.cy, extent.cx, kHeight});
    EXPECT_GT(cell.back, cell.text) << "mostly background";
    EXPECT_GT(cell.text, 20) << "black text drawn";
    EXPECT_EQ(cell.white, 0);
    // Rows 0 up to the cell, over the full width, must all still be white.
    const Census above = Count(w, {0, 0, kWidth, kHeight - extent.cy});
    EXPECT_EQ(above.white, kWidth * (kHeight - extent.cy)) << "nothing painted above the text";
    DestroyWindow(w);
}

// A 50 by 4 pane is narrower and shorter than the text; drawing must clip rather than fail, and
// the bottom-right pixel shows the background reaching the right edge.
TEST(PromptOverlay, TallerThanTheWindowIsClippedWithoutFailure) {
    const HWND w = MakeVisibleWindow(50, 4);
    ASSERT_TRUE(w);
    tarvel::DrawPromptText(w, "寸法値配置位置を入力");
    GdiFlush();
    HDC dc = GetDC(w);
    EXPECT_EQ(GetPixel(dc, 49, 3), tarvel::kPromptBackColor) << "clipped at the right edge, filled to it";
    ReleaseDC(w, dc);
    DestroyWindow(w);
}

TEST(PromptOverlay, NullOrDestroyedWindowPaintsNothing) {
    const HWND w = MakeVisibleWindow();
    ASSERT_TRUE(w);
    // Created and destroyed at once, leaving a handle that names no window; the class comes from
    // MakeVisibleWindow's registration.
    HWND gone = CreateWindowExW(0, L"TarvelTestOverlayPane", L"MountTam", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    DestroyWindow(gone);
    tarvel::common::PumpMessages();
    ASSERT_EQ(Count(w, {0, 0, kWidth, kHeight}).white, kWidth * kHeight);

    tarvel::DrawPromptText(nullptr, "寸法線開始点を入力");
    tarvel::DrawPromptText(gone, "寸法線開始点を入力");
    GdiFlush();

    // Not on the screen where the window lies, nor on the window.
    HDC screen = GetDC(nullptr);
    int painted = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; x += 3) {
            if (GetPixel(screen, x, y) == tarvel::kPromptBackColor) ++painted;
        }
    }
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(painted, 0);
    EXPECT_EQ(Count(w, {0, 0, kWidth, kHeight}).white, kWidth * kHeight);
    DestroyWindow(w);
}

// Whether the pane's paint can be seen: visible, its top-level window
// neither hidden nor minimised, on a monitor.
TEST(PromptOverlay, PaneOnScreen) {
    const HWND top = MakeVisibleWindow();
    ASSERT_TRUE(top);
    // A 100 by 20 child of the top-level pane; each step below changes one condition and then
    // restores it.
    const HWND pane = CreateWindowExW(0, L"TarvelTestOverlayPane", L"MountTam", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20,
                                      top, nullptr, GetModuleHandleW(nullptr), nullptr);
    EXPECT_TRUE(tarvel::PaneOnScreen(pane));
    EXPECT_FALSE(tarvel::PaneOnScreen(nullptr));

    ShowWindow(pane, SW_HIDE);
    EXPECT_FALSE(tarvel::PaneOnScreen(pane)) << "the pane hidden";
    // SW_SHOWNA and SW_SHOWNOACTIVATE show again without taking activation from the test.
    ShowWindow(pane, SW_SHOWNA);
    ShowWindow(top, SW_HIDE);
    EXPECT_FALSE(tarvel::PaneOnScreen(pane)) << "its top-level window hidden";
    ShowWindow(top, SW_SHOWNOACTIVATE);
    ShowWindow(top, SW_SHOWMINNOACTIVE);
    EXPECT_FALSE(tarvel::PaneOnScreen(pane)) << "its top-level window minimised";
    ShowWindow(top, SW_SHOWNOACTIVATE);
    EXPECT_TRUE(tarvel::PaneOnScreen(pane));
    // -20000,-20000 lies on no monitor.
    SetWindowPos(top, nullptr, -20000, -20000, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_FALSE(tarvel::PaneOnScreen(pane)) << "on no monitor";
    MoveWindow(top, 0, 0, kWidth, kHeight, FALSE);
    // The pane is back on a monitor but has zero width and height.
    MoveWindow(pane, 0, 0, 0, 0, FALSE);
    EXPECT_FALSE(tarvel::PaneOnScreen(pane)) << "no area";
    DestroyWindow(top);
    // Destroying the parent destroys the child as well, so the pane's handle is stale.
    EXPECT_FALSE(tarvel::PaneOnScreen(pane)) << "gone";
}

TEST(PointerPrompt, PlacedBesideThePointerWithinTheWorkArea) {
    struct Case {
        const char* what;
        POINT pointer;
        UINT dpi;
        POINT at;
    };
    // At 96 dpi the expected places are 16 right and 20 below the pointer, and at 144 dpi 24 and
    // 30, so the gaps scale with dpi / 96.
    const RECT work{0, 0, 1280, 990};
    const SIZE size{200, 30};
    // At the right edge 1200 + 16 + 200 passes 1280, and the prompt ends at 1194, left of the
    // pointer; at the bottom 980 + 20 + 30 passes 990, and it ends at 974, above it.
    const std::vector<Case> cases = {
        {"below right of the pointer", {100, 100}, 96, {116, 120}},
        {"the gaps grow with the dpi", {100, 100}, 144, {124, 130}},
        {"left of it at the right edge", {1200, 100}, 96, {994, 120}},
        {"above it at the bottom", {100, 980}, 96, {116, 944}},
        {"both in the corner", {1270, 985}, 96, {1064, 949}},
        {"at the work area's top left", {5, 5}, 96, {21, 25}},
    };
    for (const Case& c : cases) {
        const POINT at = tarvel::PointerPrompt::PlaceBeside(c.pointer, size, work, c.dpi);
        EXPECT_EQ(at.x, c.at.x) << c.what;
        EXPECT_EQ(at.y, c.at.y) << c.what;
    }
    // In a 240 by 40 area neither side fits: the right runs past 240 and the left would start at
    // -156; below passes 40 and above would start at -26, so both coordinates are clamped to 0.
    const POINT squeezed = tarvel::PointerPrompt::PlaceBeside({50, 10}, size, RECT{0, 0, 240, 40}, 96);
    EXPECT_EQ(squeezed.x, 0);
    EXPECT_EQ(squeezed.y, 0);
}

// The pointer moved as the mouse moves it (input that low-level hooks see).
void MovePointer(int x, int y) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    // Absolute moves are normalised to 0..65535 over the primary screen; x 300 on a
    // 1920-pixel-wide screen gives MulDiv(300, 65536, 1920) = 10240.
    input.mi.dx = MulDiv(x, 65536, GetSystemMetrics(SM_CXSCREEN));
    input.mi.dy = MulDiv(y, 65536, GetSystemMetrics(SM_CYSCREEN));
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &input, sizeof input);
}

RECT RectOf(HWND window) {
    RECT r{};
    // Screen coordinates of the whole window; an empty rect if the call fails.
    GetWindowRect(window, &r);
    return r;
}

TEST(PointerPrompt, ShowsTheTextBesideThePointerFollowsItAndGoes) {
    MovePointer(300, 200);
    // SendInput only queues the move, so the test waits until the cursor is really at 300,200
    // before showing the prompt.
    ASSERT_TRUE(tarvel::common::WaitFor(2000, [] {
        POINT p{};
        GetCursorPos(&p);
        return p.x == 300 && p.y == 200;
    }));
    // 1000 by 600 at the origin, so it lies under the prompt at every pointer position used here
    // and is what WindowFromPoint must find.
    const HWND under = MakeVisibleWindow(1000, 600);  // a drawing under the prompt
    ASSERT_TRUE(under);
    HWND gone = nullptr;
    {
        tarvel::PointerPrompt prompt;
        ASSERT_TRUE(prompt.Show("寸法線足、3点目を入力。右クリックで選択終了"));
        const HWND w = prompt.Window();
        ASSERT_TRUE(w);
        EXPECT_TRUE(IsWindowVisible(w));
        EXPECT_EQ(tarvel::common::WindowText(w), L"寸法線足、3点目を入力。右クリックで選択終了");
        const LONG_PTR ex = GetWindowLongPtrW(w, GWL_EXSTYLE);
        // Layered with WS_EX_TRANSPARENT makes the window skipped by hit-testing; WS_EX_NOACTIVATE
        // and the foreground check keep it from taking focus.
        const LONG_PTR wanted = WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_LAYERED | WS_EX_TRANSPARENT;
        EXPECT_EQ(ex & wanted, wanted) << std::hex << ex;
        EXPECT_FALSE(GetWindowLongPtrW(w, GWL_STYLE) & WS_CAPTION);
        EXPECT_NE(GetForegroundWindow(), w);

        RECT r = RectOf(w);
        // The same gaps as the 96 dpi case of PlaceBeside.
        EXPECT_EQ(r.left, 300 + 16);
        EXPECT_EQ(r.top, 200 + 20);
        EXPECT_GT(r.right - r.left, 100) << "the whole prompt fits";
        // Clicks go through it to the window under it.
        const POINT middle{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        EXPECT_EQ(WindowFromPoint(middle), under);

        tarvel::common::PumpMessages();
        Sleep(100);
        // The client DC starts at 0,0, so the census takes the window's size, not its screen rect.
        const Census cell = Count(w, {0, 0, r.right - r.left, r.bottom - r.top});
        EXPECT_GT(cell.back, cell.text) << "light red around the text";
        EXPECT_GT(cell.text, 20) << "black text";
        EXPECT_EQ(cell.white, 0);

        MovePointer(500, 350);
        // Waits up to two seconds for the left edge to reach 516.
        EXPECT_TRUE(tarvel::common::WaitFor(2000, [&] { return RectOf(w).left == 500 + 16; }))
            << "it did not follow the pointer: at " << RectOf(w).left << "," << RectOf(w).top;
        EXPECT_EQ(RectOf(w).top, 350 + 20);

        // Showing again reuses the same window, retitled and resized.
        ASSERT_TRUE(prompt.Show("寸法値配置位置を入力"));
        EXPECT_EQ(tarvel::common::WindowText(w), L"寸法値配置位置を入力");
        EXPECT_LT(RectOf(w).right - RectOf(w).left, r.right - r.left) << "sized to the shorter text";

        prompt.Hide();
        EXPECT_FALSE(IsWindowVisible(w));
        MovePointer(600, 400);
        Sleep(200);
        // Moving the pointer must not bring a hidden prompt back.
        EXPECT_FALSE(IsWindowVisible(w)) << "a hidden prompt stays hidden";
        // Kept past the block to check that the window was destroyed with the prompt.
        gone = w;
    }
    EXPECT_FALSE(IsWindow(gone)) << "the window outlived its prompt (Tarvel closing)";
    DestroyWindow(under);
}

}  // namespace
