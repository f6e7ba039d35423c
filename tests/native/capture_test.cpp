/*
 * Tests the prompt wait and the point-picking loop against FakeCad and FakeWindow. Both fakes
 * share one Stage whose clock only FakeWindow::Sleep moves, so an answer due after 900 ms arrives
 * after enough sleeps with no real delay. Each test builds its own Stage and fakes and, where
 * stored points are counted, resets the point table. It then scripts the user's answers and checks
 * counters the fakes keep: sleeps, pumps, prompt reads, LASTPOINT reads, commands sent and windows
 * drawn on.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "dimension/capture.h"
#include "dimension/point_table.h"
#include "fake_cad_link.h"

namespace tarvel {
namespace {

using namespace testing;

// Only the exact idle text, trailing blank included, or an unreadable prompt line ends the wait at
// the first look. The variants without the blank, with two blanks or with a leading blank, and the
// pick prompt, run all 600 looks of 200 ms each, leaving the clock at 120000.
TEST(WaitForCommandPrompt, EndsOnlyAtTheExactIdlePromptAnEmptyLineOrThe600thPoll) {
    const std::pair<const char*, int> cases[] = {// the prompt line throughout, polls
                                                 {"コマンド: ", 1},    {"", 1},
                                                 {"コマンド:", 600},   {"コマンド:  ", 600},
                                                 {" コマンド: ", 600}, {"点を指定: ", 600}};
    for (const auto& [prompt, polls] : cases) {
        SCOPED_TRACE(prompt);
        Stage stage;
        FakeCad cad(stage);
        FakeWindow window(stage);
        cad.prompt_override = prompt;
        // An empty prompt_override would let the fake fall back to its own prompt text, so the
        // empty case is made unreadable instead.
        cad.prompt_unreadable = !*prompt;
        WaitForCommandPrompt(cad, window);
        EXPECT_EQ(window.sleeps, polls);
        EXPECT_EQ(window.pumps, polls);
        EXPECT_EQ(cad.prompt_reads, polls);
        EXPECT_EQ(stage.now, 200u * static_cast<unsigned>(polls));
    }
}

// The pump log shows the order sleep, pump, read: the first pump comes at 200 ms with no read yet.
// The first pick, due at 400, is still pending at the 200 ms look and seen answered at 400, so
// that wait takes two looks.
TEST(WaitForCommandPrompt, SleepsAndPumpsBeforeEachLook) {
    Stage stage;
    FakeCad cad(stage);
    FakeWindow window(stage);
    std::vector<std::pair<std::uint64_t, int>> at_pump;  // (time, reads so far)
    window.on_pump = [&] { at_pump.emplace_back(stage.now, cad.prompt_reads); };
    cad.script = {PickAt("1,2,0", 400), PickAt("1,2,0", 401)};
    cad.SendCommand(PickCommand);
    WaitForCommandPrompt(cad, window);
    EXPECT_EQ(at_pump, (std::vector<std::pair<std::uint64_t, int>>{{200, 0}, {400, 1}}));
    cad.SendCommand(PickCommand);  // answered after 401 ms: three looks
    WaitForCommandPrompt(cad, window);
    // Sent at 400, the second answer is due at 801. The looks at 600 and 800 still see the pick
    // and the one at 1000 sees idle, so the total is 2 + 3 = 5 reads.
    EXPECT_EQ(cad.prompt_reads, 5);
}

// Each case swaps its own text in for the first answer's history line. The plain coordinate line
// and "XYZ" are accepted. Any line with the cancel marker, the lower-case coordinates and the bare
// pick prompt are rejected.
TEST(CapturePoints, TheHistoryLineAloneDecidesAPick) {
    const std::pair<const char*, bool> cases[] = {{"X = 1.0000     Y = 2.0000     Z = 0.0000", true},
                                                  {"XYZ", true},
                                                  {"点を指定: *キャンセル*", false},
                                                  {"X = 1.0000 *キャンセル*", false},  // both markers: cancelled
                                                  {"x = 1.0000     y = 2.0000", false},
                                                  {"点を指定: ", false}};
    for (const auto& [line, accepted] : cases) {
        SCOPED_TRACE(line);
        ResetPointTable();
        Stage stage;
        FakeCad cad(stage);
        FakeWindow window(stage);
        cad.script = {PickAt("7,8,0"), CancelPick(), CancelPick()};
        cad.script.front().line = line;
        // A rejected first pick uses one scripted answer fewer than an accepted one, so the last
        // cancel is dropped. The empty script afterwards shows every answer was used, and the fake
        // flags any pick beyond the script.
        if (!accepted) cad.script.pop_back();
        CapturePoints(cad, window);
        EXPECT_EQ(Points().PointCount, accepted ? 1 : 0);
        EXPECT_EQ(cad.last_point_reads, accepted ? 1 : 0);
        EXPECT_TRUE(cad.script.empty());
    }
}

// CapturePoints returns false in all three cases. Picking, seen as two pick commands, starts only
// with AutoCAD present and a readable prompt line, even one that is not the idle prompt.
TEST(CapturePoints, EntryTestNeedsAutoCadAndAReadablePromptLineOnly) {
    struct Case {
        bool present, unreadable, picks;
        const char* prompt;
    };
    for (const Case& c : {Case{false, false, false, ""}, Case{true, true, false, ""},
                          Case{true, false, true, "寸法線の起点を指定: "}}) {  // any prompt passes
        Stage stage;
        FakeCad cad(stage);
        FakeWindow window(stage);
        cad.present = c.present, cad.prompt_unreadable = c.unreadable, cad.prompt_override = c.prompt;
        cad.script = {CancelPick(), CancelPick()};
        EXPECT_FALSE(CapturePoints(cad, window));
        EXPECT_EQ(cad.commands.size(), c.picks ? 2u : 0u);
    }
}

TEST(CapturePoints, AutoCadGoingAwayEndsThePickingAtOnce) {
    ResetPointTable();
    Stage stage;
    FakeCad cad(stage);
    FakeWindow window(stage);
    cad.pane_found = false;
    cad.script = {PickAt("0,0,0"), PickAt("9,0,0")};
    // Once one point is stored, the next pump makes AutoCAD absent, so it vanishes while the
    // second pick is awaited. With pane_found false, every prompt drawing goes to a null window.
    window.on_pump = [&] { cad.present = Points().PointCount == 0; };
    EXPECT_FALSE(CapturePoints(cad, window));
    EXPECT_EQ(Points().PointCount, 1);
    // With 200 ms looks, the first five sleeps are the first pick, due at 900 ms and seen at the
    // 1000 ms look.
    EXPECT_EQ(window.sleeps, 5 + 1 + 1);  // one look for each wait once it is gone
    EXPECT_EQ(cad.drawn_on, std::vector<WindowHandle>(3, nullptr));
}

// A prompt shown beside the pointer goes when its pick ends: it is up
// while AutoCAD waits for the pick, down whenever a command is sent, and
// down when the run ends, also with an error raised while waiting.
TEST(CapturePoints, EachPromptGoesWhenItsPickEnds) {
    struct Case {
        const char* what;
        std::vector<Answer> script;
        bool throw_while_waiting;
    };
    const std::vector<Case> cases = {
        {"two points, a right-click, the placement",
         {PickAt("0,0,0"), PickAt("9,0,0"), RightClick(), PickAt("5,5,0")},
         false},
        {"the first pick cancelled", {CancelPick(), CancelPick()}, false},
        {"an error while the end point is awaited", {PickAt("0,0,0"), NeverAnswer()}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetPointTable();
        Stage stage;
        FakeCad cad(stage);
        FakeWindow window(stage);
        cad.script.assign(c.script.begin(), c.script.end());
        // waits counts every pump and waits_with_prompt only those with the prompt up, so equal
        // counts mean it was shown at each wait.
        int waits_with_prompt = 0, waits = 0;
        window.on_pump = [&] {
            ++waits;
            waits_with_prompt += cad.prompt_shown ? 1 : 0;
            // The throw comes from inside a wait once the start point is stored and the end
            // point's answer never comes, so the prompt must be hidden while the error unwinds.
            if (c.throw_while_waiting && Points().PointCount == 1) throw RangeError();
        };
        if (c.throw_while_waiting) {
            EXPECT_THROW(CapturePoints(cad, window), RangeError);
        } else {
            CapturePoints(cad, window);
        }
        EXPECT_EQ(waits_with_prompt, waits);
        EXPECT_EQ(cad.sends_with_prompt_shown, 0);
        EXPECT_FALSE(cad.prompt_shown);
    }
}

}  // namespace
}  // namespace tarvel
