"""Instruction counts shared by the benchmarks: perf stat where the machine
has hardware counters, else valgrind's callgrind.

Unlike wall time on a shared machine, both counts repeat from run to run
(callgrind's exactly). perf counts user-mode instructions; callgrind counts
the instructions of the program and its libraries, also user mode, so the two
agree to a few per cent and a ratio between tools is only taken from one kind.
"""

from __future__ import annotations

import os
import platform
import re
import shutil
import subprocess
import tempfile
from pathlib import Path

# The function whose every call is one pass over the program: callgrind dumps
# its counters when krv enters and leaves it, so each part is one pass or what
# lies between passes.
PASS_FUNCTION = "krv::Statements::AssemblePass()"


def perf_instructions(argv: list, cwd: Path) -> int | None:
    """User-mode instructions of one run of argv under perf stat; None without counters."""
    out = Path(cwd) / "perf.txt"
    try:
        p = subprocess.run(["perf", "stat", "-x", ",", "-e", "instructions:u", "-o", str(out), *argv],
                           cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True)
    except FileNotFoundError:
        return None
    if p.returncode != 0 or not out.exists():
        return None
    for line in out.read_text().splitlines():
        fields = line.split(",")
        if len(fields) > 2 and fields[2].startswith("instructions") and fields[0].isdigit():
            return int(fields[0])
    return None


def _callgrind(argv: list, cwd: Path, split: str | None) -> list | None:
    """The Ir totals of the parts of one callgrind run (one part without split)."""
    if not shutil.which("valgrind"):
        return None
    cwd = Path(cwd)
    stem = cwd / "cg.out"
    for old in cwd.glob("cg.out*"):
        old.unlink()
    cmd = ["valgrind", "--tool=callgrind", f"--callgrind-out-file={stem}"]
    if split:
        cmd += [f"--dump-before={split}", f"--dump-after={split}"]
    p = subprocess.run(cmd + list(argv), cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True)
    if p.returncode != 0:
        return None
    # The dumps are cg.out.1, cg.out.2, ... in order; cg.out holds the rest after the last one.
    files = sorted(cwd.glob("cg.out.*"), key=lambda f: int(f.suffix[1:]))
    files.append(stem)
    parts = []
    for f in files:
        m = re.search(r"^(?:summary|totals):\s*(\d+)", f.read_text(errors="replace"), re.M)
        if not m:
            return None
        parts.append(int(m.group(1)))
        f.unlink()
    return parts


def callgrind_instructions(argv: list, cwd: Path) -> int | None:
    """Instructions of one run of argv under callgrind; None without valgrind or on failure."""
    parts = _callgrind(argv, cwd, None)
    return sum(parts) if parts else None


def krv_passes(argv: list, cwd: Path) -> dict | None:
    """One krv run under callgrind, its instructions split by pass.

    Returns {"total", "startup", "passes": [per pass], "between", "end"}:
    start-up is everything before the first pass (arguments, reading the
    device and the source), end everything after the last one (output files,
    exit), between what lies between the passes: a few dozen instructions,
    or the passes replayed on the record of a full one (branch cascades).
    """
    parts = _callgrind(argv, cwd, PASS_FUNCTION)
    if not parts or len(parts) < 3:
        return None
    passes = parts[1:-1:2]
    between = sum(parts[2:-1:2])
    return {"total": sum(parts), "startup": parts[0], "passes": passes, "between": between, "end": parts[-1]}


def instructions(argv: list, cwd: Path, how: str | None = None) -> int | None:
    """Instructions of one run of argv with the counter `how` (default: method())."""
    how = how or method()
    if how == "perf":
        return perf_instructions(argv, cwd)
    if how == "callgrind":
        return callgrind_instructions(argv, cwd)
    return None


def method() -> str | None:
    """"perf" where the machine has hardware counters, else "callgrind" with valgrind, else None."""
    with tempfile.TemporaryDirectory() as d:
        if perf_instructions(["true"], Path(d)):
            return "perf"
    return "callgrind" if shutil.which("valgrind") else None


def format_passes(r: dict, lines: int) -> str:
    """The map of a krv_passes() result: instructions per source line for each pass.

    Middle passes of a long run are summed up as their mean and range, so that
    a source of 22 passes still fits one line.
    """
    per = lambda v: f"{v / lines:,.0f}"
    p = r["passes"]
    out = [f"start-up {per(r['startup'])}", f"pass 1 {per(p[0])}"]
    middle = p[1:-1]
    if len(middle) == 1:
        out.append(f"pass 2 {per(middle[0])}")
    elif middle:
        out.append(f"passes 2-{len(p) - 1} {per(sum(middle) / len(middle))} "
                   f"({per(min(middle))}-{per(max(middle))})")
    if len(p) > 1:
        out.append(f"final {per(p[-1])}")
    # Replayed passes show here; the few instructions between full passes
    # otherwise go with the end, as they always did.
    if r.get("between", 0) >= lines:
        out.append(f"between passes {per(r['between'])}")
        out.append(f"end {per(r['end'])}")
    else:
        out.append(f"end {per(r['end'] + r.get('between', 0))}")
    return (f"{len(p)} passes, instructions per line: " + ", ".join(out)
            + f"; all {per(r['total'])} per line, {r['total'] / 1e6:.1f} M")


def machine() -> str:
    """The processor, its logical cores and the load while the run began."""
    cpu = platform.processor() or platform.machine()
    try:
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    load = os.getloadavg()[0] if hasattr(os, "getloadavg") else float("nan")
    return f"{cpu}, {os.cpu_count()} logical cores, {platform.system()} {platform.release()}, load {load:.1f}"


def tool_version(tool: str) -> str:
    """The first line of `tool --version`, "-" when it is not installed."""
    if not shutil.which(tool):
        return "-"
    p = subprocess.run([tool, "--version"], capture_output=True, stdin=subprocess.DEVNULL)
    text = (p.stdout or p.stderr).decode("latin-1").strip().splitlines()
    return text[0] if text else "?"
