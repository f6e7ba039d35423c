// tarvel-check.exe --probe: whether Tarvel fits the AutoCAD that is open,
// found by looking only, for a user who wants to know before he tries it on
// a drawing.
//
//   tarvel-check.exe --probe [--lang ja|en] [--report FILE]
//
// It finds AutoCAD's windows with the CAD link's own search, run on a state
// of its own, says which release family the main window was taken as, reads
// the prompt line with one bounded WM_GETTEXT and, for AutoCAD 2015 and
// later, asks the history pane for its text's length (one bounded
// WM_GETTEXTLENGTH: the history is read there when the text window does not
// copy it), and compares AutoCAD's integrity level with its own. It sends
// AutoCAD no command (WM_COPYDATA) and no WM_COMMAND, paints nothing and
// leaves the clipboard alone. Every window whose title begins like
// AutoCAD's but which Tarvel would not take is listed with the test it
// fails. Exit status: 0 when Tarvel would find the main window, the prompt
// line and the text window (a missing history pane is a warning); 1 when a
// window like AutoCAD's is there but something Tarvel needs is missing, or
// AutoCAD runs with more privileges than this program; 2 when no window
// looks like AutoCAD's; 3 when the report could not be written. The output
// is Japanese or English as the user's Windows is (--lang chooses).
//
// --report FILE writes the same and, before the verdict, every window of
// every process that has a window titled like AutoCAD's (its program's
// image, then each window depth-first: handle, parent, depth, class, title,
// visible, Unicode, rectangle; at most kReportWindows), read without a
// message to any of them, as UTF-8 with a byte-order mark: what we need to
// take a release Tarvel does not take yet.
#include <windows.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "acadlink/Acad11ACtrl.h"
#include "acadlink/linktext.h"
#include "acadlink/prompt_overlay.h"
#include "support/errors.h"
#include "support/win32/owner.h"
#include "support/win32/text.h"
#include "tarvel_version.h"
#include "tools/common/files.h"
#include "tools/common/window_list.h"
#include "tools/scenario/console.h"
#include "tools/scenario/modes.h"

namespace tarvel::driver {

namespace {

namespace link = Acad11ACtrl;

constexpr std::size_t kLabelColumns = 21;
constexpr int kReportWindows = 2000;

// What each class test takes, by its number (ClassTest), and as which
// releases.
const wchar_t* const kClassTests[] = {L"",
                                      L"begins \"Afx:\" and contains \":8:\"",
                                      L"contains \"AfxMDIFrame90u\"",
                                      L"contains \"AfxMDIFrame100u\"",
                                      L"contains \"AfxMDIFrame110u\", program acad.exe or acadlt.exe",
                                      L"contains \"AfxMDIFrame140u\", program acad.exe or acadlt.exe"};
const wchar_t* const kClassTestsJa[] = {L"",
                                        L"\"Afx:\" で始まり \":8:\" を含む",
                                        L"\"AfxMDIFrame90u\" を含む",
                                        L"\"AfxMDIFrame100u\" を含む",
                                        L"\"AfxMDIFrame110u\" を含み、プログラムが acad.exe か acadlt.exe",
                                        L"\"AfxMDIFrame140u\" を含み、プログラムが acad.exe か acadlt.exe"};
const wchar_t* const kFamilies[] = {L"",
                                    L"AutoCAD 2000–2009 (an MFC frame of style 8)",
                                    L"AutoCAD 2010–2012 (MFC 9 frame)",
                                    L"AutoCAD 2013–2014 (MFC 10 frame)",
                                    L"AutoCAD 2015–2016 (MFC 11 frame)",
                                    L"AutoCAD 2017–2027 (MFC 14 frame)"};
const wchar_t* const kFamiliesJa[] = {L"",
                                      L"AutoCAD 2000〜2009 (スタイル 8 の MFC フレーム)",
                                      L"AutoCAD 2010〜2012 (MFC 9 のフレーム)",
                                      L"AutoCAD 2013〜2014 (MFC 10 のフレーム)",
                                      L"AutoCAD 2015〜2016 (MFC 11 のフレーム)",
                                      L"AutoCAD 2017〜2027 (MFC 14 のフレーム)"};

std::wstring Hex(HWND window) {
    wchar_t buffer[24] = {};
    swprintf(buffer, 24, L"0x%08llX", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)));
    return buffer;
}

// The title Windows keeps for a window, read without sending it a message.
std::wstring KeptTitle(HWND window) {
    wchar_t buffer[512] = {};
    const int n = InternalGetWindowText(window, buffer, 511);
    return std::wstring(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// An 8-bit text of the search, as the user sees it.
std::wstring Quoted(const std::string& bytes) { return L"\"" + win32::ToWide(bytes) + L"\""; }
std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

bool BeginsNoCase(const std::wstring& text, const wchar_t* prefix) {
    const std::size_t n = wcslen(prefix);
    return text.size() >= n && _wcsnicmp(text.c_str(), prefix, n) == 0;
}

// The mandatory integrity level of a process (the last part of its label,
// 0x2000 medium, 0x3000 high); 0 when Windows does not let us read it.
DWORD IntegrityLevel(HANDLE process) {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &raw)) return 0;
    const win32::Handle token(raw);
    DWORD size = 0;
    GetTokenInformation(token.value(), TokenIntegrityLevel, nullptr, 0, &size);
    if (size == 0) return 0;
    std::vector<BYTE> buffer(size);
    if (!GetTokenInformation(token.value(), TokenIntegrityLevel, buffer.data(), size, &size)) return 0;
    const PSID sid = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(buffer.data())->Label.Sid;
    const UCHAR parts = *GetSidSubAuthorityCount(sid);
    return parts ? *GetSidSubAuthority(sid, parts - 1u) : 0;
}

DWORD IntegrityLevelOf(DWORD process_id) {
    const win32::Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id));
    return process ? IntegrityLevel(process.value()) : 0;
}

class Probe {
public:
    Probe(const Console& console, std::wstring report) : c_(console), report_(std::move(report)) {}
    int Run();

private:
    // Printed, and kept for the report.
    void Out(const std::wstring& text) {
        c_.Print(text);
        said_ += text;
    }
    void Row(const wchar_t* label_en, const wchar_t* label_ja, const std::wstring& text) {
        Out(Padded(c_.Say(label_en, label_ja), kLabelColumns) + text + L"\n");
    }
    void More(const std::wstring& text) { Out(std::wstring(kLabelColumns, L' ') + text + L"\n"); }
    void Missing(const std::wstring& what) { missing_.push_back(what); }

    void MainWindow();
    void CommandLine();
    void PromptLine();
    void TextWindowAndPane();
    void Privileges();
    void NearMisses();
    int Verdict();
    bool WriteReport();
    void ReportProcess(DWORD process, std::wstring& text, int& windows) const;

    const Console& c_;
    std::wstring report_;  // the report's file, or empty
    std::wstring said_;    // what was printed, for the report
    std::wstring verdict_;
    link::ModuleState found_;
    bool elevated_ = false;
    int near_misses_ = 0;
    std::vector<std::wstring> missing_;
    std::vector<std::wstring> warnings_;
};

void Probe::MainWindow() {
    if (!found_.AcadWnd) {
        Row(L"Main window", L"メイン ウィンドウ",
            c_.Say(L"not found: no top-level window passes the title and class tests",
                   L"見つかりません: タイトルとクラスの条件に合うトップレベル ウィンドウがありません"));
        Missing(c_.Say(L"AutoCAD's main window was not found", L"AutoCAD のメイン ウィンドウが見つかりません"));
        return;
    }
    const link::MainWindowTests tests = link::TestMainWindow(found_.AcadWnd);
    Row(L"Main window", L"メイン ウィンドウ", Quoted(tests.title));
    More(c_.Say(L"class ", L"クラス ") + Quoted(tests.class_name));
    More(c_.Say(L"passes class test ", L"クラスの条件 ") + std::to_wstring(tests.class_test) + L" (" +
         c_.Say(kClassTests[tests.class_test], kClassTestsJa[tests.class_test]) + L")" + c_.Say(L"", L" に合格"));
    More(std::wstring(c_.Say(L"taken as ", L"")) + c_.Say(kFamilies[tests.class_test], kFamiliesJa[tests.class_test]) +
         c_.Say(L"", L" として認識"));
    if (link::FromRelease2015(tests.class_test)) {
        More(c_.Say(L"program ", L"プログラム ") + std::wstring(tests.program.begin(), tests.program.end()));
    }
    const bool unicode = IsWindowUnicode(found_.AcadWnd) != FALSE;
    More(std::wstring(unicode ? c_.Say(L"Unicode window (commands go as UTF-16)",
                                       L"Unicode ウィンドウ (コマンドは UTF-16 で送ります)")
                              : c_.Say(L"ANSI window (commands go as 8-bit Shift-JIS text)",
                                       L"ANSI ウィンドウ (コマンドは 8 ビットの Shift-JIS で送ります)")) +
         c_.Say(L", process ", L"、プロセス ") + std::to_wstring(found_.AcadProcessId));
}

void Probe::CommandLine() {
    const HWND prompt = found_.PromptLineWnd;
    std::wstring where;
    if (!prompt) {
        where = c_.Say(L"not found", L"見つかりません");
    } else if (found_.AcadWnd && IsChild(found_.AcadWnd, prompt)) {
        where = c_.Say(L"docked (under the main window)", L"ドッキング (メイン ウィンドウの中)");
    } else if (found_.CmdLineWnd && IsChild(found_.CmdLineWnd, prompt)) {
        where = c_.Say(L"floating, in the window ", L"フローティング、ウィンドウ ") +
                Quoted(common::Title(found_.CmdLineWnd));
    } else if (found_.TextWnd && IsChild(found_.TextWnd, prompt)) {
        where = c_.Say(L"in the text window", L"テキスト ウィンドウの中");
    } else {
        where =
            c_.Say(L"a top-level window titled \"Headlands\"", L"タイトルが \"Headlands\" のトップレベル ウィンドウ");
    }
    Row(L"Command line", L"コマンドライン", where);
}

void Probe::PromptLine() {
    if (!found_.PromptLineWnd) {
        Row(L"Prompt line", L"プロンプト行",
            c_.Say(L"not found: no window titled \"Headlands\" under the main window, a floating \"コマンド ライン\" "
                   L"window or the text window; a run would end at once",
                   L"見つかりません: メイン ウィンドウ、フローティングの「コマンド ライン」、テキスト ウィンドウの"
                   L"どこにも \"Headlands\" がありません。「開始」を押しても何もしません"));
        if (found_.AcadWnd) Missing(c_.Say(L"the prompt line was not found", L"プロンプト行が見つかりません"));
        return;
    }
    std::string text;
    const ULONGLONG start = GetTickCount64();
    try {
        link::ReadWindowText(found_.PromptLineWnd, text);
    } catch (const AcadElevatedError&) {
        elevated_ = true;
        Row(L"Prompt line", L"プロンプト行",
            c_.Say(L"Windows refused to let this program read it: AutoCAD runs as administrator",
                   L"Windows が読み取りを拒否しました: AutoCAD が管理者として実行されています"));
        return;
    }
    if (text.empty()) {
        const bool late = GetTickCount64() - start >= link::kHostReplyTimeoutMs;
        Row(L"Prompt line", L"プロンプト行",
            late ? c_.Say(L"AutoCAD did not answer within 10 s; a run would end at once",
                          L"AutoCAD が 10 秒以内に応答しません。「開始」を押しても何もしません")
                 : c_.Say(L"empty; a run would end at once", L"空です。「開始」を押しても何もしません"));
        Missing(c_.Say(L"the prompt line cannot be read", L"プロンプト行を読めません"));
        return;
    }
    if (text == "コマンド: ") {
        Row(L"Prompt line", L"プロンプト行", Quoted(text) + c_.Say(L" (AutoCAD is idle)", L" (AutoCAD は待機中)"));
    } else {
        Row(L"Prompt line", L"プロンプト行", Quoted(text));
        More(c_.Say(L"AutoCAD is inside a command (idle it reads \"コマンド: \"): press Esc in AutoCAD before 開始",
                    L"AutoCAD はコマンドの途中です (待機中は \"コマンド: \")。「開始」の前に AutoCAD で Esc を"
                    L"押してください"));
    }
}

// The length of the history pane's text, asked once and bounded (the
// history is read there, from 2015 on, when the text window does not copy
// it); -1 when the pane does not answer in time.
LONG_PTR PaneTextLength(HWND pane) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(pane, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, link::kHostReplyTimeoutMs,
                             &length)) {
        return -1;
    }
    return static_cast<LONG_PTR>(length);
}

void Probe::TextWindowAndPane() {
    const bool later = link::FromRelease2015(found_.AcadClassTest);
    const LONG_PTR pane_text = later && found_.HistoryPaneWnd ? PaneTextLength(found_.HistoryPaneWnd) : -1;
    if (found_.TextWnd) {
        Row(L"Text window", L"テキスト ウィンドウ", Quoted(link::TestMainWindow(found_.TextWnd).title));
    } else if (pane_text > 0) {
        Row(L"Text window", L"テキスト ウィンドウ",
            c_.Say(L"not found: the history is read from the history pane instead",
                   L"見つかりません: ヒストリは代わりにヒストリ欄から読みます"));
    } else {
        Row(L"Text window", L"テキスト ウィンドウ",
            c_.Say(L"not found: the history cannot be copied, so every pick would end at once",
                   L"見つかりません: ヒストリをコピーできないので、点の指示はすぐに終わってしまいます"));
        if (found_.AcadWnd) Missing(c_.Say(L"the text window was not found", L"テキスト ウィンドウが見つかりません"));
    }
    if (!found_.HistoryPaneWnd) {
        Row(L"History pane", L"ヒストリ",
            c_.Say(L"not found (warning): the picks work; the prompts show beside the pointer instead of on "
                   L"AutoCAD's command line",
                   L"見つかりません (警告): 点の指示はできます。案内は AutoCAD のコマンドラインではなく"
                   L"マウス ポインタの横に表示されます"));
        if (found_.AcadWnd) warnings_.push_back(c_.Say(L"no history pane", L"ヒストリ欄がありません"));
        return;
    }
    if (tarvel::PaneOnScreen(found_.HistoryPaneWnd)) {
        Row(L"History pane", L"ヒストリ",
            c_.Say(L"found (the pick prompts show on it)", L"見つかりました (点の指示の案内がここに表示されます)"));
    } else {
        Row(L"History pane", L"ヒストリ",
            c_.Say(L"found, not on the screen (the command line is docked): the prompts show beside the pointer",
                   L"見つかりました。画面にはありません (コマンドラインがドッキング): 案内はマウス ポインタの横に"
                   L"表示されます"));
    }
    if (!later) return;
    if (pane_text >= 0) {
        More(c_.Say(L"answers for its text (", L"テキストの長さを返します (今 ") + std::to_wstring(pane_text) +
             c_.Say(L" characters now): the history is read there when the text window does not copy it",
                    L" 文字): テキスト ウィンドウがヒストリをコピーしないときはここから読みます"));
    } else {
        More(c_.Say(L"did not answer for its text within 10 s: the history is read only through the text window",
                    L"10 秒以内にテキストの長さを返しません: ヒストリはテキスト ウィンドウ経由でだけ読みます"));
    }
}

std::wstring LevelName(const Console& c, DWORD level) {
    if (level >= SECURITY_MANDATORY_SYSTEM_RID) return c.Say(L"system", L"システム");
    if (level >= SECURITY_MANDATORY_HIGH_RID) return c.Say(L"high (administrator)", L"高 (管理者)");
    if (level >= SECURITY_MANDATORY_MEDIUM_RID) return c.Say(L"medium", L"中");
    return c.Say(L"low", L"低");
}

void Probe::Privileges() {
    if (!found_.AcadWnd) return;
    const DWORD ours = IntegrityLevel(GetCurrentProcess());
    const DWORD theirs = IntegrityLevelOf(found_.AcadProcessId);
    std::wstring text;
    if (theirs == 0 && ours != 0) {
        // An elevated process does not let a lesser one read its token.
        elevated_ = true;
        text = c_.Say(L"Windows does not let this program read AutoCAD's level: AutoCAD probably runs as administrator",
                      L"AutoCAD の整合性レベルを読めません: AutoCAD は管理者として実行されているようです");
    } else if (theirs > ours) {
        elevated_ = true;
        text = c_.Say(L"AutoCAD runs at a higher integrity level (", L"AutoCAD の整合性レベルの方が高い (") +
               LevelName(c_, theirs) + L" > " + LevelName(c_, ours) + L")";
    } else {
        text = c_.Say(L"AutoCAD runs at the same integrity level as this program, or lower (",
                      L"AutoCAD の整合性レベルはこのプログラムと同じか低い (") +
               LevelName(c_, theirs) + L")";
    }
    Row(L"Privileges", L"権限", text);
    if (elevated_) {
        More(c_.Say(L"Windows would refuse Tarvel's messages: start Tarvel with \"Run as administrator\" too",
                    L"Windows が Tarvel からの入力を拒否します。Tarvel も「管理者として実行」で起動してください"));
        Missing(c_.Say(L"AutoCAD runs as administrator", L"AutoCAD が管理者として実行されています"));
    }
}

// A window whose title reads like AutoCAD's, though Tarvel may not take it.
bool TitledLikeAcad(const link::MainWindowTests& tests) {
    const std::wstring title = win32::ToWide(tests.title);
    return tests.title_passes || BeginsNoCase(title, L"autocad") || BeginsNoCase(title, L"autodesk");
}

void Probe::NearMisses() {
    std::vector<std::wstring> lines;
    for (const HWND w : common::TopLevelWindows()) {
        if (w == found_.AcadWnd || w == found_.TextWnd || w == found_.CmdLineWnd) continue;
        const link::MainWindowTests tests = link::TestMainWindow(w);
        if (!TitledLikeAcad(tests)) continue;
        const std::wstring title = win32::ToWide(tests.title);
        std::wstring why;
        if (!tests.title_passes) {
            why = c_.Say(
                L"its title does not begin exactly with \"AutoCAD \", \"Autodesk \" or \"ACAD\" (letter case "
                L"and the blank count)",
                L"タイトルが \"AutoCAD \"、\"Autodesk \"、\"ACAD\" のどれでも正確に始まりません "
                L"(大文字小文字と空白も区別します)");
        } else if (tests.Taken()) {
            why = c_.Say(L"it passes as a main window, but Tarvel takes the first such window in Windows' order",
                         L"メイン ウィンドウの条件に合いますが、Tarvel は Windows の順で最初のものを使います");
        } else if (link::LooksLikeTextWindow(w, found_.AcadClassTest) ||
                   (!found_.AcadWnd && link::LooksLikeTextWindow(w, link::kMdiFrame140))) {
            // Without a main window, a text window of either form is one.
            why = found_.AcadWnd
                      ? c_.Say(L"a text window of another process than the main window's",
                               L"メイン ウィンドウとは別のプロセスのテキスト ウィンドウです")
                      : c_.Say(L"a text window; Tarvel takes it only beside a main window of its process",
                               L"テキスト ウィンドウです。同じプロセスのメイン ウィンドウがあるときだけ使います");
        } else if (tests.later_frame != link::kNoClassTest) {
            // The frame of 2015 and later, in another program (Inventor).
            const std::u16string name = linktext::FileNameOf(tests.program);
            why = name.empty()
                      ? c_.Say(L"its class is that of AutoCAD 2015 or later, but Windows did not tell its program",
                               L"クラスは AutoCAD 2015 以降のものですが、プログラム名を Windows から読めません")
                      : c_.Say(L"its program is ", L"プログラムが ") + std::wstring(name.begin(), name.end()) +
                            c_.Say(L", not acad.exe or acadlt.exe", L" で、acad.exe でも acadlt.exe でもありません");
        } else {
            why = c_.Say(
                L"its class passes none of the main window's class tests (begins \"Afx:\" and contains "
                L"\":8:\", contains \"AfxMDIFrame90u\", contains \"AfxMDIFrame100u\", contains "
                L"\"AfxMDIFrame110u\" or \"AfxMDIFrame140u\" in acad.exe or acadlt.exe)",
                L"クラス名がメイン ウィンドウのクラスの条件 (\"Afx:\" で始まり \":8:\" を含む、"
                L"\"AfxMDIFrame90u\" を含む、\"AfxMDIFrame100u\" を含む、acad.exe か acadlt.exe で "
                L"\"AfxMDIFrame110u\" か \"AfxMDIFrame140u\" を含む) のどれにも合いません");
        }
        lines.push_back(L"  " + Quoted(title) + c_.Say(L", class ", L"、クラス ") + Quoted(common::ClassName(w)) +
                        c_.Say(L", process ", L"、プロセス ") + std::to_wstring(common::ProcessOf(w)) + L"\n    " +
                        why + L"\n");
    }
    near_misses_ = static_cast<int>(lines.size());
    if (lines.empty()) return;
    Out(c_.Say(L"\nWindows titled like AutoCAD's that Tarvel does not take:\n",
               L"\nタイトルは AutoCAD に似ていますが、Tarvel が使わないウィンドウ:\n"));
    for (const std::wstring& line : lines) Out(line);
}

int Probe::Verdict() {
    if (!found_.AcadWnd && near_misses_ == 0) {
        verdict_ =
            c_.Say(L"Verdict: no window looks like AutoCAD's. Start AutoCAD, then run this again.\n",
                   L"判定: AutoCAD らしいウィンドウがありません。AutoCAD を起動してから、もう一度実行してください。\n");
        return 2;
    }
    if (!missing_.empty()) {
        std::wstring reasons;
        for (const std::wstring& m : missing_) reasons += (reasons.empty() ? L"" : c_.Say(L"; ", L"。")) + m;
        verdict_ = c_.Say(L"Verdict: Tarvel would not work with this AutoCAD: ",
                          L"判定: この AutoCAD では Tarvel は動きません: ") +
                   reasons + c_.Say(L".\n", L"。\n");
        return 1;
    }
    verdict_ =
        warnings_.empty()
            ? c_.Say(L"Verdict: Tarvel would work with this AutoCAD.\n", L"判定: この AutoCAD で Tarvel は動きます。\n")
            : c_.Say(L"Verdict: Tarvel would work with this AutoCAD; the pick prompts would show beside the pointer.\n",
                     L"判定: この AutoCAD で Tarvel は動きます。点の指示の案内はマウス ポインタの横に表示されます。\n");
    return 0;
}

// Every window of the process, top-level and descendants, depth-first, read
// without a message to any of them; at most kReportWindows in all.
void Probe::ReportProcess(DWORD process, std::wstring& text, int& windows) const {
    const std::u16string image = link::ProgramImagePath(process);
    text += c_.Say(L"\nProcess ", L"\nプロセス ") + std::to_wstring(process) + L": " +
            (image.empty() ? c_.Say(L"(its program could not be read)", L"(プログラム名を読めません)")
                           : std::wstring(image.begin(), image.end())) +
            L"\n";
    struct Frame {
        HWND window;
        int depth;
    };
    std::vector<Frame> stack;
    const std::vector<HWND> tops = common::TopLevelWindowsOf(process);
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) stack.push_back({*it, 0});
    while (!stack.empty()) {
        const Frame f = stack.back();
        stack.pop_back();
        if (windows >= kReportWindows) {
            text += c_.Say(L"  ... more windows left out (at most 2000 in all)\n",
                           L"  ... これ以上のウィンドウは省略 (全体で 2000 まで)\n");
            return;
        }
        ++windows;
        RECT r{};
        GetWindowRect(f.window, &r);
        const HWND parent = f.depth == 0 ? GetWindow(f.window, GW_OWNER) : GetAncestor(f.window, GA_PARENT);
        text += std::wstring(2 + 2 * static_cast<std::size_t>(f.depth), L' ') + L"depth " + std::to_wstring(f.depth) +
                L"  handle " + Hex(f.window) + (f.depth == 0 ? L"  owner " : L"  parent ") + Hex(parent) + L"  class " +
                Quoted(common::ClassName(f.window)) + L"  title " + Quoted(KeptTitle(f.window)) + L"  visible " +
                (IsWindowVisible(f.window) ? L"yes" : L"no") + L"  Unicode " +
                (IsWindowUnicode(f.window) ? L"yes" : L"no") + L"  rect " + std::to_wstring(r.left) + L"," +
                std::to_wstring(r.top) + L"," + std::to_wstring(r.right) + L"," + std::to_wstring(r.bottom) + L"\n";
        // The children in their order, each followed by its own.
        std::vector<HWND> children;
        for (HWND c = GetWindow(f.window, GW_CHILD); c && children.size() < kReportWindows;
             c = GetWindow(c, GW_HWNDNEXT)) {
            children.push_back(c);
        }
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({*it, f.depth + 1});
    }
}

bool Probe::WriteReport() {
    std::vector<DWORD> processes;
    auto add = [&](DWORD p) {
        if (p && std::find(processes.begin(), processes.end(), p) == processes.end()) processes.push_back(p);
    };
    add(found_.AcadProcessId);
    for (const HWND w : common::TopLevelWindows()) {
        if (TitledLikeAcad(link::TestMainWindow(w))) add(common::ProcessOf(w));
    }
    std::wstring text = said_;
    text += c_.Say(L"\nEvery window of each process with a window titled like AutoCAD's, depth-first:\n",
                   L"\nタイトルが AutoCAD に似たウィンドウを持つプロセスの全ウィンドウ (深さ優先):\n");
    int windows = 0;
    for (const DWORD p : processes) ReportProcess(p, text, windows);
    if (processes.empty()) text += c_.Say(L"  none\n", L"  ありません\n");
    text += L"\n" + verdict_;
    std::wstring crlf;
    for (const wchar_t ch : text) {
        if (ch == L'\n') crlf += L'\r';
        crlf += ch;
    }
    return common::WriteWholeFile(report_, "\xEF\xBB\xBF" + win32::ToUtf8(crlf));
}

int Probe::Run() {
    Out(c_.Say(
        L"Tarvel " TARVEL_VERSION_W L" probe: AutoCAD's windows as Tarvel finds them (nothing is sent to AutoCAD)\n\n",
        L"Tarvel " TARVEL_VERSION_W L" 確認: Tarvel から見た AutoCAD のウィンドウ (AutoCAD には何も送りません)\n\n"));
    found_ = link::SurveyAcadWindows();
    MainWindow();
    if (found_.AcadWnd) {
        CommandLine();
        PromptLine();
        TextWindowAndPane();
        Privileges();
    }
    NearMisses();
    const int status = Verdict();
    c_.Print(L"\n" + verdict_);
    if (report_.empty()) return status;
    if (!WriteReport()) {
        c_.Print(c_.Say(L"The report could not be written to ", L"報告を書き込めません: ") + report_ + L"\n");
        return 3;
    }
    c_.Print(c_.Say(L"Report written to ", L"報告を書き込みました: ") + report_ + L"\n");
    return status;
}

}  // namespace

int RunProbe(int argc, wchar_t** argv, Console& console) {
    std::wstring report;
    for (int i = 1; i < argc; ++i) {
        const std::wstring a = argv[i];
        if (a == L"--lang" && i + 1 < argc && console.Choose(argv[i + 1])) {
            ++i;
        } else if (a == L"--report" && i + 1 < argc && argv[i + 1][0] != L'\0') {
            report = argv[++i];
        } else if (a != L"--probe") {
            console.Print(L"usage: tarvel-check.exe --probe [--lang ja|en] [--report FILE]\n");
            return 2;
        }
    }
    Probe probe(console, report);
    return probe.Run();
}

}  // namespace tarvel::driver
