#!/usr/bin/env python3
"""Reports every cycle in the target graph of a CMake build folder (cmake --graphviz), every
include in a library's sources (its folder's, or the files it names) of a header that belongs to a
library it does not link, unless the library lists that header in its QZ_SHARED_HEADERS property,
and a library table in docs/library_graph.md that differs from the graph.

    scripts/check_graph.py BUILD_DIR             check
    scripts/check_graph.py --write-doc BUILD_DIR  rewrite the table in docs/library_graph.md

Exits 1 when anything is found, 0 otherwise."""
import os
import re
import subprocess
import sys
import tempfile


def graph(build_dir):
    with tempfile.TemporaryDirectory() as out:
        dot = os.path.join(out, "targets.dot")
        subprocess.run(["cmake", "--graphviz=" + dot, "."], cwd=build_dir, check=True, stdout=subprocess.DEVNULL)
        text = open(dot).read()
    names = dict(re.findall(r'"(node\d+)" \[ label = "([^"]+)"', text))
    edges = {name: set() for name in names.values()}
    for a, b in re.findall(r'"(node\d+)" -> "(node\d+)"', text):
        edges[names[a]].add(names[b])
    return edges


def cycles(edges):
    found, state = [], {}

    def visit(node, path):
        state[node] = "open"
        path.append(node)
        for nxt in sorted(edges[node]):
            if state.get(nxt) == "open":
                found.append(path[path.index(nxt):] + [nxt])
            elif nxt not in state:
                visit(nxt, path)
        path.pop()
        state[node] = "done"

    for node in sorted(edges):
        if node not in state:
            visit(node, [])
    return found


def library_folders(root):
    """Each library's folder, from the qz_library calls in the tree's CMakeLists.txt files."""
    folders = {}
    for top in ("src", "platform", "tools"):
        for dirpath, _, files in os.walk(os.path.join(root, top)):
            if "CMakeLists.txt" not in files:
                continue
            text = open(os.path.join(dirpath, "CMakeLists.txt")).read()
            for name in re.findall(r"qz_library\(\s*NAME\s+([A-Za-z0-9_]+)", text):
                folders[os.path.relpath(dirpath, root)] = name
            # A library of named files beside a folder's own (the host entry): its files are its own.
            for name, files in re.findall(r"add_library\(\s*([A-Za-z0-9_]+)\s+STATIC\s+([^)]*)\)", text):
                for f in files.split():
                    path = os.path.normpath(os.path.relpath(os.path.join(dirpath, f), root))
                    folders[path] = name
                    folders[os.path.splitext(path)[0] + ".h"] = name
    return folders


def owner(path, folders):
    best = None
    for folder in folders:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return folders[best] if best else None


def reachable(edges, start):
    seen, todo = set(), [start]
    while todo:
        node = todo.pop()
        for nxt in edges.get(node, ()):
            if nxt not in seen:
                seen.add(nxt)
                todo.append(nxt)
    return seen


def shared_headers(root):
    """The single headers a library may include from one it cannot link (QZ_SHARED_HEADERS)."""
    shared = {}
    for top in ("src", "platform", "tools"):
        for dirpath, _, files in os.walk(os.path.join(root, top)):
            if "CMakeLists.txt" in files:
                text = open(os.path.join(dirpath, "CMakeLists.txt")).read()
                for lib, paths in re.findall(r"set_property\(\s*TARGET\s+(\w+)\s+PROPERTY\s+QZ_SHARED_HEADERS\s+([^)]*)\)", text):
                    shared.setdefault(lib, set()).update(paths.split())
    return shared


def library_sources(root, folder, lib, folders):
    """The .cpp and .h files of a library: those of its folder, or the one file it names."""
    path = os.path.join(root, folder)
    if os.path.isfile(path):
        yield os.path.dirname(path), path
        return
    for dirpath, dirs, files in os.walk(path):
        rel_dir = os.path.relpath(dirpath, root)
        if rel_dir != folder and owner(rel_dir, folders) != lib:
            continue
        for f in sorted(files):
            src = os.path.join(dirpath, f)
            if f.endswith((".cpp", ".h")) and owner(os.path.relpath(src, root), folders) == lib:
                yield dirpath, src


def include_faults(root, edges):
    """Includes of a library's sources that name a header of a library it does not link."""
    folders = library_folders(root)
    shared = shared_headers(root)
    faults = []
    for folder, lib in sorted(folders.items()):
        allowed = reachable(edges, lib) | {lib}
        allowed_files = set().union(*(shared.get(l, set()) for l in allowed))
        for dirpath, src in library_sources(root, folder, lib, folders):
            for n, line in enumerate(open(src, errors="replace"), 1):
                m = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
                if not m:
                    continue
                inc = m.group(1)
                for base in (dirpath, root, os.path.join(root, "src")):
                    cand = os.path.normpath(os.path.join(base, inc))
                    if os.path.isfile(cand):
                        break
                else:
                    continue
                target = owner(os.path.relpath(cand, root), folders)
                if target and target not in allowed and os.path.relpath(cand, root) not in allowed_files:
                    faults.append(f"{os.path.relpath(src, root)}:{n}: {lib} includes {inc} of {target}, which it does not link")
    return faults


DOC = "docs/library_graph.md"
BEGIN = "<!-- library table: written by scripts/check_graph.py --write-doc -->"
END = "<!-- end of library table -->"
PROGRAMS = ("game", "game_alt", "mkdisc", "mkstartup")


def library_table(root, edges):
    """The generated table: each library and program, its folder and what it links directly."""
    folders = {lib: folder for folder, lib in library_folders(root).items() if not folder.endswith((".cpp", ".h"))}
    rows = ["| target | folder | links (our libraries) | links (outside) |", "|---|---|---|---|"]
    names = sorted(n for n in edges if n.startswith("qz_")) + [n for n in PROGRAMS if n in edges]
    for name in names:
        ours = sorted(d for d in edges[name] if d.startswith("qz_"))
        outside = sorted(d for d in edges[name] if "::" in d)
        folder = folders.get(name, "")
        rows.append(f"| `{name}` | {folder} | {', '.join(ours) or '-'} | {', '.join(outside) or '-'} |")
    return "\n".join(rows)


def doc_with_table(text, table):
    if BEGIN not in text or END not in text:
        return None
    head, rest = text.split(BEGIN, 1)
    _, tail = rest.split(END, 1)
    return f"{head}{BEGIN}\n{table}\n{END}{tail}"


def main():
    args = sys.argv[1:]
    write = args[:1] == ["--write-doc"]
    if write:
        args = args[1:]
    if len(args) != 1:
        sys.exit(__doc__)
    edges = graph(args[0])
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    doc_path = os.path.join(root, DOC)
    text = open(doc_path).read()
    updated = doc_with_table(text, library_table(root, edges))
    if updated is None:
        sys.exit(f"{DOC}: the library table's markers are missing")
    if write:
        open(doc_path, "w").write(updated)
        print(f"{DOC}: library table written")
        return
    stale = updated != text
    if stale:
        print(f"{DOC}: the library table differs from the target graph; run scripts/check_graph.py --write-doc {args[0]}")
    found = cycles(edges)
    for cycle in found:
        print("cycle: " + " -> ".join(cycle))
    faults = include_faults(root, edges)
    for fault in faults:
        print(fault)
    if found or faults or stale:
        sys.exit(1)
    print(f"target graph: no cycle; every library includes only what it links; {DOC} matches")


if __name__ == "__main__":
    sys.setrecursionlimit(10000)
    main()
