#!/usr/bin/env python3
"""Instructions krv executes on the benchmark stream, counted by callgrind.

Usage: callgrind_count.py [--krv build/krv] [--lines 120000] [--seed 1] [-- EXTRA KRV ARGS]

Generates the plain instruction stream of bench/instr_stream.py (krv's
dialect), assembles it once under valgrind --tool=callgrind and prints the
total of executed instructions (Ir) in millions. Unlike wall time on a shared
machine, the count repeats from run to run, so it shows what a change to a hot
path costs: compare it before and after the change, in the same build type.
"""

from __future__ import annotations

import argparse
import re
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import instr_stream  # noqa: E402


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--krv", default="build/krv")
    ap.add_argument("--lines", type=int, default=120000)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("extra", nargs="*", help="more arguments for krv, after the source")
    args = ap.parse_args()
    krv = str(Path(args.krv).resolve())
    source, _, _ = instr_stream.generate(args.lines, args.seed)
    with tempfile.TemporaryDirectory() as d:
        work = Path(d)
        (work / "k.asm").write_text(source, encoding="latin-1", newline="")
        p = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=cg.out",
                            krv, "k.asm", *args.extra], cwd=work, capture_output=True)
        if p.returncode != 0 or b"Assembled: " not in p.stdout:
            sys.stderr.write(p.stderr.decode("latin-1"))
            print("krv did not assemble the stream", file=sys.stderr)
            return 1
        m = re.search(rb"Collected : (\d+)", p.stderr)
        if not m:
            print("no instruction count in the callgrind output", file=sys.stderr)
            return 1
        print(f"{args.lines} lines: {int(m.group(1)) / 1e6:.1f} M instructions")
    return 0


if __name__ == "__main__":
    sys.exit(main())
