#!/usr/bin/env python3
"""Vim reads krv's messages into the quickfix list, and colours krv sources.

Usage: vim_quickfix.py KRV

Assembles a small faulty program with the real krv, loads krv's console
output into Vim's quickfix list with editors/vim/compiler/krv.vim (Vim in
headless mode, no user set-up) and checks the file, line, type and text of
every entry. Then the syntax file colours tests/editors/sample.asm and every
item of tests/editors/expect.txt must have its syntax group from its first to
its last character. Exits 77 (skipped) when there is no vim.
"""

from __future__ import annotations

import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

MAIN = """ INCLUDE "part.inc"
 NOP
 NOP
 SUB r16, 1
 RJMP nowhere
send: NOP
"""
PART = """ NOP
 SBR r16, #2
 LDI r16, 300
"""

# bufname, line, type, text
EXPECTED = [
    ("src/part.inc", 2, "w", "SBR sets the bits of a mask, not a bit number: for bit 2 write SBR r16, #1<<2"),
    ("src/part.inc", 3, "e", "Range Error"),
    ("src/part.inc", 3, "n", "value 300, allowed -128..255"),
    ("src/main.asm", 4, "e", "Immediate Expected (#val)"),
    ("src/main.asm", 4, "n", 'an immediate value is written with "#" before it: SUB r16, #1'),
    ("src/main.asm", 5, "e", 'Label Not Found : "nowhere"'),
    ("src/main.asm", 6, "e", "Syntax Error"),
    ("src/main.asm", 6, "n", "'send' is a keyword (SEND ends a STRUCT) and cannot be a label; rename it"),
]

DUMP = ("call writefile(map(getqflist(), "
        "{_, e -> bufname(e.bufnr) . '|' . e.lnum . '|' . e.type . '|' . e.text . '|' . e.valid}), 'qf.txt')")


def same_entries(what: str, got: list, want: list, output: str) -> bool:
    """Compares the entries read from krv's output with those expected; prints
    the output and both lists when they differ."""
    if got == want:
        print(f"{len(got)} {what} as expected")
        return True
    print(f"FAIL: {what} differ\nkrv output:\n{output}")
    for e in got:
        print("  got     ", e)
    for e in want:
        print("  expected", e)
    return False


def assemble_fixture(krv: str, work: str) -> bytes:
    """Writes the faulty program into `work`/src, assembles it from `work`
    and returns krv's console output (both streams, in order); the include
    beside the main file is named src/part.inc."""
    os.makedirs(os.path.join(work, "src"))
    with open(os.path.join(work, "src", "main.asm"), "w") as fh:
        fh.write(MAIN)
    with open(os.path.join(work, "src", "part.inc"), "w") as fh:
        fh.write(PART)
    return subprocess.run([os.path.abspath(krv), "src/main.asm"], cwd=work, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=30).stdout


def run_vim(vim: str, work: str, commands: list, dump: str):
    """Runs Vim headless in `work` with editors/vim first in its runtime path,
    then `commands`; returns the lines of the file `dump` they wrote, or None."""
    cmd = [vim, "-es", "-N", "-u", "NONE", "-i", "NONE",
           "-c", "set runtimepath^=" + os.path.join(ROOT, "editors", "vim")] + commands + ["-c", "qall!"]
    subprocess.run(cmd, cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=60)
    path = os.path.join(work, dump)
    if not os.path.exists(path):
        print(f"FAIL: vim wrote no {dump}")
        return None
    return open(path, encoding="latin-1").read().splitlines()


def check_syntax(vim: str, work: str) -> int:
    here = os.path.dirname(os.path.abspath(__file__))
    sample = open(os.path.join(here, "sample.asm"), encoding="latin-1").read().splitlines()
    rows = []
    for row in open(os.path.join(here, "expect.txt"), encoding="latin-1").read().splitlines():
        if row and not row.startswith("#"):
            line, text, _scope, group = row.split("\t")
            col = sample[int(line) - 1].index(text) + 1
            rows.append((int(line), col, col + len(text) - 1, text, group))
    script = ["let g:r = []"]
    script += [f"call add(g:r, synIDattr(synID({l}, {a}, 1), 'name') . ' ' . synIDattr(synID({l}, {b}, 1), 'name'))"
               for l, a, b, _t, _g in rows]
    script += ["call writefile(g:r, 'syn.txt')"]
    with open(os.path.join(work, "syn.vim"), "w") as fh:
        fh.write("\n".join(script) + "\n")
    got = run_vim(vim, work, ["-c", "syntax on", "-c", "edit " + os.path.join(here, "sample.asm"),
                              "-c", "set filetype=krv", "-c", "source syn.vim"], "syn.txt")
    if got is None:
        return 1
    failed = 0
    for (l, _a, _b, text, group), names in zip(rows, got + [""] * len(rows)):
        if names != f"{group} {group}":
            failed += 1
            print(f"FAIL sample line {l} {text!r}: expected {group}, got {names!r}")
    print(f"{len(rows) - failed} syntax items as expected, {failed} not")
    return 0 if failed == 0 else 1


def main(argv: list) -> int:
    if len(argv) != 1:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    vim = shutil.which("vim")
    if not vim:
        print("no vim: skipped")
        return 77
    work = tempfile.mkdtemp(prefix="krv_vim_")
    try:
        output = assemble_fixture(argv[0], work)
        with open(os.path.join(work, "out.txt"), "wb") as fh:
            fh.write(output)
        lines = run_vim(vim, work, ["-c", "compiler krv", "-c", "cgetfile out.txt", "-c", DUMP], "qf.txt")
        if lines is None:
            return 1
        got = []
        for line in lines:
            name, lnum, kind, text, valid = line.split("|", 4)
            if valid == "1":
                got.append((name, int(lnum), kind, text))
        if not same_entries("quickfix entries", got, EXPECTED, output.decode("latin-1")):
            return 1
        return check_syntax(vim, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
