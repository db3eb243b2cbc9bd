#!/usr/bin/env python3
r"""INCLUDE "m328p.inc" with no path, from a directory that holds no device
file: once with the krv of the build tree, once with a krv installed by
cmake --install into a fresh prefix (found in PREFIX/share/krv/).

Usage: installed_devices.py CMAKE BUILDDIR

The program sets PB5 as an output (SBI DDRB, #DDB5 = SBI 0x04, 5 on the
ATmega328P) and must give the bytes 25 9A.  Exit status 0 when both runs do.
"""

from __future__ import annotations

import os
import subprocess
import sys
import tempfile

SOURCE = """ SETCPU "m328p"
 INCLUDE "m328p.inc"
 SBI DDRB, #DDB5
 OUTPUT_BIN "out.bin", 0, $
"""
EXPECTED = bytes([0x25, 0x9A])


def assemble(krv: str, work: str) -> str:
    """'' when the run wrote the expected bytes, else what went wrong."""
    with open(os.path.join(work, "main.asm"), "w") as f:
        f.write(SOURCE)
    r = subprocess.run([krv, "main.asm"], cwd=work, capture_output=True, text=True, timeout=60)
    out = os.path.join(work, "out.bin")
    got = open(out, "rb").read() if os.path.exists(out) else b""
    if r.returncode != 0 or got != EXPECTED:
        return "%s: exit %d, bytes %s\n%s%s" % (krv, r.returncode, got.hex(" "), r.stdout, r.stderr)
    return ""


def main() -> int:
    if len(sys.argv) != 3:
        print("usage: installed_devices.py CMAKE BUILDDIR", file=sys.stderr)
        return 2
    cmake, build = sys.argv[1], os.path.abspath(sys.argv[2])
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        prefix, work1, work2 = (os.path.join(tmp, d) for d in ("prefix", "w1", "w2"))
        os.makedirs(work1)
        os.makedirs(work2)
        failures.append(assemble(os.path.join(build, "krv"), work1))
        r = subprocess.run([cmake, "--install", build, "--prefix", prefix], capture_output=True, text=True)
        if r.returncode != 0:
            failures.append("cmake --install failed:\n" + r.stdout + r.stderr)
        else:
            if not os.path.exists(os.path.join(prefix, "share", "krv", "m328p.inc")):
                failures.append("no share/krv/m328p.inc under the prefix")
            failures.append(assemble(os.path.join(prefix, "bin", "krv"), work2))
    failures = [f for f in failures if f]
    for f in failures:
        print(f)
    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
