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
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vim_quickfix import EXPECTED, ROOT, assemble_fixture, same_entries  # noqa: E402

KINDS = {"e": "error", "w": "warning", "n": "info"}


def main(argv: list) -> int:
    if len(argv) != 1:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    package = json.load(open(os.path.join(ROOT, "editors", "vscode", "package.json"), encoding="utf-8"))
    matchers = {m["name"]: m for m in package["contributes"]["problemMatchers"]}
    work = tempfile.mkdtemp(prefix="krv_matcher_")
    try:
        output = assemble_fixture(argv[0], work).decode("latin-1")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    got = []
    for line in output.splitlines():
        for name in ("krv", "krv-notes"):
            m = matchers[name]
            p = m["pattern"]
            hit = re.search(p["regexp"], line)
            if not hit:
                continue
            severity = hit.group(p["severity"]) if "severity" in p else m.get("severity", "error")
            got.append((hit.group(p["file"]), int(hit.group(p["line"])), severity, hit.group(p["message"])))
    want = [(f, l, KINDS[k], t) for f, l, k, t in EXPECTED]
    return 0 if same_entries("problems", got, want, output) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
