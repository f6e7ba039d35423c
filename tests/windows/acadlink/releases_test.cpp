// The link against the host playing AutoCAD 2015 and 2027 (run as acad.exe),
// in the layouts these releases have on record and both encodings: the main
// window, the text window and the two panes found, a pick read back, the
// history read with the copy and, when the text window ignores the copy,
// from the history pane; the user's clipboard kept either way. Windows of
// another Autodesk program, or of a host not named acad.exe, are never
// taken.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acadlink/Acad11ACtrl.h"
#include "acadlink/link_testing.h"
#include "acadlink/linktext.h"
#include "support/win32/text.h"
#include "tests/windows/support/files.h"
#include "tests/windows/support/test_host.h"
#include "tests/windows/support/test_windows.h"
#include "tools/common/clip_sample.h"
#include "tools/common/wait.h"
#include "tools/common/window_list.h"

namespace {

using namespace tarvel::Acad11ACtrl;
using tarvel::common::ClassName;
using tarvel::common::Title;

const std::string kIdleLine = "コマンド: ";

bool WaitUntilIdle() {
    return tarvel::common::WaitFor(5000, [] {
        std::string prompt;
        ReadPromptLine(prompt);
        return prompt == kIdleLine;
    });
}

struct ReleaseCase {
    const wchar_t* release;
    const wchar_t* layout;
    bool ansi;
    bool no_copy;  // the text window ignores the history copy
};

class AgainstLaterRelease : public testing::TestWithParam<ReleaseCase> {
protected:
    void SetUp() override { seams::ResetForTests(); }
    void TearDown() override { seams::ResetForTests(); }
};

TEST_P(AgainstLaterRelease, FindsItsWindowsAndReadsItsHistory) {
    const ReleaseCase c = GetParam();
    std::vector<std::wstring> args = {L"--release", c.release, L"--layout", c.layout, L"--think", L"50"};
    if (c.ansi) args.push_back(L"--ansi");
    if (c.no_copy) args.push_back(L"--no-history-copy");
    START_HOST(host, args, L"pick 100,200\ncancel\n");

    ASSERT_TRUE(AcadIsRunning());
    EXPECT_EQ(State().AcadWnd, host.Frame());
    EXPECT_EQ(State().AcadProcessId, host.Pid());
    EXPECT_EQ(State().AcadClassTest, std::wstring(c.release) == L"2015" ? kMdiFrame110 : kMdiFrame140);
    EXPECT_EQ(FindPromptLine(), host.Headlands());
    EXPECT_EQ(FindHistoryPane(), host.MountTam());
    EXPECT_EQ(FindTextWindow(), host.TextWindow());
    // Where the records put them: text window > AfxFrameOrView140u > Marin.
    const HWND marin = GetParent(host.MountTam());
    EXPECT_EQ(Title(marin), L"Marin");
    EXPECT_EQ(ClassName(GetParent(marin)), L"AfxFrameOrView140u");
    EXPECT_EQ(GetParent(GetParent(marin)), host.TextWindow());
    EXPECT_EQ(IsWindowVisible(host.TextWindow()) != FALSE, std::wstring(c.layout) == L"text");
    EXPECT_EQ(IsWindowUnicode(State().AcadWnd) != FALSE, !c.ansi);

    wintest::TestWindow user("TarvelTestReleaseUser", "user");
    const tarvel::common::ClipSample mine{L"利用者のクリップボード", L"Tarvel Test Release Format",
                                          std::string("\x01\x02\0\x03", 4), false};
    ASSERT_TRUE(tarvel::common::PutClip(user.Get(), mine));

    std::string line, value;
    SendCommand(u"\x03\x03ID ");
    ASSERT_TRUE(WaitUntilIdle()) << "the scripted pick did not come";
    LastHistoryLine(line);
    EXPECT_EQ(line, "X = 100.0000     Y = 200.0000     Z = 0.0000");
    QuerySysVar("LASTPOINT", value);
    EXPECT_EQ(value, "100.0000,200.0000,0.0000");
    QuerySysVar("ACADVER", value);  // answered in the history
    EXPECT_EQ(value, "\"16.0s (LMS Tech)\"");
    SendCommand(u"\x03\x03ID ");
    ASSERT_TRUE(WaitUntilIdle());
    LastHistoryLine(line);
    EXPECT_NE(line.find("キャンセル"), std::string::npos) << line;

    EXPECT_EQ(tarvel::common::CheckClip(user.Get(), mine), "same");
    EXPECT_EQ(host.LogOf("copy-history-ignored").size(), c.no_copy ? 3u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Releases, AgainstLaterRelease,
    testing::Values(ReleaseCase{L"2015", L"docked", false, false}, ReleaseCase{L"2015", L"docked", true, false},
                    ReleaseCase{L"2015", L"text", false, false}, ReleaseCase{L"2015", L"text", true, false},
                    ReleaseCase{L"2027", L"docked", false, false}, ReleaseCase{L"2027", L"docked", true, false},
                    ReleaseCase{L"2027", L"text", false, false}, ReleaseCase{L"2027", L"text", true, false},
                    ReleaseCase{L"2027", L"docked", false, true}, ReleaseCase{L"2027", L"text", true, true}),
    [](const testing::TestParamInfo<ReleaseCase>& p) {
        return tarvel::win32::ToUtf8(p.param.release) + tarvel::win32::ToUtf8(p.param.layout) +
               (p.param.ansi ? "Ansi" : "Wide") + (p.param.no_copy ? "NoCopy" : "");
    });

// For the releases up to 2014 the history comes through the copy alone, as
// before: a text window that ignores it gives no history line.
TEST(AgainstRelease2004, NoHistoryWithoutTheCopy) {
    seams::ResetForTests();
    START_HOST(host, {L"--no-history-copy", L"--think", L"50"}, L"pick 100,200\n");
    ASSERT_TRUE(AcadIsRunning());
    EXPECT_EQ(State().AcadClassTest, kAfxStyle8);
    SendCommand(u"\x03\x03ID ");
    ASSERT_TRUE(WaitUntilIdle());
    std::string line = "stale";
    LastHistoryLine(line);
    EXPECT_EQ(line, "");
    seams::ResetForTests();
}

// Inventor's frame has the class and a title of the same form as AutoCAD's
// from 2017 on; its program is not acad.exe. Alone it is not taken; beside
// an AutoCAD, whichever comes first in the window order, AutoCAD is. It is
// sent nothing at all.
TEST(AnotherAutodeskProgram, IsNeverTakenWhicheverComesFirst) {
    wintest::ChildHost inventor({"inventor"});
    ASSERT_TRUE(inventor.Ready());
    const HWND frame = wintest::FindTopLevel(inventor.Pid(), wintest::kInventorTitle);
    ASSERT_TRUE(frame);

    seams::ResetForTests();
    const MainWindowTests tests = TestMainWindow(frame);
    EXPECT_TRUE(tests.title_passes);
    EXPECT_EQ(tests.class_test, kNoClassTest);
    EXPECT_EQ(tests.later_frame, kMdiFrame140);
    EXPECT_EQ(tarvel::linktext::FileNameOf(tests.program), u"acadlink_cadhost_test.exe");
    EXPECT_FALSE(AcadIsRunning());
    EXPECT_FALSE(ActivateAcad());
    EXPECT_FALSE(SendCommand(u"ID "));
    std::string text = "stale";
    ReadPromptLine(text);
    EXPECT_EQ(text, "");
    LastHistoryLine(text);
    EXPECT_EQ(text, "");
    QuerySysVar("LASTPOINT", text);
    EXPECT_EQ(text, "");

    START_HOST(host, {L"--release", L"2027"});
    for (const bool inventor_first : {true, false}) {
        SCOPED_TRACE(inventor_first ? "Inventor first" : "AutoCAD first");
        seams::ResetForTests();
        wintest::BringToTop(inventor_first ? host.Frame() : frame);
        wintest::BringToTop(inventor_first ? frame : host.Frame());
        const auto order = tarvel::common::TopLevelWindows();
        ASSERT_EQ(wintest::IndexOf(order, frame) < wintest::IndexOf(order, host.Frame()), inventor_first);
        EXPECT_EQ(FindAcadWindow(), host.Frame());
        EXPECT_TRUE(SendCommand(u"\x03"));
        std::string prompt;
        ReadPromptLine(prompt);
        EXPECT_EQ(prompt, kIdleLine);
    }
    seams::ResetForTests();
    EXPECT_EQ(inventor.Finish(), 0) << "a message reached Inventor's frame";
}

// The windows of 2015 and later from a program not named acad.exe are not
// taken; the host says so in its history.
TEST(MisnamedHost, IsNotTakenAndSaysWhy) {
    seams::ResetForTests();
    const std::wstring folder = wintest::MakeTempDir();
    {
        tarvel::driver::Host misnamed;
        ASSERT_EQ(misnamed.Start(wintest::CadHostExe(), {L"--release", L"2027"}, folder, 20000), "");
        EXPECT_FALSE(AcadIsRunning());
        const std::wstring history = misnamed.HistoryW();
        EXPECT_NE(history.find(L"acad.exe"), std::wstring::npos) << tarvel::win32::ToUtf8(history);
    }
    RemoveDirectoryW(folder.c_str());
    seams::ResetForTests();
}

}  // namespace
