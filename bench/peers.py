#!/usr/bin/env python3
"""krv beside its peers: the same program assembled by krv, by the GNU
assembler (avr-as + avr-ld) and by avra, timed with hyperfine.

Usage: peers.py [--krv PATH] [--sizes N[,N...]] [--runs R] [--warmup W]
                [--generator auto|crosscheck|own] [--seed S] [--no-avra]
                [--rounds N] [--count] [--dir DIR]

For every size the program is generated in the three dialects, each tool
assembles it once and the images are compared byte for byte (krv's OUTPUT_BIN
file, avr-objcopy -O binary of the linked ELF, avra's Intel HEX).  Then
hyperfine runs each tool R times after W warm-up runs; the table shows the
medians and the ratio krv / (avr-as + avr-ld).

On a shared machine the speed of both sides drifts within seconds, so the
timing is repeated in N rounds (--rounds, default 3), every other round with
the commands in the opposite order.  Each round gives its own ratio; the
table shows the median of the rounds' medians and of their ratios, and the
lowest and highest ratio of a round.

With --count, krv, avr-as, avr-ld and avra each run once more under `perf
stat` (or, where the machine has no hardware counters, under valgrind's
callgrind), and a second line per size shows their instructions in millions
(as+ld is the sum of the two) and the ratio krv / (as+ld): unlike wall time
on a shared machine, these figures repeat from run to run.  Under callgrind a
third line maps krv's run: instructions per source line of the start-up, of
each pass and of the end.  --json FILE keeps the results, with the machine
and the date, for bench/charts.py.

The program comes from tests/isa/gnu_crosscheck.py ("typical" mix, device
ATmega2560) when that module is present and its texts assemble alike in all
three tools; otherwise, or with --generator own, from bench/instr_stream.py.
A crosscheck program that would not fit the 256 KiB of the ATmega2560 is
generated with fewer instructions (the table shows the lines actually
assembled).  Sizes accept the suffix k (10k, 50k, 120k).
"""

from __future__ import annotations

import argparse
import json
import os
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(REPO / "bench"))
sys.path.insert(0, str(REPO / "tests" / "isa"))
import instr_stream  # noqa: E402
import perfcount  # noqa: E402
from gnu_crosscheck import read_intel_hex  # noqa: E402

DEFAULT_SIZES = [10_000, 50_000, 120_000]
FLASH_BYTES = 262_144          # ATmega2560
LINKER_SCRIPT = "SECTIONS { .text 0 : { *(.text) } }\n"
GNU_AS = "avr-as -mmcu=atmega2560 -o g.o g.s"
GNU_LD = "avr-ld -m avr6 -T g.x -o g.elf g.o"


def parse_sizes(text: str) -> list:
    out = []
    for s in text.replace(",", " ").split():
        s = s.strip().replace("_", "")
        mult = 1000 if s[-1:] in "kK" else 1
        out.append(int(s.rstrip("kK")) * mult)
    return out


def sh(cmd: str, cwd: Path) -> subprocess.CompletedProcess:
    return subprocess.run(cmd, shell=True, cwd=cwd, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def crosscheck_texts(n: int, seed: int):
    """The crosscheck program of about n instruction lines that fits the flash."""
    import gnu_crosscheck as gc
    count = n
    for _ in range(12):
        try:
            prog = gc.generate(seed, count, "m2560", "typical")
        except Exception:  # the generator refuses programs that do not fit
            count = int(count * 0.95)
            continue
        if prog.end <= FLASH_BYTES:
            return (prog.krv_text("krv.bin"), prog.gnu_text(), prog.avra_text(),
                    prog.instruction_count())
        count = int(count * FLASH_BYTES / prog.end * 0.98)
    raise RuntimeError("no crosscheck program fits the flash")


def own_texts(n: int, seed: int):
    krv, gnu, avra = instr_stream.generate(n, seed)
    return krv, gnu, avra, n


def write_program(work: Path, texts) -> int:
    krv, gnu, avra, lines = texts
    (work / "k.asm").write_text(krv, encoding="latin-1", newline="")
    (work / "g.s").write_text(gnu, encoding="latin-1", newline="")
    (work / "a.asm").write_text(avra, encoding="latin-1", newline="")
    (work / "g.x").write_text(LINKER_SCRIPT)
    return lines


def images(krv: str, work: Path, use_avra: bool):
    """Assemble once with every tool; (images by tool, problems)."""
    problems, got = [], {}
    p = sh(f"{krv} k.asm", work)
    if "Assembled: " not in p.stdout.decode("latin-1") or not (work / "krv.bin").exists():
        errs = [l for l in p.stderr.decode("latin-1").splitlines() if "error" in l]
        problems.append("krv failed: " + "; ".join(errs[:3] or ["no 'Assembled: '"]))
    else:
        got["krv"] = (work / "krv.bin").read_bytes()
    p = sh(f"{GNU_AS} && {GNU_LD} && avr-objcopy -O binary -j .text g.elf g.bin", work)
    if p.returncode != 0:
        problems.append("GNU failed: " + " ".join(p.stderr.decode("latin-1").splitlines()[:3]))
    else:
        got["gnu"] = (work / "g.bin").read_bytes()
    if use_avra:
        p = sh("avra a.asm", work)
        if p.returncode != 0 or not (work / "a.hex").exists():
            problems.append("avra failed: " + " ".join(p.stdout.decode("latin-1").splitlines()[-2:]))
        else:
            got["avra"] = read_intel_hex(work / "a.hex")
    ref = got.get("krv")
    for tool, img in got.items():
        if ref is not None and img != ref:
            at = next((i for i in range(min(len(img), len(ref))) if img[i] != ref[i]),
                      min(len(img), len(ref)))
            problems.append(f"{tool} image differs from krv's at byte 0x{at:X} "
                            f"({len(img)} and {len(ref)} bytes)")
    return got, problems


def hyperfine(commands: dict, work: Path, runs: int, warmup: int) -> dict:
    """Median seconds per command name."""
    out = work / "hf.json"
    args = ["hyperfine", "--style", "none", "--runs", str(runs), "--warmup", str(warmup),
            "--export-json", str(out)]
    for name, cmd in commands.items():
        args += ["--command-name", name, cmd]
    subprocess.run(args, cwd=work, check=True, stdout=subprocess.DEVNULL)
    data = json.loads(out.read_text())
    return {r["command"]: r["median"] for r in data["results"]}


def run_info(krv: str, args, generator: str, rows: list) -> dict:
    """Where and when the run was made, with its rows, for the charts and the notes."""
    return {"benchmark": "peers", "date": time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()),
            "machine": perfcount.machine(), "krv": krv, "generator": generator, "runs": args.runs,
            "warmup": args.warmup, "rounds": max(1, args.rounds), "rows": rows,
            "versions": {t: perfcount.tool_version(t) for t in ("avr-as", "avra", "hyperfine")}}


def main(argv: list) -> int:
    ap = argparse.ArgumentParser(description="Time krv beside avr-as + avr-ld and avra.")
    ap.add_argument("--krv", default=str(REPO / "build" / "krv"))
    ap.add_argument("--sizes", type=parse_sizes, default=DEFAULT_SIZES)
    ap.add_argument("--runs", type=int, default=10)
    ap.add_argument("--warmup", type=int, default=3)
    ap.add_argument("--generator", choices=["auto", "crosscheck", "own"], default="auto")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--no-avra", action="store_true")
    ap.add_argument("--rounds", type=int, default=3, help="timing rounds per size (median taken)")
    ap.add_argument("--count", action="store_true", help="also count instructions with perf stat")
    ap.add_argument("--dir", help="keep the programs here (default: a temporary directory)")
    ap.add_argument("--json", help="also write the results to this file (for bench/charts.py)")
    args = ap.parse_args(argv)

    krv = os.path.abspath(args.krv)
    for tool in ["hyperfine", "avr-as", "avr-ld", "avr-objcopy"]:
        if not shutil.which(tool):
            print(f"peers.py: {tool} is not installed", file=sys.stderr)
            return 2
    if not os.access(krv, os.X_OK):
        print(f"peers.py: cannot execute {krv}", file=sys.stderr)
        return 2
    use_avra = not args.no_avra and shutil.which("avra") is not None
    root = Path(args.dir).resolve() if args.dir else Path(tempfile.mkdtemp(prefix="krv_peers_"))
    root.mkdir(parents=True, exist_ok=True)

    generator = args.generator
    if generator != "own":
        try:
            import gnu_crosscheck  # noqa: F401
        except ImportError:
            if generator == "crosscheck":
                print("peers.py: tests/isa/gnu_crosscheck.py is not importable", file=sys.stderr)
                return 2
            generator = "own"

    print(f"krv: {krv}")
    rounds = max(1, args.rounds)
    print(f"hyperfine: {args.warmup} warm-up runs, {args.runs} runs, medians in ms, "
          f"median of {rounds} round{'s' if rounds > 1 else ''}")
    header = (f"{'size':>7} {'lines':>8} {'bytes':>7} {'krv':>8} {'as+ld':>8} {'as':>8} {'ld':>8} "
              f"{'avra':>8} {'krv/(as+ld)':>12} {'rounds':>11}")
    print(header)
    failures = 0
    rows = []
    try:
        for n in args.sizes:
            work = root / f"n{n}"
            work.mkdir(exist_ok=True)
            used = generator
            texts = None
            if used != "own":
                try:
                    texts = crosscheck_texts(n, args.seed)
                    write_program(work, texts)
                    got, problems = images(krv, work, use_avra)
                except Exception as e:  # a generator still in the making
                    problems = [f"crosscheck generator: {e}"]
                if problems and used == "auto":
                    print(f"{n:>7}: crosscheck program unusable ({problems[0]}); using instr_stream")
                    used = "own"
                elif problems:
                    failures += 1
                    print(f"{n:>7} FAILED: " + "; ".join(problems))
                    continue
            if used == "own":
                texts = own_texts(n, args.seed)
                write_program(work, texts)
                got, problems = images(krv, work, use_avra)
                if problems:
                    failures += 1
                    print(f"{n:>7} FAILED: " + "; ".join(problems))
                    continue
            commands = {"krv": f"{krv} k.asm", "as+ld": f"{GNU_AS} && {GNU_LD}",
                        "as": GNU_AS, "ld": GNU_LD}
            names = list(commands)
            per_round = []
            for k in range(rounds):
                order = names if k % 2 == 0 else names[::-1]
                per_round.append(hyperfine({c: commands[c] for c in order}, work, args.runs, args.warmup))
            med = {c: statistics.median(r[c] for r in per_round) for c in names}
            ratios = [r["krv"] / r["as+ld"] for r in per_round]
            if use_avra:
                # avra is slow: fewer runs, in one round, keep the benchmark short.
                med.update(hyperfine({"avra": "avra a.asm"}, work, max(3, args.runs // 3), 1))
            ms = lambda k: f"{med[k] * 1000:8.1f}" if k in med else f"{'-':>8}"
            spread = f"{min(ratios):.2f}-{max(ratios):.2f}"
            print(f"{n:>7} {texts[3]:>8} {len(got['krv']):>7} {ms('krv')} {ms('as+ld')} "
                  f"{ms('as')} {ms('ld')} {ms('avra')} {statistics.median(ratios):>12.2f} {spread:>11}"
                  f"  ({'gnu_crosscheck' if used != 'own' else 'instr_stream'})")
            row = {"size": n, "lines": texts[3], "source_lines": texts[0].count("\n"),
                   "bytes": len(got["krv"]), "generator": used,
                   "ms": {k: v * 1000 for k, v in med.items()},
                   "ratio": statistics.median(ratios), "ratio_range": [min(ratios), max(ratios)],
                   "round_ms": [{k: v * 1000 for k, v in r.items()} for r in per_round]}
            if args.count:
                how = perfcount.method()
                # Under callgrind the run split by pass gives krv's total as well.
                split = perfcount.krv_passes([krv, "k.asm"], work) if how == "callgrind" else None
                counts = {name: perfcount.instructions(shlex.split(cmd), work, how)
                          for name, cmd in (("as", GNU_AS), ("ld", GNU_LD))}
                counts["krv"] = split["total"] if split else perfcount.instructions([krv, "k.asm"], work, how)
                if use_avra:
                    counts["avra"] = perfcount.instructions(["avra", "a.asm"], work, how)
                if None in counts.values():
                    print(f"{'':>7} instructions: {how or 'neither perf nor valgrind'} gave no count")
                else:
                    gnu = counts["as"] + counts["ld"]
                    mi = lambda v: f"{v / 1e6:8.1f}"
                    avra_mi = mi(counts["avra"]) if use_avra else f"{'':>8}"
                    print(f"{'':>7} {'M instr':>8} {'':>7} {mi(counts['krv'])} {mi(gnu)} {mi(counts['as'])} "
                          f"{mi(counts['ld'])} {avra_mi} {counts['krv'] / gnu:>12.2f}  ({how})")
                    row["instructions"] = dict(counts, counter=how)
                if split:
                    print(f"{'':>8}krv: " + perfcount.format_passes(split, row["source_lines"]))
                    row["krv_passes"] = split
            rows.append(row)
            sys.stdout.flush()
    finally:
        if not args.dir:
            shutil.rmtree(root, ignore_errors=True)
    if args.json:
        Path(args.json).write_text(json.dumps(run_info(krv, args, generator, rows), indent=1) + "\n")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
