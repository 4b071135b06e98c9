#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# Checks that every source file of the project opens with its SPDX licence line (after a "#!"
# or doctype line where there is one); --fix writes the line into those that lack it.
import os
import subprocess
import sys

LICENCE = "GPL-2.0-or-later"
# How each kind of file writes a comment line.
COMMENTS = {
    ".cpp": "// {}", ".h": "// {}", ".js": "// {}", ".mjs": "// {}", ".css": "/* {} */",
    ".py": "# {}", ".sh": "# {}", ".cmake": "# {}", "CMakeLists.txt": "# {}",
    ".html": "<!-- {} -->",
}
# Data, not source: recorded flights, test inputs, what other tools write.
SKIPPED = ("tests/golden/", "tests/web/fixtures/", "scripts/mutation/fixture/", "fuzz/seeds/",
           "fuzz/corpus/", "node_modules/")


def project_files(root):
    try:
        out = subprocess.run(["git", "-C", root, "ls-files", "-z"], capture_output=True,
                             check=True).stdout.decode()
        names = [n for n in out.split("\0") if n]
    except (OSError, subprocess.CalledProcessError):
        names = []
        for folder, dirs, files in os.walk(root):
            dirs[:] = [d for d in dirs if not d.startswith((".", "build", "dist", "node_modules"))]
            names += [os.path.relpath(os.path.join(folder, f), root) for f in files]
    return sorted(n.replace(os.sep, "/") for n in names)


def comment_for(name):
    base = os.path.basename(name)
    if base in COMMENTS:
        return COMMENTS[base]
    return COMMENTS.get(os.path.splitext(base)[1])


def main():
    fix = sys.argv[1:] == ["--fix"]
    if sys.argv[1:] and not fix:
        print("usage: check_licence_lines.py [--fix]", file=sys.stderr)
        return 2
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    missing = []
    for name in project_files(root):
        form = comment_for(name)
        if form is None or name.startswith(SKIPPED):
            continue
        path = os.path.join(root, name)
        if not os.path.isfile(path):
            continue
        with open(path, encoding="utf-8") as f:
            lines = f.read().split("\n")
        at = 1 if lines and lines[0].startswith(("#!", "<!DOCTYPE", "<!doctype")) else 0
        want = form.format("SPDX-License-Identifier: " + LICENCE)
        if at < len(lines) and lines[at] == want:
            continue
        missing.append(name)
        if fix:
            lines.insert(at, want)
            with open(path, "w", encoding="utf-8") as f:
                f.write("\n".join(lines))
    if missing and not fix:
        for name in missing:
            print(f"{name}: no SPDX licence line at the top", file=sys.stderr)
        print(f"warpfield: {len(missing)} files without their licence line "
              "(python3 scripts/check_licence_lines.py --fix writes it)", file=sys.stderr)
        return 1
    print(f"licence lines: {'written into ' + str(len(missing)) + ' files' if fix else 'every file has its own'}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
