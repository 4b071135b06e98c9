#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Checks the product's #include lines: layers include only downwards, no cycle, and each
header from outside the tree only where it belongs.

A module is a file without its extension (x.h with x.cpp). The layers, what each may include,
and where the headers from outside the tree may be included (the operating system's only in
system/, FFmpeg's only in output/video/, SDL's only in host/sdl/, emscripten's only in
host/web/) are in layers.txt at the top of the tree. Exits 1 with a line per fault.
"""
import os
import re
import sys

# The C++ standard library's headers (C++20), and the C library's as C++ keeps them.
STANDARD = set("""
    algorithm any array atomic barrier bit bitset charconv chrono codecvt compare complex
    concepts condition_variable coroutine deque exception execution filesystem format
    forward_list fstream functional future initializer_list iomanip ios iosfwd iostream
    istream iterator latch limits list locale map memory memory_resource mutex new numbers
    numeric optional ostream queue random ranges ratio regex scoped_allocator semaphore set
    shared_mutex source_location span sstream stack stdexcept stop_token streambuf string
    string_view syncstream system_error thread tuple type_traits typeindex typeinfo
    unordered_map unordered_set utility valarray variant vector version
    cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp csignal cstdarg
    cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype
    assert.h ctype.h errno.h fenv.h float.h inttypes.h limits.h locale.h math.h setjmp.h
    signal.h stdarg.h stddef.h stdint.h stdio.h stdlib.h string.h time.h uchar.h wchar.h
    wctype.h
""".split())

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
HEADER_RULE = re.compile(r'^((?:<[^<>\s]+>\s+)+)(only in (\S+)|anywhere)$')


class LayersError(Exception):
    pass


def read_layers(root):
    """The folders, top to bottom, each with the set of folders it may include; and the rules
    for headers from outside the tree, in order: (pattern, home folder or None for anywhere)."""
    allowed = {}
    rules = []
    path = os.path.join(root, "layers.txt")
    with open(path, encoding="utf-8") as layers:
        for number, line in enumerate(layers, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            if line.startswith("<"):
                match = HEADER_RULE.match(line)
                if not match:
                    raise LayersError(f"layers.txt:{number}: cannot read the header rule '{line}'")
                home = match.group(3)
                for pattern in match.group(1).split():
                    rules.append((pattern[1:-1], home, number))
            elif ":" in line:
                folder, _, below = line.partition(":")
                allowed[folder.strip()] = set(below.split())
            else:
                raise LayersError(f"layers.txt:{number}: neither a layer nor a header rule '{line}'")
    for _, home, number in rules:
        if home is not None and home not in allowed:
            raise LayersError(f"layers.txt:{number}: {home} is not a layer")
    for folder, below in allowed.items():
        for other in below - set(allowed):
            raise LayersError(f"layers.txt: {folder} may include {other}, which is not a layer")
    return allowed, rules


def home_of(header, rules):
    """The folder that alone may include the header, or None where any may."""
    if header in STANDARD:
        return None
    for pattern, home, _ in rules:
        if pattern.endswith("*") and header.startswith(pattern[:-1]) or header == pattern:
            return home
    return None


def folder_of(path, allowed):
    """The deepest folder of the layers that holds the path."""
    parts = path.split("/")[:-1]
    while parts and "/".join(parts) not in allowed:
        parts.pop()
    return "/".join(parts)


def main(root):
    faults = []
    graph = {}
    try:
        allowed, rules = read_layers(root)
    except LayersError as error:
        print(f"check_includes: {error}", file=sys.stderr)
        return 1
    for top in allowed:
        if "/" in top:
            continue
        for base, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.relpath(os.path.join(base, name), root).replace(os.sep, "/")
                module = os.path.splitext(path)[0]
                folder = folder_of(path, allowed)
                graph.setdefault(module, set())
                with open(os.path.join(root, path), encoding="utf-8") as source:
                    for number, line in enumerate(source, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        kind, target = match.groups()
                        if kind == "<":
                            home = home_of(target, rules)
                            if home is not None and folder != home and \
                                    not folder.startswith(home + "/"):
                                faults.append(f"{path}:{number}: <{target}> outside {home}/")
                            continue
                        target_folder = folder_of(target, allowed)
                        if target_folder != folder and target_folder not in allowed[folder]:
                            faults.append(f"{path}:{number}: {folder}/ includes {target} "
                                          f"({target_folder}/ is not below it)")
                        target_module = os.path.splitext(target)[0]
                        if target_module != module:
                            graph[module].add(target_module)

    # A cycle is a module reached again while it is still being followed.
    state = {}
    def visit(module, trail):
        state[module] = "open"
        for nxt in sorted(graph.get(module, ())):
            if state.get(nxt) == "open":
                cycle = trail[trail.index(nxt):] + [nxt]
                faults.append("cycle: " + " -> ".join(cycle))
            elif nxt not in state:
                visit(nxt, trail + [nxt])
        state[module] = "done"
    for module in sorted(graph):
        if module not in state:
            visit(module, [module])

    for fault in faults:
        print("check_includes: " + fault, file=sys.stderr)
    edges = sum(len(targets) for targets in graph.values())
    print(f"check_includes: {len(graph)} modules, {edges} includes between them, "
          f"{len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else
                  os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")))
