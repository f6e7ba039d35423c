// The main window as laid out: class, caption, frame, band, client size,
// controls, the radio group, tab order, tooltip, font and dpi scaling.
#include <windows.h>
#include <commctrl.h>

#include <vector>

#include "app/main_window_layout.h"
#include "app_fixture.h"

namespace tarvel::app::testing {
namespace {

using MainWindow = AppTest;

// Checks the window's class, caption and size against the layout's kWindow through the fixture's
// IsDialogFrame, and that the outer rect's top-left corner lands on the layout's left and top, at
// 96 dpi.
TEST_F(MainWindow, ClassCaptionFrameAndBand) {
    HWND window = main->Handle();
    const main_window::Place& laid_out = main_window::kWindow;
    EXPECT_TRUE(IsDialogFrame(window, L"TTarvelF", L"Tarvel", laid_out.width, laid_out.height));
    // Only the WS_EX_TOPMOST bit of the extended style is tested, so other extended bits may
    // change without failing this.
    EXPECT_TRUE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
    RECT frame{};
    GetWindowRect(window, &frame);
    EXPECT_EQ(frame.left, laid_out.left);
    EXPECT_EQ(frame.top, laid_out.top);
}

// One expected button, built from a layout entry: rect holds right and bottom, not width and
// height, and type is only the BS_TYPEMASK part of the style, such as push button or radio button.
struct ControlCase {
    const wchar_t* name;
    int id;
    RECT rect;
    const wchar_t* caption;
    LONG type;
    bool checked;
};

TEST_F(MainWindow, ControlsAsLaidOut) {
    // The layout's places, at 96 dpi; the button type of each style.
    std::vector<ControlCase> cases;
    for (const main_window::ControlLayout& l : main_window::kControls) {
        const main_window::Place& p = l.place;
        // The place becomes a RECT by adding size to origin, so left 10 with width 30 would give
        // right 40.
        cases.push_back({l.name,
                         l.id,
                         {p.left, p.top, p.left + p.width, p.top + p.height},
                         l.caption,
                         static_cast<LONG>(l.style & BS_TYPEMASK),
                         l.checked});
    }
    // The count pins the layout to the five names that the focus and radio tests below rely on.
    ASSERT_EQ(cases.size(), 5u);
    for (const ControlCase& c : cases) {
        // The name is narrowed one character at a time for the trace message, which suits the
        // ASCII control names used here.
        SCOPED_TRACE(::testing::Message() << "control " << std::string(c.name, c.name + wcslen(c.name)));
        HWND control = MainControl(c.name);
        ASSERT_NE(control, nullptr);
        // The control found by name must also be the one its layout id reaches, so id and name
        // cannot drift apart.
        EXPECT_EQ(GetDlgItem(main->Handle(), c.id), control);
        EXPECT_EQ(ClassName(control), L"Button");
        const RECT r = RectInParent(control);
        EXPECT_EQ(r.left, c.rect.left);
        EXPECT_EQ(r.top, c.rect.top);
        EXPECT_EQ(r.right, c.rect.right);
        EXPECT_EQ(r.bottom, c.rect.bottom);
        EXPECT_EQ(WindowText(control), c.caption);
        EXPECT_EQ(GetWindowLongPtrW(control, GWL_STYLE) & BS_TYPEMASK, c.type);
        // BM_GETCHECK is compared against BST_CHECKED, so an indeterminate state counts as
        // unchecked.
        EXPECT_EQ(SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED, c.checked);
    }
}

// Lists the named controls in the window's child z-order, the order that dialog tab navigation
// walks; each child is matched by handle against every name, and children without a name are left
// out.
std::vector<std::wstring> ChildOrder(const Form& form) {
    std::vector<std::wstring> names;
    for (HWND child = GetWindow(form.Handle(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        for (const std::wstring& name : form.ControlNames()) {
            if (form.Control(name) == child) names.push_back(name);
        }
    }
    return names;
}

// Follows GetNextDlgTabItem forward from one control for six stops, naming each; with three tab
// stops that goes round twice, so the list also shows the wrap from the last stop back to the
// first. It stops early if a step yields no window.
std::vector<std::wstring> TabCycle(const Form& form, const wchar_t* from) {
    std::vector<std::wstring> names;
    HWND at = form.Control(from);
    for (int i = 0; i < 6 && at; ++i) {
        for (const std::wstring& name : form.ControlNames()) {
            if (form.Control(name) == at) names.push_back(name);
        }
        at = GetNextDlgTabItem(form.Handle(), at, FALSE);
    }
    return names;
}

TEST_F(MainWindow, FocusOrderAndTheCheckedRadioAsTheGroupsTabStop) {
    EXPECT_EQ(ChildOrder(*main),
              (std::vector<std::wstring>{L"bStart", L"RadioButton1", L"RadioButton2", L"RadioButton3", L"bHelp"}));
    // Of the three radios only the checked one is a tab stop, RadioButton2 at start, so the cycle
    // is bStart, RadioButton2, bHelp; clicking RadioButton3 moves the group's stop to it.
    EXPECT_EQ(TabCycle(*main, L"bStart"),
              (std::vector<std::wstring>{L"bStart", L"RadioButton2", L"bHelp", L"bStart", L"RadioButton2", L"bHelp"}));
    Click(MainControl(L"RadioButton3"));
    EXPECT_EQ(TabCycle(*main, L"bStart"),
              (std::vector<std::wstring>{L"bStart", L"RadioButton3", L"bHelp", L"bStart", L"RadioButton3", L"bHelp"}));
}

TEST_F(MainWindow, RadioButtonsAreOneGroupAndTheRunReadsThem) {
    struct Case {
        const wchar_t* click;
        bool one, two, three;
    };
    // Each click must leave exactly its own radio checked; the order makes every radio follow a
    // different one, and the last row returns to RadioButton1 from RadioButton2.
    const Case cases[] = {
        {L"RadioButton1", true, false, false},
        {L"RadioButton3", false, false, true},
        {L"RadioButton2", false, true, false},
        {L"RadioButton1", true, false, false},
    };
    for (const Case& c : cases) {
        Click(MainControl(c.click));
        auto checked = [&](const wchar_t* name) {
            return SendMessageW(MainControl(name), BM_GETCHECK, 0, 0) == BST_CHECKED;
        };
        EXPECT_EQ(checked(L"RadioButton1"), c.one);
        EXPECT_EQ(checked(L"RadioButton2"), c.two);
        EXPECT_EQ(checked(L"RadioButton3"), c.three);
        // The form's own readers must agree with the button states; it offers them for the first
        // two radios only.
        EXPECT_EQ(main->RadioButton1Checked(), c.one);
        EXPECT_EQ(main->RadioButton2Checked(), c.two);
    }
}

TEST_F(MainWindow, TooltipOnStartOnlyMadeWhenTheMouseFirstComes) {
    // The mouse coming over bStart: the button hands WM_SETCURSOR to its
    // parent first, and the hint must be there for that very hover.
    SendMessageW(MainControl(L"bStart"), WM_SETCURSOR, reinterpret_cast<WPARAM>(MainControl(L"bStart")),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    // The tooltip exists right after the first hover message to bStart, so it is made at that
    // moment and not before.
    HWND tooltip = main->Tooltip();
    ASSERT_NE(tooltip, nullptr);
    // A second WM_SETCURSOR, now to the main window itself, must reuse the same tooltip instead of
    // making another.
    SendMessageW(main->Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(main->Handle()),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(main->Tooltip(), tooltip) << "made once";
    EXPECT_EQ(ClassName(tooltip), L"tooltips_class32");
    ASSERT_EQ(SendMessageW(tooltip, TTM_GETTOOLCOUNT, 0, 0), 1);
    wchar_t text[128] = {};
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.lpszText = text;
    // TTM_ENUMTOOLSW with index 0 fills tool from the single tool; its uId being bStart's handle
    // shows the tool is registered by window handle.
    ASSERT_TRUE(SendMessageW(tooltip, TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(&tool)));
    EXPECT_EQ(reinterpret_cast<HWND>(tool.uId), MainControl(L"bStart"));
    // The buffer is cleared so the text check cannot pass on what the enumeration already wrote;
    // wParam 128 is the buffer's size in characters.
    text[0] = 0;
    tool.lpszText = text;
    SendMessageW(tooltip, TTM_GETTEXTW, 128, reinterpret_cast<LPARAM>(&tool));
    EXPECT_EQ(std::wstring(text), L"押下後、表の図形を選択します");
}

LOGFONTW ControlFont(HWND control) {
    LOGFONTW font{};
    // Reads the control's font through WM_GETFONT; if the control returns no font, GetObjectW
    // fails and the zeroed LOGFONTW comes back with lfHeight 0.
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font, &font);
    return font;
}

TEST_F(MainWindow, FontAndItsScalingWithTheDpi) {
    LOGFONTW font = ControlFont(MainControl(L"bStart"));
    EXPECT_EQ(std::wstring(font.lfFaceName), L"ＭＳ Ｐゴシック");
    // A negative lfHeight is the character height in logical units, 12 at 96 dpi.
    EXPECT_EQ(font.lfHeight, -12);
    EXPECT_EQ(font.lfCharSet, SHIFTJIS_CHARSET);

    // Moved to a 144-dpi screen: the window's client area, every control
    // and the font grow by half.
    RECT suggested{300, 200, 600, 400};
    // 144 over 96 is a factor of 1.5; the suggested rect gives the new frame position 300,200,
    // while sizes come from the layout scaled: client width 169 times 1.5 is 253.5, rounded to
    // 254, and bHelp's left 56 becomes 84.
    SendMessageW(main->Handle(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    const RECT client = ClientRect(main->Handle());
    EXPECT_EQ(client.right, 254);
    EXPECT_EQ(client.bottom, 93);
    RECT frame{};
    GetWindowRect(main->Handle(), &frame);
    EXPECT_EQ(frame.left, 300);
    EXPECT_EQ(frame.top, 200);
    const RECT help = RectInParent(MainControl(L"bHelp"));
    EXPECT_EQ(help.left, 84);
    EXPECT_EQ(help.top, 48);
    EXPECT_EQ(help.right - help.left, 38);
    // The font is rescaled for every control, -12 times 1.5 giving -18, checked on a radio to show
    // bStart is not the only one.
    EXPECT_EQ(ControlFont(MainControl(L"RadioButton1")).lfHeight, -18);

    // Back at 96 dpi the client width, bHelp's left and the font height return to their 96-dpi
    // values, 169, 56 and -12.
    SendMessageW(main->Handle(), WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(ClientRect(main->Handle()).right, 169);
    EXPECT_EQ(RectInParent(MainControl(L"bHelp")).left, 56);
    EXPECT_EQ(ControlFont(MainControl(L"bStart")).lfHeight, -12);
}

TEST_F(MainWindow, KeyboardTabMovesFocusAndEnterPressesTheFocusedButton) {
    int runs = 0;
    // A counting stub takes the run's place so that Enter can be seen to press Start.
    run = [&](tarvel::CadLink&, tarvel::RunWindow&) {
        ++runs;
        return true;
    };
    // The window is brought to the foreground first so SetFocus on its child takes effect and
    // GetFocus reports it.
    SetForegroundWindow(main->Handle());
    SetFocus(MainControl(L"bStart"));
    ASSERT_EQ(GetFocus(), MainControl(L"bStart"));
    // Keys are posted and then pumped by the application so they pass through its message loop
    // rather than reaching the button's window procedure alone.
    PostMessageW(MainControl(L"bStart"), WM_KEYDOWN, VK_TAB, 0);
    application->ProcessMessages();
    // Tab from bStart stops on the checked radio, RadioButton2, not on the first radio.
    EXPECT_EQ(GetFocus(), MainControl(L"RadioButton2"));

    SetFocus(MainControl(L"bStart"));
    PostMessageW(MainControl(L"bStart"), WM_KEYDOWN, VK_RETURN, 0);
    application->ProcessMessages();
    EXPECT_EQ(runs, 1);

    // Enter on a radio button presses nothing.
    SetFocus(MainControl(L"RadioButton2"));
    PostMessageW(MainControl(L"RadioButton2"), WM_KEYDOWN, VK_RETURN, 0);
    application->ProcessMessages();
    // The count stays 1: Enter on a radio starts no run.
    EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace tarvel::app::testing
