#!/usr/bin/env python3
"""How krv scales: families of generated sources at growing sizes.

Usage: scaling.py [--krv PATH] [--only NAME[,NAME...]] [--runs R] [--quick]
                  [--count] [--dir DIR]

Families (name: what grows):
  simple     lines of labels, comments, blank lines and EQU constants
             (100k, 1M and 10M lines; --quick stops at 1M)
  labels     distinct labels, one per line (10k, 100k; and 500k, 1M unless
             --quick; the instructions of 1M labels, planted from 0x100000
             on, stay just within the default code segment)
  macro      calls of a macro with three parameters and two local labels
  loop       FOR and LOOP blocks that plant 100,000 data bytes (and 10k, 1M)
  include    a main file that includes 32 small files over and over
  cascade    conditional branches that each need the next to be extended
             first, so that every pass lengthens one more (25, 50, 100, 150)

Every source counts its own passes (a variable that every pass increments,
printed in the final pass). Printed per size: the lines read per pass (for
"include" with the included files, for "loop" the data bytes planted, as the
loop bodies run that often), passes, the best wall time of R runs, lines per
second per pass, peak resident memory (GNU time's maximum resident set), and
how time and work (lines x passes) grew from the previous size. "linear"
means the time grew by at most a quarter more than the work did.

With --count, one more run per size under `perf stat` (or valgrind's
callgrind where the machine has no hardware counters) counts the
instructions krv executed: a figure that, unlike wall time on a shared
machine, repeats from run to run. The verdict then also covers how the
instructions grew against the work.
"""

from __future__ import annotations

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(REPO / "bench"))
import lines  # noqa: E402
import perfcount  # noqa: E402

PASS_COUNTER = [
    " IF DEF npass",
    "npass = npass + 1",
    " ELSE",
    "npass = 1",
    " ENDIF",
]
PASS_REPORT = ' DIZURIVAVI "passes ", npass'


def write(path: Path, body: list) -> int:
    text = "\n".join(PASS_COUNTER + body + [PASS_REPORT]) + "\n"
    path.write_text(text, encoding="ascii")
    return text.count("\n")


# ---------------------------------------------------------------- families

SIMPLE_CYCLE = lines.CYCLE + ["cst_{n} EQU {n} * 2 + 1"]


def gen_simple(d: Path, n: int) -> Path:
    src = d / f"simple_{n}.asm"
    lines.write_source(src, n, SIMPLE_CYCLE, head=PASS_COUNTER, tail=[PASS_REPORT])
    return src


def gen_labels(d: Path, n: int) -> Path:
    src = d / f"labels_{n}.asm"
    # Code at or beyond the default device's flash is an error below 0x100000;
    # from there to the end of the code segment at 0x300000 one million words fit.
    write(src, [" ORG 0x100000"] + [f"label_{i:07d}: NOP" for i in range(n)])
    return src


def gen_macro(d: Path, n: int) -> Path:
    """n calls of a three-parameter macro with two local labels."""
    src = d / f"macro_{n}.asm"
    body = [
        " ORG 0x100000",   # 50,000 calls plant 500 KB, more than the flash of the default device
        "m       MACRO (rd, value, count)",
        "top:    LDI rd, value",
        "        LDI r17, count",
        "again:  DEC r17",
        "        BRNE again",
        "        SUB rd, #1",
        "        BRNE top",
        "        MEND",
    ]
    for i in range(n):
        body.append(f"        m(r{16 + i % 8}, {i % 200 + 1}, {i % 7 + 1})")
    write(src, body)
    return src


def gen_loop(d: Path, n: int) -> Path:
    """FOR and LOOP blocks that plant n data bytes between them."""
    src = d / f"loop_{n}.asm"
    half = n // 2
    body = [
        " ORG 0x100000",   # the data area above the code keeps the flash free
        f" FOR i = 1 TO {half}",
        " DB i & 0xFF",
        " NEXT",
        "v = 0",
        f" LOOP {n - half}",
        " DB v",
        "v = (v + 3) & 0xFF",
        " LEND",
    ]
    write(src, body)
    return src


def gen_include(d: Path, n: int) -> Path:
    """A main file that includes 32 small files in turn, n inclusions in all."""
    src = d / f"include_{n}.asm"
    for k in range(32):
        (d / f"part{k}.inc").write_text(
            "".join(f"        NOP\n        LDI r{16 + j % 16}, {j}\n" for j in range(PART_LINES // 2)),
            encoding="ascii")
    # 50,000 inclusions plant 2,000,000 bytes: above the default device's flash, as the labels.
    write(src, [" ORG 0x100000"] + [f'        INCLUDE "part{i % 32}.inc"' for i in range(n)])
    return src


def gen_cascade(d: Path, n: int) -> Path:
    """n branches; branch i jumps over the filler and branch i+1. The last is
    out of reach from the start; lengthening it puts the one before out of
    reach, and so on: about one more pass per branch."""
    src = d / f"cascade_{n}.asm"
    body = []
    for i in range(n):
        body.append(f"b{i}:     BRNE t{i}")
        if i > 0:
            body.append(f"t{i - 1}:")
        # 124 bytes of filler: the short offset over it and a short branch is 126.
        body.append("        LOOP 62")
        body.append("        NOP")
        body.append("        LEND")
    body.append(f"t{n - 1}:")
    body[-1:-1] = ["        NOP", "        NOP"]  # the last branch starts out of reach
    write(src, body)
    return src


FAMILIES = {
    "simple": (gen_simple, [100_000, 1_000_000, 10_000_000]),
    "labels": (gen_labels, [10_000, 100_000, 500_000, 1_000_000]),
    "macro": (gen_macro, [1_000, 10_000, 50_000]),
    "loop": (gen_loop, [10_000, 100_000, 1_000_000]),
    "include": (gen_include, [1_000, 10_000, 50_000]),
    "cascade": (gen_cascade, [25, 50, 100, 150]),
}


# The largest sizes that --quick leaves out, per family.
QUICK_LEAVES_OUT = {"simple": 1, "labels": 2}


# Work per pass of a source of size n with `lines` lines of its own: what the
# time is compared with from one size to the next.
PART_LINES = 20  # lines of one include file


def work_lines(name: str, n: int, nlines: int) -> int:
    if name == "loop":
        return n                       # data bytes planted (the loop bodies run n times)
    if name == "include":
        return nlines + n * PART_LINES  # every inclusion reads a whole part file
    return nlines


def passes_of(stderr: str) -> int | None:
    m = re.search(r"^passes (\d+)", stderr, re.M)
    return int(m.group(1)) if m else None


def main(argv: list) -> int:
    ap = argparse.ArgumentParser(description="Scaling benchmarks for krv.")
    ap.add_argument("--krv", default=str(REPO / "build" / "krv"))
    ap.add_argument("--only", help="comma-separated family names")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--quick", action="store_true", help="leave out the largest simple and label sizes")
    ap.add_argument("--count", action="store_true", help="also count instructions with perf stat")
    ap.add_argument("--dir", help="keep the generated sources here")
    ap.add_argument("--json", help="also write the results to this file (for bench/charts.py)")
    args = ap.parse_args(argv)

    krv = os.path.abspath(args.krv)
    if not os.access(krv, os.X_OK):
        print(f"scaling.py: cannot execute {krv}", file=sys.stderr)
        return 2
    names = args.only.split(",") if args.only else list(FAMILIES)
    for name in names:
        if name not in FAMILIES:
            print(f"scaling.py: no family {name!r} (have {', '.join(FAMILIES)})", file=sys.stderr)
            return 2
    root = Path(args.dir).resolve() if args.dir else Path(tempfile.mkdtemp(prefix="krv_scaling_"))
    root.mkdir(parents=True, exist_ok=True)

    how = perfcount.method() if args.count else None
    print(f"krv: {krv}; best of {args.runs} runs"
          + (f"; instructions counted with {how or 'nothing (neither perf nor valgrind)'}" if args.count else ""))
    header = (f"{'family':<8} {'size':>9} {'lines':>10} {'passes':>6} {'seconds':>8} "
              f"{'lines/s/pass':>13} {'peak MiB':>9} {'x time':>7} {'x work':>7}"
              + (f" {'M instr':>8} {'x instr':>7}" if args.count else "") + "  scaling")
    print(header)
    print("-" * len(header))
    failures = 0
    rows = []
    try:
        for name in names:
            gen, sizes = FAMILIES[name]
            if args.quick:
                sizes = sizes[:len(sizes) - QUICK_LEAVES_OUT.get(name, 0)]
            prev = None
            for n in sizes:
                d = root / f"{name}_{n}"
                d.mkdir(exist_ok=True)
                src = gen(d, n)
                nlines = sum(1 for _ in open(src, "rb"))
                best, peak, reason, err = None, 0, None, ""
                for _ in range(args.runs):
                    seconds, rss, code, out, err = lines.run_once(krv, src, d)
                    reason = lines.check_success(code, out, err)
                    if reason:
                        break
                    best = seconds if best is None else min(best, seconds)
                    peak = max(peak, rss)
                passes = passes_of(err)
                if reason or passes is None:
                    failures += 1
                    print(f"{name:<8} {n:>9} FAILED: {reason or 'no pass count printed'}")
                    for line in err.splitlines()[-4:]:
                        print(f"{'':>19}{line}")
                    continue
                work = work_lines(name, n, nlines)
                rate = work * passes / best
                instr = perfcount.instructions([krv, str(src)], d, how) if args.count else None
                ratio_t = ratio_n = ratio_i = verdict = ""
                if prev:
                    # Work is lines x passes; the time per unit of work should not grow.
                    t_factor = best / prev[0]
                    w_factor = (work * passes) / (prev[1] * prev[2])
                    ratio_t, ratio_n = f"{t_factor:7.1f}", f"{w_factor:7.1f}"
                    verdict = "linear" if t_factor <= w_factor * 1.25 else "WORSE THAN LINEAR"
                    if instr and prev[3]:
                        i_factor = instr / prev[3]
                        ratio_i = f"{i_factor:7.1f}"
                        verdict = (f"time {verdict}, instructions "
                                   + ("linear" if i_factor <= w_factor * 1.25 else "WORSE THAN LINEAR"))
                counted = ""
                if args.count:
                    counted = f" {instr / 1e6:>8.1f} {ratio_i:>7}" if instr else f" {'-':>8} {'':>7}"
                print(f"{name:<8} {n:>9} {work:>10} {passes:>6} {best:>8.3f} {rate:>13,.0f} "
                      f"{peak / 2**20:>9.1f} {ratio_t:>7} {ratio_n:>7}{counted}  {verdict}")
                sys.stdout.flush()
                rows.append({"family": name, "size": n, "lines": work, "passes": passes,
                             "seconds": best, "peak_mib": peak / 2**20, "instructions": instr})
                prev = (best, work, passes, instr)
                if not args.dir:
                    shutil.rmtree(d, ignore_errors=True)
    finally:
        if not args.dir:
            shutil.rmtree(root, ignore_errors=True)
    if args.json:
        info = {"benchmark": "scaling", "date": time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()),
                "machine": perfcount.machine(), "krv": krv, "runs": args.runs, "counter": how, "rows": rows}
        Path(args.json).write_text(json.dumps(info, indent=1) + "\n")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
