#!/usr/bin/env python3
"""Instructions krv executes on the benchmark stream, counted by callgrind.

Usage: callgrind_count.py [--krv build/krv] [--lines 120000] [--seed 1] [-- EXTRA KRV ARGS]

Generates the plain instruction stream of bench/instr_stream.py (krv's
dialect), assembles it once under valgrind --tool=callgrind and prints the
total of executed instructions (Ir) in millions, then the map of the run:
instructions per source line of the start-up, of every pass and of the end
(output files and exit), from callgrind's counters dumped as each pass
begins and ends. Unlike wall time on a shared
machine, the count repeats from run to run, so it shows what a change to a hot
path costs: compare it before and after the change, in the same build type.
"""

from __future__ import annotations

import argparse
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import instr_stream  # noqa: E402
import perfcount  # noqa: E402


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
        p = subprocess.run([krv, "k.asm", *args.extra], cwd=work, capture_output=True)
        if p.returncode != 0 or b"Assembled: " not in p.stdout:
            sys.stderr.write(p.stderr.decode("latin-1"))
            print("krv did not assemble the stream", file=sys.stderr)
            return 1
        r = perfcount.krv_passes([krv, "k.asm", *args.extra], work)
        if not r:
            print("callgrind gave no instruction count (is valgrind installed?)", file=sys.stderr)
            return 1
        lines = source.count("\n")
        print(f"{args.lines} lines: {r['total'] / 1e6:.1f} M instructions")
        print(perfcount.format_passes(r, lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
