#!/usr/bin/env python3
"""Checks that every folder of src/ includes only itself and folders below it.

The order is the layout of the tree (README "Layout"): a folder may include
the folders listed before it, never one after it. board/ (mirlow) may use
every door folder but door/; tools/ only platform/ and support/; testing/
(the platform's doubles, which only tests, fuzz targets and benchmarks link)
only platform/ and support/, and no folder of src/ includes it. Subfolders
(host/records) count as their parent folder. Exits 1 and names every
offending #include line.
"""
import os
import re
import sys

ORDER = ["support", "platform", "host", "areas", "packet", "context",
         "pointers", "exchange", "download", "reply", "door"]
ALLOWED = {name: set(ORDER[:i + 1]) for i, name in enumerate(ORDER)}
ALLOWED["board"] = set(ORDER) - {"door"} | {"board"}
ALLOWED["tools"] = {"support", "platform", "tools"}
ALLOWED["testing"] = {"support", "platform", "testing"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/')


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..")
    src = os.path.join(root, "src")
    faults = []
    for dirpath, _, files in os.walk(src):
        rel = os.path.relpath(dirpath, src)
        folder = rel.split(os.sep)[0]
        if folder == ".":
            continue
        if folder not in ALLOWED:
            faults.append(f"src/{rel}: folder not in the layout")
            continue
        for name in sorted(files):
            if not name.endswith((".h", ".cc")):
                continue
            path = os.path.join(dirpath, name)
            with open(path, encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if m and m.group(1) not in ALLOWED[folder]:
                        faults.append(f"src/{rel}/{name}:{number}: {folder}/ includes "
                                      f"{m.group(1)}/, which stands above it")
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print("layering: every folder includes only folders below it")
    return 0


if __name__ == "__main__":
    sys.exit(main())
