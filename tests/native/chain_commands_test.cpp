/*
 * Tests how an ordered chain of stored points becomes dimlinear commands, and how span lengths are
 * rounded. Send fills a fresh point table through AddPoint and puts the placement text in the last
 * slot. It then runs SendChainedDimensions with the chosen tier buttons and returns the sent
 * commands without the pick commands, as Show renders them. Each span is sent as "dimlinear start
 * end direction placement<CR>". A run of adjacent spans with the same rounded length becomes one
 * command with a "T n@length<tier code>=<>" text override.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "dimension/chain_commands.h"
#include "dimension/ordering.h"
#include "dimension/point_table.h"
#include "fake_cad_link.h"

namespace tarvel {
namespace {

using Commands = std::vector<std::string>;
using Texts = std::vector<std::string>;

// Loads the chain and the placement (of which only the text counts) and
// gives back the commands sent.
Commands Send(std::vector<std::string> texts, const std::string& direction, bool radio_button1 = false,
              bool radio_button2 = true) {
    // The placement need not be a coordinate (as with "P"), so it is stored as "0,0,0" and then
    // only its text in slot PointCount is replaced.
    const std::string placement = texts.back();
    texts.back() = "0,0,0";
    testing::LoadPoints(texts);
    Points().PointText[Points().PointCount] = placement;
    testing::Stage stage;
    testing::FakeCad cad(stage);
    SendChainedDimensions(cad, direction, radio_button1, radio_button2);
    return cad.Dimensions();
}

struct Tier {
    bool radio_button1, radio_button2;
    std::string code;
};
// Both boxes checked gives the same "\P" code as button 1 alone, and neither box gives no code.
const Tier kTiers[] = {{true, false, "\\P"}, {false, true, "\\X"}, {false, false, ""}, {true, true, "\\P"}};

TEST(SendChainedDimensions, WorkedExampleUnderEveryTierOption) {
    // Its points in pick order, ordered along the chain as the run orders
    // them; both boxes checked reads as option 1.
    const std::pair<int, Tier> options[] = {{1, kTiers[0]}, {2, kTiers[1]}, {3, kTiers[2]}, {1, kTiers[3]}};
    for (const auto& [option, t] : options) {
        SCOPED_TRACE(t.code);
        ResetPointTable();
        Stage stage;
        FakeCad cad(stage);
        for (const Answer& a : WorkedExampleAnswers()) {
            // Only picks are stored; the right-click that ends the example adds no point.
            if (a.kind == Answer::kPick) cad.last_point = a.last_point, AddPoint(cad);
        }
        const std::string direction = ChooseDirection();
        OrderPoints(direction);
        SendChainedDimensions(cad, direction, t.radio_button1, t.radio_button2);
        EXPECT_EQ(cad.Dimensions(), WorkedExampleCommands(option));
    }
}

// The group that ends at the end point carries the chosen tier code too, so
// a "1段" or "２段(上付)" chain never ends in another layout.
TEST(SendChainedDimensions, LastGroupCarriesTheChosenTierCode) {
    for (const auto& t : kTiers) {
        SCOPED_TRACE(t.code);
        // The spans are 300, 500, 500, 500 and 500. The first stands alone and the four equal ones
        // merge into 4@500 from 300 to 2300, with the placement typed after the text's CR.
        EXPECT_EQ(Send({"0,0,0", "300,0,0", "800,0,0", "1300,0,0", "1800,0,0", "2300,0,0", "1000,-300,0"}, "H",
                       t.radio_button1, t.radio_button2),
                  (Commands{"dimlinear 0,0,0 300,0,0 H 1000,-300,0<CR>",
                            "dimlinear 300,0,0 2300,0,0 H T 4@500" + t.code + "=<><CR>1000,-300,0<CR>"}));
        // Two 500 spans make the whole chain a single merged group, which is also the last one.
        EXPECT_EQ(Send({"0,0,0", "500,0,0", "1000,0,0", "9,9,0"}, "H", t.radio_button1, t.radio_button2),
                  (Commands{"dimlinear 0,0,0 1000,0,0 H T 2@500" + t.code + "=<><CR>9,9,0<CR>"}));
    }
}

TEST(SendChainedDimensions, GroupsAdjacentEqualRoundedSpans) {
    struct Case {
        const char* name;
        const char* direction;
        Texts texts;  // chain points, then the placement
        Commands commands;
    };
    const Case cases[] = {
        {"two different spans",
         "H",
         {"0,0,0", "500,0,0", "800,0,0", "P"},
         {"dimlinear 0,0,0 500,0,0 H P<CR>", "dimlinear 500,0,0 800,0,0 H P<CR>"}},
        {"equal spans apart never join",
         "H",
         {"0,0,0", "500,0,0", "800,0,0", "1300,0,0", "1600,0,0", "P"},
         {"dimlinear 0,0,0 500,0,0 H P<CR>", "dimlinear 500,0,0 800,0,0 H P<CR>", "dimlinear 800,0,0 1300,0,0 H P<CR>",
          "dimlinear 1300,0,0 1600,0,0 H P<CR>"}},
        {"499.6 and 500.4 give 500",
         "H",
         {"0,0,0", "499.6,0,0", "1000,0,0", "P"},
         {"dimlinear 0,0,0 1000,0,0 H T 2@500\\X=<><CR>P<CR>"}},
        {"500.5 and 499.5 give 500",
         "H",
         {"0,0,0", "500.5,0,0", "1000,0,0", "P"},
         {"dimlinear 0,0,0 1000,0,0 H T 2@500\\X=<><CR>P<CR>"}},
        {"1.5 and 2.5 give 2",
         "H",
         {"0,0,0", "1.5,0,0", "4,0,0", "P"},
         {"dimlinear 0,0,0 4,0,0 H T 2@2\\X=<><CR>P<CR>"}},
        {"2.5 and 3.5 give 2 and 4",
         "H",
         {"0,0,0", "2.5,0,0", "6,0,0", "P"},
         {"dimlinear 0,0,0 2.5,0,0 H P<CR>", "dimlinear 2.5,0,0 6,0,0 H P<CR>"}},
        {"zero spans group like any other",
         "H",
         {"0,0,0", "100,0,0", "100,0,0", "100,0,0", "200,0,0", "P"},
         {"dimlinear 0,0,0 100,0,0 H P<CR>", "dimlinear 100,0,0 100,0,0 H T 2@0\\X=<><CR>P<CR>",
          "dimlinear 100,0,0 200,0,0 H P<CR>"}},
        {"V counts only Y",
         "V",
         {"0,0,0", "900,500,0", "-900,1000,0", "P"},
         {"dimlinear 0,0,0 -900,1000,0 V T 2@500\\X=<><CR>P<CR>"}},
        {"H counts only X",
         "H",
         {"0,0,0", "500,900,0", "1000,-900,0", "P"},
         {"dimlinear 0,0,0 1000,-900,0 H T 2@500\\X=<><CR>P<CR>"}},
        {"all equal: one command",
         "H",
         {"0,0,0", "100,0,0", "200,0,0", "300,0,0", "400,0,0", "500,0,0", "P"},
         {"dimlinear 0,0,0 500,0,0 H T 5@100\\X=<><CR>P<CR>"}},
        {"texts are sent as picked",
         "H",
         {"0.0000,0,0", "+10.0000,0", "3E1,0,0", "Pア"},
         {"dimlinear 0.0000,0,0 +10.0000,0 H P\\u30A2<CR>", "dimlinear +10.0000,0 3E1,0,0 H P\\u30A2<CR>"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Send(c.texts, c.direction), c.commands) << c.name;
}

TEST(RoundSpan, RoundsToNearestTiesToEvenAndRaisesOutOfRange) {
    const std::pair<double, std::int32_t> cases[] = {{499.5, 500},
                                                     {500.5, 500},
                                                     {1.5, 2},
                                                     {2.5, 2},
                                                     {0.5, 0},
                                                     {3.5, 4},
                                                     {-0.0, 0},
                                                     {499.6, 500},
                                                     {-2.5, -2},
                                                     {0.49999999999999994, 0},
                                                     {2147483647.4999998, 2147483647}};
    for (const auto& [span, rounded] : cases) EXPECT_EQ(RoundSpan(span), rounded) << span;
    const double kTwo63 = 9223372036854775808.0;
    for (double span : {2147483647.5, 1e18, std::nextafter(kTwo63, 0.0)}) {
        EXPECT_THROW(RoundSpan(span), RangeError) << span;
    }
    for (double span : {kTwo63, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_THROW(RoundSpan(span), InvalidOpError) << span;
    }
}

TEST(SendChainedDimensions, ErrorStopsTheCommandsButKeepsThoseSent) {
    // Spans 100, 300, then the far one: the first command is out when the
    // walk reaches it.
    const Commands first = {"dimlinear 0,0,0 100,0,0 H P<CR>"};
    // The far span is 2147484047.4 − 400 = 2147483647.4, which rounds to the int32 maximum, so all
    // three spans are sent.
    EXPECT_EQ(Send({"0,0,0", "100,0,0", "400,0,0", "2147484047.4,0,0", "P"}, "H").size(), 3u);  // still fits
    // At .5 the far span rounds past the maximum (RangeError), and 1e19 lies beyond 2^63
    // (InvalidOpError). In both cases the 300 span is not sent before the far span is rounded.
    for (const auto& [far_point, invalid_op] : {std::pair{"2147484047.5,0,0", false}, std::pair{"1e19,0,0", true}}) {
        SCOPED_TRACE(far_point);
        // Done by hand rather than through Send so the fake's commands can still be checked after
        // the throw.
        testing::LoadPoints({"0,0,0", "100,0,0", "400,0,0", far_point, "0,0,0"});
        Points().PointText[5] = "P";
        testing::Stage stage;
        testing::FakeCad cad(stage);
        if (invalid_op) {
            EXPECT_THROW(SendChainedDimensions(cad, "H", false, true), InvalidOpError);
        } else {
            EXPECT_THROW(SendChainedDimensions(cad, "H", false, true), RangeError);
        }
        EXPECT_EQ(cad.Dimensions(), first);
    }
}

TEST(SendChainedDimensions, FullTableSendsAtMost498Commands) {
    Texts alternating, even;
    // k is increased before x, so the steps run 10, 20, 10, and so on. No two adjacent spans are
    // equal, and each of the 498 spans gets its own command.
    for (int k = 0, x = 0; k < 499; ++k, x += k % 2 ? 10 : 20) {
        alternating.push_back(std::to_string(x) + ",0,0");
        even.push_back(std::to_string(k * 7) + ",0,0");
    }
    alternating.push_back("Q"), even.push_back("Q");
    const Commands commands = Send(alternating, "H");
    // ASSERT ends the test before the indexed loop if the count is wrong.
    ASSERT_EQ(commands.size(), 498u);
    for (std::size_t k = 0; k < 498; ++k) {
        ASSERT_EQ(commands[k], "dimlinear " + alternating[k] + " " + alternating[k + 1] + " H Q<CR>");
    }
    // Equal steps of 7 all merge: 498 spans from 0 to 498 × 7 = 3486.
    EXPECT_EQ(Send(even, "H"), (Commands{"dimlinear 0,0,0 3486,0,0 H T 498@7\\X=<><CR>Q<CR>"}));
}

}  // namespace
}  // namespace tarvel
