#!/usr/bin/env python3
"""Fails when a ctest case of the build tree has no label, more than one,
or one that is not in the list (tests/CMakeLists.txt keeps it).

Usage: labels_check.py CTEST LABEL...   (run in the build tree)
"""
import json
import subprocess
import sys

ctest, allowed = sys.argv[1], set(sys.argv[2:])
tests = json.loads(subprocess.run([ctest, "--show-only=json-v1"], check=True,
                                  capture_output=True, text=True).stdout)["tests"]
wrong = []
for test in tests:
    labels = [v for p in test.get("properties", []) if p["name"] == "LABELS" for v in p["value"]]
    if len(labels) != 1 or labels[0] not in allowed:
        wrong.append(f"{test['name']} {labels}")
if wrong:
    sys.exit("cases without exactly one label of %s:\n  %s" % (" ".join(sorted(allowed)), "\n  ".join(wrong)))
print(f"{len(tests)} cases, each with one label")
