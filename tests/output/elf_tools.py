#!/usr/bin/env python3
"""krv's ELF files read by the GNU tools for the AVR.

Usage: elf_tools.py KRV

Assembles a small program with an include and requests ELF files and raw
binaries of the same code ranges. Then:
  - avr-readelf -a reads every ELF file without a warning or error;
  - avr-objcopy -O binary -j .text gives the bytes of the raw binary;
  - the symbol table holds the labels (in .text) and constants;
  - e_flags carries the architecture avr-gcc gives each device (avr-gcc is
    the oracle: it links a one-instruction program for the same device).

Exit status: 0 passed, 1 failed, 77 skipped (binutils-avr not installed).
"""

from __future__ import annotations

import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

MAIN = """\
; krv ELF check: an include, a constant, EEPROM data
        SETCPU "m8"
        INCLUDE "lib/util.inc"
LIMIT   EQU 3
        SEGMENT ee = 0x100000, 0x100
reset:  LDI r16, #0
        LDI r17, #LIMIT
again:  INC r16
        NOP
        CP r16, r17
        BRNE again
        RCALL twice
idle:   RJMP idle
twice:  ADD r16, r16
        RET
code_end:
        SEGMENT ee
        ORG 0x100004
table:  DB 0x12, 0x34, LIMIT
        OUTPUT_ELF "main.elf", 0, code_end
        OUTPUT_BIN "main.bin", 0, code_end
        OUTPUT_ELF "tail.elf", 8, code_end - 8
        OUTPUT_BIN "tail.bin", 8, code_end - 8
        OUTPUT_ELF "empty.elf", 0, 0
"""

UTIL = """\
; helpers for main.asm
SCALE   EQU -2
"""

# name: (value, section) where section is a section name or "ABS".
SYMBOLS = {
    "reset": (0x00, ".text"),
    "again": (0x04, ".text"),
    "idle": (0x0E, ".text"),
    "twice": (0x10, ".text"),
    "code_end": (0x14, ".text"),
    "LIMIT": (3, "ABS"),
    "SCALE": (0xFFFFFFFE, "ABS"),
}

# krv's device name and avr-gcc's for the same chip.
DEVICES = [
    ("2333", "at90s2333"), ("8515", "at90s8515"), ("t11", "attiny11"), ("t13", "attiny13"),
    ("t26", "attiny26"), ("t85", "attiny85"), ("t2313", "attiny2313"), ("t861", "attiny861"),
    ("m8", "atmega8"), ("m8515", "atmega8515"), ("m88", "atmega88"), ("m16", "atmega16"),
    ("m328p", "atmega328p"), ("m16u2", "atmega16u2"), ("m32u4", "atmega32u4"), ("m64", "atmega64"),
    ("m640", "atmega640"), ("m128", "atmega128"), ("m1280", "atmega1280"), ("m1284p", "atmega1284p"),
    ("m2560", "atmega2560"),
]


class Checks:
    def __init__(self) -> None:
        self.passed = 0
        self.failures: list[str] = []

    def check(self, ok: bool, what: str) -> None:
        if ok:
            self.passed += 1
        else:
            self.failures.append(what)


def run(command: list[str], cwd: Path) -> subprocess.CompletedProcess:
    return subprocess.run(command, cwd=cwd, capture_output=True, text=True, timeout=60)


def readelf_clean(checks: Checks, work: Path, elf: str) -> str:
    r = run(["avr-readelf", "-a", "-W", elf], work)
    problems = r.stderr.strip() or "\n".join(
        line for line in r.stdout.splitlines() if re.search(r"\b(warning|error)\b", line, re.I))
    checks.check(r.returncode == 0 and not problems, f"avr-readelf -a {elf}: exit {r.returncode}\n{problems}")
    return r.stdout


def section_addresses(readelf: str) -> dict[str, int]:
    found = {}
    for m in re.finditer(r"\]\s+(\S+)\s+\S+\s+([0-9a-f]{8})\s", readelf):
        found[m.group(1)] = int(m.group(2), 16)
    return found


def symbols(readelf: str) -> dict[str, tuple[int, str]]:
    """name: (value, section name or ABS) from the symbol table dump."""
    numbers = {}
    for m in re.finditer(r"\[\s*(\d+)\]\s+(\S+)\s+(?:NULL|PROGBITS|SYMTAB|STRTAB)", readelf):
        numbers[m.group(1)] = m.group(2)
    table = {}
    for m in re.finditer(r"^\s+\d+: ([0-9a-f]{8})\s+\d+ \w+\s+\w+\s+\w+\s+(\w+) (\S+)$", readelf, re.M):
        table[m.group(3)] = (int(m.group(1), 16), numbers.get(m.group(2), m.group(2)))
    return table


def objcopy_section(checks: Checks, work: Path, elf: str, section: str) -> bytes | None:
    out = f"{elf}{section}.bin"
    r = run(["avr-objcopy", "-O", "binary", "-j", section, elf, out], work)
    checks.check(r.returncode == 0 and not r.stderr.strip(), f"avr-objcopy -j {section} {elf}: {r.stderr.strip()}")
    return (work / out).read_bytes() if (work / out).exists() else None


def check_program(checks: Checks, work: Path) -> None:
    (work / "lib").mkdir()
    (work / "main.asm").write_text(MAIN)
    (work / "lib" / "util.inc").write_text(UTIL)
    r = run([KRV, "main.asm"], work)
    if r.returncode != 0:
        checks.check(False, f"krv main.asm: exit {r.returncode}\n{r.stdout}{r.stderr}")
        return

    for elf, start in (("main.elf", 0), ("tail.elf", 8), ("empty.elf", 0)):
        dump = readelf_clean(checks, work, elf)
        checks.check(section_addresses(dump).get(".text") == start, f"{elf}: .text is not at {start:#x}")
    for elf, binary in (("main.elf", "main.bin"), ("tail.elf", "tail.bin")):
        text = objcopy_section(checks, work, elf, ".text")
        checks.check(text == (work / binary).read_bytes(), f"{elf}: .text differs from {binary}")

    dump = run(["avr-readelf", "-a", "-W", "main.elf"], work).stdout
    table = symbols(dump)
    for name, expected in SYMBOLS.items():
        checks.check(table.get(name) == expected, f"main.elf: symbol {name} is {table.get(name)}, not {expected}")
    checks.check(not any(name.startswith("CPU_") for name in table), "main.elf: predefined symbols are listed")


def gcc_architecture(work: Path, mcu: str) -> str | None:
    (work / "one.S").write_text("nop\n")
    r = run(["avr-gcc", f"-mmcu={mcu}", "-nostartfiles", "-nostdlib", "one.S", "-o", f"{mcu}.elf"], work)
    if r.returncode != 0:
        return None
    m = re.search(r"Flags:\s+(0x[0-9a-f]+)", run(["avr-readelf", "-h", f"{mcu}.elf"], work).stdout)
    return m.group(1) if m else None


def check_devices(checks: Checks, work: Path) -> None:
    if shutil.which("avr-gcc") is None:
        print("note: avr-gcc not installed, e_flags not compared")
        return
    for device, mcu in DEVICES:
        expected = gcc_architecture(work, mcu)
        if expected is None:
            print(f"note: avr-gcc does not know {mcu}")
            continue
        (work / "dev.asm").write_text(f' SETCPU "{device}"\n NOP\n OUTPUT_ELF "{device}.elf", 0, 2\n')
        r = run([KRV, "dev.asm"], work)
        m = re.search(r"Flags:\s+(0x[0-9a-f]+)", run(["avr-readelf", "-h", f"{device}.elf"], work).stdout)
        got = m.group(1) if m else None
        checks.check(r.returncode == 0 and got == expected, f"{device}: e_flags {got}, avr-gcc gives {expected}")


def main() -> int:
    global KRV
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    KRV = str(Path(sys.argv[1]).resolve())
    missing = [t for t in ("avr-readelf", "avr-objcopy") if shutil.which(t) is None]
    if missing:
        print(f"skipped: {', '.join(missing)} not installed")
        return 77
    checks = Checks()
    with tempfile.TemporaryDirectory(prefix="krv-elf-") as tmp:
        work = Path(tmp)
        (work / "program").mkdir()
        check_program(checks, work / "program")
        (work / "devices").mkdir()
        check_devices(checks, work / "devices")
    for failure in checks.failures:
        print("FAIL", failure)
    print(f"{checks.passed} passed, {len(checks.failures)} failed")
    return 1 if checks.failures else 0


KRV = ""

if __name__ == "__main__":
    sys.exit(main())
