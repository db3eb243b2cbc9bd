#!/usr/bin/env python3
"""A seeded stream of AVR instructions written in three dialects.

generate(n, seed) returns the same program as krv source, GNU assembler
source (avr-as) and avra source: n instruction lines for the ATmega2560, with
labels in front of some instructions, short branches, relative and absolute
jumps to those labels, every pointer mode of the loads and stores, direct
data-space access, immediates and I/O.  Every branch target lies well within
the short range, so all three assemblers plant the same words.

The benchmark of peers uses this unless tests/isa/gnu_crosscheck.py provides
a generator of its own.
"""

from __future__ import annotations

import random

LABEL_EVERY = 8        # about one label per this many instructions
BRANCH_REACH = 24      # instructions between a branch and its label, at most
RJMP_REACH = 600       # the same for RJMP and RCALL (each at most two words)

COND_BRANCHES = ["breq", "brne", "brcs", "brcc", "brlo", "brsh", "brmi", "brpl",
                 "brge", "brlt", "brhs", "brhc", "brts", "brtc", "brvs", "brvc",
                 "brie", "brid"]
IMPLIED = ["nop", "sec", "clc", "sez", "clz", "sen", "cln", "sev", "clv", "ses",
           "cls", "seh", "clh", "set", "clt", "sei", "cli", "wdr"]
ONE_REG = ["inc", "dec", "com", "neg", "swap", "asr", "lsr", "ror", "lsl", "rol",
           "clr", "tst", "push", "pop"]
TWO_REG = ["add", "adc", "sub", "sbc", "and", "or", "eor", "mov", "cp", "cpc", "mul"]
# GNU immediate form -> krv mnemonic taking "#K"
IMMEDIATE = {"subi": "SUB", "sbci": "SBC", "andi": "AND", "ori": "OR", "cpi": "CP"}
POINTER_LOADS = ["X", "X+", "-X", "Y", "Y+", "-Y", "Z", "Z+", "-Z"]


class _Line:
    __slots__ = ("gnu", "krv", "avra", "words", "target")

    def __init__(self, gnu, krv, avra=None, words=1, target=None):
        self.gnu, self.krv = gnu, krv
        self.avra = gnu if avra is None else avra
        self.words, self.target = words, target


def _pick(rng: random.Random, i: int, n: int, labels: list, reach: int):
    """A label index within `reach` instructions of instruction i, or None."""
    lo = max(0, i - reach)
    hi = min(n - 1, i + reach)
    choices = [k for k in range(lo // LABEL_EVERY, hi // LABEL_EVERY + 1)
               if k < len(labels) and lo <= labels[k] <= hi]
    return rng.choice(choices) if choices else None


def _instruction(rng: random.Random, i: int, n: int, labels: list) -> _Line:
    r = rng.random()
    d = rng.randrange(32)
    s = rng.randrange(32)
    hi = rng.randrange(16, 32)
    k = rng.randrange(256)
    if r < 0.12:
        return _Line(f"ldi r{hi}, {k}", f"LDI r{hi},{k}")
    if r < 0.24:
        op = rng.choice(TWO_REG)
        return _Line(f"{op} r{d}, r{s}", f"{op.upper()} r{d},r{s}")
    if r < 0.32:
        op = rng.choice(list(IMMEDIATE))
        return _Line(f"{op} r{hi}, {k}", f"{IMMEDIATE[op]} r{hi},#{k}")
    if r < 0.40:
        op = rng.choice(ONE_REG)
        return _Line(f"{op} r{d}", f"{op.upper()} r{d}")
    if r < 0.46:
        ptr = rng.choice(POINTER_LOADS)
        if ptr.strip("+-") == "X" and d in (26, 27) and ptr != "X":
            d = 16
        if ptr.strip("+-") == "Y" and d in (28, 29) and ptr != "Y":
            d = 17
        if ptr.strip("+-") == "Z" and d in (30, 31) and ptr != "Z":
            d = 18
        if rng.random() < 0.5:
            return _Line(f"ld r{d}, {ptr}", f"LD r{d},{ptr}")
        return _Line(f"st {ptr}, r{d}", f"LD {ptr},r{d}")
    if r < 0.52:
        ptr = rng.choice("YZ")
        q = rng.randrange(64)
        if rng.random() < 0.5:
            return _Line(f"ldd r{d}, {ptr}+{q}", f"LD r{d},{ptr}+{q}")
        return _Line(f"std {ptr}+{q}, r{d}", f"LD {ptr}+{q},r{d}")
    if r < 0.55:
        addr = rng.randrange(0x200, 0x2200)
        if rng.random() < 0.5:
            return _Line(f"lds r{d}, 0x{addr:04x}", f"LD r{d},RAM+{addr - 0x200}", words=2)
        return _Line(f"sts 0x{addr:04x}, r{d}", f"LD RAM+{addr - 0x200},r{d}", words=2)
    if r < 0.59:
        a = rng.randrange(64)
        if rng.random() < 0.5:
            return _Line(f"in r{d}, 0x{a:02x}", f"IN r{d},0x{a + 0x20:02X}")
        return _Line(f"out 0x{a:02x}, r{d}", f"OUT 0x{a + 0x20:02X},r{d}")
    if r < 0.62:
        a, b = rng.randrange(32), rng.randrange(8)
        op = rng.choice(["sbi", "cbi"])
        return _Line(f"{op} 0x{a:02x}, {b}", f"{op.upper()} 0x{a + 0x20:02X},#{b}")
    if r < 0.65:
        p, q = rng.choice([24, 26, 28, 30]), rng.randrange(64)
        op = rng.choice(["adiw", "sbiw"])
        return _Line(f"{op} r{p}, {q}", f"{op.upper()} r{p},#{q}")
    if r < 0.68:
        a, b = 2 * rng.randrange(16), 2 * rng.randrange(16)
        return _Line(f"movw r{a}, r{b}", f"MOVW r{a},r{b}")
    if r < 0.71:
        op, b = rng.choice(["bld", "bst"]), rng.randrange(8)
        return _Line(f"{op} r{d}, {b}", f"{op.upper()} r{d},#{b}")
    if r < 0.73:
        form = rng.choice(["Z", "Z+"])
        if form == "Z+" and d in (30, 31):
            d = 0
        op = rng.choice(["lpm", "elpm"])
        return _Line(f"{op} r{d}, {form}", f"{op.upper()} r{d},{form}")
    if r < 0.80:
        op = rng.choice(IMPLIED)
        return _Line(op, op.upper())
    if r < 0.90:
        t = _pick(rng, i, n, labels, BRANCH_REACH)
        if t is not None:
            op = rng.choice(COND_BRANCHES)
            return _Line(f"{op} L{t}", f"{op.upper()} L{t}", target=t)
        return _Line("nop", "NOP")
    if r < 0.96:
        t = _pick(rng, i, n, labels, RJMP_REACH)
        if t is not None:
            op = rng.choice(["rjmp", "rcall"])
            return _Line(f"{op} L{t}", f"{op.upper()} L{t}", target=t)
        return _Line("nop", "NOP")
    t = rng.randrange(len(labels))
    op = rng.choice(["jmp", "call"])
    return _Line(f"{op} L{t}", f"{op.upper()} L{t}", words=2, target=t)


def generate(n: int, seed: int = 1):
    """(krv source, GNU source, avra source) of n instruction lines."""
    rng = random.Random(seed)
    # Instruction indices that carry a label: one in each block of LABEL_EVERY.
    labels = [b * LABEL_EVERY + rng.randrange(LABEL_EVERY)
              for b in range((n + LABEL_EVERY - 1) // LABEL_EVERY)]
    labels = [x for x in labels if x < n]
    label_at = {x: k for k, x in enumerate(labels)}
    # A plain number as a load address draws krv's "forgotten #" warning.
    krv = [' SETCPU "ATMEGA2560"', "RAM EQU 0x200"]
    gnu = ["    .text"]
    avra = ["    .device ATmega2560", "    .cseg", "    .org 0"]
    words = 0
    for i in range(n):
        line = _instruction(rng, i, n, labels)
        words += line.words
        lab = label_at.get(i)
        pre = f"L{lab}: " if lab is not None else "    "
        krv.append(pre + line.krv)
        gnu.append(pre + line.gnu)
        avra.append(pre + line.avra)
    krv.append(' OUTPUT_BIN "krv.bin", 0, $')
    if words * 2 > 262144:
        raise ValueError(f"{n} lines need {words * 2} bytes, more than the ATmega2560 holds")
    return "\n".join(krv) + "\n", "\n".join(gnu) + "\n", "\n".join(avra) + "\n"


if __name__ == "__main__":
    import sys
    k, g, a = generate(int(sys.argv[1]) if len(sys.argv) > 1 else 20)
    print(k)
    print(g)
    print(a)
