#!/usr/bin/env python3
"""krv's ELF files read by the GNU tools for the AVR.

Usage: elf_tools.py KRV

Assembles a small program with an include that defines a macro, and EEPROM
data, and requests ELF files and raw binaries of the same code ranges. Then:
  - avr-readelf -a -w (the debugging sections too) reads every ELF file
    without a warning or error;
  - avr-objcopy -O binary -j .text gives the bytes of the raw binary, and
    -j .eeprom the EEPROM data;
  - the symbol table holds the labels (in .text and .eeprom; one of a RAM
    segment that shares the code's numbers as an absolute value) and the
    constants;
  - avr-objdump -d -l names the file and line of every instruction, the
    macro's body lines in the include that defines it;
  - avr-addr2line maps every address of a program with gaps, a statement
    overwritten by a later one, a repeated block, lines far apart and a
    statement cut by the end of the range to the right line, or to none;
  - avr-gdb, connected to simavr -g, stops at breakpoints set as FILE:LINE,
    steps with step and stepi onto the expected lines (shown from the
    source) and reads the expected register values;
  - e_flags carries the architecture avr-gcc gives each device (avr-gcc is
    the oracle: it links a one-instruction program for the same device).

simavr listens for the debugger on port 1234 only; runs of this test take
turns through a lock file, and a port held by anything else fails the test.

Exit status: 0 passed, 1 failed, 77 skipped (binutils-avr not installed).
Without avr-gdb or simavr, or avr-gcc, those checks alone are left out, with
a note.
"""

from __future__ import annotations

import fcntl
import os
import re
import socket
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

MAIN = """\
; krv ELF check: an include with a macro, a constant, EEPROM data
        SETCPU "m8"
        INCLUDE "lib/util.inc"
LIMIT   EQU 3
        SEGMENT ee = 0x100000, 0x100
reset:  LDI r16, #0
        LDI r17, #LIMIT
again:  bump(r16)
        CP r16, r17
        BRNE again
        RCALL twice
idle:   RJMP idle
twice:  ADD r16, r16
        RET
code_end:
        SEGMENT ram = 0x10, 0x20        ; RAM: the numbers of code addresses
        SEGMENT ram
flag:   DS 1
buf     DV 4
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
bump    MACRO (target)
        INC target
        NOP
        MEND
"""

# The file and line of every instruction of main.elf.
LINES = {
    0x00: ("main.asm", 6), 0x02: ("main.asm", 7),
    0x04: ("lib/util.inc", 4), 0x06: ("lib/util.inc", 5),
    0x08: ("main.asm", 9), 0x0A: ("main.asm", 10), 0x0C: ("main.asm", 11),
    0x0E: ("main.asm", 12), 0x10: ("main.asm", 13), 0x12: ("main.asm", 14),
}

# Line table edges: the program's lines, then address: line (None: no line)
# for the ELF files of two ranges.
GAPS = ['        SETCPU "m8"', "        NOP", "        ORG 0x10", "a:      LDI r16, #1",
        "swap0   MACRO ()",
        "        SWAP r0",              # 6: planted by the call at the end, at 0x1C
        "        MEND"] + [""] * 297 + [
    "        DB 1, 2, 3",           # 305: 0x12..0x14, then 0x12 and 0x13 overwritten
    "        ALIGN 2",              # 0x15 stays a gap
    "        LOOP 3",
    "        INC r16",              # 308: 0x16..0x1B, three times
    "        LEND",
    "        ORG 0x12",
    "        NOP",                  # 311: over the DB's first two bytes
    "        ORG 0x200",
    "        DS 400, 0",            # 313: 0x200..0x38F, cut at 0x380 by the range
    "        RJMP a",
    "        ORG 0x1C",
    "        swap0()",              # a line far back after line 308
    '        OUTPUT_ELF "g.elf", 0, 0x380',
    '        OUTPUT_ELF "h.elf", 0x11, 0x20',
]
GAP_LINES = {
    "g.elf": {0x00: 2, 0x01: 2, 0x02: None, 0x0E: None, 0x10: 4, 0x11: 4, 0x12: 311, 0x13: 311, 0x14: 305,
              0x15: None, 0x16: 308, 0x1B: 308, 0x1C: 6, 0x1D: 6, 0x1E: None, 0x1FF: None, 0x200: 313,
              0x37F: 313, 0x380: None},
    "h.elf": {0x10: None, 0x11: 4, 0x12: 311, 0x14: 305, 0x15: None, 0x16: 308, 0x1C: 6, 0x1E: None,
              0x30: None},
}

# The debugging session: gdb commands, then the lines its output must hold,
# in this order (each the start of an output line).
GDB_COMMANDS = [
    "target remote :1234",
    "break main.asm:9",
    "continue",
    'printf "r16=%d\\n", $r16',
    "step",
    "info line *$pc",
    "step",
    "info line *$pc",
    "stepi",
    "info line *$pc",
    'printf "r16=%d\\n", $r16',
    "delete 1",
    "break main.asm:13",
    "continue",
    'printf "r16=%d\\n", $r16',
    "stepi",
    "info line *$pc",
    'printf "r16=%d\\n", $r16',
    "kill",
]
GDB_EXPECTED = [
    "Breakpoint 1 at 0x8: file main.asm, line 9.",
    "Breakpoint 1, again () at main.asm:9",
    "9\t        CP r16, r17",
    "r16=1",
    "10\t        BRNE again",
    'Line 10 of "main.asm" starts at address 0xa ',
    # The branch is taken back into the macro expansion: its body line.
    "4\t        INC target",
    'Line 4 of "lib/util.inc" starts at address 0x4 ',
    "5\t        NOP",
    'Line 5 of "lib/util.inc" starts at address 0x6 ',
    "r16=2",
    "Breakpoint 2 at 0x10: file main.asm, line 13.",
    "Breakpoint 2, twice () at main.asm:13",
    "r16=3",
    "14\t        RET",
    'Line 14 of "main.asm" starts at address 0x12 ',
    "r16=6",
]
GDB_PORT = 1234

EXAMPLES = Path(__file__).resolve().parent.parent.parent / "examples"
# What the session in the header of examples/steps.asm shows.
STEPS_EXPECTED = [
    r"Breakpoint 1, store \(\) at \S*steps\.asm:68$",
    r"68\t\s+RCALL\s+count_odd",
    r"r24\s+0x0\s", r"r25\s+0x0\s", r"r20\s+0x0\s",
    r"69\t\s+MOVW\s+r19:r18, r23:r22",
    r"49\t\s+ADD\s+lo, slo",
    r"50\t\s+ADC\s+hi, shi",
    r"Breakpoint 2, store \(\) at \S*steps\.asm:75$",
    r"75\t\s+CLI",
    r"0x800100:\t0\t1\t1\t2\t3\t5\t8\t13$",
    r"0x800110:\t21\t34\t55\t89$",
    r"r20\s+0x8\s", r"r24\s+0x90\s", r"r25\s+0x0\s",
]

# name: (value, section) where section is a section name or "ABS".
SYMBOLS = {
    "reset": (0x00, ".text"),
    "again": (0x04, ".text"),
    "idle": (0x0E, ".text"),
    "twice": (0x10, ".text"),
    "code_end": (0x14, ".text"),
    "table": (0x810004, ".eeprom"),
    "flag": (0x10, "ABS"),
    "buf": (0x11, "ABS"),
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
    r = run(["avr-readelf", "-a", "-w", "-W", elf], work)
    problems = r.stderr.strip() or "\n".join(
        line for line in r.stdout.splitlines() if re.search(r"\b(warning|error)\b", line, re.I))
    checks.check(r.returncode == 0 and not problems, f"avr-readelf -a -w {elf}: exit {r.returncode}\n{problems}")
    return r.stdout


def objdump_lines(work: Path, elf: str) -> dict[int, tuple[str, int]]:
    """address: (file relative to the work directory, line) per instruction."""
    prefixes = [str(work) + "/", os.path.realpath(work) + "/"]
    found, where = {}, None
    for line in run(["avr-objdump", "-d", "-l", elf], work).stdout.splitlines():
        m = re.match(r"^(/\S+|\S+\.\w+):(\d+)$", line)
        if m:
            name = m.group(1)
            for prefix in prefixes:
                if name.startswith(prefix):
                    name = name[len(prefix):]
            where = (name, int(m.group(2)))
            continue
        m = re.match(r"^\s+([0-9a-f]+):\t", line)
        if m:
            found[int(m.group(1), 16)] = where
    return found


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

    for elf, start in (("main.elf", 0), ("tail.elf", 8)):
        expected = {a: where for a, where in LINES.items() if a >= start}
        got = objdump_lines(work, elf)
        checks.check(got == expected, f"{elf}: avr-objdump -d -l gives the lines {got}, not {expected}")

    dump = run(["avr-readelf", "-a", "-W", "main.elf"], work).stdout
    eeprom = objcopy_section(checks, work, "main.elf", ".eeprom")
    checks.check(eeprom == bytes([0x12, 0x34, 0x03]), f"main.elf: .eeprom holds {eeprom!r}")
    checks.check(section_addresses(dump).get(".eeprom") == 0x810004, "main.elf: .eeprom is not at 0x810004")
    table = symbols(dump)
    for name, expected in SYMBOLS.items():
        checks.check(table.get(name) == expected, f"main.elf: symbol {name} is {table.get(name)}, not {expected}")
    checks.check(not any(name.startswith("CPU_") for name in table), "main.elf: predefined symbols are listed")
    checks.check(re.search(r"^\s+\d+: 00000011\s+4 OBJECT .* buf$", dump, re.M) is not None,
                 "main.elf: the DV variable buf is no data object of 4 bytes")


def listening(port: int) -> bool:
    """Whether a socket listens on the TCP port (from the kernel's tables)."""
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                rows = f.read().splitlines()[1:]
        except OSError:
            continue
        for row in rows:
            fields = row.split()
            if len(fields) > 3 and fields[1].endswith(f":{port:04X}") and fields[3] == "0A":
                return True
    return False


def port_free(port: int) -> bool:
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            s.bind(("", port))
        except OSError:
            return False
    return True


def wait_for(condition, seconds: float) -> bool:
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


def debugger_session(checks: Checks, work: Path, elf: str, mcu: str, hz: int, commands: list[str],
                     expected: list[str]) -> None:
    """Runs simavr -g on the ELF file and avr-gdb in batch mode with the
    commands; the output must have lines that match the expected patterns
    (regular expressions, from the start of the line) in this order."""
    missing = [t for t in ("avr-gdb", "simavr") if shutil.which(t) is None]
    if missing:
        print(f"note: {', '.join(missing)} not installed, the debugging session of {elf} is left out")
        return
    # One simulator at a time may have the port: runs of this test (both
    # builds, other worktrees) take turns.
    with open(os.path.join(tempfile.gettempdir(), f"krv-simavr-gdb-{GDB_PORT}.lock"), "w") as lock:
        if not wait_for(lambda: try_lock(lock), 120):
            checks.check(False, "the simavr debugging port stayed locked for 2 minutes")
            return
        if not wait_for(lambda: port_free(GDB_PORT), 10):
            checks.check(False, f"port {GDB_PORT}, where simavr listens for gdb, is taken")
            return
        sim_log = open(work / f"{elf}.simavr.log", "w")
        sim = subprocess.Popen(["simavr", "-g", "-m", mcu, "-f", str(hz), elf], cwd=work,
                               stdin=subprocess.DEVNULL, stdout=sim_log, stderr=subprocess.STDOUT,
                               start_new_session=True)
        try:
            if not wait_for(lambda: listening(GDB_PORT) or sim.poll() is not None, 10) or sim.poll() is not None:
                checks.check(False, "simavr -g does not listen for gdb")
                return
            command = ["avr-gdb", "-batch", "-nx"]
            for c in commands:
                command += ["-ex", c]
            try:
                r = subprocess.run(command + [elf], cwd=work, stdin=subprocess.DEVNULL, capture_output=True,
                                   text=True, timeout=60)
            except subprocess.TimeoutExpired:
                checks.check(False, f"avr-gdb on simavr with {elf}: no end after 60 s")
                return
            transcript = (r.stdout + r.stderr).splitlines()
            at = 0
            for line in r.stdout.splitlines():
                if at < len(expected) and re.match(expected[at], line):
                    at += 1
            missing_line = expected[at] if at < len(expected) else None
            checks.check(missing_line is None, f"avr-gdb on simavr with {elf}: no line {missing_line!r} where "
                         "expected in\n" + "\n".join("    " + line for line in transcript))
        finally:
            sim.terminate()
            try:
                sim.wait(5)
            except subprocess.TimeoutExpired:
                sim.kill()
                sim.wait()
            sim_log.close()


def try_lock(lock) -> bool:
    try:
        fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        return False
    return True


def check_example(checks: Checks, work: Path) -> None:
    """The example for debuggers: its ELF file, and the gdb session its
    header describes, command for command."""
    source = EXAMPLES / "steps.asm"
    r = run([KRV, str(source)], work)
    if r.returncode != 0:
        checks.check(False, f"krv {source}: exit {r.returncode}\n{r.stdout}{r.stderr}")
        return
    readelf_clean(checks, work, "steps.elf")
    checks.check(objcopy_section(checks, work, "steps.elf", ".text") == (work / "steps.bin").read_bytes(),
                 "steps.elf: .text differs from steps.bin")
    commands = [m.group(1).strip() for m in re.finditer(r"^;   \(gdb\) (\S+(?: \S+)*)", source.read_text(), re.M)]
    debugger_session(checks, work, "steps.elf", "atmega328p", 16000000, commands, STEPS_EXPECTED)


def check_line_edges(checks: Checks, work: Path) -> None:
    if shutil.which("avr-addr2line") is None:
        print("note: avr-addr2line not installed, the line table edges are left out")
        return
    (work / "g.asm").write_text("\n".join(GAPS) + "\n")
    r = run([KRV, "g.asm"], work)
    if r.returncode != 0:
        checks.check(False, f"krv g.asm: exit {r.returncode}\n{r.stdout}{r.stderr}")
        return
    for elf, expected in GAP_LINES.items():
        readelf_clean(checks, work, elf)
        addresses = list(expected)
        out = run(["avr-addr2line", "-e", elf] + [hex(a) for a in addresses], work).stdout.splitlines()
        got = {}
        for a, line in zip(addresses, out):
            got[a] = None if line.startswith("??") or not line.rsplit(":", 1)[0].endswith("g.asm") \
                else int(line.rsplit(":", 1)[1])
        checks.check(got == expected, f"{elf}: avr-addr2line gives {got}, not {expected}")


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
        if (work / "program" / "main.elf").exists():
            debugger_session(checks, work / "program", "main.elf", "atmega8", 8000000, GDB_COMMANDS,
                             [re.escape(line) for line in GDB_EXPECTED])
        (work / "example").mkdir()
        check_example(checks, work / "example")
        (work / "edges").mkdir()
        check_line_edges(checks, work / "edges")
        (work / "devices").mkdir()
        check_devices(checks, work / "devices")
    for failure in checks.failures:
        print("FAIL", failure)
    print(f"{checks.passed} passed, {len(checks.failures)} failed")
    return 1 if checks.failures else 0


KRV = ""

if __name__ == "__main__":
    sys.exit(main())
