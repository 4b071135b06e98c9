# SPDX-License-Identifier: GPL-2.0-or-later
# Tests of the mutation tool on a small fixture: the sites it finds, well-typed and reversible.
"""Run with /usr/bin/python3 scripts/mutation/test_mutate.py"""

import json
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.dont_write_bytecode = True
sys.path.insert(0, str(HERE))
import mutate  # noqa: E402

FIXTURE = HERE / "fixture"

# Worked out by hand from fixture/sample.cpp. Nothing from the comment, the string, the macro,
# the case label, the array bound and the constant it is pinned by, the template argument or
# the static_assert.
EXPECTED = """\
sample.cpp:9:17: `= 255;` -> `= 254;` (constant)
sample.cpp:10:16: `= false;` -> `= true;` (boolean)
sample.cpp:13:34: `a * 2` -> `a / 2` (arithmetic)
sample.cpp:13:36: `* 2 -` -> `* 1 -` (constant)
sample.cpp:13:36: `* 2 -` -> `* 3 -` (constant)
sample.cpp:13:38: `2 - b` -> `2 + b` (arithmetic)
sample.cpp:23:21: `n, hops[0]` -> `hops[0], n` (arguments swapped)
sample.cpp:23:29: `[0]` -> `[1]` (constant)
sample.cpp:24:11: `n < 10` -> `n <= 10` (relational)
sample.cpp:24:13: `< 10 &&` -> `< 11 &&` (constant)
sample.cpp:24:13: `< 10 &&` -> `< 9 &&` (constant)
sample.cpp:24:16: `10 && fast` -> `10 || fast` (logical)
sample.cpp:24:25: `total += 1` -> `(void)0` (statement deleted)
sample.cpp:24:31: `total += 1` -> `total -= 1` (compound assignment)
sample.cpp:24:34: `+= 1;` -> `+= 0;` (constant)
sample.cpp:24:34: `+= 1;` -> `+= 2;` (constant)
sample.cpp:25:5: `total = total / 3` -> `(void)0` (statement deleted)
sample.cpp:25:19: `total / 3` -> `total * 3` (arithmetic)
sample.cpp:25:21: `/ 3;` -> `/ 2;` (constant)
sample.cpp:25:21: `/ 3;` -> `/ 4;` (constant)
sample.cpp:26:5: `Mix(total, n)` -> `(void)0` (statement deleted)
sample.cpp:26:9: `total, n` -> `n, total` (arguments swapped)
sample.cpp:27:18: `total = level` -> `(void)0` (statement deleted)
sample.cpp:28:18: `[0]` -> `[(-1)]` (constant)
sample.cpp:28:18: `[0]` -> `[1]` (constant)
sample.cpp:28:21: `] == 'n'` -> `] != 'n'` (relational)
sample.cpp:28:39: `-1;` -> `-0;` (constant)
sample.cpp:28:39: `-1;` -> `-2;` (constant)
"""


def fixture_mutants():
    return mutate.find_mutants(FIXTURE, ["sample.cpp"], [])


class SitesTest(unittest.TestCase):
    def test_finds_the_sites_and_none_in_comments_strings_macros_or_constant_contexts(self):
        found = "".join(m.describe() + "\n" for m in fixture_mutants())
        self.assertEqual(found, EXPECTED)

    def test_every_mutant_compiles_and_restoring_gives_the_original_bytes(self):
        original = (FIXTURE / "sample.cpp").read_bytes()
        with tempfile.TemporaryDirectory() as tmp:
            path = Path(tmp, "sample.cpp")
            shutil.copy(FIXTURE / "sample.cpp", path)
            for m in fixture_mutants():
                with self.subTest(m.describe()):
                    saved = mutate.apply_mutant(path, m)
                    changed = path.read_bytes()
                    self.assertEqual(changed[:m.start], original[:m.start])
                    self.assertEqual(changed[m.start:m.start + len(m.new.encode())], m.new.encode())
                    self.assertEqual(changed[m.start + len(m.new.encode()):], original[m.end:])
                    r = subprocess.run(["g++", "-std=c++20", "-fsyntax-only", "-w", str(path)],
                                       capture_output=True, text=True)
                    mutate.restore(path, saved)
                    self.assertEqual(r.returncode, 0, r.stderr)
                    self.assertEqual(path.read_bytes(), original)


class DefaultTargetsTest(unittest.TestCase):
    def test_every_listed_folder_the_build_compiles_and_nothing_else(self):
        # A tree of two layers, one with a folder below it of its own, one with a file only
        # another build compiles; beside them tests/ and bench/, which are no layers.
        body = "int F(int a) { return a + 1; }\n"
        files = {
            "layers.txt": "# the layers\ntop: low  # top stands on low\ntop/deep: low\nlow:\n"
                          "web: low\n\n# headers from outside\n<zlib.h> anywhere\n<*> only in low\n",
            "top/a.cpp": body, "top/a.h": "inline int G(int a) { return a - 1; }\n",
            "top/deep/b.cpp": body, "low/c.cpp": body, "low/other_build.cpp": body,
            "web/w.cpp": body, "web/w.h": "inline int W(int a) { return a * 2; }\n",
            "tests/t.cpp": body, "bench/b.cpp": body, "top/notes.txt": "a + 1\n",
        }
        compiled = ["top/a.cpp", "top/deep/b.cpp", "low/c.cpp", "tests/t.cpp", "bench/b.cpp"]
        with tempfile.TemporaryDirectory() as tmp:
            root = Path(tmp)
            for rel, text in files.items():
                (root / rel).parent.mkdir(parents=True, exist_ok=True)
                (root / rel).write_text(text)
            db = root / "compile_commands.json"
            db.write_text(json.dumps([{"directory": tmp, "file": f,
                                       "command": f"c++ -std=c++20 -c {f}"} for f in compiled]))
            r = subprocess.run([sys.executable, str(HERE / "mutate.py"), "--root", tmp,
                                "--compile-commands", str(db), "--list"],
                               capture_output=True, text=True)
            # The header rules below the layers name no folder.
            self.assertEqual(mutate.default_targets(root),
                             [f"{d}/*{e}" for d in ("top", "top/deep", "low", "web")
                              for e in (".cpp", ".h")])
        self.assertEqual(r.returncode, 0, r.stderr)
        mutated = {line.split(":")[0] for line in r.stdout.splitlines()}
        self.assertEqual(mutated, {"top/a.cpp", "top/a.h", "top/deep/b.cpp", "low/c.cpp"})
        self.assertIn("left out, compiled only by other builds: low/other_build.cpp web/w.cpp "
                      "web/w.h\n", r.stderr)


class CommandLineTest(unittest.TestCase):
    def run_tool(self, *args, targets=("--targets", "*.cpp")):
        return subprocess.run([sys.executable, str(HERE / "mutate.py"), "--root", str(FIXTURE),
                               *targets, *args], capture_output=True, text=True)

    def test_a_sample_repeats_for_its_seed(self):
        first = self.run_tool("--list", "--sample", "5", "--seed", "7")
        again = self.run_tool("--list", "--sample", "5", "--seed", "7")
        other = self.run_tool("--list", "--sample", "5", "--seed", "8")
        self.assertEqual(first.returncode, 0, first.stderr)
        self.assertEqual(len(first.stdout.splitlines()), 5)
        self.assertEqual(first.stdout, again.stdout)
        self.assertNotEqual(first.stdout, other.stdout)
        self.assertTrue(set(first.stdout.splitlines()) <= set(EXPECTED.splitlines()))

    def test_survivors_of_a_report_run_again_and_gone_ones_are_named(self):
        lines = EXPECTED.splitlines()
        gone = "sample.cpp:99:1: `a` -> `b` (constant)"
        report = "\n".join(["# Mutation check", "", "## Survivors", "", "- " + lines[5],
                             "- " + gone, "- " + lines[2], "", "## Killed", "",
                             "- " + lines[0] + " — SomeTest (Failed)", ""])
        with tempfile.TemporaryDirectory() as tmp:
            path = Path(tmp, "report.md")
            path.write_text(report)
            r = self.run_tool("--list", "--survivors-of", str(path))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.splitlines(), [lines[2], lines[5]])
        self.assertIn(f"mutation: no longer in the sources: {gone}\n", r.stderr)

    def test_bad_options_are_one_line_and_exit_2(self):
        for args in (["--sample", "0"], ["--jobs", "x"], ["--min-kill", "101"],
                     ["--survivors-of", "no-such-report.md"],
                     ["--targets", "nothing/*.cpp"], ["--no-such-option"]):
            with self.subTest(args):
                r = self.run_tool("--list", *args, targets=())
                self.assertEqual(r.returncode, 2)
                self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
                self.assertTrue(r.stderr.startswith("warpfield: mutation: "), r.stderr)


class EquivalentsTest(unittest.TestCase):
    """The mutants argued equivalent are found by their text and source line, wherever the
    line has moved; an entry that names no mutant, or a malformed file, is said."""

    ENTRIES = """\
# three entries, the second on a line the fixture does not have
sample.cpp: `Mix(total, n)` -> `(void)0` (statement deleted)
    in: Mix(total, n);
    why: the result is thrown away

sample.cpp: `/ 3;` -> `/ 2;` (constant)
    in: total = total / 7;
    why: not so

sample.cpp: `+= 1;` -> `+= 2;` (constant)
    in: if (n < 10 && fast) total += 1;
    after: int total = Mix(n, hops[0]);
    why: only where it follows the line given
"""

    def tree(self, tmp, entries, shift=0):
        root = Path(tmp)
        (root / "scripts/mutation").mkdir(parents=True)
        (root / mutate.EQUIVALENTS_FILE).write_text(entries)
        (root / "sample.cpp").write_text("\n" * shift + (FIXTURE / "sample.cpp").read_text())
        return root

    def test_an_entry_finds_its_mutant_after_the_line_moved_and_a_stale_one_is_named(self):
        with tempfile.TemporaryDirectory() as tmp:
            root = self.tree(tmp, self.ENTRIES, shift=3)
            mutants = mutate.find_mutants(root, ["sample.cpp"], [])
            found = mutate.match_equivalents(
                root, mutants, mutate.read_equivalents(root / mutate.EQUIVALENTS_FILE))
            self.assertEqual([(m.describe(), e.why) for m, e in found.items()], [
                ("sample.cpp:27:34: `+= 1;` -> `+= 2;` (constant)",
                 "only where it follows the line given"),
                ("sample.cpp:29:5: `Mix(total, n)` -> `(void)0` (statement deleted)",
                 "the result is thrown away")])
            # The same line twice: the entry without 'after:' fits both and says so; with
            # 'after:' it keeps to the one it names.
            twice = root / "sample.cpp"
            text = twice.read_text()
            twice.write_text(text.replace("    Mix(total, n);\n", "    Mix(total, n);\n" * 2)
                             .replace("    total = total / 3;\n",
                                      "    total = total / 3;\n    if (n < 10 && fast) total += 1;\n"))
            r = subprocess.run([sys.executable, str(HERE / "mutate.py"), "--root", str(root),
                                "--targets", "*.cpp", "--list"], capture_output=True, text=True)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertIn(f"mutation: {mutate.EQUIVALENTS_FILE}:2: fits the mutants of lines "
                          "30, 31 of sample.cpp: give the line before with 'after:'\n", r.stderr)
            self.assertNotIn(f"{mutate.EQUIVALENTS_FILE}:11: fits", r.stderr)
        self.assertIn(f"mutation: {mutate.EQUIVALENTS_FILE}:6: no such mutant in the sources: "
                      "sample.cpp: `/ 3;` -> `/ 2;` (constant)\n", r.stderr)

    def test_a_malformed_file_stops_the_check_in_one_line(self):
        cases = [("sample.cpp Mix deleted\n    in: x\n    why: y\n", ":1: not a mutant"),
                 ("sample.cpp: `a` -> `b` (constant)\n    why: y\n", ":1: an entry needs both"),
                 ("sample.cpp: `a` -> `b` (constant)\n    in: a\n    in: b\n", ":3: expected 'in:', 'after:'")]
        for text, said in cases:
            with self.subTest(said), tempfile.TemporaryDirectory() as tmp:
                root = self.tree(tmp, text)
                r = subprocess.run([sys.executable, str(HERE / "mutate.py"), "--root",
                                    str(root), "--targets", "*.cpp", "--list"],
                                   capture_output=True, text=True)
                self.assertEqual(r.returncode, 1)
                self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
                self.assertIn(said, r.stderr)

    def test_the_report_sets_the_equivalents_apart_with_their_reasons(self):
        ms = fixture_mutants()
        entry = mutate.Equivalent("x", "x", "the result is thrown away", 2)
        outcomes = [mutate.Outcome(ms[0], "killed", "SomeTest (Failed)"),
                    mutate.Outcome(ms[1], "killed", "SomeTest (Failed)"),
                    mutate.Outcome(ms[2], "killed", "OtherTest (Failed)", argued=entry),
                    mutate.Outcome(ms[3], "survived"),
                    mutate.Outcome(ms[4], "equivalent", entry.why, argued=entry)]
        opts = type("Opts", (), dict(tree="t", command="c", targets=["*.cpp"], files=["sample.cpp"],
                                     left_out=[], survivors_of=None, seed=1, exclude="",
                                     jobs=1, threads=1))
        run = mutate.Run(outcomes, 0.0, 0.0, 60.0, 1)
        text = mutate.report_text(FIXTURE, opts, len(ms), run)
        self.assertIn("- kill ratio: 3 / 4 = 75.0 % of the mutants that change", text)
        self.assertIn("- before the equivalents are set aside: 3 / 5 = 60.0 %", text)
        self.assertIn(f"argued equivalent, yet killed (mend {mutate.EQUIVALENTS_FILE}:2): "
                      f"{ms[2].describe()}", text)
        self.assertIn(f"## Equivalent\n\n- {ms[4].describe()} — the result is thrown away\n",
                      text)
        self.assertIn(f"## Survivors\n\n- {ms[3].describe()}\n", text)


class CtestOutputTest(unittest.TestCase):
    def test_failed_tests_are_read_from_ctests_summary_parametrised_ones_too(self):
        summary = """The following tests did not run:
\t232 - SpeakerAliasTest.EveryTimerTone (Disabled)

The following tests FAILED:
\t 17 - Script.NamesTheKeysOfThePcKeyboard (Failed)
\t298 - Flights/GoldenFlight.MatchesTheRecordedFlight/idle_keys  # GetParam() = idle_keys (Failed)
\t301 - Crc32Test.MatchesZlibOverLengthsAndStarts (SEGFAULT)
Errors while running CTest
"""
        found = [(m.group(1), m.group(2))
                 for m in map(mutate.FAILED_TEST.match, summary.splitlines()) if m]
        self.assertEqual(found, [
            ("SpeakerAliasTest.EveryTimerTone", "Disabled"),
            ("Script.NamesTheKeysOfThePcKeyboard", "Failed"),
            ("Flights/GoldenFlight.MatchesTheRecordedFlight/idle_keys", "Failed"),
            ("Crc32Test.MatchesZlibOverLengthsAndStarts", "SEGFAULT"),
        ])

if __name__ == "__main__":
    unittest.main()
