# SPDX-License-Identifier: GPL-2.0-or-later
# Tests of the include check on small trees made from the real layers.txt: each fault it must
# find, and a clean tree it must pass.
"""Run with python3 scripts/check_includes_test.py"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "check_includes.py")
LAYERS = os.path.join(HERE, "..", "layers.txt")

# A tree that keeps every rule: each header from outside in its own folder, includes downwards.
CLEAN = {
    "system/posix.cpp": "#include <fcntl.h>\n#include <sys/stat.h>\n#include <unistd.h>\n"
                        "#include <dlfcn.h>\n#include <cstdio>\n",
    "system/windows.cpp": "#include <windows.h>\n#include <psapi.h>\n",
    "host/host.h": "#pragma once\n#include <cstdint>\n#include <atomic>\n",
    "host/host.cpp": '#include "host/host.h"\n#include "system/files.h"\n',
    "system/files.h": "#pragma once\n#include <string>\n",
    "host/sdl/sdl_host.cpp": '#include <SDL.h>\n#include "host/host.h"\n',
    "host/web/web_host.cpp": '#include <emscripten.h>\n#include "host/host.h"\n',
    "flight/flight.h": '#pragma once\n#include "host/host.h"\n#include <emmintrin.h>\n',
    "output/png.cpp": '#include <png.h>\n#include "flight/flight.h"\n',
    "output/video/encoder.cpp": "#include <libavcodec/avcodec.h>\n#include <libavutil/opt.h>\n"
                                '#include "output/png.h"\n',
    "output/png.h": "#pragma once\n",
    "program/main.cpp": '#include <vector>\n#include <stdio.h>\n#include "flight/flight.h"\n'
                        '#include "host/sdl/sdl_host.h"\n#include "output/video/encoder.h"\n',
    "host/sdl/sdl_host.h": "#pragma once\n",
    "output/video/encoder.h": "#pragma once\n",
}

# Files added to the clean tree, and the faults the check must report, all of them and no more.
FAULTS = [
    ("system headers outside system/",
     {"program/plugins.cpp": "#include <cstdio>\n#include <dlfcn.h>\n",
      "program/script.cpp": "  #  include <sys/stat.h>\n",
      "host/sdl/window.cpp": "#include <SDL.h>\n#include <unistd.h>\n",
      "output/video/video.cpp": "#include <windows.h>\n"},
     ["program/plugins.cpp:2: <dlfcn.h> outside system/",
      "program/script.cpp:1: <sys/stat.h> outside system/",
      "host/sdl/window.cpp:2: <unistd.h> outside system/",
      "output/video/video.cpp:1: <windows.h> outside system/"]),
    ("FFmpeg, SDL and emscripten outside their folders",
     {"output/png2.cpp": "#include <libavutil/frame.h>\n",
      "program/record.cpp": "#include <libswscale/swscale.h>\n",
      "host/host2.cpp": "#include <SDL_syswm.h>\n#include <emscripten/html5.h>\n",
      "system/posix2.cpp": "#include <SDL.h>\n"},
     ["output/png2.cpp:1: <libavutil/frame.h> outside output/video/",
      "program/record.cpp:1: <libswscale/swscale.h> outside output/video/",
      "host/host2.cpp:1: <SDL_syswm.h> outside host/sdl/",
      "host/host2.cpp:2: <emscripten/html5.h> outside host/web/",
      "system/posix2.cpp:1: <SDL.h> outside host/sdl/"]),
    ("includes upwards and sideways",
     {"host/clock.cpp": '#include "flight/flight.h"\n',
      "host/sdl/keys.cpp": '#include "host/web/web_host.h"\n',
      "system/process.cpp": '#include "host/host.h"\n'},
     ["host/clock.cpp:1: host/ includes flight/flight.h (flight/ is not below it)",
      "host/sdl/keys.cpp:1: host/sdl/ includes host/web/web_host.h "
      "(host/web/ is not below it)",
      "system/process.cpp:1: system/ includes host/host.h (host/ is not below it)"]),
    ("a cycle through three modules",
     {"flight/a.h": '#include "flight/b.h"\n',
      "flight/b.h": '#include "flight/c.h"\n',
      "flight/c.cpp": '#include "flight/a.h"\n'},
     ["cycle: flight/a -> flight/b -> flight/c -> flight/a"]),
]


def make_tree(root, files, layers=None):
    if layers is None:
        shutil.copy(LAYERS, os.path.join(root, "layers.txt"))
    else:
        with open(os.path.join(root, "layers.txt"), "w", encoding="utf-8") as out:
            out.write(layers)
    for path, text in files.items():
        os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(root, path), "w", encoding="utf-8") as out:
            out.write(text)


def run_check(root):
    done = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
    faults = [line.removeprefix("check_includes: ") for line in done.stderr.splitlines()]
    return done.returncode, faults, done.stdout


class CheckIncludesTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="check_includes_")
        self.addCleanup(shutil.rmtree, self.root)

    def test_clean_tree_passes(self):
        make_tree(self.root, CLEAN)
        code, faults, out = run_check(self.root)
        self.assertEqual(faults, [])
        self.assertEqual(code, 0)
        self.assertIn(f"{len({os.path.splitext(p)[0] for p in CLEAN})} modules", out)
        self.assertIn(" 0 faults", out)

    def test_each_fault_is_found(self):
        for what, added, expected in FAULTS:
            with self.subTest(what):
                root = tempfile.mkdtemp(dir=self.root)
                make_tree(root, {**CLEAN, **added})
                code, faults, out = run_check(root)
                self.assertEqual(sorted(faults), sorted(expected))
                self.assertEqual(code, 1)
                self.assertIn(f" {len(expected)} faults", out)

    def test_unreadable_layers_line_fails(self):
        with open(LAYERS, encoding="utf-8") as layers:
            real = layers.read()
        for what, layers in [
            ("no 'only in' or 'anywhere'", real + "<foo.h> only system\n"),
            ("a home that is no layer", real + "<foo.h> only in hots/sdl\n"),
            ("a line of neither kind", real + "program output\n"),
        ]:
            with self.subTest(what):
                root = tempfile.mkdtemp(dir=self.root)
                make_tree(root, CLEAN, layers)
                code, faults, _ = run_check(root)
                self.assertEqual(code, 1)
                self.assertEqual(len(faults), 1, faults)
                self.assertTrue(faults[0].startswith("layers.txt:"), faults)


if __name__ == "__main__":
    unittest.main()
