// The history copy through the clipboard against the scripted host's text
// window: the user's clipboard is put back whole (pictures included), a
// clipboard another program holds (clipholder) is waited for, one that stays
// busy is the silent abort, and an owner that renders on request is waited
// for only within the bound.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "acadlink/Acad11ACtrl.h"
#include "acadlink/kept_clipboard.h"
#include "acadlink/link_testing.h"
#include "acadlink/linktext.h"
#include "support/errors.h"
#include "support/win32/text.h"
#include "tests/windows/support/test_host.h"
#include "tests/windows/support/test_windows.h"
#include "tools/common/clip_sample.h"
#include "tools/common/wait.h"
#include "tools/common/window_list.h"

namespace {

using namespace tarvel::Acad11ACtrl;

// A window of the test's own that stands for the user's program.
class UserProgram {
public:
    UserProgram() : window_("TarvelTestUserProgram", "user program") {}
    HWND Get() const { return window_.Get(); }

private:
    wintest::TestWindow window_;
};

const tarvel::common::ClipSample kUserClip{};  // a text, a registered format and the four pictures
const tarvel::common::ClipSample kUserText{L"ユーザーの文字 user text", L"Tarvel Test Private Format", "", false};

void PutOnClipboard(HWND owner, const tarvel::common::ClipSample& sample = kUserClip) {
    ASSERT_TRUE(tarvel::common::PutClip(owner, sample));
}

int FormatCount(HWND owner) {
    if (!OpenClipboard(owner)) return -1;
    int n = 0;
    for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f)) ++n;
    CloseClipboard();
    return n;
}

// The last line of the history after the host's scripted pick.
const char kPickedLine[] = "X = 1.0000     Y = 2.0000     Z = 0.0000";

// One history read: its line when `copied`, else the silent abort and no
// line, in a time between `min_ms` and `max_ms`.
void ExpectRead(bool copied, ULONGLONG min_ms, ULONGLONG max_ms) {
    std::string line = "stale";
    bool read = true;
    const ULONGLONG start = tarvel::common::Now();
    try {
        LastHistoryLine(line);
    } catch (const tarvel::SilentAbort&) {
        read = false;
    }
    const ULONGLONG elapsed = tarvel::common::Now() - start;
    EXPECT_EQ(read, copied);
    EXPECT_EQ(line, copied ? kPickedLine : "");
    EXPECT_GE(elapsed, min_ms);
    EXPECT_LE(elapsed, max_ms);
}

class HistoryCopy : public testing::Test {
protected:
    void SetUp() override { seams::ResetForTests(); }
    void TearDown() override {
        seams::SetHostReplyTimeoutForTests(0);
        seams::ResetForTests();
    }

    // AutoCAD (cadhost, with `args`) after a pick at 1,2, found by the
    // link, with the user's content on the clipboard (none when `clip` is
    // null).
    void StartAcad(const std::vector<std::wstring>& args = {}, const tarvel::common::ClipSample* clip = &kUserClip) {
        std::vector<std::wstring> all = {L"--think", L"0"};
        all.insert(all.end(), args.begin(), args.end());
        host_.emplace(all, L"pick 1,2\n");
        ASSERT_TRUE(host_->Ok()) << host_->Error();
        host_->Type(L"ID ");
        ASSERT_TRUE(host_->WaitIdle(5000));
        if (clip) PutOnClipboard(user_.Get(), *clip);
        ASSERT_TRUE(AcadIsRunning());
    }

    UserProgram user_;
    std::optional<wintest::HostSession> host_;
};

// The history as the link copies it: the host's lines, the pick's last.
void ExpectHostHistory(const std::string& history) {
    EXPECT_NE(history.find("コマンド: ID"), std::string::npos) << history;
    EXPECT_EQ(tarvel::linktext::LastNonEmptyLine(history), kPickedLine) << history;
}

TEST_F(HistoryCopy, LastLineAndTheUsersClipboardPutBack) {
    ASSERT_NO_FATAL_FAILURE(StartAcad());
    const UserProgram& user = user_;

    std::string line = "stale";
    LastHistoryLine(line);
    EXPECT_EQ(line, kPickedLine);
    // The text, the registered format, the enhanced metafile, the metafile
    // picture, the bitmap and the palette.
    EXPECT_EQ(tarvel::common::CheckClip(user.Get(), kUserClip), "same");

    std::string history;
    CopyHistoryText(history);
    ExpectHostHistory(history);
    EXPECT_EQ(tarvel::common::CheckClip(user.Get(), kUserClip), "same") << "also after a second copy";
    const auto marker = tarvel::common::ClipboardBytes(user.Get(), tarvel::clipboard::ExcludeFromMonitoringFormat());
    ASSERT_TRUE(marker) << "the clipboard stayed busy";
    EXPECT_FALSE(marker->empty()) << "what was put back is marked for clipboard histories";
}

TEST_F(HistoryCopy, EmptyClipboardStaysEmpty) {
    ASSERT_NO_FATAL_FAILURE(StartAcad({}, nullptr));
    const UserProgram& user = user_;
    ASSERT_TRUE(OpenClipboard(user.Get()));
    EmptyClipboard();
    CloseClipboard();
    std::string history;
    CopyHistoryText(history);
    ExpectHostHistory(history);
    EXPECT_EQ(FormatCount(user.Get()), 0) << "the history is not left on the clipboard";
}

TEST_F(HistoryCopy, NoTextWindowLeavesTheClipboardAlone) {
    // An AutoCAD look-alike without a text window, in another process.
    wintest::ChildHost child({"main"});
    ASSERT_TRUE(child.Ready());
    PutOnClipboard(user_.Get(), kUserText);
    ASSERT_TRUE(AcadIsRunning());
    std::string line = "stale";
    LastHistoryLine(line);
    EXPECT_EQ(line, "");
    EXPECT_EQ(GetClipboardOwner(), user_.Get()) << "not even opened";
    EXPECT_EQ(tarvel::common::ClipboardText(user_.Get()), kUserText.text);
}

// Another program holds the clipboard open: while it lets it go within the
// link's second of retries the history is read; held longer it is the
// silent abort, the clipboard never touched.
TEST_F(HistoryCopy, ABusyClipboardIsWaitedForASecond) {
    ASSERT_NO_FATAL_FAILURE(StartAcad({}, &kUserText));
    const UserProgram& user = user_;
    struct Case {
        const wchar_t* hold_ms;
        bool copied;
        ULONGLONG min_ms, max_ms;
    };
    for (const Case& c : {Case{L"700", true, 300, 1000}, Case{L"2500", false, 950, 2000}}) {
        SCOPED_TRACE(tarvel::win32::ToUtf8(c.hold_ms));
        wintest::ClipHolder holder;
        ASSERT_TRUE(holder.Start({L"--hold", c.hold_ms}));
        ASSERT_TRUE(holder.WaitHolding(5000))
            << "the holder never took the clipboard (exit code " << holder.Wait(0) << ")";
        ExpectRead(c.copied, c.min_ms, c.max_ms);
        EXPECT_EQ(holder.Wait(5000), 0u);
        EXPECT_EQ(tarvel::common::ClipboardText(user.Get()), kUserText.text);
    }
}

TEST_F(HistoryCopy, FailureAfterTheCopyStillPutsTheClipboardBack) {
    // The text window keeps the clipboard open 1.5 s after the copy: reading
    // fails after the 1 s of retries, the restore gets it afterwards.
    ASSERT_NO_FATAL_FAILURE(StartAcad({L"--hold-clipboard", L"1500"}));
    const UserProgram& user = user_;
    std::string history = "stale";
    EXPECT_THROW(CopyHistoryText(history), tarvel::SilentAbort);
    EXPECT_EQ(history, "");
    EXPECT_EQ(tarvel::common::CheckClip(user.Get(), kUserClip), "same");
}

// A third program, here a window of the test's own, that writes its text to
// the clipboard when told to.
const char kThirdText[] = "third program's text";

LRESULT CALLBACK ThirdProgramProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == wintest::kThirdProgramWrite) {
        if (OpenClipboard(window)) {
            EmptyClipboard();
            HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof kThirdText);
            std::memcpy(GlobalLock(block), kThirdText, sizeof kThirdText);
            GlobalUnlock(block);
            SetClipboardData(CF_TEXT, block);
            CloseClipboard();
        }
        return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

TEST_F(HistoryCopy, AnotherProgramsLaterWriteIsNotOverwritten) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = ThirdProgramProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = wintest::kThirdProgramClass;
    RegisterClassA(&wc);
    HWND third = CreateWindowA(wintest::kThirdProgramClass, "third program", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                               nullptr, wc.hInstance, nullptr);
    ASSERT_TRUE(third);

    // An AutoCAD look-alike in another process whose text window has the
    // third program write right after its copy.
    wintest::ChildHost child({"main", "text", "thirdparty"});
    ASSERT_TRUE(child.Ready());
    PutOnClipboard(user_.Get());
    ASSERT_TRUE(AcadIsRunning());
    const UserProgram& user = user_;

    std::string history;
    CopyHistoryText(history);
    // What the clipboard held when it was read is taken as the history...
    EXPECT_EQ(history, kThirdText);
    // ...and the other program's write, newer than the user's content, stays.
    EXPECT_EQ(tarvel::common::ClipboardAnsiText(user.Get()), kThirdText);
    EXPECT_EQ(GetClipboardOwner(), third);
    DestroyWindow(third);
}

// A program (clipholder) that offers a text to be rendered on request, as
// spreadsheets and browsers do.
const wchar_t kOffered[] = L"描画を頼まれた文";

TEST_F(HistoryCopy, AnOwnerThatRendersOnRequestIsWaitedForWithinTheBound) {
    struct Case {
        const char* what;
        std::vector<std::wstring> behaviour;
        bool copied;  // the history was read, else the silent abort
        ULONGLONG min_ms, max_ms;
    };
    const Case cases[] = {
        {"renders late, within the bound", {L"--render-after", L"700"}, true, 650, 1800},
        {"renders after the bound", {L"--render-after", L"4000"}, false, 1400, 2600},
        {"stopped answering after its offer", {L"--hang", L"4000"}, false, 1400, 2600},
    };
    ASSERT_NO_FATAL_FAILURE(StartAcad({}, nullptr));
    seams::SetHostReplyTimeoutForTests(1500);
    const UserProgram& user = user_;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wintest::ClipHolder owner;
        std::vector<std::wstring> args = {L"--offer", kOffered, L"--for", L"20000"};
        args.insert(args.end(), c.behaviour.begin(), c.behaviour.end());
        ASSERT_TRUE(owner.Start(args));
        ASSERT_TRUE(owner.WaitOwning(5000)) << "it offered nothing";
        ExpectRead(c.copied, c.min_ms, c.max_ms);
        // Nothing is lost: the text is rendered and put back, or the
        // clipboard was never emptied and the owner renders it when it
        // answers again.
        if (!c.copied) {
            EXPECT_EQ(tarvel::common::ProcessOf(GetClipboardOwner()), owner.Id());
        }
        EXPECT_EQ(tarvel::common::ClipboardText(user.Get()), kOffered);
    }
}

TEST(ClipboardFormats, EachKindIsCopiedItsOwnWay) {
    using tarvel::clipboard::FormatKind;
    using tarvel::clipboard::KindOf;
    const std::vector<std::pair<FormatKind, std::vector<UINT>>> cases = {
        {FormatKind::Memory,
         {CF_TEXT, CF_UNICODETEXT, CF_DIB, CF_DIBV5, CF_HDROP, CF_LOCALE, 0xC123, CF_PRIVATEFIRST, CF_GDIOBJFIRST,
          CF_DSPTEXT}},
        {FormatKind::Bitmap, {CF_BITMAP, CF_DSPBITMAP}},
        {FormatKind::Palette, {CF_PALETTE}},
        {FormatKind::EnhMetafile, {CF_ENHMETAFILE, CF_DSPENHMETAFILE}},
        {FormatKind::MetafilePicture, {CF_METAFILEPICT, CF_DSPMETAFILEPICT}},
        {FormatKind::Unsaveable, {CF_OWNERDISPLAY}},
    };
    for (const auto& [kind, formats] : cases) {
        for (UINT format : formats) EXPECT_EQ(static_cast<int>(KindOf(format)), static_cast<int>(kind)) << format;
    }
}

}  // namespace
