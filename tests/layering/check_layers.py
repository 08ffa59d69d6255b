#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks that the includes between the folders of src/ run only downward (see layers.txt beside
this file) and that no files include each other in a circle, where a header and its .cpp count as
one module. Prints every fault as FILE:LINE: text and exits 1 when there is one.

    check_layers.py SRC_DIR [LAYERS_FILE]
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def read_layers(path):
    layer_of = {}
    with open(path, encoding="utf-8") as f:
        level = 0
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            for folder in line.split():
                if folder in layer_of:
                    sys.exit(f"{path}: folder {folder} is named twice")
                layer_of[folder] = level
            level += 1
    return layer_of


def folder_of(rel):
    parts = rel.split("/")
    return parts[0] if len(parts) > 1 else "app"  # main.cpp


def module_of(rel):
    return os.path.splitext(rel)[0]


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    src = sys.argv[1]
    layers_file = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(__file__), "layers.txt")
    layer_of = read_layers(layers_file)

    faults = []
    edges = {}  # module -> {included module: (file, line)}
    for root, dirs, names in os.walk(src):
        dirs.sort()
        for name in sorted(names):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(root, name)
            rel = os.path.relpath(path, src).replace(os.sep, "/")
            folder = folder_of(rel)
            if folder not in layer_of:
                faults.append(f"{path}:1: folder {folder} has no layer in {layers_file}")
                continue
            with open(path, encoding="utf-8") as f:
                for number, text in enumerate(f, 1):
                    m = INCLUDE.match(text)
                    if not m:
                        continue
                    target = m.group(1)
                    if not os.path.exists(os.path.join(src, target)):
                        continue  # moc files and the like
                    target_folder = folder_of(target)
                    if target_folder not in layer_of:
                        faults.append(f"{path}:{number}: includes {target} from folder {target_folder}, "
                                      f"which has no layer")
                        continue
                    if target_folder != folder:
                        mine, theirs = layer_of[folder], layer_of[target_folder]
                        if theirs > mine:
                            faults.append(f"{path}:{number}: includes {target} from the higher layer "
                                          f"{target_folder}")
                        elif theirs == mine:
                            faults.append(f"{path}:{number}: includes {target} from its neighbour "
                                          f"{target_folder} on the same layer")
                    a, b = module_of(rel), module_of(target)
                    if a != b:
                        edges.setdefault(a, {}).setdefault(b, (path, number))

    # Circles between modules (depth-first search; each circle reported once, by its first edge).
    state = {}
    reported = set()

    def visit(node, trail):
        state[node] = 1
        trail.append(node)
        for nxt, where in sorted(edges.get(node, {}).items()):
            if state.get(nxt) == 1:
                circle = trail[trail.index(nxt):] + [nxt]
                key = frozenset(circle)
                if key not in reported:
                    reported.add(key)
                    faults.append(f"{where[0]}:{where[1]}: include circle " + " -> ".join(circle))
            elif nxt not in state:
                visit(nxt, trail)
        trail.pop()
        state[node] = 2

    for node in sorted(edges):
        if node not in state:
            visit(node, [])

    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include fault(s); the layers are in {layers_file}")
        return 1
    print("includes run only downward; no include circle")
    return 0


if __name__ == "__main__":
    sys.exit(main())
