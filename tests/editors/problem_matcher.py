#!/usr/bin/env python3
"""The VS Code problem matchers read krv's real messages.

Usage: problem_matcher.py KRV

Assembles the faulty program of vim_quickfix.py with the real krv and applies
the patterns of editors/vscode/package.json to every console line, as VS Code
does (one line per problem): the matcher "krv" must find each error and
warning with its file, line, severity and text, "krv-notes" each note, and
no other line may match either. The patterns are read as Python regular
expressions, which agree with JavaScript's for the constructs they use.
"""

from __future__ import annotations

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vim_quickfix import EXPECTED, MAIN, PART, ROOT  # noqa: E402

KINDS = {"e": "error", "w": "warning", "n": "info"}


def main(argv: list) -> int:
    if len(argv) != 1:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    package = json.load(open(os.path.join(ROOT, "editors", "vscode", "package.json"), encoding="utf-8"))
    matchers = {m["name"]: m for m in package["contributes"]["problemMatchers"]}
    work = tempfile.mkdtemp(prefix="krv_matcher_")
    try:
        with open(os.path.join(work, "main.asm"), "w") as fh:
            fh.write(MAIN)
        with open(os.path.join(work, "part.inc"), "w") as fh:
            fh.write(PART)
        run = subprocess.run([os.path.abspath(argv[0]), "main.asm"], cwd=work, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, timeout=30)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    got = []
    for line in run.stdout.decode("latin-1").splitlines():
        for name in ("krv", "krv-notes"):
            m = matchers[name]
            p = m["pattern"]
            hit = re.search(p["regexp"], line)
            if not hit:
                continue
            severity = hit.group(p["severity"]) if "severity" in p else m.get("severity", "error")
            got.append((hit.group(p["file"]), int(hit.group(p["line"])), severity, hit.group(p["message"])))
    want = [(f, l, KINDS[k], t) for f, l, k, t in EXPECTED]
    if got != want:
        print("FAIL: problems differ\nkrv output:\n" + run.stdout.decode("latin-1"))
        for e in got:
            print("  got     ", e)
        for e in want:
            print("  expected", e)
        return 1
    print(f"{len(got)} problems as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
