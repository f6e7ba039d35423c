#!/usr/bin/python3
"""The worked example (examples/worked-example.json: the chain at X = 0,
500, 1000, 1500, 2000, 2300 picked out of order) through the whole programs,
and its mirror (spans 300, 500, 500, 500, 500), under every tier option, in
every command-line layout and in both encodings.

The full product is 18 sessions; by default six of them run, chosen so that
every option meets both encodings and every layout meets both encodings
(TARVEL_E2E_FULL=1 runs all 18).

Then the same two chains and the demo's three against the windows of
AutoCAD 2015 and 2027 (the host as acad.exe, its command line docked, the
history pane off the screen), and 2027 whose text window ignores the history
copy: the very commands of 2004, the prompts beside the pointer, the user's
clipboard the same before and after. By default each option meets one of
them and 2004 once; TARVEL_E2E_FULL=1 runs every option with each."""
import itertools
import os
import unittest

from scenario import (PICK, ROOT, commands, dimensions, dimlinear_commands, driver_report, expected_cbdata,
                      log_records, picks_of, run_scenario, temp_out, worked_example)

# Start, end, then the intermediate points out of order, ended with a
# right-click; the dimension line below the chain.
WORKED, WORKED_COMMANDS = worked_example()
# The mirror: one short span first, then four equal spans that reach the end.
MIRROR = picks_of([(0, 0), (2300, 0), (1300, 0), (300, 0), (1800, 0), (800, 0)], "end", (1000, -300))

TIER = {1: "\\P", 2: "\\X", 3: ""}


def expected(option):
    t = TIER[option]
    return WORKED_COMMANDS[option] + [
        "dimlinear 0.0000,0.0000,0.0000 300.0000,0.0000,0.0000 H 1000.0000,-300.0000,0.0000\r",
        # The group that reaches the end point carries the chosen tier code too.
        "dimlinear 300.0000,0.0000,0.0000 2300.0000,0.0000,0.0000 H T 4@500" + t + "=<>\r1000.0000,-300.0000,0.0000\r",
    ]


def expected_dims(option):
    t = TIER[option]
    # (first point, second point, dimension-line y, measured value, text override)
    return [
        ((0, 0), (2000, 0), -400, 2000, "4@500" + t + "=<>"),
        ((2000, 0), (2300, 0), -400, 300, ""),
        ((0, 0), (300, 0), -300, 300, ""),
        ((300, 0), (2300, 0), -300, 2000, "4@500" + t + "=<>"),
    ]


with open(os.path.join(ROOT, "examples", "demo.picks"), encoding="utf-8") as f:
    DEMO = f.read()


def expected_demo(option):
    """The demo's three chains: the bottom edge (the worked example), the
    right edge picked downwards, the top edge."""
    t = TIER[option]
    top = "1000.0000,2200.0000,0.0000\r"
    return WORKED_COMMANDS[option] + [
        "dimlinear 2300.0000,1800.0000,0.0000 2300.0000,0.0000,0.0000 V T 3@600" + t + "=<>\r2700.0000,900.0000,0.0000\r",
        "dimlinear 0.0000,1800.0000,0.0000 900.0000,1800.0000,0.0000 H " + top,
        "dimlinear 900.0000,1800.0000,0.0000 1400.0000,1800.0000,0.0000 H " + top,
        "dimlinear 1400.0000,1800.0000,0.0000 2300.0000,1800.0000,0.0000 H " + top,
    ]


PLACEMENT_PROMPT = "寸法値配置位置を入力"
PROMPTS = {"寸法線開始点を入力", "寸法線終了点を入力", PLACEMENT_PROMPT} | {
    f"寸法線足、{n}点目を入力。右クリックで選択終了" for n in range(3, 9)}
# (option, release, the text window ignores the history copy)
RELEASES = [(2, "2004", False), (1, "2015", False), (2, "2027", False), (3, "2027", True)]
if os.environ.get("TARVEL_E2E_FULL") == "1":
    RELEASES = [(o, r, n) for o in (1, 2, 3) for r, n in (("2004", False), ("2015", False), ("2027", False),
                                                           ("2027", True))]

CHOSEN = [
    (1, "docked", False), (2, "floating", False), (3, "text", False),
    (1, "floating", True), (2, "text", True), (3, "docked", True),
]
if os.environ.get("TARVEL_E2E_FULL") == "1":
    CHOSEN = list(itertools.product((1, 2, 3), ("docked", "floating", "text"), (False, True)))


class WorkedExample(unittest.TestCase):
    def test_matrix_covers_every_value(self):
        self.assertEqual({c[0] for c in CHOSEN}, {1, 2, 3})
        self.assertEqual({c[1] for c in CHOSEN}, {"docked", "floating", "text"})
        self.assertEqual({(c[0], c[2]) for c in CHOSEN}, set(itertools.product((1, 2, 3), (False, True))))
        self.assertEqual({(c[1], c[2]) for c in CHOSEN},
                         set(itertools.product(("docked", "floating", "text"), (False, True))))

    def test_sessions(self):
        for option, layout, ansi in CHOSEN:
            name = f"worked-{option}-{layout}-{'A' if ansi else 'W'}"
            with self.subTest(name):
                out = run_scenario(WORKED + MIRROR, temp_out(name), option=option, layout=layout, ansi=ansi)
                self.check_commands(out, option, ansi)
                self.check_drawing(out, option)

    def check_commands(self, out, option, ansi):
        sent = commands(out)
        self.assertTrue(sent, "the host logged no command")
        enc = "A" if ansi else "W"
        for r in sent:
            self.assertEqual(r["enc"], enc, r)
            self.assertEqual(r["cbData"], expected_cbdata(r), r)
        # 8 picks a chain: six points, the right-click and the placement.
        self.assertEqual(sum(1 for r in sent if r["text"] == PICK), 16)
        self.assertEqual([r["text"] for r in dimlinear_commands(out)], expected(option))

    def check_drawing(self, out, option):
        dims = dimensions(out)
        self.assertEqual(len(dims), 4, dims)
        for d, (p1, p2, y, value, text) in zip(dims, expected_dims(option)):
            self.assertEqual((d.p1, d.p2), (p1, p2), d)
            self.assertEqual(d.line[1], y, d)
            self.assertEqual(d.angle, 0.0, d)  # "H": measured along X
            self.assertAlmostEqual(d.measurement, value, places=3, msg=d)
            self.assertEqual(d.text, text, d)
        for picture in ("drawing.png", "screen.png"):
            self.assertGreater(os.path.getsize(os.path.join(out, picture)), 1000, picture)


class Releases(unittest.TestCase):
    def test_matrix_covers_every_option_and_release(self):
        self.assertEqual({c[0] for c in RELEASES}, {1, 2, 3})
        self.assertEqual({(c[1], c[2]) for c in RELEASES},
                         {("2004", False), ("2015", False), ("2027", False), ("2027", True)})

    def test_sessions(self):
        for option, release, no_copy in RELEASES:
            name = f"release-{release}{'-nocopy' if no_copy else ''}-{option}"
            with self.subTest(name):
                out = run_scenario(WORKED + MIRROR + DEMO, temp_out(name), option=option, release=release,
                                   host_args=["--no-history-copy"] if no_copy else [], driver_args=["--clip"])
                self.assertEqual([r["text"] for r in dimlinear_commands(out)], expected(option) + expected_demo(option))
                rep = driver_report(out)
                self.assertEqual(rep.get("clipboard"), "same", rep)
                prompts = rep.get("pointer_prompts", "")
                if release == "2004":
                    self.assertEqual(prompts, "", "a window of Tarvel's showed though the pane is on the screen")
                else:
                    # The host's pane is off the screen: the prompts beside
                    # the pointer (looked at now and then, so not every one
                    # is seen; acadlink_cadhost_test sees each).
                    seen = set(prompts.split(" | "))
                    self.assertIn(PLACEMENT_PROMPT, seen, rep)
                    self.assertLessEqual(seen, PROMPTS, rep)
                self.assertEqual(rep.get("pointer_prompt_foreground"), "0", rep)
                self.assertEqual(rep.get("pointer_prompt_after"), "0", rep)
                ignored = [r for r in log_records(out) if r["kind"] == "copy-history-ignored"]
                self.assertEqual(bool(ignored), no_copy)


if __name__ == "__main__":
    unittest.main(verbosity=2)
