#!/usr/bin/env python3
r"""Every symbol of every device definition file, krv against avr-libc.

Usage: device_files.py KRV DEVICEDIR

For each device of tools/avr_devices.py, krv assembles a source that selects
the device, includes DEVICEDIR/STEM.inc and plants every name of the file with
DL (AVR_IO_BASE first).  avr-gcc assembles the same list of names with .long
after #include <avr/io.h> (with __SFR_OFFSET 0 on the devices whose I/O base
is 0, and the vector macro giving the byte address: vector number times 4 on
devices with JMP, else 2).  The two images must be equal, name by name.

Then every register and every NAME_vect that avr-libc defines for the device
must be in the file, or named in a comment as a keyword of krv, or be one of
the old names that avr-libc poisons.

Exit status: 0 when every file matches, 1 otherwise, 77 (with "skipped: ...")
without avr-gcc, avr-libc or avr-objcopy.  The last line is "N files, N
symbols, N differ".
"""

from __future__ import annotations

import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from avr_devices import DEVICES  # noqa: E402

EQU_RE = re.compile(r"^(\w+)\s+EQU\s+(\S+)\s*$")
KEYWORD_RE = re.compile(r"^; (\w+) \(.*\) is a keyword of krv")


def read_file(path: str):
    names, keywords = [], set()
    with open(path) as f:
        for line in f:
            m = EQU_RE.match(line)
            if m:
                names.append(m.group(1))
            m = KEYWORD_RE.match(line)
            if m:
                keywords.add(m.group(1))
    return names, keywords


def gnu_flags(dev) -> list[str]:
    return ["-mmcu=" + dev.mcu] + ([] if dev.io_base == 32 else ["-D__SFR_OFFSET=0"])


def gnu_image(work: str, dev, names: list[str]) -> bytes:
    src = os.path.join(work, dev.stem + ".S")
    with open(src, "w") as f:
        f.write("#include <avr/io.h>\n#undef _VECTOR\n"
                "#ifdef __AVR_HAVE_JMP_CALL__\n#define _VECTOR(N) ((N) * 4)\n"
                "#else\n#define _VECTOR(N) ((N) * 2)\n#endif\n")
        f.write(".long __SFR_OFFSET\n")
        f.write("".join(".long %s\n" % n for n in names))
    obj, binary = src + ".o", src + ".bin"
    subprocess.run(["avr-gcc", *gnu_flags(dev), "-c", src, "-o", obj], check=True)
    subprocess.run(["avr-objcopy", "-O", "binary", "-j", ".text", obj, binary], check=True)
    with open(binary, "rb") as f:
        return f.read()


def krv_image(krv: str, work: str, dev, inc: str, names: list[str]) -> tuple[bytes, str]:
    src = os.path.join(work, dev.stem + ".asm")
    out = os.path.join(work, dev.stem + ".bin")
    with open(src, "w") as f:
        f.write(' SETCPU "%s"\n INCLUDE "%s"\n DL AVR_IO_BASE\n' % (dev.stem, inc))
        f.write("".join(" DL %s\n" % n for n in names))
        f.write(' OUTPUT_BIN "%s", 0, $\n' % out)
    r = subprocess.run([krv, src], cwd=work, capture_output=True, text=True, timeout=60)
    if r.returncode != 0 or not os.path.exists(out):
        return b"", r.stdout + r.stderr
    with open(out, "rb") as f:
        return f.read(), ""


def libc_names(dev) -> set[str]:
    """The registers and vectors avr-libc defines for the device."""
    r = subprocess.run(["avr-gcc", *gnu_flags(dev), "-dM", "-E", "-x", "c", "-"],
                       input="#include <avr/io.h>\n", capture_output=True, text=True, check=True)
    found = set()
    for line in r.stdout.splitlines():
        m = re.match(r"^#define (\w+) (_SFR_(IO|MEM)(8|16|32)\(|_VECTOR\()", line)
        if m and not m.group(1).startswith("_") and (m.group(3) or m.group(1).endswith("_vect")):
            found.add(m.group(1))
    return found


def poisoned(work: str, dev, names: set[str]) -> set[str]:
    src = os.path.join(work, dev.stem + "-missing.c")
    with open(src, "w") as f:
        f.write("#include <avr/io.h>\n" + "".join("%s\n" % n for n in sorted(names)))
    r = subprocess.run(["avr-gcc", *gnu_flags(dev), "-E", src], capture_output=True, text=True)
    return set(re.findall(r'attempt to use poisoned "(\w+)"', r.stderr))


def main() -> int:
    if len(sys.argv) != 3:
        print("usage: device_files.py KRV DEVICEDIR", file=sys.stderr)
        return 2
    for tool in ("avr-gcc", "avr-objcopy"):
        if shutil.which(tool) is None:
            print("skipped: %s not installed" % tool)
            return 77
    probe = subprocess.run(["avr-gcc", "-mmcu=atmega8", "-E", "-x", "c", "-"],
                           input="#include <avr/io.h>\n", capture_output=True, text=True)
    if probe.returncode != 0:
        print("skipped: avr-libc not installed")
        return 77
    krv = os.path.abspath(sys.argv[1])
    devdir = os.path.abspath(sys.argv[2])
    files = symbols = differ = 0
    with tempfile.TemporaryDirectory() as work:
        for dev in DEVICES:
            inc = os.path.join(devdir, dev.include_name)
            if not os.path.exists(inc):
                print("%s: missing" % inc)
                differ += 1
                continue
            files += 1
            names, keywords = read_file(inc)
            symbols += len(names)
            ours, log = krv_image(krv, work, dev, inc, names)
            if log:
                print("%s: krv failed:\n%s" % (dev.include_name, log))
                differ += 1
                continue
            theirs = gnu_image(work, dev, names)
            if len(ours) != len(theirs):
                print("%s: %d bytes from krv, %d from avr-gcc" % (dev.include_name, len(ours), len(theirs)))
                differ += 1
                continue
            for k, name in enumerate(["AVR_IO_BASE"] + names):
                a, b = ours[4 * k:4 * k + 4], theirs[4 * k:4 * k + 4]
                if a != b:
                    differ += 1
                    print("%s %s: krv 0x%X, avr-libc 0x%X" % (
                        dev.include_name, name, int.from_bytes(a, "little"), int.from_bytes(b, "little")))
            missing = libc_names(dev) - set(names) - keywords
            missing -= poisoned(work, dev, missing)
            for name in sorted(missing):
                differ += 1
                print("%s: %s is missing" % (dev.include_name, name))
    print("%d files, %d symbols, %d differ" % (files, symbols, differ))
    return 0 if differ == 0 and files > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
