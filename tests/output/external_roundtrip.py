#!/usr/bin/env python3
"""Round trip of krv's Intel HEX and S-record files through independent tools.

Usage: external_roundtrip.py KRV

Assembles a program of several kilobytes that crosses a 64 KiB boundary, with
a stretch of unplanted bytes inside it, and requests the same ranges as a raw
binary, Intel HEX and S-records. srec_cat and avr-objcopy then read the HEX
and S-record files back; each result must be exactly the raw binary of the
same range, and the raw binary must hold the planted bytes (FF in the gap).
A block of EEPROM data in the second area (from 0x100000) is written and read
back the same way; its files count addresses from the start of that area.

Exit status: 0 passed, 1 failed, 77 skipped (srec_cat or avr-objcopy is not
installed).
"""

from __future__ import annotations

import random
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

# Ranges written: one crossing 0x10000 with an unaligned start and end (S2
# records, a change of the extended linear address), and one ending exactly
# at 0x10000 (still S1 records).
PROGRAM_START = 0xF123
PROGRAM_END = 0x11A37
GAP = (0x10100, 0x10180)  # no byte planted here
EEPROM_BASE = 0x100000
EEPROM_START, EEPROM_END = 0x100010, 0x100310
EEPROM_GAP = (0x100100, 0x100120)
RANGES = {
    "cross": (PROGRAM_START, PROGRAM_END - PROGRAM_START),
    "below": (0xE000, 0x10000 - 0xE000),
    "eeprom": (0x100008, 0x310),
}


def file_address(start: int) -> int:
    """The address of a range's first byte in its files."""
    return start - EEPROM_BASE if start >= EEPROM_BASE else start


def planted_bytes() -> dict[int, int]:
    rng = random.Random(20240229)
    planted = {
        address: rng.randrange(256)
        for address in range(PROGRAM_START, PROGRAM_END)
        if not GAP[0] <= address < GAP[1]
    }
    planted.update(
        (address, rng.randrange(256))
        for address in range(EEPROM_START, EEPROM_END)
        if not EEPROM_GAP[0] <= address < EEPROM_GAP[1]
    )
    return planted


def source(planted: dict[int, int]) -> str:
    lines = []
    address = None
    run: list[int] = []

    def flush() -> None:
        if run:
            lines.append(" DB " + ", ".join(f"${b:02X}" for b in run))
            run.clear()

    for a in sorted(planted):
        if a != address or len(run) == 16:
            flush()
            if a != address:
                lines.append(f" ORG ${a:X}")
        run.append(planted[a])
        address = a + 1
    flush()
    for name, (start, length) in RANGES.items():
        for directive, ext in (("OUTPUT_BIN", "bin"), ("OUTPUT_INTEL", "hex"), ("OUTPUT_SREC", "s19")):
            lines.append(f' {directive} "{name}.{ext}", ${start:X}, ${length:X}')
    return "\n".join(lines) + "\n"


def run(command: list[str], cwd: Path) -> str | None:
    """Runs a command; returns a description of the failure, or None."""
    result = subprocess.run(command, cwd=cwd, capture_output=True, text=True, timeout=60)
    if result.returncode != 0:
        return f"{' '.join(command)}: exit {result.returncode}\n{result.stdout}{result.stderr}"
    return None


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    krv = Path(sys.argv[1]).resolve()
    missing = [tool for tool in ("srec_cat", "avr-objcopy") if shutil.which(tool) is None]
    if missing:
        print(f"skipped: {', '.join(missing)} not installed")
        return 77

    planted = planted_bytes()
    failures: list[str] = []
    with tempfile.TemporaryDirectory(prefix="krv-roundtrip-") as tmp:
        work = Path(tmp)
        (work / "p.asm").write_text(source(planted), encoding="latin-1")
        error = run([str(krv), "p.asm"], work)
        if error:
            print("FAIL assembling:", error)
            return 1

        for name, (start, length) in RANGES.items():
            raw = (work / f"{name}.bin").read_bytes()
            expected = bytes(planted.get(a, 0xFF) for a in range(start, start + length))
            if raw != expected:
                failures.append(f"{name}.bin does not hold the planted bytes")
            readers = {
                # srec_cat checks every checksum; the offset moves the range
                # to address 0 so that the binary holds just its bytes.
                "srec_cat": lambda text, fmt, out: ["srec_cat", text, fmt, "-offset", f"-{file_address(start)}", "-o", out, "-Binary"],
                # Binary output starts at the lowest address read.
                "avr-objcopy": lambda text, fmt, out: ["avr-objcopy", "-I", fmt, "-O", "binary", text, out],
            }
            for tool, command in readers.items():
                for ext, fmt in (("hex", "ihex"), ("s19", "srec")):
                    text = f"{name}.{ext}"
                    out = f"{name}.{ext}.{tool}.bin"
                    tool_fmt = fmt if tool == "avr-objcopy" else ("-Intel" if fmt == "ihex" else "-Motorola")
                    error = run(command(text, tool_fmt, out), work)
                    if error:
                        failures.append(error)
                    elif (work / out).read_bytes() != raw:
                        failures.append(f"{tool} reads {text} back to other bytes than {name}.bin")

    for failure in failures:
        print("FAIL", failure)
    checks = len(RANGES) * 5
    print(f"{checks - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
