// tarvel-check.exe --probe, the read-only look at a user's AutoCAD: beside
// the scripted host in every layout and both encodings, beside windows that
// are not quite AutoCAD's, and with none at all. It must find what a run
// finds, say what is missing, and send the host nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/win32/text.h"
#include "tests/windows/support/files.h"
#include "tests/windows/support/test_host.h"
#include "tests/windows/support/test_windows.h"
#include "tools/common/process.h"

namespace {

// status is the probe's exit code, or 999 when it did not end; out is its UTF-8 output made wide.
struct ProbeResult {
    DWORD status = 0;
    std::wstring out;
    bool Says(const std::wstring& part) const { return out.find(part) != std::wstring::npos; }
};

// The probe run to its end; no --lang: the user's language (Japanese here).
ProbeResult Probe(const std::vector<std::wstring>& lang = {L"--lang", L"en"}) {
    std::vector<std::wstring> args = {L"--probe"};
    args.insert(args.end(), lang.begin(), lang.end());
    // The probe is allowed 40 seconds.
    const tarvel::common::RunResult run = tarvel::common::RunToEnd(wintest::TarvelCheckExe(), args, 40000);
    // 999 is outside the codes the tests expect: 0 would work, 1 would not, 2 found nothing.
    return {run.ended ? run.exit_code : 999u, tarvel::win32::FromUtf8(run.output)};
}

TEST(ProbeTest, BesideTheHostInEveryLayoutAndEncoding) {
    struct Case {
        const wchar_t* layout;
        bool ansi;
        const wchar_t* where;
    };
    const Case cases[] = {
        {L"docked", false, L"docked (under the main window)"},
        {L"docked", true, L"docked (under the main window)"},
        {L"floating", false, L"floating, in the window \"コマンド ライン\""},
        {L"floating", true, L"floating, in the window \"コマンド ライン\""},
        {L"text", false, L"in the text window"},
        {L"text", true, L"in the text window"},
    };
    for (const Case& c : cases) {
        // Labels each case's failures, for example "floating ANSI".
        SCOPED_TRACE(tarvel::win32::ToUtf8(c.layout) + (c.ansi ? " ANSI" : " Unicode"));
        std::vector<std::wstring> args = {L"--layout", c.layout};
        if (c.ansi) args.push_back(L"--ansi");
        START_HOST(host, args);
        const ProbeResult probe = Probe();
        const std::string shown = tarvel::win32::ToUtf8(probe.out);
        EXPECT_EQ(probe.status, 0u) << shown;
        EXPECT_TRUE(probe.Says(L"\"AutoCAD 2004 - [Drawing1.dwg]\"")) << shown;
        EXPECT_TRUE(probe.Says(c.ansi ? L"ANSI window" : L"Unicode window")) << shown;
        EXPECT_TRUE(probe.Says(L"process " + std::to_wstring(host.Pid()))) << shown;
        EXPECT_TRUE(probe.Says(c.where)) << shown;
        EXPECT_TRUE(probe.Says(L"\"コマンド: \" (AutoCAD is idle)")) << shown;
        EXPECT_TRUE(probe.Says(L"Verdict: Tarvel would work with this AutoCAD.\n")) << shown;
        // The host logs every command it handles; an empty log means the probe typed nothing.
        EXPECT_TRUE(host.LogOf("command").empty()) << "the probe typed into the host";
    }
}

TEST(ProbeTest, SaysWhenAutoCADIsInsideACommandInTheUsersLanguage) {
    START_HOST(host);
    host.Type(L"ID ");
    // The host waits inside ID's point prompt, so the probe sees AutoCAD busy in a command.
    ASSERT_TRUE(host.WaitPrompt(L"点を指定: "));
    // No --lang, so the output is in the user's language, here Japanese.
    const ProbeResult probe = Probe({});
    const std::string shown = tarvel::win32::ToUtf8(probe.out);
    EXPECT_EQ(probe.status, 0u) << shown;
    EXPECT_TRUE(probe.Says(L"\"点を指定: \"")) << shown;
    EXPECT_TRUE(probe.Says(L"「開始」の前に AutoCAD で Esc を")) << shown;
    EXPECT_TRUE(probe.Says(L"判定: この AutoCAD で Tarvel は動きます。")) << shown;
    // The single command logged is the "ID " the test typed.
    EXPECT_EQ(host.LogOf("command").size(), 1u) << "only the test's own ID";
}

TEST(ProbeTest, ListsWhatTarvelWouldNotTakeAndWhy) {
    // A main window of another release: its class passes none of the tests.
    wintest::TestWindow other("AfxFrameOrView140u", "AutoCAD 2025 - [Drawing1.dwg]");
    // Exit code 1 means a candidate was found but would not work.
    ProbeResult probe = Probe();
    std::string shown = tarvel::win32::ToUtf8(probe.out);
    EXPECT_EQ(probe.status, 1u) << shown;
    EXPECT_TRUE(probe.Says(L"\"AutoCAD 2025 - [Drawing1.dwg]\", class \"AfxFrameOrView140u\"")) << shown;
    EXPECT_TRUE(probe.Says(L"its class passes none of the main window's class tests")) << shown;
    EXPECT_TRUE(probe.Says(L"Verdict: Tarvel would not work with this AutoCAD")) << shown;
    other.Destroy();

    // A main window with its prompt line but no text window and no history
    // pane, in another process: the history cannot be copied.
    wintest::ChildHost child({"main"});
    ASSERT_TRUE(child.Ready());
    probe = Probe();
    shown = tarvel::win32::ToUtf8(probe.out);
    EXPECT_EQ(probe.status, 1u) << shown;
    EXPECT_TRUE(probe.Says(L"not found: the history cannot be copied")) << shown;
    EXPECT_TRUE(probe.Says(L"not found (warning): the picks work; the prompts show beside the pointer")) << shown;
    EXPECT_TRUE(probe.Says(L"the text window was not found")) << shown;
    // The child exits 0 only when its main window got no command from the probe.
    EXPECT_EQ(child.Finish(), 0) << "the probe sent the main window a command";
}

// The report a user sends when Tarvel does not take his release.
struct Report {
    std::string bytes;
    bool Says(const std::string& part) const { return bytes.find(part) != std::string::npos; }
};
// The report is written to a fresh temporary directory, read, and then the file and its directory
// are removed; the probe's console result comes back through the parameter.
Report ProbeReport(ProbeResult& probe) {
    const std::wstring file = wintest::MakeTempDir() + L"\\report.txt";
    probe = Probe({L"--lang", L"en", L"--report", file});
    Report report{wintest::ReadTextFile(file)};
    DeleteFileW(file.c_str());
    RemoveDirectoryW(file.substr(0, file.rfind(L'\\')).c_str());
    return report;
}

TEST(ProbeTest, KnowsAutoCAD2027AndReportsItsWindows) {
    START_HOST(host, {L"--release", L"2027", L"--layout", L"docked"});
    ProbeResult probe;
    const Report report = ProbeReport(probe);
    const std::string shown = tarvel::win32::ToUtf8(probe.out);
    EXPECT_EQ(probe.status, 0u) << shown;
    const std::wstring family = L"taken as AutoCAD 2017–2027 (MFC 14 frame)";
    EXPECT_TRUE(probe.Says(family)) << shown;
    EXPECT_TRUE(
        probe.Says(L"found, not on the screen (the command line is docked): the prompts show beside the "
                   L"pointer"))
        << shown;
    EXPECT_TRUE(probe.Says(L"answers for its text (")) << shown;
    EXPECT_TRUE(host.LogOf("command").empty()) << "the probe typed into the host";

    // The report starts with the UTF-8 byte order mark.
    EXPECT_EQ(report.bytes.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_TRUE(report.Says("acad.exe\r\n")) << "the process's program";
    // Each window in the tree gets a "depth N  handle" line, depth 0 being the top-level window.
    EXPECT_TRUE(report.Says("depth 0  handle ")) << report.bytes;
    EXPECT_TRUE(report.Says("depth 2  handle ")) << "Marin, in the AfxFrameOrView140u";
    const std::size_t headlands = report.bytes.find("title \"Headlands\"");
    ASSERT_NE(headlands, std::string::npos) << report.bytes;
    // The nearest depth tag before the "Headlands" title must be a depth 3 tag.
    EXPECT_EQ(report.bytes.rfind("depth ", headlands), report.bytes.rfind("depth 3  handle ", headlands));
    // Lines end in CRLF, and the verdict is the last line of the file.
    const std::string verdict = "\r\nVerdict: Tarvel would work with this AutoCAD.\r\n";
    ASSERT_GT(report.bytes.size(), verdict.size());
    EXPECT_EQ(report.bytes.substr(report.bytes.size() - verdict.size()), verdict) << "the verdict last";
}

TEST(ProbeTest, TellsAnotherAutodeskProgramByItsProgram) {
    wintest::ChildHost inventor({"inventor"});
    ASSERT_TRUE(inventor.Ready());
    ProbeResult probe;
    const Report report = ProbeReport(probe);
    const std::string shown = tarvel::win32::ToUtf8(probe.out);
    EXPECT_EQ(probe.status, 1u) << shown;
    // The window passes as an Autodesk frame, but its process runs the test executable, which the
    // probe names.
    EXPECT_TRUE(probe.Says(L"its program is acadlink_cadhost_test.exe, not acad.exe or acadlt.exe")) << shown;
    EXPECT_TRUE(report.Says("acadlink_cadhost_test.exe\r\n")) << report.bytes;
    EXPECT_TRUE(report.Says("class \"AfxMDIFrame140u\"  title \"Autodesk Inventor Professional 2027 - [Part1.ipt]\""))
        << report.bytes;
    EXPECT_EQ(inventor.Finish(), 0) << "the probe sent Inventor's frame a message";
}

TEST(ProbeTest, NothingLikeAutoCAD) {
    const ProbeResult probe = Probe();
    // With no host running, exit code 2 means nothing looked like AutoCAD.
    EXPECT_EQ(probe.status, 2u) << tarvel::win32::ToUtf8(probe.out);
    EXPECT_TRUE(probe.Says(L"Verdict: no window looks like AutoCAD's.")) << tarvel::win32::ToUtf8(probe.out);
}

}  // namespace
