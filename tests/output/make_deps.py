#!/usr/bin/env python3
"""make reads krv's dependency file: a small project rebuilt only when needed.

Usage: make_deps.py KRV

A program includes a file from a subdirectory (whose name has a blank) and a
binary file, and asks for a HEX file, a listing and the dependencies. A
makefile assembles it and includes the dependency file. Checked in turn:
the first make assembles; a second make finds everything up to date;
touching the included source, then the binary file, makes make assemble
again; touching nothing does not; and after the include is taken out of the
program and deleted, make assembles again instead of stopping at the missing
file.

Exit status: 0 passed, 1 failed, 77 skipped (make is not installed).
"""

from __future__ import annotations

import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

MAIN = """        SETCPU "m8"
        INCLUDE "my inc/defs.inc"
start:  LDI r16, VALUE
        RJMP start
font:   INCLUDE_BIN "font.bin"
        OUTPUT_INTEL "prog.hex", 0, $
        OUTPUT_LIST "prog.lst"
        OUTPUT_DEPS "prog.d"
"""

MAKEFILE = """prog.hex: main.asm
\t"$(KRV)" main.asm
-include prog.d
"""


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    krv = Path(sys.argv[1]).resolve()
    if shutil.which("make") is None:
        print("skipped: make not installed")
        return 77

    failures: list[str] = []
    with tempfile.TemporaryDirectory(prefix="krv-make-") as tmp:
        work = Path(tmp)
        (work / "my inc").mkdir()
        (work / "main.asm").write_text(MAIN)
        (work / "my inc/defs.inc").write_text("VALUE   EQU 42\n")
        (work / "font.bin").write_bytes(b"\x01\x02")
        (work / "Makefile").write_text(MAKEFILE)
        clock = [1_700_000_000]

        # Every file gets its own time, one step later than the last, so that
        # the order make sees does not hang on the file system's resolution.
        def stamp(name: str) -> None:
            clock[0] += 10
            os.utime(work / name, (clock[0], clock[0]))

        for name in ("main.asm", "my inc/defs.inc", "font.bin", "Makefile"):
            stamp(name)

        def make(step: str, assembles: bool) -> None:
            result = subprocess.run(["make", f"KRV={krv}"], cwd=work, capture_output=True, text=True, timeout=60)
            ran = "Assembled: main.asm" in result.stdout
            if result.returncode != 0:
                failures.append(f"{step}: make exit {result.returncode}\n{result.stdout}{result.stderr}")
            elif ran != assembles:
                failures.append(f"{step}: krv {'did not run' if assembles else 'ran'}\n{result.stdout}{result.stderr}")
            # What krv wrote counts as made after everything before it.
            for name in ("prog.hex", "prog.lst", "prog.d"):
                if (work / name).exists():
                    stamp(name)

        make("first make", True)
        make("nothing touched", False)
        stamp("my inc/defs.inc")
        make("included source touched", True)
        make("nothing touched again", False)
        stamp("font.bin")
        make("binary file touched", True)
        (work / "main.asm").write_text(MAIN.replace('        INCLUDE "my inc/defs.inc"\n', "VALUE   EQU 7\n"))
        (work / "my inc/defs.inc").unlink()
        stamp("main.asm")
        make("include removed and deleted", True)
        make("nothing touched at the end", False)

    for failure in failures:
        print("FAIL", failure)
    print(f"{7 - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
