#!/usr/bin/env python3
r"""krv-port as cmake --install leaves it: PREFIX/bin/krv-port converts an
Atmel program that includes m8def.inc into one that includes krv's m8.inc
(found in PREFIX/share/krv/ beside it), the installed krv assembles that to
the expected bytes, and the man page is in PREFIX/share/man/man1.

Usage: installed.py CMAKE BUILDDIR

The Atmel device file is a small one written beside the program, so that
the test needs no avra: SBI PORTB, PB5 on the ATmega8 is SBI 0x18, 5
(C5 9A) and OUT SPL, r16 is OUT 0x3D, r16 (0D BF)."""

from __future__ import annotations

import os
import subprocess
import sys
import tempfile

PROGRAM = """.include "m8def.inc"
        sbi PORTB, PB5
        out SPL, r16
"""
ATMEL_DEVICE_FILE = """.device ATmega8
; ***** I/O REGISTER DEFINITIONS *****************************************
.equ	SPL	= 0x3d
.equ	PORTB	= 0x18
; ***** BIT DEFINITIONS **************************************************
.equ	PB5	= 5
.equ	FLASHEND	= 0x0fff
"""
EXPECTED = bytes([0xC5, 0x9A, 0x0D, 0xBF])


def main() -> int:
    if len(sys.argv) != 3:
        print("usage: installed.py CMAKE BUILDDIR", file=sys.stderr)
        return 2
    cmake, build = sys.argv[1], os.path.abspath(sys.argv[2])
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        prefix, work = os.path.join(tmp, "prefix"), os.path.join(tmp, "work")
        os.makedirs(work)
        with open(os.path.join(work, "main.asm"), "w") as f:
            f.write(PROGRAM)
        with open(os.path.join(work, "m8def.inc"), "w") as f:
            f.write(ATMEL_DEVICE_FILE)
        r = subprocess.run([cmake, "--install", build, "--prefix", prefix], capture_output=True, text=True)
        if r.returncode != 0:
            print("cmake --install failed:\n" + r.stdout + r.stderr)
            return 1
        if not os.path.isfile(os.path.join(prefix, "share", "man", "man1", "krv-port.1")):
            failures.append("no share/man/man1/krv-port.1 under the prefix")
        port = os.path.join(prefix, "bin", "krv-port")
        r = subprocess.run([port, "main.asm", "out.asm"], cwd=work, capture_output=True, text=True, timeout=60)
        if r.returncode != 0:
            failures.append("krv-port: exit %d\n%s%s" % (r.returncode, r.stdout, r.stderr))
        else:
            text = open(os.path.join(work, "out.asm")).read()
            if 'INCLUDE "m8.inc"' not in text:
                failures.append("the converted program does not include krv's m8.inc:\n" + text)
            r = subprocess.run([os.path.join(prefix, "bin", "krv"), "out.asm"], cwd=work,
                               capture_output=True, text=True, timeout=60)
            hex_path = os.path.join(work, "out.hex")
            if r.returncode != 0 or not os.path.exists(hex_path):
                failures.append("krv: exit %d\n%s%s" % (r.returncode, r.stdout, r.stderr))
            else:
                data = bytearray()
                for line in open(hex_path):
                    line = line.strip()
                    if line.startswith(":") and line[7:9] == "00":
                        rec = bytes.fromhex(line[1:])
                        data += rec[4:4 + rec[0]]
                if bytes(data[:4]) != EXPECTED:
                    failures.append("bytes %s, expected %s" % (bytes(data[:4]).hex(" "), EXPECTED.hex(" ")))
    for f in failures:
        print(f)
    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
