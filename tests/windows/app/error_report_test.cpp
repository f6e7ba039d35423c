// The application's error report: the text rule (a final "." when the last
// character sorts after "."), the caption and icon, the silent abort, and
// that a handler's error leaves the program going.
#include <vector>

#include "app/error_report.h"
#include "app_fixture.h"
#include "support/errors.h"

namespace tarvel::app::testing {
namespace {

struct Shown {
    HWND owner;
    std::wstring text;
    std::wstring caption;
    UINT type;
};
std::vector<Shown> g_shown;

int WINAPI RecordBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    g_shown.push_back(Shown{owner, text, caption, type});
    return IDOK;
}

class ErrorReport : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        g_shown.clear();
        before_ = SetMessageBoxFunction(&RecordBox);
    }
    void TearDown() override {
        SetMessageBoxFunction(before_);
        AppTest::TearDown();
    }
    MessageBoxFunction before_ = nullptr;
};

TEST(ErrorReportText, FinalPeriodRule) {
    struct Case {
        const char* message;  // code-page 932 bytes
        const wchar_t* text;
    };
    const Case cases[] = {
        {"範囲チェックエラー", L"範囲チェックエラー."},
        {"整数のオーバーフロー", L"整数のオーバーフロー."},
        {"already ends.", L"already ends."},
        {"no period", L"no period."},
        {"bang!", L"bang!"},     // '!' sorts before '.'
        {"dash-", L"dash-"},     // '-' is just before '.'
        {"slash/", L"slash/."},  // '/' is just after '.'
        {"", L""},
        {"ｱ", L"ｱ."},  // a single-byte katakana, above 0x80
        {"'1,5' は浮動小数点数ではありません", L"'1,5' は浮動小数点数ではありません."},
        {tarvel::kAcadElevatedMessage,
         L"AutoCAD が管理者として実行されています。Tarvel も管理者として実行してください."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(ErrorReportText(c.message), c.text);
    }
    // Double-byte aware: a lead byte followed by a byte below '.' is one
    // character whose first byte is compared, not its last.
    EXPECT_TRUE(NeedsFinalPeriod("x\x81\x2D"));
    EXPECT_FALSE(NeedsFinalPeriod("x\x2D"));
}

TEST_F(ErrorReport, ErrorOfARunIsReportedAndTheProgramGoesOn) {
    int runs = 0;
    run = [&](tarvel::CadLink&, tarvel::RunWindow& window) -> bool {
        ++runs;
        window.Minimize();
        if (runs == 1) throw tarvel::RangeError();
        if (runs == 2) throw tarvel::SilentAbort();
        window.Restore();
        return true;
    };
    Click(MainControl(L"bStart"));
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text, L"範囲チェックエラー.");
    EXPECT_EQ(g_shown[0].caption, L"Tarvel");
    EXPECT_EQ(g_shown[0].type, static_cast<UINT>(MB_ICONSTOP | MB_OK));
    EXPECT_TRUE(IsIconic(main->Handle())) << "an error leaves the window minimised";
    EXPECT_FALSE(main->RunUnderWay());

    Click(MainControl(L"bStart"));
    EXPECT_EQ(g_shown.size(), 1u) << "the silent abort shows nothing";

    Click(MainControl(L"bStart"));
    EXPECT_EQ(runs, 3) << "Start still works after errors";
    EXPECT_FALSE(IsIconic(main->Handle()));
    EXPECT_FALSE(application->Terminated());
}

// The instructions window is made a moment after start-up. When that
// fails, each press of "?" tries again and reports the error again while
// it fails, and shows the window once it is made: "?" never does nothing.
TEST_F(ErrorReport, HelpTriesAgainToMakeTheInstructionsAfterAFailure) {
    AboutBox = nullptr;
    int tries = 0;
    application->SetAfterShowing([&] {
        if (++tries <= 2) throw tarvel::Error("ウィンドウを作成できません");
        AboutBox = about.get();
    });
    Click(MainControl(L"bHelp"));
    Click(MainControl(L"bHelp"));
    ASSERT_EQ(g_shown.size(), 2u);
    EXPECT_EQ(g_shown[1].text, L"ウィンドウを作成できません.");
    bool shown = false;
    TimerScript::Play({
        [&] { shown = IsWindowVisible(about->Handle()) && about->Modal(); },
        [&] { PostMessageW(about->Control(L"OKButton"), BM_CLICK, 0, 0); },
    });
    Click(MainControl(L"bHelp"));
    EXPECT_TRUE(shown);
    EXPECT_EQ(tries, 3);
    EXPECT_EQ(g_shown.size(), 2u);
}

// A form whose making fails after its window was made is not left half
// made: the next Create makes it whole.
TEST_F(ErrorReport, AFormThatFailedToBeMadeIsMadeWholeLater) {
    struct Flaky final : Form {
        explicit Flaky(Application& app)
            : Form(app,
                   FormLayout{L"TarvelTestFlaky", L"flaky", Rect96{0, 0, 100, 50}, kDialogFrameStyle, 0,
                              FontChoice{L"ＭＳ Ｐゴシック", 12, SHIFTJIS_CHARSET}},
                   nullptr) {}
        void OnCreate() override {
            AddControl(L"Button", L"BUTTON", L"b", BS_PUSHBUTTON, Rect96{0, 0, 40, 20}, 1);
            if (++made == 1) throw tarvel::RangeError();
        }
        int made = 0;
    } flaky(*application);
    EXPECT_THROW(flaky.Create(), tarvel::RangeError);
    EXPECT_EQ(flaky.Handle(), nullptr);
    flaky.Create();
    ASSERT_TRUE(flaky.Handle());
    EXPECT_EQ(flaky.ControlNames(), std::vector<std::wstring>{L"Button"});
}

}  // namespace
}  // namespace tarvel::app::testing
