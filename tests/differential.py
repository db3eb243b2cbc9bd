#!/usr/bin/env python3
"""Two krv builds or settings must give the same results on every source.

Usage: differential.py [--generated N] [--seed S] [--sample K] KRV_A[:SETTING] KRV_B[:SETTING]

Each side is a krv command-line binary, optionally followed by ":" and a
value for the environment variable KRV_PLAIN_OFF, which krv_plain reads (a
comma-separated list of the run settings to turn off, by their names in
FastPaths, or "all", the default). So

    differential.py build/krv build/krv_plain:outputRunAhead

compares krv with the same run that has only the output pass run ahead
off, and `build/krv build/krv_plain` compares it with every shortcut off.

The inputs are every source of the case files (with their files, directory
and command), the replay sources, the examples, every .asm file elsewhere
under tests/ and examples/, random instruction streams of the GNU
cross-check, and N generated programs (--generated, default 200): random
mixes of instructions and branches near their reach, macros with local
labels called before and after their definitions, REPEAT, WHILE, LOOP and
FOR blocks, IF blocks on labels and variables, variables read before they
are changed at the end, RAND and its seeds, data that draws warnings, print
lines, segments, structures, SUM_FLASH, included files and output requests,
some with errors. --sample K runs every K-th input of the fixed set only
(for a quick check). Standard output, standard error, exit status and every
file written must be the same on both sides. Prints one line per difference
and then "N inputs, N differ"; exits 1 on any difference.
"""

from __future__ import annotations

import argparse
import glob
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(HERE, "source"))

import replay_check  # noqa: E402


def fixed_inputs():
    """The inputs of the replay check, then the other .asm files of the repository."""
    seen = set()
    for name, files, copies, cwd, command in replay_check.inputs():
        if name.endswith(".asm") and ":" not in name:
            seen.add(os.path.join(ROOT, name))
        yield name, files, copies, cwd, command
    for path in sorted(glob.glob(os.path.join(ROOT, "tests", "**", "*.asm"), recursive=True) +
                       glob.glob(os.path.join(ROOT, "examples", "**", "*.asm"), recursive=True)):
        if path in seen:
            continue
        folder = os.path.dirname(path)
        files = {}
        for f in os.listdir(folder):
            full = os.path.join(folder, f)
            if os.path.isfile(full) and f.endswith((".asm", ".inc", ".bin", ".txt")):
                with open(full, "rb") as fh:
                    files[f] = fh.read()
        yield os.path.relpath(path, ROOT), files, [], None, ["krv", os.path.basename(path)]


class Program:
    """One generated program: lines of the main file and of its include."""

    def __init__(self, rng: random.Random):
        self.rng = rng
        self.lines: list = []
        self.labels = 0
        self.highest = 0
        self.macros: list = []
        self.end: list = []
        self.unseeded = False

    def label(self) -> str:
        self.labels += 1
        return f"L{self.labels}"

    def near(self, lo: int, hi: int) -> str:
        """A label near the last one defined; those not defined yet are at the end."""
        k = max(1, self.labels + self.rng.randint(lo, hi))
        self.highest = max(self.highest, k)
        return f"L{k}"

    def instructions(self, count: int) -> None:
        r = self.rng
        for _ in range(count):
            k = r.randrange(12)
            if k == 0:
                self.lines.append(f"{self.label()}:  NOP")
            elif k in (1, 2):
                # Branches to labels near their reach, forward and back.
                target = self.near(-3, 4)
                self.lines.append(f"        {r.choice(['BRNE', 'BREQ', 'BRCS', 'BRLO'])} {target}")
            elif k == 3:
                self.lines.append(f"        RJMP {self.near(-2, 3)}")
            elif k == 4:
                self.lines.append(f"        LDI r{r.randint(16, 31)}, #{r.randint(0, 255)}")
            elif k == 5:
                self.lines.append(f"        ADD r{r.randint(0, 31)}, r{r.randint(0, 31)}")
            elif k == 6:
                self.lines.append(f"        LDI r16, #LOW({self.near(-5, 5)})")
            elif k == 7:
                self.lines.append(f"        DS {r.choice([2, 8, 40, 100, 130])}")
            elif k == 8:
                self.lines.append(f"        DB {r.randint(0, 255)}, {r.randint(0, 255)}")
            elif k == 9:
                self.lines.append("        MOV r1, r2")
            elif k == 10:
                self.lines.append(f"        CALL {self.near(-5, 5)}")
            else:
                self.lines.append(f"        RCALL {self.near(-5, 5)}")

    def block(self) -> None:
        r = self.rng
        k = r.randrange(14)
        if k == 0:
            name = f"mac{len(self.macros)}"
            self.macros.append(name)
            self.lines += [f"{name} MACRO (v)", "again:  DEC r16", "        BRNE again",
                           "        DB v, v", "        MEND"]
        elif k == 1 and self.macros:
            self.lines.append(f"        {r.choice(self.macros)}({r.randint(0, 9)})")
        elif k == 1:
            # A call before the definition (or of a macro never defined).
            self.lines.append("        later(1)")
            if r.random() < 0.8 and "later" not in self.macros:
                self.macros.append("later")
                self.end += ["later   MACRO (v)", "        DB v, v + 1", "        MEND"]
        elif k == 2:
            self.lines += [f"        LOOP {r.randint(0, 3)}", "        NOP", "        LEND"]
        elif k == 3:
            self.lines += [f"        FOR i = 1 TO {r.randint(1, 4)}", "        DB i * 3, 0", "        NEXT"]
        elif k == 4:
            self.lines += ["n       = 3", "        WHILE n > 0", "        DB n, 0", "n       = n - 1", "        WEND"]
        elif k == 5:
            self.lines += ["bits    = 0", "        REPEAT", "bits    = bits + 1",
                           f"        UNTIL (1 << bits) >= {r.randint(2, 300)}", "        DB bits, 0"]
        elif k == 6:
            target = self.near(1, 6)
            self.lines += [f"        IF DEF {target}", "        NOP", "        ELSE", "        DB 1, 2", "        ENDIF"]
        elif k == 7:
            self.lines += [f"        IF {self.near(-1, 2)} > {r.randint(0, 600)}", "        NOP", "        NOP",
                           "        ENDIF"]
        elif k == 8:
            # A variable read here and changed (or set to the same) at the end.
            v = f"var{r.randint(0, 3)}"
            self.lines.append(f"        DB LOW({v}), 0")
            if r.random() < 0.3:
                self.end += [f"        IF DEF {v}", f"{v} = {v} + 1", "        ELSE", f"{v} = 1", "        ENDIF"]
            else:
                self.end.append(f"{v} = {r.randint(0, 9)}")
        elif k == 9:
            # The run's own seed changes from run to run: the bytes depend
            # only on seeds the program sets, or on RAND being the same
            # sequence in every pass.
            if r.random() < 0.5:
                self.lines += [f"        RAND {r.choice(['7', 'seed', '$'])}", "        DB LOW RAND, HIGH RAND"]
                self.end.append("seed = seed + 3" if r.random() < 0.5 else "seed = 5")
            else:
                self.lines += ["rv      = RAND", "        DB rv == rvlast, 0"]
                self.end.append("rvlast  = rv")
                self.unseeded = True  # the listing and the symbol file would show the numbers
        elif k == 10:
            self.lines.append(f'        DIZURIVAVI "at ", $, " ", {self.near(-2, 1)}')
        elif k == 11:
            # Mostly after code that does not run on.
            self.lines += [f"        {'NOP' if r.random() < 0.2 else 'RET'}", f"        ORG $ + {r.choice([0, 2, 6])}",
                           "        DB 3, 0"]
        elif k == 12:
            self.lines += ["        STRUCT", "fld:    DS 2", "        SEND"]
            if r.random() < 0.2:
                self.lines.append("        DB LOW SUM_FLASH(0, 4), 0")
        else:
            self.lines += [f"        IF DEF {self.near(1, 3)}", '        INCLUDE "part.inc"', "        ENDIF"]

    def text(self) -> dict:
        r = self.rng
        self.lines += ['        SETCPU "m2560"', "seed    = 1", "        ORG 0"]
        segment = r.random() < 0.2
        odd = r.random() < 0.1  # some programs with misaligned code
        if segment:
            self.lines += ["        SEGMENT tail = 0x3000, 0x1000"]
        for _ in range(r.randint(3, 30)):
            self.instructions(r.randint(1, 25))
            self.block()
            # Mostly even sizes, so that instructions stay aligned.
            self.lines.append("        ALIGN 2" if not odd or r.random() < 0.9 else "        DB 0")
        if segment:
            self.lines += ["        SEGMENT tail", "        NOP", "        DB 1"]
        if r.random() < 0.1:
            self.lines.append("        LDI r16, #nowhere")
        self.lines += self.end
        while self.labels < self.highest:
            self.lines.append(f"{self.label()}:  NOP")
        self.lines.append(f"{self.label()}:  RET")
        self.lines.append('        OUTPUT_BIN "g.bin", 0, $')
        if r.random() < 0.5:
            self.lines.append('        OUTPUT_INTEL "g.hex", 0, $')
        if r.random() < 0.3 and not self.unseeded:
            self.lines.append('        EXPORT_SYM "g.sym", 0')
        if r.random() < 0.2 and not self.unseeded:
            self.lines.append('        OUTPUT_LIST "g.lst"')
        part = "        DB 7, 7\n        NOP\n"
        return {"g.asm": ("\n".join(self.lines) + "\n").encode(), "part.inc": part.encode()}


def generated_inputs(count: int, seed: int):
    for k in range(count):
        files = Program(random.Random(seed * 100003 + k)).text()
        yield f"generated {seed}/{k}", files, [], None, ["krv", "g.asm"]


def side(given: str):
    """(label, binary, environment) from KRV[:SETTING]."""
    path, _, setting = given.partition(":")
    env = dict(os.environ)
    if setting:
        env["KRV_PLAIN_OFF"] = setting
    return f"of {given}:", os.path.abspath(path), env


def main(argv: list) -> int:
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("a")
    ap.add_argument("b")
    ap.add_argument("--generated", type=int, default=200)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--sample", type=int, default=1, help="every K-th input of the fixed set")
    args = ap.parse_args(argv[1:])
    fixed = [x for i, x in enumerate(fixed_inputs()) if i % args.sample == 0]
    return replay_check.compare(fixed + list(generated_inputs(args.generated, args.seed)),
                                (side(args.a), side(args.b)))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
