#!/usr/bin/env python3
"""Simple-lines benchmark for krv.

Generates large sources made only of cheap statements -- labels with ":",
comment lines (";" and "//"), blank lines, lines of blanks, label + comment
lines and "{ }" lines -- assembles each with krv and prints, per size, the
best wall time of several runs, the throughput in lines per second per pass
and the peak resident set size of the krv process (GNU time) beside the
memory allowed for it: three times the source size plus 16 MiB, and the
time and line count as multiples of the size before.  The sizes take turns
run by run, so that the ratios between them do not depend on when each was
measured.

Usage: lines.py [--krv PATH] [--sizes N[,N...]] [--runs R] [--passes P]
                [--dir DIR]

Sizes accept the suffixes k and M (100k, 1M, 10M).  A clean source takes
three passes (pass 1, pass 2 and the final pass); --passes changes the
number used for the per-pass figure.
"""

from __future__ import annotations

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
DEFAULT_SIZES = [100_000, 1_000_000, 10_000_000]
SUMMARY_OK = "nErrors = 0 nRedef = 0 nUndef = 0"


def parse_size(text: str) -> int:
    t = text.strip().replace("_", "")
    mult = 1
    if t[-1:] in ("k", "K"):
        mult, t = 1_000, t[:-1]
    elif t[-1:] in ("m", "M"):
        mult, t = 1_000_000, t[:-1]
    value = int(t) * mult
    if value <= 0:
        raise ValueError(text)
    return value


def parse_sizes(text: str) -> list:
    try:
        return [parse_size(s) for s in text.replace(",", " ").split()]
    except ValueError:
        raise argparse.ArgumentTypeError(f"bad size list {text!r}") from None


# One cycle of line shapes; {n} is replaced by a running label number, so
# every label is distinct.  Every line is a complete statement on its own:
# a name without ":" alone on a line would be a syntax error.
CYCLE = [
    "lbl_{n}:",
    "; a comment line with some words in it",
    "",
    "// a comment in the other style",
    "    lbl_{n}:",
    "   \t  ",
    "lbl_{n}: ; label and comment",
    "{{ }}",
    "\t; an indented comment",
    "lbl_{n}:  // label and the other comment",
    "",
    "  {{ }}",
]


def write_source(path: Path, nlines: int, cycle: list = CYCLE, head: list = (), tail: list = ()) -> int:
    """Write nlines lines of the repeating cycle to path, with optional lines
    before and after; return the number of labels."""
    labels = 0
    chunk: list = list(head)
    with open(path, "w", encoding="ascii", newline="\n") as fh:
        for i in range(nlines):
            shape = cycle[i % len(cycle)]
            if "{n}" in shape:
                chunk.append(shape.format(n=labels))
                labels += 1
            else:
                chunk.append(shape.format())
            if len(chunk) >= 65536:
                fh.write("\n".join(chunk) + "\n")
                chunk.clear()
        chunk.extend(tail)
        if chunk:
            fh.write("\n".join(chunk) + "\n")
    return labels


def run_once(krv: str, source: Path, workdir: Path):
    """Run krv once under GNU time; (seconds, peak RSS in bytes, exit code, stdout, stderr).
    GNU time is a small parent: a large one (this Python process) would lend
    its own resident size to the child's peak."""
    rss_file = workdir / "rss.txt"
    t0 = time.perf_counter()
    p = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", str(rss_file), krv, str(source)],
                       cwd=workdir, stdin=subprocess.DEVNULL, capture_output=True)
    seconds = time.perf_counter() - t0
    peak = int(rss_file.read_text().split()[-1]) * 1024   # GNU time reports KiB
    return (seconds, peak, p.returncode, p.stdout.decode("latin-1"), p.stderr.decode("latin-1"))


def check_success(code: int, stdout: str, stderr: str) -> str | None:
    """None when the run succeeded, else a short reason."""
    if code != 0:
        return f"exit status {code}"
    if SUMMARY_OK not in stderr.splitlines():
        lines = [l for l in stderr.splitlines() if l.startswith("nErrors = ")]
        return f"summary line: {lines[-1] if lines else 'missing'}"
    if not any(l.startswith("Assembled: ") for l in stdout.splitlines()):
        return "no 'Assembled: ' line"
    return None


def main(argv: list) -> int:
    ap = argparse.ArgumentParser(description="Time krv on large sources of simple lines.")
    ap.add_argument("--krv", default=str(REPO / "build" / "krv"),
                    help="krv binary (default: build/krv of this work tree)")
    ap.add_argument("--sizes", type=parse_sizes, default=DEFAULT_SIZES,
                    help="comma-separated line counts (default 100k,1M,10M)")
    ap.add_argument("--runs", type=int, default=3, help="runs per size; the best counts (default 3)")
    ap.add_argument("--passes", type=int, default=3,
                    help="passes krv makes over a clean source (default 3)")
    ap.add_argument("--dir", help="generate the sources here and keep them (default: a temporary directory)")
    args = ap.parse_args(argv)

    krv = os.path.abspath(args.krv)
    if not os.access(krv, os.X_OK):
        print(f"lines.py: cannot execute {krv} (build it, or pass --krv)", file=sys.stderr)
        return 2
    if args.runs < 1 or args.passes < 1:
        print("lines.py: --runs and --passes must be at least 1", file=sys.stderr)
        return 2

    if args.dir:
        workdir = Path(args.dir).resolve()
        workdir.mkdir(parents=True, exist_ok=True)
        cleanup = False
    else:
        workdir = Path(tempfile.mkdtemp(prefix="krv_bench_"))
        cleanup = True

    print(f"krv: {krv}")
    print(f"runs per size: {args.runs} (best taken; the sizes take turns), passes counted: {args.passes}")
    header = (f"{'lines':>12} {'seconds':>10} {'lines/s/pass':>14} {'peak MiB':>10} {'budget MiB':>11}"
              f" {'x time':>8} {'x lines':>8}")
    print(header)
    print("-" * len(header))
    failures = 0
    try:
        sources = {}
        for n in args.sizes:
            # Absolute path: a bare name would be looked up next to the binary.
            sources[n] = workdir / f"lines_{n}.asm"
            write_source(sources[n], n)
        # The sizes take turns run by run, so that a slow spell of the machine
        # falls on all of them alike and the ratios between sizes hold.
        best = {n: None for n in args.sizes}
        peak = {n: 0 for n in args.sizes}
        failed = {}
        for _ in range(args.runs):
            for n in args.sizes:
                if n in failed:
                    continue
                seconds, rss, code, out, err = run_once(krv, sources[n], workdir)
                reason = check_success(code, out, err)
                if reason:
                    failed[n] = (reason, err.splitlines()[-5:])
                    continue
                best[n] = seconds if best[n] is None else min(best[n], seconds)
                peak[n] = max(peak[n], rss)
        prev = None
        for n in args.sizes:
            if n in failed:
                failures += 1
                reason, tail = failed[n]
                print(f"{n:>12} FAILED: {reason}")
                for line in tail:
                    print(f"{'':>12}   {line}")
                prev = None
                continue
            rate = n * args.passes / best[n] if best[n] > 0 else float("inf")
            # The memory allowed: three times the source plus 16 MiB.
            budget = 3 * sources[n].stat().st_size + (16 << 20)
            if prev is not None and best[prev] > 0:
                ratios = f" {best[n] / best[prev]:>8.1f} {n / prev:>8.1f}"
            else:
                ratios = f" {'':>8} {'':>8}"
            verdict = "" if peak[n] <= budget else "  over"
            print(f"{n:>12} {best[n]:>10.3f} {rate:>14,.0f} {peak[n] / 2**20:>10.1f} {budget / 2**20:>11.1f}{ratios}{verdict}")
            prev = n
    finally:
        if cleanup:
            shutil.rmtree(workdir, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
