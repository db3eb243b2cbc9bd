#!/usr/bin/env python3
r"""Every feature-guarded instruction form on every device, krv against the chip.

Usage: instruction_sets.py KRV [--known-only]

For each device of tools/avr_devices.py one krv source selects the device and
holds one form per line; one GNU source holds the same forms and goes through
avr-as -mmcu=DEVICE.  A form is accepted by krv when its line has no error, and
refused when the line has error 231 (or, for the operand forms of LPM, 201); avr-as accepts or refuses it the same way.
The expected answer is avr-as's, corrected by the datasheets where avr-as is
lax (LAX below).  Every pair that differs is printed as
"DEVICE FORM: krv accepts|refuses, the chip has|lacks it".

The ELF file krv writes for each device must carry avr-gcc's architecture
number of the device (__AVR_ARCH__) in its flags, when avr-gcc is installed.

--known-only leaves out the devices krv does not know (for measuring an older
krv); without it an unknown device is a failure.

Exit status: 0 when no pair differs, 1 otherwise, 77 (with "skipped: ...") when
avr-as is missing.  The last line is "N pairs, N differ".
"""

from __future__ import annotations

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from avr_devices import DEVICES  # noqa: E402

# (krv text, GNU text).  Operands are the same for both; krv writes every load
# and store as LD and immediates with '#'.
FORMS = [
    ("LPM", "lpm"),
    ("LPM r16, Z", "lpm r16, Z"),
    ("LPM r16, Z+", "lpm r16, Z+"),
    ("ELPM", "elpm"),
    ("ELPM r16, Z", "elpm r16, Z"),
    ("ELPM r16, Z+", "elpm r16, Z+"),
    ("LD r16, 0x100", "lds r16, 0x100"),
    ("LD 0x100, r16", "sts 0x100, r16"),
    ("LD r16, Z", "ld r16, Z"),
    ("LD r16, X", "ld r16, X"),
    ("LD r16, Z+", "ld r16, Z+"),
    ("LD r16, -Y", "ld r16, -Y"),
    ("LD r16, Y+1", "ldd r16, Y+1"),
    ("LD Z+2, r16", "std Z+2, r16"),
    ("MOVW r16, r18", "movw r16, r18"),
    ("MUL r16, r17", "mul r16, r17"),
    ("MULS r16, r17", "muls r16, r17"),
    ("MULSU r16, r17", "mulsu r16, r17"),
    ("FMUL r16, r17", "fmul r16, r17"),
    ("FMULS r16, r17", "fmuls r16, r17"),
    ("FMULSU r16, r17", "fmulsu r16, r17"),
    ("JMP 0", "jmp 0"),
    ("CALL 0", "call 0"),
    ("IJMP", "ijmp"),
    ("ICALL", "icall"),
    ("EIJMP", "eijmp"),
    ("EICALL", "eicall"),
    ("PUSH r16", "push r16"),
    ("POP r16", "pop r16"),
    ("BREAK", "break"),
    ("SPM", "spm"),
    ("ADIW r24, #1", "adiw r24, 1"),
    ("SBIW r24, #1", "sbiw r24, 1"),
]


def lax(mcu: str, gnu_accepts: dict[str, bool]) -> dict[str, bool]:
    """Where avr-as accepts what the chip lacks.  LPM Rd, Z came with LPM
    Rd, Z+ (the "extended LPM" of the datasheets' instruction summaries):
    avr-as accepts the Z form on every chip, also on those such as the
    AT90S2333 whose summary has the implied LPM alone, and refuses the Z+ form
    on them."""
    fixed = dict(gnu_accepts)
    if not gnu_accepts["lpm r16, Z+"]:
        fixed["lpm r16, Z"] = False
    return fixed


REFUSALS = ("Instruction not supported by this CPU",)
LINE_RE = re.compile(r"^\S+?:\s*(\d+)\s*: error: (.*)$")
GNU_RE = re.compile(r"^\S+?:(\d+): Error: ")


def krv_answers(krv: str, work: str, stem: str) -> dict[str, bool] | None:
    """Form (GNU text) -> accepted, or None when krv does not know the device."""
    lines = [' SETCPU "%s"' % stem] + [" " + k for k, _ in FORMS]
    src = os.path.join(work, stem + ".asm")
    with open(src, "w") as f:
        f.write("\n".join(lines) + "\n")
    r = subprocess.run([krv, src], cwd=work, capture_output=True, text=True, timeout=60)
    errors: dict[int, str] = {}
    for line in r.stderr.splitlines():
        m = LINE_RE.match(line)
        if m:
            errors[int(m.group(1))] = m.group(2)
    if 1 in errors:
        return None
    answers = {}
    for i, (k, g) in enumerate(FORMS, start=2):
        e = errors.get(i)
        # Without the operand forms LPM plants its implied form and leaves the
        # operands, which the statement loop then refuses as a syntax error.
        refusals = REFUSALS + (("Syntax Error",) if k.startswith("LPM ") else ())
        if e is not None and e not in refusals:
            raise SystemExit("%s line %d (%s): unexpected error %r" % (stem, i, k, e))
        answers[g] = e is None
    return answers


def gnu_answers(work: str, mcu: str) -> dict[str, bool]:
    src = os.path.join(work, mcu + ".s")
    with open(src, "w") as f:
        f.write("\n".join(g for _, g in FORMS) + "\n")
    r = subprocess.run(["avr-as", "-mmcu=" + mcu, "-o", os.devnull, src], capture_output=True,
                       text=True, timeout=60)
    refused = {int(m.group(1)) for m in map(GNU_RE.match, r.stderr.splitlines()) if m}
    return {g: (i not in refused) for i, (_, g) in enumerate(FORMS, start=1)}


def elf_arch_differs(krv: str, work: str, dev) -> str:
    """'' when the e_flags architecture of krv's ELF file for the device is
    avr-gcc's __AVR_ARCH__ for it (avr-gcc may be missing: then '')."""
    if shutil.which("avr-gcc") is None:
        return ""
    r = subprocess.run(["avr-gcc", "-mmcu=" + dev.mcu, "-dM", "-E", "-x", "c", os.devnull],
                       capture_output=True, text=True)
    m = re.search(r"^#define __AVR_ARCH__ (\d+)$", r.stdout, re.M)
    if not m:
        return ""
    src = os.path.join(work, dev.stem + "-elf.asm")
    with open(src, "w") as f:
        f.write(' SETCPU "%s"\n NOP\n OUTPUT_ELF "%s.elf", 0, $\n' % (dev.stem, dev.stem))
    subprocess.run([krv, src], cwd=work, capture_output=True, timeout=60)
    try:
        with open(os.path.join(work, dev.stem + ".elf"), "rb") as f:
            flags = int.from_bytes(f.read()[36:40], "little")
    except OSError:
        return "%s: no ELF file" % dev.cpu_name
    if flags & 0x7F != int(m.group(1)):
        return "%s: ELF architecture %d, avr-gcc's %s" % (dev.cpu_name, flags & 0x7F, m.group(1))
    return ""


def main() -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument("krv")
    ap.add_argument("--known-only", action="store_true")
    args = ap.parse_args()
    if shutil.which("avr-as") is None:
        print("skipped: avr-as not installed")
        return 77
    krv = os.path.abspath(args.krv)
    pairs = differ = 0
    with tempfile.TemporaryDirectory() as work:
        for dev in DEVICES:
            ours = krv_answers(krv, work, dev.stem)
            if ours is None:
                if args.known_only:
                    continue
                print("%s: CPU not supported" % dev.cpu_name)
                differ += 1
                continue
            arch = elf_arch_differs(krv, work, dev)
            if arch:
                print(arch)
                differ += 1
            chip = lax(dev.mcu, gnu_answers(work, dev.mcu))
            for _, g in FORMS:
                pairs += 1
                if ours[g] != chip[g]:
                    differ += 1
                    print("%s %s: krv %s, the chip %s it" % (
                        dev.cpu_name, g, "accepts" if ours[g] else "refuses",
                        "has" if chip[g] else "lacks"))
    print("%d pairs, %d differ" % (pairs, differ))
    return 0 if differ == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
