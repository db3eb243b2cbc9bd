#!/usr/bin/env python3
"""Two krv builds or settings must give the same results on branch cascades.

Usage: relax_check.py KRV OTHER [--count N] [--seed S] [--crosscheck N] [--lines L]

Generates N programs (default 40) full of branches near their reach: chains
of conditional branches where each extension pushes the next link out of
reach, forward and backward, with status branches, relative, automatic and
absolute jumps and calls to the same labels, skips before branches, ORG, IF
and instructions that read the moving labels, several statements on a line,
on devices with and without JMP and with a flash small enough to wrap.  Then
N' (--crosscheck, default 2) programs of the GNU cross-check's typical mix of
L lines (default 3000).  Each runs with KRV and with OTHER (for instance krv
and krv_norelax, krv with the relaxation of branch forms off); standard
output, standard error, exit status and every file written must be the same.
Prints one line per difference and then "N inputs, N differ, N failed
assemblies" (how many of them both builds refused, which is as often meant:
chains that reach beyond the pass limit or the flash); exits 1 on any
difference.
"""

from __future__ import annotations

import argparse
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(TESTS, "source"))
sys.path.insert(0, HERE)

from replay_check import report, run  # noqa: E402

CONDITIONAL = ["breq", "brne", "brcs", "brcc", "brsh", "brlo", "brmi", "brpl", "brge", "brlt", "brhs",
               "brhc", "brts", "brtc", "brvs", "brvc", "brie", "brid", "beq", "bne", "bcs", "bcc"]
# Name, JMP and CALL, flash bytes.
DEVICES = [("ATMEGA2560", True, 262144), ("ATMEGA128", True, 131072), ("m8", False, 8192),
           ("ATtiny2313", False, 2048)]


class Program:
    def __init__(self, rng: random.Random, jmp: bool, flash: int):
        self.rng = rng
        self.jmp = jmp
        self.flash = flash
        self.lines = []
        self.labels = []
        self.next = 0

    def label(self) -> str:
        self.next += 1
        return f"L{self.next}"

    def filler(self, nbytes: int):
        rng = self.rng
        items = []
        while nbytes >= 2:
            if nbytes >= 4 and self.jmp and rng.random() < 0.6:
                items.append("jmp 0")
                nbytes -= 4
            else:
                items.append(rng.choice(["nop", "ldi r16, 0x55", "mov r1, r2", "inc r20"]))
                nbytes -= 2
        per = rng.choice([1, 4, 8])
        for k in range(0, len(items), per):
            self.lines.append(" " + " : ".join(items[k:k + per]))

    def site(self, target: str) -> str:
        """A jump or branch to target, mostly conditional."""
        rng = self.rng
        r = rng.random()
        if r < 0.75:
            return f"{rng.choice(CONDITIONAL)} {target}"
        if r < 0.83:
            return f"{rng.choice(['bbs', 'bbc'])} #{rng.randrange(8)}, {target}"
        if r < 0.9:
            return f"{rng.choice(['rjmp', 'rcall'])} {target}"
        if r < 0.96:
            return f"{rng.choice(['jp', 'bra', 'bsr'])} {target}"
        return f"{rng.choice(['jmp', 'call'])} {target}"

    def emit_site(self, text: str):
        rng = self.rng
        r = rng.random()
        if r < 0.05:
            self.lines.append(" " + rng.choice(["sbrs r0, #1", "cpse r1, r2", "sbic 0x10, #2"]))
        r = rng.random()
        if r < 0.1:
            self.lines.append(f" nop : {text}")
        elif r < 0.16:
            self.lines.append(f" {text} : nop")
        elif r < 0.2:
            self.lines.append(f" {text} ; near its reach")
        else:
            self.lines.append(f" {text}")

    def define(self, name: str):
        style = self.rng.random()
        if style < 0.8:
            self.lines.append(f"{name}:")
        elif style < 0.9:
            self.lines.append(f"{name}: nop")
        else:
            self.lines.append(f"{name} nop")
        self.labels.append(name)

    def forward_chain(self, n: int):
        rng = self.rng
        names = [self.label() for _ in range(n)]
        for i in range(n):
            self.emit_site(self.site(names[i]))
            if i > 0:
                self.define(names[i - 1])
            self.filler(rng.choice([118, 120, 122, 124, 124, 124, 126]))
        self.filler(rng.choice([124, 126, 128, 130, 140]))
        self.define(names[-1])

    def backward_chain(self, n: int):
        rng = self.rng
        first = self.label()
        self.define(first)
        self.filler(rng.choice([124, 126, 128, 130]))
        self.emit_site(self.site(first))
        for _ in range(1, n):
            name = self.label()
            self.define(name)
            self.filler(rng.choice([120, 122, 124, 124, 126]))
            self.emit_site(self.site(name))

    def extra(self):
        """Something else that meets the moving labels."""
        rng = self.rng
        r = rng.random()
        if not self.labels:
            return
        name = rng.choice(self.labels)
        if r < 0.15:
            self.lines.append(f" IF {name} > {rng.randrange(0, 4000)}")
            self.lines.append("  nop")
            self.lines.append(" ENDIF")
        elif r < 0.25:
            self.lines.append(f" ldi r16, low({name})")
        elif r < 0.35:
            self.lines.append(f" {rng.choice(CONDITIONAL)} $+{rng.choice([124, 126, 128, 130])}")
        elif r < 0.45:
            self.lines.append(f" {rng.choice(CONDITIONAL)} {name}+{rng.choice([0, 2, 4])}")
        elif r < 0.5:
            self.lines.append(" ORG $+2")
        elif r < 0.55:
            self.lines.append(f" ORG 0x{rng.randrange(0x80, self.flash // 8) * 2:X}")
        elif r < 0.6:
            self.lines.append(f"V{self.next} = {name} - {rng.choice(self.labels)}")
        elif r < 0.7:
            self.emit_site(self.site(name))
        elif r < 0.75:
            self.lines.append(f" DB {rng.randrange(256)}, {rng.randrange(256)}")


def cascade_program(rng: random.Random) -> str:
    device, jmp, flash = rng.choice(DEVICES)
    p = Program(rng, jmp, flash)
    p.lines.append(f' SETCPU "{device}"')
    # Chain links of about 128 bytes, all of them within half the flash.
    links = max(2, flash // 256)
    for _ in range(rng.randrange(1, 6)):
        r = rng.random()
        if r < 0.55:
            p.forward_chain(rng.randrange(1, min(30, links // 5 + 2)))
        elif r < 0.8:
            p.backward_chain(rng.randrange(1, min(12, links // 5 + 2)))
        else:
            p.filler(rng.randrange(2, 300, 2))
        if rng.random() < 0.25:
            p.extra()
    p.lines.append(' OUTPUT_BIN "o.bin", 0, $')
    if rng.random() < 0.3:
        p.lines.append(' OUTPUT_INTEL "o.hex", 0, $')
    return "\n".join(p.lines) + "\n"


def main(argv: list) -> int:
    ap = argparse.ArgumentParser(description="krv against another build on branch cascades")
    ap.add_argument("krv")
    ap.add_argument("other")
    ap.add_argument("--count", type=int, default=40)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--crosscheck", type=int, default=2)
    ap.add_argument("--lines", type=int, default=3000)
    args = ap.parse_args(argv[1:])
    krv, other = os.path.abspath(args.krv), os.path.abspath(args.other)
    inputs = []
    rng = random.Random(args.seed)
    for k in range(args.count):
        inputs.append((f"cascade {args.seed}/{k}", cascade_program(rng)))
    if args.crosscheck:
        try:
            import gnu_crosscheck as gc
            for s in range(args.crosscheck):
                seed = args.seed * 1000 + s
                text = gc.generate(seed, args.lines, "m2560", "typical").krv_text("out.bin")
                inputs.append((f"crosscheck {seed}", text))
        except ImportError:
            pass
    count = differ = failed = 0
    for name, text in inputs:
        count += 1
        files = {"t.asm": text.encode("latin-1")}
        a = run(krv, files, [], None, ["krv", "t.asm"])
        b = run(other, files, [], None, ["krv", "t.asm"])
        if a != b:
            differ += 1
            print(f"DIFFERS: {name}")
            report(a, b, f"of {args.krv}:", f"of {args.other}:")
        elif a[0][0] != 0:
            failed += 1
    print(f"{count} inputs, {differ} differ, {failed} failed assemblies")
    return 1 if differ or count == 0 else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
