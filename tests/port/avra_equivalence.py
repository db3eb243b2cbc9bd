#!/usr/bin/env python3
"""Programs in the Atmel syntax, assembled by avra, and converted by krv-port
then assembled by krv: both flash images, and the EEPROM images where avra
writes one, must be equal byte for byte.

Usage: avra_equivalence.py KRV [--only SUBSTRING]

Two sets of programs take part:
- every case of tests/port/conversions.cases that converts without a
  failure (its main.asm and the files beside it);
- every real program under tests/port/programs/, each a directory with a
  file BUILD naming its main sources, one a line (each is built on its
  own; the other files of the directory are its includes, licence and
  origin). A main source followed by avra-without-binary-separators is
  given to avra with the _ in binary numbers (0b0011_1111) taken out, which
  the Atmel assembler reads and avra does not; krv-port converts the
  unchanged files. avra-device-file=PATH puts avra's copy of an Atmel
  device file at PATH, for programs that include one by a path of their own.
  Each main source is assembled in its own directory.

krv-port is the converter built beside KRV. Exit status 77 (skipped) when
avra is not installed."""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
AVRA_INCLUDES = "/usr/share/avra"
sys.path.insert(0, os.path.dirname(HERE))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "isa"))

import run_cases  # noqa: E402
from gnu_crosscheck import read_intel_hex  # noqa: E402


def differences(a: bytes, b: bytes) -> list:
    """(address, byte of a, byte of b) where two flash images differ; the
    shorter one counts as 0xFF beyond its end."""
    n = max(len(a), len(b))
    a, b = a.ljust(n, b"\xff"), b.ljust(n, b"\xff")
    return [(i, a[i], b[i]) for i in range(n) if a[i] != b[i]]


def run(argv, cwd):
    return subprocess.run(argv, cwd=cwd, capture_output=True, text=True, errors="replace", timeout=120)


BINARY_WITH_SEPARATOR = re.compile(r"\b(0[bB][01]+)_([01_]*)")


def avra_copy(work: str) -> str:
    """A copy of the sources in work/avra with the _ between the digits of
    binary numbers taken out: the Atmel assembler reads 0b0011_1111, avra
    1.4 does not. The copy is for avra only; krv-port reads the originals."""
    dest = os.path.join(work, "avra")
    for root, _, names in os.walk(work):
        if root.startswith(dest):
            continue
        for n in names:
            src = os.path.join(root, n)
            out = os.path.join(dest, os.path.relpath(src, work))
            os.makedirs(os.path.dirname(out), exist_ok=True)
            with open(src, "rb") as fh:
                data = fh.read()
            if n.lower().endswith((".asm", ".inc")):
                text = data.decode("latin-1")
                while BINARY_WITH_SEPARATOR.search(text):
                    text = BINARY_WITH_SEPARATOR.sub(lambda m: m.group(1) + m.group(2), text)
                data = text.encode("latin-1")
            with open(out, "wb") as fh:
                fh.write(data)
    return dest


def compare(name: str, work: str, main: str, krv: str, port: str, separators: bool, options: list) -> list:
    """Assembles `main` (a path in `work`) both ways, each in the directory
    of `main`; returns the problem lines."""
    avra_dir = avra_copy(work) if separators else work
    sub = os.path.dirname(main)
    main = os.path.basename(main)
    avra_dir, work = os.path.join(avra_dir, sub), os.path.join(work, sub)
    stem = os.path.splitext(main)[0]
    includes = [x for i, x in enumerate(options) if i % 2 == 1 and options[i - 1] == "-I"]
    avra = run(["avra"] + [a for d in includes for a in ("-I", d)] + [main], avra_dir)
    avra_hex = os.path.join(avra_dir, stem + ".hex")
    if avra.returncode != 0 or not os.path.exists(avra_hex):
        return [f"{name}: avra failed:", *("  " + l for l in avra.stdout.splitlines()[-8:])]
    conv = run([port] + options + [main, "krv_out.asm"], work)
    if conv.returncode != 0:
        return [f"{name}: krv-port failed:", *("  " + l for l in conv.stderr.splitlines()[-8:])]
    asm = run([krv, "krv_out.asm"], work)
    krv_hex = os.path.join(work, "krv_out.hex")
    if asm.returncode != 0 or not os.path.exists(krv_hex):
        lines = (asm.stdout + asm.stderr).splitlines()
        return [f"{name}: krv failed on the converted program:", *("  " + l for l in lines[-8:])]
    diff = differences(read_intel_hex(avra_hex), read_intel_hex(krv_hex))
    if diff:
        out = [f"{name}: {len(diff)} flash bytes differ (address: avra / krv)"]
        out += [f"  0x{a:05X}: {x:02X} / {y:02X}" for a, x, y in diff[:10]]
        return out
    avra_eep = os.path.join(avra_dir, stem + ".eep.hex")
    if os.path.exists(avra_eep) and read_intel_hex(avra_eep):
        krv_eep = os.path.join(work, "krv_out.eep.hex")
        if not os.path.exists(krv_eep):
            return [f"{name}: avra wrote EEPROM data, the converted program wrote none"]
        diff = differences(read_intel_hex(avra_eep), read_intel_hex(krv_eep))
        if diff:
            out = [f"{name}: {len(diff)} EEPROM bytes differ (address: avra / krv)"]
            out += [f"  0x{a:04X}: {x:02X} / {y:02X}" for a, x, y in diff[:10]]
            return out
    return []


def main(argv: list) -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument("krv")
    ap.add_argument("--only", default="")
    args = ap.parse_args(argv)
    if shutil.which("avra") is None:
        print("avra is not installed: skipped")
        return 77
    krv = os.path.abspath(args.krv)
    port = os.path.join(os.path.dirname(krv), "krv-port")

    jobs = []  # (name, files to copy or write, main file)
    cases, problems = run_cases.parse_case_file(os.path.join(HERE, "conversions.cases"))
    if problems:
        print("cannot read conversions.cases")
        return 1
    for case in cases:
        if case.exit == 0 and case.command and case.command[0] == "krv-port":
            # the main source is the first operand; -I and -K go to
            # krv-port again, -I to avra as well
            rest, options = case.command[1:], []
            while rest and rest[0] in ("-I", "-K"):
                options += rest[:2]
                rest = rest[2:]
            jobs.append((f"case '{case.title}'", [(n, d) for n, d, _ in case.files], rest[0], False, options))
    programs = os.path.join(HERE, "programs")
    for entry in sorted(os.listdir(programs)) if os.path.isdir(programs) else []:
        d = os.path.join(programs, entry)
        with open(os.path.join(d, "BUILD"), encoding="utf-8") as fh:
            mains = [l.strip() for l in fh if l.strip()]
        files = []
        for root, _, names in os.walk(d):
            for n in names:
                p = os.path.join(root, n)
                with open(p, "rb") as fh:
                    files.append((os.path.relpath(p, d), fh.read()))
        for line in mains:
            main_file, *flags = line.split()
            extra = list(files)
            for f in flags:
                # Atmel's device file where the program includes it, from
                # avra's copies (it is not the program's to keep beside it)
                if f.startswith("avra-device-file="):
                    where = f.split("=", 1)[1]
                    with open(os.path.join(AVRA_INCLUDES, os.path.basename(where)), "rb") as fh:
                        extra.append((where, fh.read()))
            jobs.append((f"program {entry} ({main_file})", extra, main_file,
                         "avra-without-binary-separators" in flags, []))

    failed = passed = 0
    for name, files, main_file, separators, options in jobs:
        if args.only not in name:
            continue
        work = tempfile.mkdtemp(prefix="krv_port_")
        try:
            for n, data in files:
                dest = os.path.join(work, n)
                os.makedirs(os.path.dirname(dest), exist_ok=True)
                with open(dest, "wb") as fh:
                    fh.write(data)
            problems = compare(name, work, main_file, krv, port, separators, options)
        finally:
            shutil.rmtree(work, ignore_errors=True)
        if problems:
            failed += 1
            print("\n".join(problems))
        else:
            passed += 1
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 and passed > 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
