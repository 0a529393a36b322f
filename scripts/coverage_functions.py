#!/usr/bin/env python3
"""Execution counts of the functions whose demangled names match the given patterns, from a
source-coverage profile: coverage_functions.py BINARY PROFDATA PATTERN..."""
import json
import re
import subprocess
import sys

binary, profile, patterns = sys.argv[1], sys.argv[2], sys.argv[3:]
export = subprocess.run(["llvm-cov", "export", binary, "-instr-profile=" + profile, "-skip-expansions"],
                        check=True, capture_output=True, text=True).stdout
functions = json.loads(export)["data"][0]["functions"]
names = [f["name"].split(":")[-1] for f in functions]
demangled = subprocess.run(["c++filt"], input="\n".join(names), check=True, capture_output=True,
                           text=True).stdout.splitlines()
counts = {}
for f, name in zip(functions, demangled):
    counts[name] = counts.get(name, 0) + f["count"]
for pattern in patterns:
    hits = sorted((n, c) for n, c in counts.items() if re.search(pattern, n))
    if not hits:
        print(f"{pattern}: no such function")
    for n, c in hits:
        print(f"{c:>10}  {n}")
