#!/usr/bin/env python3
"""Checks the product's #include lines: layers include only downwards, and no cycle.

A module is a file without its extension (x.h with x.cpp). The layers and what each may
include are in layers.txt at the top of the tree. SDL is included only in host/sdl/,
emscripten only in host/web/. Exits 1 with a line per fault.
"""
import os
import re
import sys


def read_layers(root):
    """The folders, top to bottom, each with the set of folders it may include."""
    allowed = {}
    with open(os.path.join(root, "layers.txt"), encoding="utf-8") as layers:
        for line in layers:
            line = line.split("#", 1)[0].strip()
            if line:
                folder, _, below = line.partition(":")
                allowed[folder.strip()] = set(below.split())
    return allowed


SYSTEM_ONLY_IN = {"SDL": "host/sdl", "emscripten": "host/web"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def folder_of(path, allowed):
    """The deepest folder of the layers that holds the path."""
    parts = path.split("/")[:-1]
    while parts and "/".join(parts) not in allowed:
        parts.pop()
    return "/".join(parts)


def main(root):
    faults = []
    graph = {}
    ALLOWED = read_layers(root)
    for top in ALLOWED:
        if "/" in top:
            continue
        for base, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.relpath(os.path.join(base, name), root)
                module = os.path.splitext(path)[0]
                folder = folder_of(path, ALLOWED)
                graph.setdefault(module, set())
                with open(os.path.join(root, path), encoding="utf-8") as source:
                    for number, line in enumerate(source, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        kind, target = match.groups()
                        if kind == "<":
                            for prefix, home in SYSTEM_ONLY_IN.items():
                                if target.startswith(prefix) and folder != home:
                                    faults.append(f"{path}:{number}: <{target}> outside {home}/")
                            continue
                        target_folder = folder_of(target, ALLOWED)
                        if target_folder != folder and target_folder not in ALLOWED[folder]:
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
