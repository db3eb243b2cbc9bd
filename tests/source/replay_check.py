#!/usr/bin/env python3
"""The shortcuts of the hot paths must not change any result.

Usage: replay_check.py KRV KRV_PLAIN

krv takes its shortcuts: it records the items of each line when it first
reads them and takes them back in the later passes, its symbol table filters
new names and tries the next label first, its evaluator skips the descent
for a lone operand, its image plants a word in one test. krv_plain is the
same command line with all of them off. Both run on every source of the case
files (with their files, directory and command), the sources beside this
script, a set of include files with every kind of line ending, the examples,
random instruction streams of the GNU cross-check, a long benchmark stream
and a program with enough labels for the symbol table's filter. Standard
output, standard error, exit status and every file written must be the
same. Prints one line per difference and then "N inputs, N differ"; exits 1
on any difference.
"""

from __future__ import annotations

import glob
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.dirname(HERE)
ROOT = os.path.dirname(TESTS)
sys.path.insert(0, TESTS)
sys.path.insert(0, os.path.join(TESTS, "isa"))
sys.path.insert(0, os.path.join(ROOT, "bench"))

import run_cases  # noqa: E402


def includes_set() -> dict:
    """A main file that includes files with LF, CR LF and CR line endings."""
    part = "n_{k} = {k}\n        DB n_{k}, \"part\", 0x{k:02X}\n"
    body = "".join(part.format(k=k) for k in range(4))
    macro = "wait MACRO (count)\n        LDI r24, count\nagain:  DEC r24\n        BRNE again\n        MEND\n"
    return {
        "main.asm": ('        SETCPU "m8"\n        ORG 0\n        INCLUDE "lf.inc"\n'
                     '        INCLUDE "crlf.inc"\n        wait(3)\n        INCLUDE "cr.inc"\n'
                     '        INCLUDE "crlf.inc"\n        wait(4)\n'
                     '        OUTPUT_BIN "inc.bin", 0, $\n        OUTPUT_INTEL "inc.hex", 0, $\n').encode(),
        "lf.inc": (body + "\n\n   \n" + macro).encode(),
        "crlf.inc": (body + "\r\n\r\n").replace("\n", "\r\n").replace("\r\r", "\r").encode(),
        "cr.inc": (body.replace("n_", "m_") + "\n  ; last line without an end").replace("\n", "\r").encode(),
    }


def many_labels(count: int) -> bytes:
    """Names enough for the symbol table's filter and waiting entries (more
    than 65,536), labels referred to backwards and forwards and EQU
    constants, with a symbol file of all of them."""
    def label(k):  # the label nearest k at or after it (every 7th name is a constant)
        k = min(k, count - 1)
        return k + 1 if k % 7 == 3 else k
    lines = ['        SETCPU "ATMEGA2560"']
    for k in range(count):
        if k % 7 == 3:
            lines.append(f"C{k}      EQU L{label(max(k - 9, 0))} + {k}")
        elif k % 5 == 1 and k + 20 < count:
            lines.append(f"L{k}:     DW L{label(k + 11)}, C{k - k % 7 + 3}")
        else:
            lines.append(f"L{k}:     DB {k & 0xFF}")
    lines.append('        OUTPUT_BIN "many.bin", 0, $')
    lines.append('        EXPORT_SYM "many.sym", 0')
    return ("\n".join(lines) + "\n").encode()


def inputs():
    """(name, files {path: bytes}, krv copies, cwd, command) for every input."""
    for path in sorted(glob.glob(os.path.join(TESTS, "**", "*.cases"), recursive=True)):
        cases, _ = run_cases.parse_case_file(path)[:2]
        for c in cases:
            if c.error or (c.command and c.command[0] == "krv-port"):  # the converter, not krv
                continue
            files = {name: data for name, data, _ in c.files}
            if c.command is not None:
                command = c.command
            elif c.first_text_file:
                command = ["krv", c.first_text_file]
            else:
                command = ["krv"]
            yield f"{os.path.relpath(path, ROOT)}:{c.line}", files, [d for d, _ in c.copies], c.cwd, command
    for path in sorted(glob.glob(os.path.join(HERE, "replay", "*.asm"))):
        name = os.path.basename(path)
        with open(path, "rb") as fh:
            yield os.path.relpath(path, ROOT), {name: fh.read()}, [], None, ["krv", name]
    yield "includes", includes_set(), [], None, ["krv", "main.asm"]
    examples = os.path.join(ROOT, "examples")
    for path in sorted(glob.glob(os.path.join(examples, "*.asm"))):
        files = {}
        for f in glob.glob(os.path.join(examples, "**", "*"), recursive=True):
            if os.path.isfile(f):
                with open(f, "rb") as fh:
                    files[os.path.relpath(f, examples)] = fh.read()
        yield os.path.relpath(path, ROOT), files, [], None, ["krv", os.path.basename(path)]
    try:
        import gnu_crosscheck as gc
        for seed in range(1, 5):
            for mix in ("uniform", "typical"):
                device = gc.DEVICE_ROTATION[(seed - 1) % len(gc.DEVICE_ROTATION)]
                text = gc.generate(seed, 800, device, mix).krv_text("out.bin")
                yield f"crosscheck {seed} {device} {mix}", {"t.asm": text.encode("latin-1")}, [], None, ["krv", "t.asm"]
    except ImportError:
        pass
    import instr_stream
    krv_text = instr_stream.generate(3000, 5)[0]
    yield "instruction stream", {"s.asm": krv_text.encode()}, [], None, ["krv", "s.asm"]
    yield "many labels", {"l.asm": many_labels(90000)}, [], None, ["krv", "l.asm"]


def run(krv: str, files: dict, copies: list, cwd, command: list, env=None):
    tmp = tempfile.mkdtemp(prefix="replay_")
    try:
        for name, data in files.items():
            path = os.path.join(tmp, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as fh:
                fh.write(data)
        for d in copies:
            os.makedirs(os.path.join(tmp, d), exist_ok=True)
            shutil.copy(krv, os.path.join(tmp, d, "krv"))
        where = os.path.join(tmp, cwd) if cwd else tmp
        os.makedirs(where, exist_ok=True)
        exe = krv if command[0] == "krv" else os.path.join(tmp, command[0])
        try:
            p = subprocess.run([exe] + command[1:], cwd=where, stdin=subprocess.DEVNULL,
                               capture_output=True, timeout=300, env=env)
            result = [p.returncode, p.stdout, p.stderr]
        except subprocess.TimeoutExpired:
            result = ["timeout"]
        written = {}
        for root, _, names in os.walk(tmp):
            for n in names:
                full = os.path.join(root, n)
                rel = os.path.relpath(full, tmp)
                if os.path.basename(rel) == "krv":
                    continue
                with open(full, "rb") as fh:
                    written[rel] = fh.read()
        return result, written
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


def report(a, b, first: str, second: str):
    """Prints how the results of two runs differ, `first` and `second` naming them."""
    for label, x, y in (("result", a[0], b[0]), ("files", sorted(a[1]), sorted(b[1]))):
        if x != y:
            print(f"  {label} {first} {str(x)[:400]}")
            print(f"  {label} {second} {str(y)[:400]}")
    for f in sorted(set(a[1]) & set(b[1])):
        if a[1][f] != b[1][f]:
            print(f"  file {f} differs")


def main(argv: list) -> int:
    if len(argv) != 3:
        print(__doc__)
        return 2
    sides = (("with shortcuts:   ", os.path.abspath(argv[1]), None),
             ("without shortcuts:", os.path.abspath(argv[2]), None))
    return compare(inputs(), sides)


def compare(all_inputs, sides) -> int:
    """Runs every input on both sides, each (label, krv, environment), and
    prints the differences and the count; the exit status."""
    (label_a, krv_a, env_a), (label_b, krv_b, env_b) = sides
    count = differ = 0
    for name, files, copies, cwd, command in all_inputs:
        count += 1
        a = run(krv_a, files, copies, cwd, command, env_a)
        b = run(krv_b, files, copies, cwd, command, env_b)
        if a != b:
            differ += 1
            print(f"DIFFERS: {name}: {' '.join(command)}")
            report(a, b, label_a, label_b)
    print(f"{count} inputs, {differ} differ")
    return 1 if differ or count == 0 else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
