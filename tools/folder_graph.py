#!/usr/bin/env python3
"""Prints the include graph between the folders of src/ and fails when the layers are broken.

A folder is a top-level folder under src/ (app, core, gameplay, puzzle, base, telemetry ...), except that each
module under src/platform/ (platform/scene, platform/rope ...) counts on its own. An edge A -> B with count N
means N #include lines in files of A name a file of B.

Exit status 1 when:
  - two or more folders include each other, directly or round a longer loop (a cycle);
  - a platform module includes a game folder (the runtime knows nothing of the game);
  - any folder but src/app includes src/app (only the front ends know both sides and wire them);
  - a folder includes one of a higher layer (LAYERS below; folders of one layer may include each other as long
    as no cycle forms; a folder not listed is only held to the rules above).

--allow-platform-cycles reports cycles among platform modules alone without failing on them.
"""

import argparse
import os
import re
import sys
from collections import defaultdict

# Top to bottom. An include points to the same layer or a lower one.
LAYERS = [
    ["app"],
    ["core"],
    ["gameplay", "outcome", "store", "ads", "tutorial"],
    ["puzzle"],
    ["base"],
    ["telemetry"],
    ["platform"],
]

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inl")


def folder_of(rel_path):
    """The folder a path relative to src/ belongs to, or None for a file directly in src/."""
    parts = rel_path.replace(os.sep, "/").split("/")
    if len(parts) < 2:
        return None
    if parts[0] == "platform":
        return "platform/" + parts[1] if len(parts) > 2 else "platform"
    return parts[0]


def is_platform(folder):
    return folder == "platform" or folder.startswith("platform/")


def layer_of(folder):
    top = "platform" if is_platform(folder) else folder
    for rank, names in enumerate(LAYERS):
        if top in names:
            return rank
    return None


def resolve(src_root, including_file, name):
    """The included file as a path relative to src/, or None when it is not a file of src/."""
    for base in (src_root, os.path.dirname(including_file)):
        candidate = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(candidate):
            rel = os.path.relpath(candidate, src_root)
            if not rel.startswith(".."):
                return rel
    return None


def read_edges(src_root):
    edges = defaultdict(int)
    folders = set()
    for dirpath, _, files in os.walk(src_root):
        for f in sorted(files):
            if not f.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(dirpath, f)
            here = folder_of(os.path.relpath(path, src_root))
            if here is None:
                continue
            folders.add(here)
            with open(path, encoding="utf-8", errors="replace") as text:
                for line in text:
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = resolve(src_root, path, m.group(1))
                    there = folder_of(target) if target else None
                    if there is None or there == here:
                        continue
                    folders.add(there)
                    edges[(here, there)] += 1
    return folders, edges


def cycles(folders, edges):
    """The strongly connected components of more than one folder (Tarjan), each sorted."""
    graph = defaultdict(list)
    for a, b in edges:
        graph[a].append(b)
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in sorted(graph[v]):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                component.append(w)
                if w == v:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    sys.setrecursionlimit(10000)
    for v in sorted(folders):
        if v not in index:
            visit(v)
    return sorted(found)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("src", nargs="?", default=os.path.join(os.path.dirname(__file__), "..", "src"))
    parser.add_argument("--allow-platform-cycles", action="store_true",
                        help="report cycles among platform modules without failing")
    args = parser.parse_args()
    src_root = os.path.abspath(args.src)
    if not os.path.isdir(src_root):
        print(f"folder_graph: no folder {src_root}", file=sys.stderr)
        return 2

    folders, edges = read_edges(src_root)
    print("Folder graph of src/ (includer -> included: #include lines)")
    for (a, b), n in sorted(edges.items()):
        print(f"  {a} -> {b}: {n}")

    failures, notes = [], []
    for component in cycles(folders, edges):
        inner = [f"{a} -> {b} ({n})" for (a, b), n in sorted(edges.items()) if a in component and b in component]
        text = "cycle among " + ", ".join(component) + ": " + "; ".join(inner)
        if args.allow_platform_cycles and all(is_platform(f) for f in component):
            notes.append(text)
        else:
            failures.append(text)
    for (a, b), n in sorted(edges.items()):
        if is_platform(a) and not is_platform(b):
            failures.append(f"the runtime includes the game: {a} -> {b} ({n})")
        if b == "app" and a != "app":
            failures.append(f"only the front ends may include src/app: {a} -> {b} ({n})")
        ra, rb = layer_of(a), layer_of(b)
        if ra is not None and rb is not None and rb < ra:
            failures.append(f"an include points up a layer: {a} -> {b} ({n})")

    for n in notes:
        print("note (not failing): " + n)
    for f in failures:
        print("error: " + f)
    if failures:
        return 1
    print("layers hold: no cycle, no include up a layer, the runtime includes no game folder")
    return 0


if __name__ == "__main__":
    sys.exit(main())
