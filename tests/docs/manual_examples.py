#!/usr/bin/env python3
"""Assembles every example of the language manual.

Usage: manual_examples.py KRV MANUAL [-v]

Every fenced code block of MANUAL whose info string is exactly "krv" is a
complete source. Each one is written to example.asm in a fresh temporary
directory and assembled there with the krv binary KRV (no standard input, a
time limit). A block passes when krv exits with status 0. A failing block is
reported with the manual's file name and the line of its opening fence,
followed by krv's console output, indented. The last line printed is
"N passed, N failed"; the exit status is 0 only when every block passed and
at least one block was found.

Blocks with any other info string (```asm, ```text, ...) are not run: the
manual uses them for fragments and for examples that show an error.
"""

from __future__ import annotations

import os
import re
import shutil
import subprocess
import sys
import tempfile

TIMEOUT = 60
FENCE = re.compile(r"^(`{3,})\s*([^`\s]*)\s*$")


def blocks(path: str):
    """Yields (line number of the opening fence, info string, text) per fenced block."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    i = 0
    while i < len(lines):
        m = FENCE.match(lines[i])
        if not m:
            i += 1
            continue
        ticks, info, start = m.group(1), m.group(2), i + 1
        body = []
        i += 1
        while i < len(lines) and not re.match(r"^" + ticks + r"`*\s*$", lines[i]):
            body.append(lines[i])
            i += 1
        if i >= len(lines):
            raise SystemExit(f"{path}:{start}: code block is never closed")
        i += 1
        yield start, info, "\n".join(body) + "\n"


def assemble(krv: str, text: str):
    work = tempfile.mkdtemp(prefix="krv-manual-")
    try:
        with open(os.path.join(work, "example.asm"), "w", encoding="utf-8", newline="\n") as f:
            f.write(text)
        try:
            proc = subprocess.run([krv, "example.asm"], cwd=work, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            return None, f"timed out after {TIMEOUT} s"
        except OSError as e:
            return None, f"cannot run {krv}: {e}"
        out = proc.stdout.decode("latin-1") + proc.stderr.decode("latin-1")
        return proc.returncode, out
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main(argv):
    args = [a for a in argv[1:] if not a.startswith("-")]
    verbose = "-v" in argv[1:]
    if len(args) != 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    krv, manual = os.path.abspath(args[0]), args[1]
    passed = failed = 0
    for line, info, text in blocks(manual):
        if info != "krv":
            continue
        status, out = assemble(krv, text)
        if status == 0:
            passed += 1
            if verbose:
                print(f"ok   {manual}:{line}")
            continue
        failed += 1
        what = "no exit status" if status is None else f"exit {status}"
        print(f"FAIL {manual}:{line}: {what}")
        for source_line in text.rstrip("\n").split("\n"):
            print(f"    | {source_line}")
        for out_line in out.rstrip("\n").split("\n"):
            print(f"    > {out_line}")
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 and passed > 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
