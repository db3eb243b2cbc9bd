#!/usr/bin/env python3
r"""Writes krv's device definition files from avr-libc's <avr/io.h>.

Usage: make_device_files.py KRV OUTDIR [STEM...]

For every device of tools/avr_devices.py (or the stems given) this runs
avr-gcc -mmcu=DEVICE -E -dD -C over <avr/io.h> and writes OUTDIR/STEM.inc with
EQU lines, in the order of avr-libc's header and under its comments:

  - every I/O and extended I/O register (8 and 16 bits) at the address krv's
    port operands expect on the device: the data-space address where the I/O
    base is 32, the I/O number where it is 0 (avr-libc's __SFR_OFFSET 0);
    extended I/O registers, which no port instruction reaches, at their
    data-space address;
  - every bit as its bit number (PB5 = 5);
  - RAMSTART, RAMEND, XRAMEND, FLASHEND, E2END, E2PAGESIZE, SPM_PAGESIZE where
    avr-libc defines them;
  - every interrupt vector NAME_vect as its byte address (vector number times
    the vector size: 4 bytes on devices with JMP, else 2), and _VECTORS_SIZE.

avr-libc's header is read as C, where it defines a few names (ADC) that it
hides from the assembler.  A name that krv cannot take as a symbol (a keyword such as ADC) is left out
with a comment; KRV is the krv executable that decides this, by assembling a
file that defines every name.  The files are kept in the repository, so that
building krv needs no AVR tool chain; run this again after changing the device
list or to take up a newer avr-libc.
"""

from __future__ import annotations

import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from avr_devices import DEVICES, AvrDevice  # noqa: E402

MEMORY = ["RAMSTART", "RAMEND", "XRAMEND", "FLASHEND", "E2END", "E2PAGESIZE", "SPM_PAGESIZE"]
REGISTER_RE = re.compile(r"^_SFR_(IO|MEM)(8|16|32)\s*\(")
VECTOR_RE = re.compile(r"^_VECTOR\s*\(\s*(\d+)\s*\)$")
INTEGER_RE = re.compile(r"^\(?\s*(0[xX][0-9a-fA-F]+|\d+)\s*\)?$")
DEFINE_RE = re.compile(r"^#define\s+([A-Za-z_]\w*)(\(?)\s*(.*?)\s*$")
MARKER_RE = re.compile(r'^# \d+ "([^"]+)"')
COMMENT_RE = re.compile(r"^\s*/\*\s*(.*?)\s*\*/\s*$")


def header_files(path: str) -> bool:
    """The files whose definitions describe the device: avr-libc's device
    headers (io*.h, not io.h itself) and the common definitions they lean on."""
    base = os.path.basename(path)
    if base in ("common.h", "portpins.h"):
        return True
    return base.startswith("io") and base != "io.h" and "/avr/" in path


def preprocess(dev: AvrDevice, text: str, *flags: str, poisoned: set[str] | None = None) -> str:
    offset = [] if dev.io_base == 32 else ["-D__SFR_OFFSET=0"]
    r = subprocess.run(["avr-gcc", "-mmcu=" + dev.mcu, *offset, *flags, "-E", "-x", "c", "-"],
                       input=text, capture_output=True, text=True)
    if r.returncode != 0 and poisoned is not None:
        # Old names that avr-libc keeps only to refuse them.
        poisoned.update(re.findall(r'attempt to use poisoned "(\w+)"', r.stderr))
        return ""
    if r.returncode != 0:
        raise SystemExit("avr-gcc -mmcu=%s failed:\n%s" % (dev.mcu, r.stderr))
    return r.stdout


def safe_eval(expr: str) -> int:
    e = re.sub(r"(0[xX][0-9a-fA-F]+|\d+)[uUlL]*", r"\1", expr)
    if not re.fullmatch(r"[\s0-9a-fA-FxX()+\-*/<>|&~]*", e):
        raise ValueError(expr)
    return int(eval(e.replace("/", "//"), {"__builtins__": {}}))


VECTOR_HEADING = "Interrupt vectors (byte addresses)"


def register_heading(comments: list[str], bodies: dict[str, str]) -> str | None:
    """The register that avr-libc's comments before a group name, if any; the
    files take names from avr-libc, not its wording."""
    for c in comments:
        m = re.match(r"^([A-Z][A-Z0-9_]*)\b", c)
        if m and m.group(1) in bodies and REGISTER_RE.match(bodies[m.group(1)]):
            return m.group(1)
    return None


class Item:
    def __init__(self, kind: str, name: str):
        self.kind = kind   # reg, bit, mem, vect
        self.name = name
        self.value = 0


def collect(dev: AvrDevice):
    """The device's items in header order, each group headed by a comment:
    a list of (heading, [Item])."""
    raw = preprocess(dev, "#include <avr/io.h>\n", "-dD", "-C")
    bodies: dict[str, str] = {}
    events = []
    current = ""
    for line in raw.splitlines():
        m = MARKER_RE.match(line)
        if m:
            current = m.group(1)
            continue
        m = DEFINE_RE.match(line)
        if m:
            if m.group(2):  # a function-like macro
                continue
            bodies[m.group(1)] = m.group(3)
            if header_files(current):
                events.append(("define", m.group(1)))
            continue
        m = COMMENT_RE.match(line)
        if m and header_files(current) and 0 < len(m.group(1)) < 70 and not m.group(1).startswith("$"):
            events.append(("comment", m.group(1)))

    def resolve(name: str) -> str:
        body = bodies.get(name, "")
        seen = {name}
        while re.fullmatch(r"[A-Za-z_]\w*", body) and body in bodies and body not in seen:
            seen.add(body)
            body = bodies[body]
        return body

    jmp = "__AVR_HAVE_JMP_CALL__" in bodies
    vector_size = 4 if jmp else 2
    groups: list[tuple[str, list[Item]]] = []
    headings: list[str] = []  # the comments since the last item taken
    last_kind = None
    taken: dict[str, Item] = {}
    for ev in events:
        if ev[0] == "comment":
            headings.append(ev[1])
            continue
        name = ev[1]
        if name in taken or (name.startswith("_") and name != "_VECTORS_SIZE"):
            continue
        body = resolve(name)
        if REGISTER_RE.match(body):
            kind = "reg"
        elif name.endswith("_vect") and VECTOR_RE.match(body):
            kind = "vect"
        elif name in MEMORY or name == "_VECTORS_SIZE":
            kind = "mem"
        elif (INTEGER_RE.match(body) and int(INTEGER_RE.match(body).group(1), 0) <= 7
              and not name.endswith("_vect_num") and not name.startswith("SIGNATURE_")
              and not name.startswith("FUSE_")):
            kind = "bit"
        else:
            continue
        item = Item(kind, name)
        taken[name] = item
        # A comment starts a group; so does a register after anything but a
        # register (in the newer headers each register is followed by its
        # bits). The vectors make one group, and the memory sizes another.
        if kind in ("vect", "mem"):
            if last_kind != kind:
                groups.append((VECTOR_HEADING if kind == "vect" else "Memory", []))
        elif headings or not groups or (kind == "reg" and last_kind != "reg") or last_kind in ("vect", "mem"):
            groups.append((register_heading(headings, bodies) or name, []))
        groups[-1][1].append(item)
        last_kind = kind
        headings = []

    # Values: the preprocessor expands every name (registers to their address
    # expressions once the memory access around them is taken away, vectors to
    # __vector_N). C, not assembler: some names, ADC for one, exist only there.
    poisoned: set[str] = set()
    preprocess(dev, "#include <avr/io.h>\n" + "".join("%s\n" % n for n in taken), poisoned=poisoned)
    for n in poisoned:
        del taken[n]
    groups = [(h, [i for i in items if i.name not in poisoned]) for h, items in groups]
    names = list(taken)
    text = "#include <avr/io.h>\n" + "".join(
        "#undef _MMIO_%s\n#define _MMIO_%s(a) (a)\n" % (w, w) for w in ("BYTE", "WORD", "DWORD")) + "".join("@@%d@@ %s\n" % (k, n) for k, n in enumerate(names))
    out = preprocess(dev, text, "-P")
    for line in out.splitlines():
        m = re.match(r"^@@(\d+)@@ (.*)$", line)
        if not m:
            continue
        item = taken[names[int(m.group(1))]]
        expansion = m.group(2).strip()
        if item.kind == "vect":
            v = re.fullmatch(r"__vector_(\d+)", expansion)
            if not v:
                raise SystemExit("%s: vector %s expands to %r" % (dev.mcu, item.name, expansion))
            item.value = int(v.group(1)) * vector_size
        else:
            item.value = safe_eval(expansion)
    vectors = [i for i in taken.values() if i.kind == "vect"]
    if "_VECTORS_SIZE" in taken and vectors:
        assert taken["_VECTORS_SIZE"].value == max(i.value for i in vectors) + vector_size, dev.mcu
    return [g for g in groups if g[1]], vector_size


def refused_names(krv: str, names: list[str]) -> set[str]:
    """The names that krv does not take as EQU symbols."""
    with tempfile.TemporaryDirectory() as work:
        src = os.path.join(work, "names.asm")
        with open(src, "w") as f:
            f.write("".join("%s EQU 1\n" % n for n in names))
        r = subprocess.run([krv, src], cwd=work, capture_output=True, text=True)
    bad = set()
    for line in r.stderr.splitlines():
        m = re.match(r"^\S+?:\s*(\d+)\s*: error:", line)
        if m:
            bad.add(names[int(m.group(1)) - 1])
    return bad


def alternative(name: str, all_names: set[str]) -> str:
    if name + "W" in all_names:
        return "use %sW, or %sL and %sH" % (name, name, name) if name + "L" in all_names else "use %sW" % name
    if name + "L" in all_names and name + "H" in all_names:
        return "use %sL and %sH" % (name, name)
    return "write its value"


def format_value(item: Item) -> str:
    if item.kind == "bit":
        return str(item.value)
    if item.kind == "mem" and item.name in ("E2PAGESIZE", "SPM_PAGESIZE", "_VECTORS_SIZE"):
        return str(item.value)
    return "0x%02X" % item.value if item.value <= 0xFF else "0x%04X" % item.value


def libc_version() -> str:
    r = subprocess.run(["avr-gcc", "-mmcu=atmega8", "-dM", "-E", "-x", "c", "-"],
                       input="#include <avr/version.h>\n", capture_output=True, text=True)
    m = re.search(r'#define __AVR_LIBC_VERSION_STRING__ "([^"]+)"', r.stdout)
    return m.group(1) if m else "unknown"


def write_device(krv: str, outdir: str, dev: AvrDevice, version: str) -> None:
    groups, vector_size = collect(dev)
    all_names = {i.name for _, items in groups for i in items}
    refused = refused_names(krv, sorted(all_names))
    width = max(len(n) for n in all_names if n not in refused) + 1
    port = ("data-space addresses, as IN, OUT, SBI, CBI, SBIS and SBIC\n"
            "; take them on this device (AVR_IO_BASE 32)" if dev.io_base == 32 else
            "I/O numbers, as IN, OUT, SBI, CBI, SBIS and SBIC take them\n"
            "; on this device (AVR_IO_BASE 0); extended I/O registers, beyond the reach of IN\n"
            "; and OUT, are data-space addresses")
    lines = [
        "; %s: registers, bits, memory sizes and interrupt vectors of the %s" % (
            dev.include_name, dev.cpu_name),
        "; for krv.",
        "; Select the device with SETCPU \"%s\", then INCLUDE \"%s\"." % (dev.stem, dev.include_name),
        "; Registers are %s." % port,
        "; Bits are bit numbers (SBI DDRB, #DDB5); vectors NAME_vect are byte addresses",
        "; (ORG TIMER1_COMPA_vect), %d bytes apart." % vector_size,
        ";",
        "; Generated by tools/make_device_files.py from avr-libc %s (-mmcu=%s);" % (
            version, dev.mcu),
        "; do not edit.",
    ]
    for heading, items in groups:
        lines.append("")
        lines.append("; " + heading)
        for i in items:
            if i.name in refused:
                lines.append("; %s (%s) is a keyword of krv and cannot be a symbol: %s" % (
                    i.name, format_value(i), alternative(i.name, all_names)))
            else:
                lines.append("%s EQU %s" % (i.name.ljust(width - 1), format_value(i)))
    with open(os.path.join(outdir, dev.include_name), "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


def main() -> int:
    if len(sys.argv) < 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    krv, outdir = os.path.abspath(sys.argv[1]), sys.argv[2]
    wanted = set(sys.argv[3:])
    version = libc_version()
    os.makedirs(outdir, exist_ok=True)
    for dev in DEVICES:
        if not wanted or dev.stem in wanted:
            write_device(krv, outdir, dev, version)
    return 0


if __name__ == "__main__":
    sys.exit(main())
