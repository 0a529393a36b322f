#!/usr/bin/env python3
"""Reports every cycle in the target graph of a CMake build folder (cmake --graphviz).

    scripts/check_graph.py BUILD_DIR

Exits 1 when a cycle exists, 0 otherwise."""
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


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    found = cycles(graph(sys.argv[1]))
    for cycle in found:
        print("cycle: " + " -> ".join(cycle))
    if found:
        sys.exit(1)
    print("target graph: no cycle")


if __name__ == "__main__":
    sys.setrecursionlimit(10000)
    main()
