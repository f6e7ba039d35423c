/*
 * Runs the build's host programs for the tests. HostSession writes a log path and, when given, a
 * pick script into a fresh temp folder, then starts cadhost.exe or acad.exe through its Host base.
 * Its destructor closes the host before it removes those files and the folder. ClipHolder drives
 * clipholder.exe and polls the clipboard from this thread. The remaining functions turn the worked
 * example's tables into picks and commands, or run the host to its end.
 */
#include "tests/windows/support/test_host.h"

#include "support/win32/text.h"
#include "tests/windows/support/files.h"
#include "tools/common/files.h"
#include "tools/common/wait.h"
#include "tools/common/window_list.h"
#include "worked_example.h"

namespace wintest {

namespace {

// Millisecond bounds: for reaching the idle prompt at start, for a close before Kill, and for a
// whole RunToEnd run.
constexpr DWORD kStartTimeoutMs = 20000;
constexpr DWORD kCloseTimeoutMs = 10000;
constexpr DWORD kRunToEndTimeoutMs = 15000;

}  // namespace

HostSession::HostSession(const std::vector<std::wstring>& args, const std::wstring& picks) : folder_(MakeTempDir()) {
    // --log and, when given, --picks lead the command line; the caller's args always follow them.
    std::vector<std::wstring> all = {L"--log", folder_ + L"\\log.jsonl"};
    if (!picks.empty()) {
        picks_ = folder_ + L"\\test.picks";
        tarvel::common::WriteWholeFile(picks_, tarvel::win32::ToUtf8(picks));
        all.insert(all.end(), {L"--picks", picks_});
    }
    all.insert(all.end(), args.begin(), args.end());
    std::wstring exe = CadHostExe();
    // Only adjacent pairs are read, so a --release given as the last argument is ignored. Any
    // value other than 2004 (e.g. 2015) picks acad.exe, and a later --release 2004 does not switch
    // back.
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == L"--release" && args[i + 1] != L"2004") exe = AcadExe();
    }
    error_ = Start(exe, all, folder_, kStartTimeoutMs);
    // The failed command line is appended, so START_HOST's assertion message shows exactly what
    // was run.
    if (!error_.empty()) error_ += " (" + tarvel::win32::ToUtf8(tarvel::common::CommandLine(exe, all)) + ")";
}

HostSession::~HostSession() {
    // The host is closed first. RemoveDirectoryW only succeeds on an empty folder, so the log and
    // pick script go before it.
    Close();
    DeleteFileW(LogPath().c_str());
    if (!picks_.empty()) DeleteFileW(picks_.c_str());
    RemoveDirectoryW(folder_.c_str());
}

DWORD HostSession::Close() {
    // A non-empty result from Host::Close means the host did not end in time; Kill then makes the
    // exit code below final.
    if (!Host::Close(kCloseTimeoutMs).empty()) Kill();
    return Process().ExitCode();
}

bool ClipHolder::Start(const std::vector<std::wstring>& args) { return process_.Start(ClipHolderExe(), args); }

DWORD ClipHolder::Wait(DWORD ms) const {
    process_.WaitExit(ms);
    return process_.ExitCode();
}

bool CanOpenClipboard() {
    if (!OpenClipboard(nullptr)) return false;
    CloseClipboard();
    return true;
}

// The waits answer what is sent to this thread meanwhile: a window of it may
// own the clipboard, and Wine asks the owner when another program opens it.
bool ClipHolder::WaitHolding(DWORD ms) const {
    return tarvel::common::WaitFor(
        ms,
        [] {
            // True once this program cannot open the clipboard, that is, once another program
            // holds it open.
            tarvel::common::PumpMessages();
            return !CanOpenClipboard();
        },
        10);
}

bool ClipHolder::WaitOwning(DWORD ms) const {
    return tarvel::common::WaitFor(
        ms,
        [&] {
            tarvel::common::PumpMessages();
            // True once the window owning the clipboard belongs to the clipholder process.
            return tarvel::common::ProcessOf(GetClipboardOwner()) == Id();
        },
        10);
}

std::wstring WorkedExamplePicks() {
    std::wstring picks;
    // Each action becomes one line ending in "\n", the last one included.
    for (const char* action : tarvel::worked_example::kPicks) picks += tarvel::win32::FromUtf8(action) + L"\n";
    return picks;
}

std::vector<std::wstring> WorkedExampleCommands(int option) {
    std::vector<std::wstring> commands;
    // option is 1-based: tier option 1 reads kCommands[0].
    for (const char* command : tarvel::worked_example::kCommands[option - 1]) {
        commands.push_back(tarvel::win32::FromUtf8(command));
    }
    return commands;
}

tarvel::common::RunResult RunHostToEnd(const std::vector<std::wstring>& args) {
    return tarvel::common::RunToEnd(CadHostExe(), args, kRunToEndTimeoutMs);
}

}  // namespace wintest
