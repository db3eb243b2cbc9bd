"""User-mode instruction counts from perf stat, shared by the benchmarks.

Unlike wall time on a shared machine, the count repeats from run to run.
"""

from __future__ import annotations

import subprocess
from pathlib import Path


def instructions(argv: list, cwd: Path) -> int | None:
    """Instructions of one run of argv in cwd; None without perf or on failure."""
    out = Path(cwd) / "perf.txt"
    try:
        p = subprocess.run(["perf", "stat", "-x", ",", "-e", "instructions:u", "-o", str(out), *argv],
                           cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True)
    except FileNotFoundError:
        return None
    if p.returncode != 0:
        return None
    for line in out.read_text().splitlines():
        fields = line.split(",")
        if len(fields) > 2 and fields[2].startswith("instructions") and fields[0].isdigit():
            return int(fields[0])
    return None
