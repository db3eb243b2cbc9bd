#!/usr/bin/env python3
r"""Assembles every program in examples/ with krv and runs it in simavr.

Usage: run_examples.py KRV [--only SUBSTRING] [-v]

For each example the runner
1. assembles it with the real krv binary, in a fresh temporary directory
   (the examples write their output files to the current directory), and
   requires exit status 0, "Assembled: " and the requested output files;
2. loads the Intel HEX file into simavr through a small C harness
   (sim_harness.c beside this script, compiled here against libsimavr),
   after checking that the raw binary, where one is requested, holds the
   same bytes as the HEX file;
3. runs it and compares what it did with the expected result computed here,
   independently of the assembler: the text sent through the USART, the
   edges on a port pin with their exact cycle distances, the registers and
   RAM contents left at the end.

Every program in examples/ must have a check below; one without is a
failure.  One line is printed per check ("ok ..." or "FAIL ..."), and the
last line is "N passed, N failed".  The exit status is 0 when every check
passed, 1 when one failed, and 77 ("skipped: ...") when simavr's library or
headers or a C compiler are missing, so that nothing is reported as passed
without having run.
"""

import math
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
EXAMPLES = os.path.join(ROOT, "examples")
SKIP = 77


class CheckFailed(Exception):
    pass


# ---------------------------------------------------------------------------
# The harness


def build_harness(workdir):
    """Compiles sim_harness.c; returns its path, or exits with 77."""
    cc = os.environ.get("CC") or shutil.which("cc") or shutil.which("gcc")
    if not cc:
        print("skipped: no C compiler (cc) to build the simavr harness")
        sys.exit(SKIP)
    probe = os.path.join(workdir, "probe.c")
    with open(probe, "w") as f:
        f.write("#include <simavr/sim_avr.h>\nint main(void) { return 0; }\n")
    r = subprocess.run([cc, "-E", probe, "-o", os.devnull],
                       capture_output=True, text=True)
    if r.returncode != 0:
        print("skipped: simavr is not installed (no <simavr/sim_avr.h>; "
              "apt-get install simavr libsimavr-dev)")
        sys.exit(SKIP)
    exe = os.path.join(workdir, "sim_harness")
    src = os.path.join(HERE, "sim_harness.c")
    errors = ""
    for libs in (["-lsimavr"], ["-lsimavr", "-lelf"]):
        r = subprocess.run([cc, "-O1", "-o", exe, src] + libs,
                           capture_output=True, text=True)
        if r.returncode == 0:
            return exe
        errors = r.stderr
    if "cannot find -lsimavr" in errors:
        print("skipped: the simavr library is not installed "
              "(apt-get install libsimavr-dev)")
        sys.exit(SKIP)
    print("FAIL building the simavr harness:")
    print(errors)
    print("0 passed, 1 failed")
    sys.exit(1)


class Run:
    """What the harness reported about one simulated run."""

    def __init__(self, text):
        self.text = text
        self.uart = b""
        self.watch = {}          # address -> [(cycle, value)]
        self.state = None
        self.cycles = None
        self.sp = None
        self.regs = {}
        self.mem = {}            # address -> bytes
        for line in text.splitlines():
            f = line.split()
            if not f:
                continue
            if f[0] == "uart0":
                self.uart = bytes(int(b, 16) for b in f[1:])
            elif f[0] == "watch" and len(f) == 4:
                self.watch.setdefault(int(f[1], 16), []).append(
                    (int(f[2]), int(f[3], 16)))
            elif f[0] == "state" and len(f) == 2:
                self.state = f[1]
            elif f[0] == "cycles" and len(f) == 2:
                self.cycles = int(f[1])
            elif f[0] == "sp" and len(f) == 2:
                self.sp = int(f[1], 16)
            elif re.fullmatch(r"r\d+", f[0]) and len(f) == 2:
                self.regs[int(f[0][1:])] = int(f[1], 16)
            elif f[0] == "mem" and len(f) >= 2:
                self.mem[int(f[1], 16)] = bytes(int(b, 16) for b in f[2:])

    def reg16(self, low):
        return self.regs[low] | (self.regs[low + 1] << 8)

    def edges(self, address):
        return self.watch.get(address, [])


def expect(condition, message):
    if not condition:
        raise CheckFailed(message)


def expect_equal(what, got, want):
    if got != want:
        raise CheckFailed("%s: got %s, expected %s" % (what, fmt(got), fmt(want)))


def fmt(v):
    if isinstance(v, (bytes, bytearray)):
        return repr(bytes(v)) if all(32 <= b < 127 or b in (10, 13) for b in v) \
            else " ".join("%02X" % b for b in v)
    if isinstance(v, int):
        return "%d (0x%X)" % (v, v)
    return repr(v)


def intervals(edges):
    return [b[0] - a[0] for a, b in zip(edges, edges[1:])]


# ---------------------------------------------------------------------------
# Expected results, computed here from first principles


def crc8(data, poly=0x07):
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = ((crc << 1) ^ poly) & 0xFF if crc & 0x80 else (crc << 1) & 0xFF
    return crc


def sine_samples(steps=32):
    return bytes(round(128 + 127 * math.sin(2 * math.pi * i / steps))
                 for i in range(steps))


def fibonacci(n):
    a, b = 0, 1
    for _ in range(n):
        a, b = b, a + b
    return a


# ---------------------------------------------------------------------------
# One check per example: the device and clock for simavr, the files the
# example writes, harness options, and the verdict on the run.

PORTB = 0x38          # data-space address of PORTB on every part used here


def check_blink(run):
    # Every half period: 15 rounds of (LDW 2 + 65536 * 4 - 1 + DEC 1 + BNE 2),
    # the last BNE falling through (-1), then IN, EOR, OUT, LDI, RJMP (6).
    half = 15 * (2 + 65536 * 4 - 1 + 1 + 2) - 1 + 6
    edges = run.edges(PORTB)
    expect_equal("state", run.state, "timeout")
    expect(len(edges) >= 5, "PB0 changed %d times, expected at least 5" % len(edges))
    expect_equal("PORTB values", [v for _, v in edges],
                 [1 - i % 2 for i in range(len(edges))])
    expect(edges[0][0] < 100, "first edge at cycle %d" % edges[0][0])
    expect_equal("cycles between edges", intervals(edges), [half] * (len(edges) - 1))


def check_hello(run):
    expect_equal("state", run.state, "done")
    expect_equal("USART0 output", run.uart, b"Hello from krv on an ATmega128!\r\n")
    expect_equal("stack pointer at the end", run.sp, 0x10FF)
    # 33 frames of 10 bits at 9600 baud take 34 ms; the program must have
    # waited for the transmitter rather than written faster than the line.
    expect(run.cycles >= 33 * 10 * 16000000 // 9600,
           "finished after %d cycles, too fast for 9600 baud" % run.cycles)


def check_tables(run):
    expect_equal("state", run.state, "done")
    ram = run.mem[0x60]
    crc = crc8(b"123456789")
    wave = sine_samples()
    expect_equal("crc_by_table", ram[0], crc)
    expect_equal("crc_by_bits", ram[1], crc)
    expect_equal("crc_status", ram[2], 0x01)
    expect_equal("table_errors", ram[3], 0)
    expect_equal("wave_sum", ram[4] | (ram[5] << 8), sum(wave))
    expect_equal("wave", ram[6:6 + 32], wave)
    expect_equal("the check text in RAM", ram[38:47], b"123456789")


def check_pulses(run):
    f_cpu = 8000000
    us = f_cpu // 1000000
    pin = 1 << 1         # PB1
    edge = 2              # SBI and CBI take 2 cycles each
    ms_call = 8           # delay_ms: LDI, LDI, RCALL, RET, last BNE not taken
    want = [
        10 * us + edge, 100 * us + edge,          # pulse(10, 100)
        1500 * us + edge, 500 * us + edge,        # pulse(1500, 500)
        5 + edge,                                 # delay_cycles(5)
        1 + edge,                                 # LDI r16, 3
    ]
    burst = [1000 * us + ms_call + edge, 2000 * us + ms_call + 1 + 2 + edge]
    want += burst + burst + burst[:1]             # DEC, BNE between rounds
    edges = run.edges(PORTB)
    expect_equal("state", run.state, "done")
    expect_equal("PORTB values", [v for _, v in edges],
                 [pin if i % 2 == 0 else 0 for i in range(len(edges))])
    expect_equal("cycles between edges of PB1", intervals(edges), want)


def check_tiny(run):
    expect_equal("state", run.state, "done")
    expect_equal("r25:r24 (Fibonacci)", run.reg16(24), fibonacci(24))
    expect_equal("r27:r26 (sum of squares)", run.reg16(26), sum(i * i for i in range(1, 11)))
    expect_equal("r2 (edges counted)", run.regs[2], 24)
    table = [0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x0F, 0xA5]
    x = 0
    for b in table:
        x ^= b
    expect_equal("r3 (table checksum)", run.regs[3], x)
    edges = run.edges(PORTB)
    expect_equal("edges on PB0", len(edges), 24)
    expect_equal("PB0 at the end", edges[-1][1], 0)
    expect_equal("stack pointer at the end", run.sp, 0x025F)


def check_steps(run):
    expect_equal("state", run.state, "done")
    table = run.mem[0x100]
    expect_equal("the table in RAM", [table[i] | (table[i + 1] << 8) for i in range(0, 24, 2)],
                 [fibonacci(n) for n in range(12)])
    expect_equal("r20 (odd numbers)", run.regs[20], sum(fibonacci(n) % 2 for n in range(12)))
    expect_equal("r25:r24", run.reg16(24), fibonacci(12))
    expect_equal("stack pointer at the end", run.sp, 0x08FF)


CHECKS = [
    # source, simavr device, clock, files written, harness options, verdict
    ("blink.asm", "atmega128", 16000000, ["blink.hex"],
     ["-c", "20000000", "-w", "0x38"], check_blink),
    ("hello_uart.asm", "atmega128", 16000000, ["hello_uart.hex", "hello_uart.bin"],
     ["-c", "5000000"], check_hello),
    ("tables.asm", "atmega16", 8000000, ["tables.hex", "tables.bin"],
     ["-c", "1000000", "-d", "0x60:47"], check_tables),
    ("pulses.asm", "atmega8", 8000000, ["pulses.hex", "pulses.bin"],
     ["-c", "1000000", "-w", "0x38"], check_pulses),
    ("tiny_counter.asm", "attiny85", 1000000, ["tiny_counter.hex", "tiny_counter.bin"],
     ["-c", "100000", "-w", "0x38"], check_tiny),
    ("steps.asm", "atmega328p", 16000000, ["steps.hex", "steps.bin", "steps.elf", "steps.lst"],
     ["-c", "10000", "-d", "0x100:24"], check_steps),
]


# The exact Intel HEX text of each example, recorded when its run in the
# simulator passed: any change to the bytes an example assembles to shows here.
HEX_SHA256 = {
    "blink.asm": "e0f2a001435c3ab3aa4303a1f58c7189b896748c1609aedaf8434edf35c4ab3f",
    "hello_uart.asm": "65657fce3623a1ee4e66fae7ff5e900ef98af0052a3855f541d97a12b5e15b6f",
    "pulses.asm": "f5da944be674b985bc9c69ef30652709e55f7de95f12fc97329c26a8b9be07fc",
    "tables.asm": "88ce85d01fb5fe220d98f93cbadc7bb3cda113579803391da4e7154e564b1e2b",
    "tiny_counter.asm": "ba7f477e25938c573b526ec514d2c1bef0f252a16e356a0cc2e4a6539cf68142",
    "steps.asm": "5559980ce6309995ab61a52b3f87920ef8fb8d3c4f4c57defd32817450c277fc",
}


def run_check(krv, harness, source, mcu, freq, outputs, options, verdict, verbose):
    with tempfile.TemporaryDirectory(prefix="krv-example-") as work:
        asm = subprocess.run([krv, os.path.join(EXAMPLES, source)], cwd=work,
                             capture_output=True, timeout=120,
                             stdin=subprocess.DEVNULL)
        out = asm.stdout.decode("latin-1")
        err = asm.stderr.decode("latin-1")
        if asm.returncode != 0 or "Assembled: " not in out:
            raise CheckFailed("krv exit %d\n%s%s" % (asm.returncode, out, err))
        if "runtime error" in err or "Sanitizer" in err:
            raise CheckFailed("krv reported a sanitizer error:\n" + err)
        if "warning" in out.lower():
            raise CheckFailed("krv warned:\n" + out)
        for name in outputs:
            expect(os.path.isfile(os.path.join(work, name)), "krv wrote no " + name)
        hexfile = next(n for n in outputs if n.endswith(".hex"))
        with open(os.path.join(work, hexfile), "rb") as f:
            expect_equal(hexfile + " SHA-256", hashlib.sha256(f.read()).hexdigest(), HEX_SHA256[source])
        cmd = [harness, "-m", mcu, "-f", str(freq)] + options
        binfile = next((n for n in outputs if n.endswith(".bin")), None)
        if binfile:
            cmd += ["-b", binfile]
        cmd.append(hexfile)
        sim = subprocess.run(cmd, cwd=work, capture_output=True, timeout=120)
        text = sim.stdout.decode("latin-1")
        if sim.returncode != 0:
            raise CheckFailed("harness exit %d\n%s%s" % (sim.returncode, text,
                                                        sim.stderr.decode("latin-1")))
        run = Run(text)
        if verbose:
            print(text)
        try:
            verdict(run)
        except (KeyError, IndexError) as e:
            raise CheckFailed("the harness did not report %s\n%s" % (e, text))


def main(argv):
    args = argv[1:]
    verbose = "-v" in args
    only = None
    if "--only" in args:
        i = args.index("--only")
        only = args[i + 1]
        del args[i:i + 2]
    args = [a for a in args if a != "-v"]
    if len(args) != 1:
        print(__doc__)
        return 2
    krv = os.path.abspath(args[0])

    passed = failed = 0
    with tempfile.TemporaryDirectory(prefix="krv-simavr-") as tools:
        harness = build_harness(tools)
        covered = {c[0] for c in CHECKS}
        for name in sorted(os.listdir(EXAMPLES)):
            if name.endswith(".asm") and name not in covered:
                print("FAIL examples/%s: no simulator check in %s" % (name, os.path.basename(__file__)))
                failed += 1
        for check in CHECKS:
            if only and only not in check[0]:
                continue
            label = "examples/%s on %s" % (check[0], check[1])
            try:
                run_check(krv, harness, *check, verbose=verbose)
            except (CheckFailed, subprocess.TimeoutExpired) as e:
                print("FAIL %s: %s" % (label, e))
                failed += 1
            else:
                print("ok   %s" % label)
                passed += 1
    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 and passed > 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
