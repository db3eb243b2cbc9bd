#!/usr/bin/env python3
r"""Random instruction streams assembled by krv and by GNU avr-as, compared byte for byte.

Usage: gnu_crosscheck.py KRV [--seeds N] [--first-seed S] [--count M]
                             [--device NAME] [--mix uniform|typical]
                             [--no-avra] [--keep DIR]

For every seed one program of M instructions is generated and written three
times: in krv's own dialect, in GNU avr-as syntax and (when avra is installed)
in avra's Atmel syntax.  krv assembles its text with SETCPU and OUTPUT_BIN; the
GNU text goes through avr-as, avr-ld and avr-objcopy -O binary; the avra text
through avra and its Intel HEX file.  The images must be identical.

The stream covers every instruction form krv knows, with all registers,
immediates, bit numbers, pointer modes, displacements 0 to 63, ports, direct
data addresses, and jumps, calls and branches forward and backward, within and
beyond reach of the short forms.  Where krv's dialect has no GNU counterpart
the GNU text holds the equivalent sequence:

  krv                         GNU
  LD Rd, Y+q / LD Y+q, Rr     ldd / std (and every other LD shape: mov, ldi,
                              ld, st, lds, sts)
  LDW pair, #K                ldi low, ldi high
  LDW pair, pair              movw, or two mov where the pairs are not aligned
                              (or the device has no MOVW)
  PUSH / POP register lists   one push or pop per register, pairs X, Y, Z
                              high byte first for PUSH, low byte first for POP
  INC / DEC / TST X, Y, Z     adiw / sbiw
  conditional branch beyond   inverted branch over one word, then rjmp
  +-128 bytes
  JP, BRA, BSR                rjmp / rcall within +-4 KB, else jmp / call
                              (on a device without JMP always rjmp / rcall)
  SIPC, SIPS, SOPC, SOPS      sbic / sbis (the ports are declared with DS_IN
                              and DS_OUT in the krv text)

Targets are labels, "$"-relative expressions (GNU: the instruction's own label
plus the distance; avra: PC plus the distance in words) or absolute numbers.
A second region placed by ORG at least 4 KB above the body holds labels that
the body reaches only with the long forms, and jumps from there back.  In every
third seed that region lies above 128 KB, so that the long forms need the high
bits of the word address; krv then writes the body and the far region with one
OUTPUT_BIN each.

The generator decides the form of every automatic branch itself, by the same
settling of forms that an assembler does (all short at first, lengthened until
nothing changes); avr-as then checks the reach of every short form it is given.

For each krv device, -mmcu names a GNU device whose instruction set holds the
profile's (plus JMP and CALL for the long forms of JP, BRA and BSR), so avr-as
still refuses anything the device could not run.

Exit status: 0 when every seed matched, 1 on a mismatch or a failed assembly,
2 on a usage error, 77 (with "skipped: ...") when avr-as, avr-ld or avr-objcopy
is missing.  The last line is "N passed, N failed" over the seeds.

Importable: generate() returns a Program whose krv_text(), gnu_text() and
avra_text() give the three sources; mix="typical" weights the forms the way
ordinary code uses them (for benchmarks on large programs).
"""

from __future__ import annotations

import argparse
import bisect
import collections
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

# ---------------------------------------------------------------------------
# Devices: krv's feature bits, its I/O base, and the GNU device and linker
# emulation that encode the same instruction set.

F_LPM, F_LPM_EXTRA, F_ELPM, F_SRAM = 1, 2, 4, 8
F_LDD, F_MOV16, F_MUL, F_MULS = 16, 32, 64, 128
F_FMUL, F_JMP, F_IJMP, F_22BIT = 256, 512, 1024, 2048
F_PUSH, F_BREAK, F_SPM, F_ADIW = 4096, 8192, 16384, 32768


class Device:
    def __init__(self, key, names, cpu_name, flags, io_base, mcu, emulation, flash):
        self.key = key
        self.names = names          # spellings SETCPU accepts
        self.cpu_name = cpu_name
        self.flags = flags
        self.io_base = io_base
        self.mcu = mcu              # avr-as -mmcu
        self.emulation = emulation  # avr-ld -m
        self.flash = flash          # bytes of flash of the krv device

    def has(self, mask):
        return mask == 0 or (self.flags & mask) != 0


# The GNU device of each profile is one whose instruction set holds all that
# the profile has, plus JMP and CALL (the long forms of JP, BRA and BSR exist
# on every device).  It is not always the same chip: the small devices need
# JMP for the long forms.
DEVICES = {
    d.key: d for d in [
        Device("m2560", ["m2560", "mega2560", "ATmega2560"], "ATMEGA2560", 0xFFFF, 32,
               "atmega2560", "avr6", 0x40000),
        Device("m128", ["m128", "MEGA128", "atmega128"], "ATMEGA128", 0xF7FF, 32,
               "atmega128", "avr51", 0x20000),
        Device("m8", ["m8", "mega8", "ATMEGA8"], "ATMEGA8", 0xD5FB, 32, "atmega128", "avr51", 0x2000),
        Device("t85", ["t85", "tiny85", "ATtiny85"], "ATTINY85", 0xF43B, 0,
               "at90usb162", "avr35", 0x2000),
        Device("t13", ["t13", "tiny13", "attiny13"], "ATTINY13", 0xF43B, 0,
               "at90usb162", "avr35", 0x400),
        Device("8515", ["8515", "at8515", "AT8515"], "AT8515", 0x9419, 0, "atmega103", "avr31", 0x2000),
        Device("t11", ["t11", "tiny11", "ATTINY11"], "ATTINY11", 0x0001, 0, "atmega103", "avr31", 0x400),
    ]
}
# The device of seed s when none is given: (s - 1) modulo this list.
DEVICE_ROTATION = ["m2560", "m128", "m8", "t85", "t13", "8515", "t11"]

# ---------------------------------------------------------------------------
# Program items.


class Item:
    """One source statement: an instruction (or krv pseudo-instruction) or an ORG.

    kind "fixed": the texts are final.  The jump kinds keep what is needed to
    write them once the layout is known: "cond" (conditional branch, extended
    when out of reach), "auto" (JP, BRA, BSR), "rel" (RJMP, RJP, RCALL), "bbs"
    (BBS, BBC), "abs" (JMP, CALL).  kind "org" moves the address.
    """

    __slots__ = ("kind", "form", "size", "ours", "gnu", "avra", "skip", "op", "target", "long", "addr", "ours_line", "gnu_line", "avra_line",
                 "aim")

    def __init__(self, kind, form, size=2, ours=None, gnu=None, avra=None, skip=False):
        self.kind = kind
        self.form = form
        self.size = size
        self.ours = ours
        self.gnu = gnu
        self.avra = avra if avra is not None else gnu
        self.skip = skip
        self.op = None
        self.target = None   # ("L", item index) | ("S", byte distance from $) | ("A", address)
        self.aim = None     # how to choose the target, resolved after generation
        self.long = False
        self.addr = 0
        self.ours_line = self.gnu_line = self.avra_line = 0


IMPLIED = [
    ("NOP", 0), ("SEC", 0), ("CLC", 0), ("SEZ", 0), ("CLZ", 0), ("SEN", 0), ("CLN", 0),
    ("SEV", 0), ("CLV", 0), ("SES", 0), ("CLS", 0), ("SEH", 0), ("CLH", 0), ("SET", 0),
    ("CLT", 0), ("SEI", 0), ("CLI", 0), ("SLEEP", 0), ("WDR", 0), ("RET", 0), ("RETI", 0),
    ("IJMP", F_IJMP), ("ICALL", F_IJMP), ("EIJMP", F_22BIT), ("EICALL", F_22BIT),
    ("BREAK", F_BREAK), ("SPM", F_SPM),
]
ONE_REG = ["COM", "NEG", "SWAP", "ASR", "LSR", "ROR", "INC", "DEC", "TST"]
DOUBLED = ["CLR", "LSL", "ROL"]
# krv mnemonic -> GNU mnemonic, feature
TWO_REG = [("ADD", "add", 0), ("ADC", "adc", 0), ("EOR", "eor", 0), ("XOR", "eor", 0),
           ("CPC", "cpc", 0), ("AND", "and", 0), ("OR", "or", 0), ("MOV", "mov", 0),
           ("CP", "cp", 0), ("SBC", "sbc", 0), ("SUB", "sub", 0), ("MUL", "mul", F_MUL)]
REG_IMM = [("AND", "andi"), ("OR", "ori"), ("MOV", "ldi"), ("CP", "cpi"), ("SBC", "sbci"),
           ("SUB", "subi")]
MIDDLE_MUL = [("MULSU", F_MULS), ("FMUL", F_FMUL), ("FMULS", F_FMUL), ("FMULSU", F_FMUL)]

# Conditional branches by status bit: krv spellings and GNU names.
COND_SET = [["BCS", "BLO", "BRCS", "BRLO"], ["BEQ", "BREQ"], ["BMI", "BRMI"], ["BVS", "BRVS"],
            ["BLT", "BRLT"], ["BHS", "BRHS"], ["BTS", "BRTS"], ["BIE", "BRIE"]]
COND_CLR = [["BCC", "BSH", "BRCC", "BRSH"], ["BNE", "BRNE"], ["BPL", "BRPL"], ["BVC", "BRVC"],
            ["BGE", "BRGE"], ["BHC", "BRHC"], ["BTC", "BRTC"], ["BID", "BRID"]]
GNU_SET = ["brcs", "breq", "brmi", "brvs", "brlt", "brhs", "brts", "brie"]
GNU_CLR = ["brcc", "brne", "brpl", "brvc", "brge", "brhc", "brtc", "brid"]

POINTER_REG = {"X": 26, "Y": 28, "Z": 30}

class Gen:
    """Random operands and their spellings in the three syntaxes."""

    def __init__(self, rng, dev):
        self.rng = rng
        self.dev = dev
        self.aliases = {}  # register number -> alias name (krv text only)

    # -- spellings -----------------------------------------------------------

    def kw(self, word):
        """krv keywords are recognised all upper or all lower case."""
        return word if self.rng.random() < 0.6 else word.lower()

    def o_num(self, v):
        """A number in one of krv's notations."""
        r = self.rng
        if v < 0:
            return "-" + self.o_num(-v)
        c = r.randrange(10)
        if c == 8:
            if 32 < v < 127 and chr(v) not in "'\";/\\":
                return "'%c'" % v
            c = 0
        if c == 9:
            return "%o%s" % (v, r.choice("qQo"))
        if c <= 2:
            return str(v)
        if c == 3:
            return "0x%X" % v if r.random() < 0.5 else "0x%x" % v
        if c == 4:
            return "$%X" % v
        if c == 5:
            return "0%Xh" % v
        if c == 6:
            return "%" + format(v, "b")
        if v > 3:  # a sum now and then, so the operand is an expression
            a = r.randrange(1, v)
            return "(%d+%d)" % (a, v - a)
        return format(v, "b") + "b"

    def g_num(self, v):
        """A number for avr-as and avra alike."""
        if v < 0:
            return "-" + self.g_num(-v)
        c = self.rng.randrange(4)
        if c <= 1:
            return str(v)
        if c == 2:
            return "0x%x" % v
        return "0b" + format(v, "b")

    def o_reg(self, n):
        if n in self.aliases and self.rng.random() < 0.3:
            return self.aliases[n]
        return ("r%d" if self.rng.random() < 0.7 else "R%d") % n

    def o_ptr(self, p):
        return p if self.rng.random() < 0.7 else p.lower()

    def reg(self, lo=0, hi=31):
        return self.rng.randint(lo, hi)

    def bit(self):
        return self.rng.randrange(8)

    def imm_hash(self, v):
        return "#" + self.o_num(v)

    def sep(self):
        return ", " if self.rng.random() < 0.7 else ","


def _port_text(g, port):
    """A port operand for krv: the data-space address on ATmega devices."""
    addr = port + g.dev.io_base
    if g.rng.random() < 0.15:
        return "AVR_IO_BASE+" + str(port)
    return g.o_num(addr)


# ---------------------------------------------------------------------------
# Form generators.  Each returns an Item; "prev_skip" tells whether the item
# follows a skip instruction, after which krv refuses statements of more than
# one instruction.


def f_implied(g, prev_skip):
    choices = [(m, f) for m, f in IMPLIED if g.dev.has(f)]
    m, _ = g.rng.choice(choices)
    return Item("fixed", m, 2, " " + g.kw(m), [m.lower()])


def f_flags(g, prev_skip):
    s = g.bit()
    m = g.rng.choice(["BSET", "BCLR"])
    return Item("fixed", m + " #s", 2, " %s %s" % (g.kw(m), g.imm_hash(s)),
                ["%s %s" % (m.lower(), g.g_num(s))])


def f_one_reg(g, prev_skip):
    m = g.rng.choice(ONE_REG + DOUBLED)
    d = g.reg()
    return (Item("fixed", m + " Rd", 2, " %s %s" % (g.kw(m), g.o_reg(d)),
                 ["%s r%d" % (m.lower(), d)]))


def f_pair_inc(g, prev_skip):
    if not g.dev.has(F_ADIW):
        return None
    m = g.rng.choice(["INC", "DEC", "TST"])
    p = g.rng.choice("XYZ")
    gnu = {"INC": "adiw r%d, 1", "DEC": "sbiw r%d, 1", "TST": "sbiw r%d, 0"}[m] % POINTER_REG[p]
    return Item("fixed", m + " X|Y|Z", 2, " %s %s" % (g.kw(m), g.o_ptr(p)), [gnu])


def f_ser(g, prev_skip):
    d = g.reg(16)
    return Item("fixed", "SER Rd", 2, " %s %s" % (g.kw("SER"), g.o_reg(d)),
                ["ser r%d" % d])


def f_two_reg(g, prev_skip):
    choices = [t for t in TWO_REG if g.dev.has(t[2])]
    m, gm, _ = g.rng.choice(choices)
    d, r = g.reg(), g.reg()
    return (Item("fixed", m + " Rd,Rr", 2,
                 " %s %s%s%s" % (g.kw(m), g.o_reg(d), g.sep(), g.o_reg(r)),
                 ["%s r%d, r%d" % (gm, d, r)]))


def f_cpse(g, prev_skip):
    d, r = g.reg(), g.reg()
    return (Item("fixed", "CPSE Rd,Rr", 2,
                 " %s %s%s%s" % (g.kw("CPSE"), g.o_reg(d), g.sep(), g.o_reg(r)),
                 ["cpse r%d, r%d" % (d, r)], skip=True))


def _imm8(g):
    """An 8-bit immediate, -128 to 255, with the edges now and then."""
    r = g.rng.random()
    if r < 0.15:
        return g.rng.choice([-128, -1, 0, 127, 128, 255])
    if r < 0.3:
        return g.rng.randint(-128, -1)
    return g.rng.randint(0, 255)


def f_reg_imm(g, prev_skip):
    m, gm = g.rng.choice(REG_IMM)
    d = g.reg(16)
    k = _imm8(g)
    return (Item("fixed", m + " Rd,#K", 2,
                 " %s %s%s%s" % (g.kw(m), g.o_reg(d), g.sep(), g.imm_hash(k)),
                 ["%s r%d, %s" % (gm, d, g.g_num(k & 0xFF))]))


def f_ldi(g, prev_skip):
    d = g.reg(16)
    k = _imm8(g)
    if g.rng.random() < 0.5:
        form, op = "LDI Rd,K", g.o_num(k)
    else:
        form, op = "LDI Rd,#K", g.imm_hash(k)
    return (Item("fixed", form, 2, " %s %s%s%s" % (g.kw("LDI"), g.o_reg(d), g.sep(), op),
                 ["ldi r%d, %s" % (d, g.g_num(k & 0xFF))]))


def f_mask(g, prev_skip):
    m = g.rng.choice(["CBR", "SBR"])
    d = g.reg(16)
    k = g.rng.choice([0, 1, 7, 8, 255]) if g.rng.random() < 0.2 else g.rng.randint(0, 255)
    return (Item("fixed", m + " Rd,#K", 2,
                 " %s %s%s%s" % (g.kw(m), g.o_reg(d), g.sep(), g.imm_hash(k)),
                 ["%s r%d, %s" % (m.lower(), d, g.g_num(k))]))


def f_muls(g, prev_skip):
    if not g.dev.has(F_MULS):
        return None
    d, r = g.reg(16), g.reg(16)
    return (Item("fixed", "MULS Rd,Rr", 2,
                 " %s %s%s%s" % (g.kw("MULS"), g.o_reg(d), g.sep(), g.o_reg(r)),
                 ["muls r%d, r%d" % (d, r)]))


def f_middle_mul(g, prev_skip):
    choices = [m for m, f in MIDDLE_MUL if g.dev.has(f)]
    if not choices:
        return None
    m = g.rng.choice(choices)
    d, r = g.reg(16, 23), g.reg(16, 23)
    return (Item("fixed", m + " Rd,Rr", 2,
                 " %s %s%s%s" % (g.kw(m), g.o_reg(d), g.sep(), g.o_reg(r)),
                 ["%s r%d, r%d" % (m.lower(), d, r)]))


def f_adiw(g, prev_skip):
    if not g.dev.has(F_ADIW):
        return None
    m = g.rng.choice(["ADIW", "SBIW"])
    p = g.rng.randrange(4)
    low = 24 + 2 * p
    if p > 0 and g.rng.random() < 0.5:
        pair = g.o_ptr("XYZ"[p - 1])
    else:
        pair = g.o_reg(low)
    k = g.rng.choice([0, 1, 63]) if g.rng.random() < 0.2 else g.rng.randint(0, 63)
    return (Item("fixed", m + " pair,#K", 2,
                 " %s %s%s%s" % (g.kw(m), pair, g.sep(), g.imm_hash(k)),
                 ["%s r%d, %s" % (m.lower(), low, g.g_num(k))]))


def f_reg_bit(g, prev_skip):
    m = g.rng.choice(["BLD", "BST", "SBRC", "SBRS"])
    d, b = g.reg(), g.bit()
    skip = m.startswith("SBR")
    return (Item("fixed", m + " Rd,#b", 2,
                 " %s %s%s%s" % (g.kw(m), g.o_reg(d), g.sep(), g.imm_hash(b)),
                 ["%s r%d, %s" % (m.lower(), d, g.g_num(b))], skip=skip))


def _port(g, limit):
    r = g.rng.random()
    if r < 0.15:
        return g.rng.choice([0, limit - 1])
    return g.rng.randrange(limit)


def f_in_out(g, prev_skip):
    d, a = g.reg(), _port(g, 64)
    if g.rng.random() < 0.5:
        return (Item("fixed", "IN Rd,A", 2,
                     " %s %s%s%s" % (g.kw("IN"), g.o_reg(d), g.sep(), _port_text(g, a)),
                     ["in r%d, %s" % (d, g.g_num(a))]))
    return (Item("fixed", "OUT A,Rr", 2,
                 " %s %s%s%s" % (g.kw("OUT"), _port_text(g, a), g.sep(), g.o_reg(d)),
                 ["out %s, r%d" % (g.g_num(a), d)]))


def f_port_bit(g, prev_skip):
    m = g.rng.choice(["CBI", "SBI", "SBIC", "SBIS"])
    a, b = _port(g, 32), g.bit()
    skip = m in ("SBIC", "SBIS")
    return (Item("fixed", m + " A,#b", 2,
                 " %s %s%s%s" % (g.kw(m), _port_text(g, a), g.sep(), g.imm_hash(b)),
                 ["%s %s, %s" % (m.lower(), g.g_num(a), g.g_num(b))], skip=skip))


def f_port_dir(g, prev_skip):
    """SIPC, SIPS, SOPC, SOPS: the program declares port p as input when p is
    even and as output when it is odd (see Program.krv_text)."""
    m = g.rng.choice(["SIPC", "SIPS", "SOPC", "SOPS"])
    a = 2 * g.rng.randrange(16) + (1 if m.startswith("SO") else 0)
    b = g.bit()
    gm = "sbic" if m.endswith("C") else "sbis"
    if g.rng.random() < 0.5:
        port = ("pin%d" if m.startswith("SI") else "pout%d") % a
    else:
        port = _port_text(g, a)
    return (Item("fixed", m + " A,#b", 2,
                 " %s %s%s%s" % (g.kw(m), port, g.sep(), g.imm_hash(b)),
                 ["%s %s, %s" % (gm, g.g_num(a), g.g_num(b))], skip=True))


# -- data transfer -------------------------------------------------------------


def f_ld_move(g, prev_skip):
    d, r = g.reg(), g.reg()
    return (Item("fixed", "LD Rd,Rr", 2,
                 " %s %s%s%s" % (g.kw("LD"), g.o_reg(d), g.sep(), g.o_reg(r)),
                 ["mov r%d, r%d" % (d, r)]))


def f_ld_imm(g, prev_skip):
    d, k = g.reg(16), _imm8(g)
    return (Item("fixed", "LD Rd,#K", 2,
                 " %s %s%s%s" % (g.kw("LD"), g.o_reg(d), g.sep(), g.imm_hash(k)),
                 ["ldi r%d, %s" % (d, g.g_num(k & 0xFF))]))


def _pointer_modes(g):
    """The pointer modes this device has: (krv shape, GNU shape).  Without the
    LDD feature only plain Z is left."""
    if g.dev.has(F_LDD):
        return [("{P}", "{P}"), ("{P}+", "{P}+"), ("-{P}", "-{P}")]
    return [("{P}", "{P}")]


def f_ld_ptr(g, prev_skip):
    load = g.rng.random() < 0.5
    o_shape, g_shape = g.rng.choice(_pointer_modes(g))
    p = g.rng.choice("XYZ") if g.dev.has(F_LDD) else "Z"
    r = g.reg()
    o_p = o_shape.format(P=g.o_ptr(p))
    g_p = g_shape.format(P=p)
    form = g_p
    if load:
        return (Item("fixed", "LD Rd," + form, 2,
                     " %s %s%s%s" % (g.kw("LD"), g.o_reg(r), g.sep(), o_p),
                     ["ld r%d, %s" % (r, g_p)]))
    return (Item("fixed", "LD " + form + ",Rr", 2,
                 " %s %s%s%s" % (g.kw("LD"), o_p, g.sep(), g.o_reg(r)),
                 ["st %s, r%d" % (g_p, r)]))


def f_ld_disp(g, prev_skip):
    if not g.dev.has(F_LDD):
        return None
    load = g.rng.random() < 0.5
    p = g.rng.choice("YZ")
    q = g.rng.choice([0, 1, 7, 8, 31, 32, 63]) if g.rng.random() < 0.3 else g.rng.randint(0, 63)
    r = g.reg()
    plus = "+" if g.rng.random() < 0.8 else " + "
    o_p = g.o_ptr(p) + plus + g.o_num(q)
    g_p = "%s+%s" % (p, g.g_num(q))
    if load:
        return (Item("fixed", "LD Rd,P+q", 2,
                     " %s %s%s%s" % (g.kw("LD"), g.o_reg(r), g.sep(), o_p),
                     ["ldd r%d, %s" % (r, g_p)]))
    return (Item("fixed", "LD P+q,Rr", 2,
                 " %s %s%s%s" % (g.kw("LD"), o_p, g.sep(), g.o_reg(r)),
                 ["std %s, r%d" % (g_p, r)]))


def f_ld_direct(g, prev_skip):
    if not g.dev.has(F_SRAM):
        return None
    load = g.rng.random() < 0.5
    a = g.rng.choice([0, 1, 0xFF, 0x100, 0xFFFF]) if g.rng.random() < 0.2 else g.rng.randint(0, 0xFFFF)
    r = g.reg()
    if a >= 0x100 and g.rng.random() < 0.5:
        o_a = "dseg+" + g.o_num(a - 0x100)   # a named address: no "isn't LDI" warning
    else:
        o_a = g.o_num(a)
    if load:
        return (Item("fixed", "LD Rd,addr", 4,
                     " %s %s%s%s" % (g.kw("LD"), g.o_reg(r), g.sep(), o_a),
                     ["lds r%d, %s" % (r, g.g_num(a))]))
    return (Item("fixed", "LD addr,Rr", 4,
                 " %s %s%s%s" % (g.kw("LD"), o_a, g.sep(), g.o_reg(r)),
                 ["sts %s, r%d" % (g.g_num(a), r)]))


def _o_pair(g, high, low):
    """A register pair for LDW: X, Y, Z or high:low."""
    for p, lo in POINTER_REG.items():
        if lo == low and high == low + 1 and g.rng.random() < 0.5:
            return g.o_ptr(p)
    return "%s:%s" % (g.o_reg(high), g.o_reg(low))


def _pair(g, lo_min):
    """(high, low) of an LDW operand: aligned pairs often, any two registers else."""
    if g.rng.random() < 0.6:
        low = 2 * g.rng.randint((lo_min + 1) // 2, 15)
        return low + 1, low
    return g.reg(lo_min), g.reg(lo_min)


def f_ldw_imm(g, prev_skip):
    if prev_skip:
        return None
    high, low = _pair(g, 16)
    k = g.rng.choice([-32768, -1, 0, 255, 256, 65535]) if g.rng.random() < 0.2 else g.rng.randint(-32768, 65535)
    return (Item("fixed", "LDW pair,#K", 4,
                 " %s %s%s%s" % (g.kw("LDW"), _o_pair(g, high, low), g.sep(), g.imm_hash(k)),
                 ["ldi r%d, %s" % (low, g.g_num(k & 0xFF)),
                  "ldi r%d, %s" % (high, g.g_num((k >> 8) & 0xFF))]))


def f_ldw_pair(g, prev_skip):
    dh, dl = _pair(g, 0)
    sh, sl = _pair(g, 0)
    one = (g.dev.has(F_MOV16) and dl + 1 == dh and sl + 1 == sh and dh % 2 == 1
           and sh % 2 == 1)
    if not one and prev_skip:
        return None
    text = " %s %s%s%s" % (g.kw("LDW"), _o_pair(g, dh, dl), g.sep(), _o_pair(g, sh, sl))
    if one:
        return Item("fixed", "LDW pair,pair (MOVW)", 2, text,
                    ["movw r%d, r%d" % (dl, sl)])
    return Item("fixed", "LDW pair,pair (2 MOV)", 4, text,
                ["mov r%d, r%d" % (dl, sl), "mov r%d, r%d" % (dh, sh)])


def _movw_operand(g, low):
    r = g.rng.random()
    if low >= 26 and r < 0.3:
        return g.o_ptr("XYZ"[(low - 26) // 2])
    if r < 0.65:
        return "%s:%s" % (g.o_reg(low + 1), g.o_reg(low))
    return g.o_reg(low)


def f_movw(g, prev_skip):
    if not g.dev.has(F_MOV16):
        return None
    d, s = 2 * g.rng.randrange(16), 2 * g.rng.randrange(16)
    return (Item("fixed", "MOVW", 2,
                 " %s %s%s%s" % (g.kw("MOVW"), _movw_operand(g, d), g.sep(), _movw_operand(g, s)),
                 ["movw r%d, r%d" % (d, s)]))


def f_lpm(g, prev_skip):
    choices = []
    if g.dev.has(F_LPM):
        choices.append(("LPM", F_LPM_EXTRA))
    if g.dev.has(F_ELPM):
        choices.append(("ELPM", F_ELPM))
    if not choices:
        return None
    m, extra = g.rng.choice(choices)
    shape = g.rng.randrange(3) if g.dev.has(extra) else 0
    if shape == 0:
        return Item("fixed", m, 2, " " + g.kw(m), [m.lower()])
    d = g.reg()
    plus = "+" if shape == 2 else ""
    return (Item("fixed", m + " Rd,Z" + plus, 2,
                 " %s %s%s%s%s" % (g.kw(m), g.o_reg(d), g.sep(), g.o_ptr("Z"), plus),
                 ["%s r%d, Z%s" % (m.lower(), d, plus)]))


def f_push_pop(g, prev_skip):
    if not g.dev.has(F_PUSH):
        return None
    m = g.rng.choice(["PUSH", "POP"])
    n = 1 if (prev_skip or g.rng.random() < 0.5) else g.rng.randint(2, 4)
    o_ops, gnu = [], []
    for _ in range(n):
        # A pair is two words: not directly after a skip instruction.
        if not prev_skip and g.rng.random() < (0.3 if n > 1 else 0.2):
            p = g.rng.choice("XYZ")
            low = POINTER_REG[p]
            o_ops.append(g.o_ptr(p))
            order = [low + 1, low] if m == "PUSH" else [low, low + 1]
            gnu += ["%s r%d" % (m.lower(), r) for r in order]
        else:
            r = g.reg()
            o_ops.append(g.o_reg(r))
            gnu.append("%s r%d" % (m.lower(), r))
    words = len(gnu)
    form = m + (" Rr" if words == 1 else " list")
    return (Item("fixed", form, 2 * words, " %s %s" % (g.kw(m), g.sep().join(o_ops)), gnu))


# -- jumps and branches ----------------------------------------------------------
# The target is chosen after the whole stream exists (Program._resolve); here
# the item only records what sort of target it wants.


def _jump(kind, form, op, aim):
    it = Item(kind, form, 2)
    it.op = op
    it.aim = aim
    return it


def f_cond(g, prev_skip):
    bit = g.bit()
    on_set = g.rng.random() < 0.5
    spellings = (COND_SET if on_set else COND_CLR)[bit]
    spelling = g.rng.choice(spellings)
    aim = g.rng.choice(["near", "near", "near", "far", "self-edge", "self"])
    if prev_skip:
        # An extended branch after a skip is an error: keep this one short
        # whatever the layout, with a target relative to itself.
        aim = "self-short"
    return _jump("cond", spellings[0], (spelling, bit, on_set), aim)


def f_rel(g, prev_skip):
    m = g.rng.choice(["RJMP", "RJP", "RCALL"])
    aim = g.rng.choice(["near", "near", "mid", "self-edge", "self"])
    return _jump("rel", m, m, aim)


def f_auto(g, prev_skip):
    m = g.rng.choice(["JP", "BRA", "BSR"])
    if not g.dev.has(F_JMP):
        # Without JMP and CALL the short form is the only one: a relative
        # jump or call, with the reach of RJMP and RCALL.
        aim = g.rng.choice(["near", "near", "mid", "self-edge", "self"])
        return _jump("rel", m, m, aim)
    aim = g.rng.choice(["near", "mid", "farlabel", "self-edge", "self", "self-long"])
    return _jump("auto", m, m, aim)


def f_bbs(g, prev_skip):
    m = g.rng.choice(["BBS", "BBC", "BRBS", "BRBC"])
    aim = g.rng.choice(["near", "near", "self-edge", "self"])
    return _jump("bbs", "BB" + m[-1], (m, g.bit()), aim)


def f_abs(g, prev_skip):
    if not g.dev.has(F_JMP):
        return None
    m = g.rng.choice(["JMP", "CALL"])
    aim = g.rng.choice(["near", "farlabel", "number"])
    return _jump("abs", m, m, aim)


FORMS = [
    (f_implied, 1.5), (f_flags, 1), (f_one_reg, 2), (f_pair_inc, 1), (f_ser, 0.5),
    (f_two_reg, 3), (f_cpse, 0.5), (f_reg_imm, 2), (f_ldi, 1), (f_mask, 1), (f_muls, 0.5),
    (f_middle_mul, 1), (f_adiw, 1), (f_reg_bit, 1.5), (f_in_out, 1), (f_port_bit, 1.5),
    (f_port_dir, 1), (f_ld_move, 1), (f_ld_imm, 1), (f_ld_ptr, 3), (f_ld_disp, 2),
    (f_ld_direct, 1.5), (f_ldw_imm, 1), (f_ldw_pair, 1.5), (f_movw, 1), (f_lpm, 1.5),
    (f_push_pop, 1.5), (f_cond, 4), (f_rel, 2), (f_auto, 2.5), (f_bbs, 1), (f_abs, 1.5),
]

# The far region holds only these (it is reached by the long forms).
FAR_FORMS = [(f_auto, 4), (f_abs, 2), (f_cond, 1), (f_two_reg, 1), (f_ldi, 1), (f_implied, 1)]

# The "typical" mix: roughly the proportions of ordinary compiled or
# hand-written code (loads of constants, moves and arithmetic first, then
# memory access and branches), for benchmarks on large programs.
TYPICAL = {
    f_ldi: 10, f_ld_imm: 3, f_ser: 1, f_two_reg: 16, f_ld_move: 3, f_reg_imm: 8,
    f_one_reg: 6, f_ld_ptr: 8, f_ld_disp: 6, f_ld_direct: 4, f_cond: 9, f_bbs: 0.5,
    f_rel: 6, f_auto: 1, f_abs: 2, f_push_pop: 4, f_in_out: 4, f_port_bit: 3,
    f_port_dir: 0.3, f_reg_bit: 2, f_cpse: 0.5, f_mask: 1, f_adiw: 2, f_pair_inc: 0.5,
    f_ldw_imm: 2, f_ldw_pair: 1, f_movw: 1.5, f_lpm: 1, f_muls: 0.3, f_middle_mul: 0.2,
    f_implied: 2, f_flags: 0.3,
}


# ---------------------------------------------------------------------------
# The program: generation, target choice, layout and the three texts.


class GenerationError(Exception):
    pass


class Program:
    def __init__(self, seed, device, items, far_org, aliases, uses_port_dir, setcpu_name):
        self.seed = seed
        self.device = device
        self.items = items
        self.far_org = far_org
        self.aliases = aliases
        self.uses_port_dir = uses_port_dir
        self.setcpu_name = setcpu_name
        self.far_high = False
        self.end = 0

    # -- layout --------------------------------------------------------------

    def target_addr(self, it, i):
        kind, v = it.target
        if kind == "L":
            return self.items[v].addr
        if kind == "S":
            return it.addr + v
        return v

    def item_size(self, it):
        if it.kind in ("cond", "auto") and it.long:
            return 4
        if it.kind == "abs":
            return 4
        return it.size

    def layout(self):
        """Settle the forms of the automatic branches: all short first, then
        lengthen every branch out of reach until nothing changes."""
        for it in self.items:
            it.long = False
        for _ in range(200):
            addr = 0
            for it in self.items:
                if it.kind == "org":
                    addr = it.size
                it.addr = addr
                if it.kind != "org":
                    addr += self.item_size(it)
            self.end = addr
            changed = False
            for i, it in enumerate(self.items):
                if it.kind not in ("cond", "auto"):
                    continue
                off = self.target_addr(it, i) - (it.addr + 2)
                if it.kind == "cond":
                    want = off < -128 or off > 127
                else:
                    want = off < -4096 or off > 4095
                if want != it.long:
                    it.long = want
                    changed = True
            if not changed:
                return
        raise GenerationError("branch forms do not settle")

    def check(self):
        """Every target must be reachable by the form chosen for it."""
        for i, it in enumerate(self.items):
            if it.target is None:
                continue
            t = self.target_addr(it, i)
            off = t - (it.addr + 2)
            ok = 0 <= t <= 0x7FFFFE and t % 2 == 0
            if it.kind == "rel":
                ok = ok and -4096 <= off <= 4095
            elif it.kind == "bbs":
                ok = ok and -128 <= off <= 127
            elif it.kind == "cond" and it.long:
                ok = ok and -4096 <= off - 2 <= 4094
            if not ok:
                raise GenerationError("item %d (%s) cannot reach 0x%X" % (i, it.form, t))

    # -- texts ---------------------------------------------------------------

    def _labels(self):
        """Items that carry a label: branch targets in every text, and in the
        GNU text also every item with a target relative to itself."""
        targets, gnu_only = set(), set()
        for i, it in enumerate(self.items):
            if it.target is None:
                continue
            if it.target[0] == "L":
                targets.add(it.target[1])
            if it.target[0] == "S" or (it.kind == "cond" and it.long):
                gnu_only.add(i)
        return targets, gnu_only

    def _ours_target(self, it, rng):
        kind, v = it.target
        if kind == "L":
            return "L%d" % v
        if kind == "S":
            sp = " " if rng.random() < 0.3 else ""
            return "$%s%s%s%d" % (sp, "+" if v >= 0 else "-", sp, abs(v))
        return ("0x%X" % v) if rng.random() < 0.5 else str(v)

    def _gnu_target(self, it, i, extra=0):
        kind, v = it.target
        if kind == "L":
            return "L%d" % v
        if kind == "S":
            d = v - extra
            return "L%d%s%d" % (i, "+" if d >= 0 else "-", abs(d))
        return "0x%x" % v

    def _avra_target(self, it, extra_words=0):
        """avra counts program addresses in words; PC is the instruction's own."""
        kind, v = it.target
        if kind == "L":
            return "L%d" % v
        if kind == "S":
            d = v // 2 - extra_words
            return "PC%s%d" % ("+" if d >= 0 else "-", abs(d))
        return "0x%x" % (v // 2)

    def _render_jump(self, it, i, rng):
        """(krv line, GNU lines, avra lines) of a jump item."""
        o_t = self._ours_target(it, rng)
        kw = (lambda w: w if rng.random() < 0.6 else w.lower())
        if it.kind == "cond":
            spelling, bit, on_set = it.op
            ours = " %s %s" % (kw(spelling), o_t)
            name = (GNU_SET if on_set else GNU_CLR)[bit]
            if not it.long:
                return ours, ["%s %s" % (name, self._gnu_target(it, i))], \
                    ["%s %s" % (name, self._avra_target(it))]
            inv = (GNU_CLR if on_set else GNU_SET)[bit]
            return ours, ["%s L%d+4" % (inv, i), "rjmp %s" % self._gnu_target(it, i)], \
                ["%s PC+2" % inv, "rjmp %s" % self._avra_target(it, 1)]
        if it.kind == "bbs":
            m, s = it.op
            gm = "brbs" if m.endswith("S") else "brbc"
            return (" %s #%d, %s" % (kw(m), s, o_t),
                    ["%s %d, %s" % (gm, s, self._gnu_target(it, i))],
                    ["%s %d, %s" % (gm, s, self._avra_target(it))])
        m = it.op
        ours = " %s %s" % (kw(m), o_t)
        call = m in ("RCALL", "BSR", "CALL")
        if it.kind == "abs" or (it.kind == "auto" and it.long):
            gm = "call" if call else "jmp"
        else:
            gm = "rcall" if call else "rjmp"
        return ours, ["%s %s" % (gm, self._gnu_target(it, i))], \
            ["%s %s" % (gm, self._avra_target(it))]

    def _render(self):
        """Build the three texts once, with the line of every item in each."""
        rng = random.Random(self.seed * 7919 + 17)
        targets, gnu_only = self._labels()
        dev = self.device
        ours = ["; krv text of gnu_crosscheck seed %d, device %s" % (self.seed, dev.cpu_name),
                ' SETCPU "%s"' % self.setcpu_name]
        top = max([self.end] + [self.target_addr(it, i) + 2 for i, it in enumerate(self.items)
                                if it.target is not None])
        if top > dev.flash:
            # A program bigger than the chip, or a jump beyond it: krv refuses
            # code beyond the flash, and on a flash of at most 8 KiB wraps
            # relative jumps around it and refuses targets beyond it, which
            # the GNU text (for a bigger chip) does not. The same instruction
            # set and I/O base in the ATmega2560's flash, which holds the far
            # region also above 128 KiB.
            ours += [' SETCPU "m2560"', " SETINSTSET 0x%X" % dev.flags, " SETIOOFFSET %d" % dev.io_base]
        ours.append("dseg EQU 0x100")
        for reg, name in sorted(self.aliases.items()):
            ours.append("%s REG r%d" % (name, reg))
        if self.uses_port_dir:
            # Even ports are inputs, odd ports outputs, for SIPC/SIPS/SOPC/SOPS.
            ours.append(" ORG AVR_IO_BASE")
            for p in range(32):
                ours.append("%s%d: %s" % ("pin" if p % 2 == 0 else "pout", p,
                                          "DS_IN" if p % 2 == 0 else "DS_OUT"))
            ours.append(" ORG 0")
        gnu = ["; GNU text of gnu_crosscheck seed %d, -mmcu=%s" % (self.seed, dev.mcu), ".text"]
        avra = ["; avra text of gnu_crosscheck seed %d" % self.seed]
        join_next = False
        for i, it in enumerate(self.items):
            if it.kind == "org":
                it.ours_line = len(ours) + 1
                it.gnu_line = len(gnu) + 1
                it.avra_line = len(avra) + 1
                if self.split_output():
                    self._body_out_line = len(ours)
                    ours.append(None)    # the body's output request, see krv_text
                ours.append(" ORG 0x%X" % it.size)
                join_next = False
                gnu.append(".org 0x%x, 0xff" % it.size)
                avra.append(".org 0x%x" % (it.size // 2))
                continue
            if it.kind == "fixed":
                o_line, g_lines, a_lines = it.ours, it.gnu, it.avra
            else:
                o_line, g_lines, a_lines = self._render_jump(it, i, rng)
            glab = "L%d:" % i if (i in targets or i in gnu_only) else ""
            lab = "L%d:" % i if i in targets else ""
            if i in targets:
                o_lab = ("L%d" if rng.random() < 0.2 else "L%d:") % i   # the colon is optional
            else:
                o_lab = ""
            if rng.random() < 0.1:
                o_line = "\t" + o_line.lstrip(" ").replace(" ", "\t", 1)
            r = rng.random()
            if r < 0.04:
                o_line += " ; comment"
            elif r < 0.06:
                o_line += "  // comment"
            if (not o_lab and join_next and ours[-1].find(";") < 0
                    and ours[-1].find("//") < 0):
                # Two statements on one line, separated by ":".
                it.ours_line = len(ours)
                ours[-1] += " :" + o_line
            else:
                it.ours_line = len(ours) + 1
                ours.append(o_lab + o_line)
            # Not after MOVW: its operand reader takes a ":" after a register
            # as the pair form r1:r0, so MOVW r2, r4 : NOP reads "NOP" as the
            # low register and fails.
            join_next = it.kind == "fixed" and it.form != "MOVW" and rng.random() < 0.05
            it.gnu_line = len(gnu) + 1
            gnu.append(glab + " " + g_lines[0])
            gnu.extend(" " + s for s in g_lines[1:])
            it.avra_line = len(avra) + 1
            avra.append(lab + " " + a_lines[0])
            avra.extend(" " + s for s in a_lines[1:])
        self._ours_body = ours
        self._gnu = gnu
        self._avra = avra

    def split_output(self):
        """Whether the krv text writes two files.  A far region placed above
        128 KB is written by a request of its own, so that neither request
        copies more than the 131,073 bytes an output request is sure to take;
        otherwise one request writes the whole image."""
        return self.far_high

    def krv_text(self, bin_name="out.bin"):
        """The krv source.  It writes the image to bin_name; when
        split_output() is true, the body (0 up to the ORG) goes to bin_name
        and the far region to "hi_" + bin_name."""
        if not hasattr(self, "_ours_body"):
            self._render()
        lines = list(self._ours_body)
        if self.split_output():
            lines[self._body_out_line] = ' OUTPUT_BIN "%s", 0, $' % bin_name
            lines.append(' OUTPUT_BIN "hi_%s", 0x%X, $-0x%X' % (bin_name, self.far_org,
                                                              self.far_org))
        else:
            lines.append(' OUTPUT_BIN "%s", 0, $' % bin_name)
        return "\n".join(lines) + "\n"

    def gnu_text(self):
        if not hasattr(self, "_gnu"):
            self._render()
        return "\n".join(self._gnu) + "\n"

    def avra_text(self):
        if not hasattr(self, "_avra"):
            self._render()
        return "\n".join(self._avra) + "\n"

    def form_counts(self):
        c = collections.Counter()
        for it in self.items:
            if it.kind == "org":
                continue
            if it.kind == "cond":
                c[it.form + (" extended" if it.long else " short")] += 1
            elif it.kind == "auto":
                c[it.form + (" long" if it.long else " short")] += 1
            else:
                c[it.form] += 1
        return c

    def instruction_count(self):
        return sum(1 for it in self.items if it.kind != "org")


def _pick_forms(mix, table):
    if mix == "typical":
        return [(f, TYPICAL[f]) for f, _ in table]
    return list(table)


def _generate_region(g, n, table, items):
    fns = [f for f, _ in table]
    weights = [w for _, w in table]
    # ORG does not end the watch of a skip: the far region starts after the
    # body's last instruction as far as krv's checks go.
    last = [it for it in items[-2:] if it.kind != "org"]
    prev_skip = bool(last) and last[-1].skip
    produced = 0
    while produced < n:
        f = g.rng.choices(fns, weights)[0]
        it = f(g, prev_skip)
        if it is None:
            continue
        items.append(it)
        prev_skip = it.skip
        produced += 1


def _prefix(items, lo, hi):
    """Addresses of items lo..hi-1 relative to item lo, with every automatic
    branch short (low) and long (high), as lists of length hi-lo+1."""
    low, high = [0], [0]
    for it in items[lo:hi]:
        s = it.size if it.kind not in ("abs",) else 4
        big = 4 if it.kind in ("cond", "auto", "abs") else s
        low.append(low[-1] + s)
        high.append(high[-1] + big)
    return low, high


def _choose_label(rng, i, lo, hi, low, high, dist_lo, dist_hi, hard):
    """A target item in [lo, hi) whose distance from item i, with all
    automatic branches short, lies in dist_lo..dist_hi bytes (either
    direction), and whose worst-case offset stays within hard (or None).
    Returns the item index or None."""
    k = i - lo
    for _ in range(12):
        forward = rng.random() < 0.5
        d = rng.randint(dist_lo, dist_hi)
        want = low[k] + d if forward else low[k] - d
        j = bisect.bisect_left(low, want)
        if j >= len(low) - 1:
            j = len(low) - 2
        if j < 0:
            continue
        if j == k and dist_lo > 0:
            continue
        dmin = low[j] - low[k]
        if not (dist_lo <= abs(dmin) <= dist_hi):
            continue
        if hard is not None:
            # offset = target - (pc + 2); worst case with everything between long.
            if j > k:
                worst = high[j] - high[k] - 2
            else:
                worst = -(high[k] - high[j]) - 2
            if not (hard[0] <= worst <= hard[1]):
                continue
        return lo + j
    return None


SELF_EDGES = {
    # kind: distances from "$" (offset + 2) at the edges of the short reach
    "cond": [128, 130, -126, -128, 2, 0],
    "bbs": [128, -126, 2, 0],
    "rel": [4096, -4094, 2, 0],
    "auto": [4096, 4098, -4094, -4096, 2, 0],
}


def _resolve(rng, items, regions, far_org):
    """Give every jump item a target of the sort it asked for."""
    (b_lo, b_hi), (f_lo, f_hi) = regions
    low_b, high_b = _prefix(items, b_lo, b_hi)
    low_f, high_f = _prefix(items, f_lo, f_hi)
    for i, it in enumerate(items):
        if it.aim is None:
            continue
        in_far = i >= f_lo
        lo, hi, low, high = (f_lo, f_hi, low_f, high_f) if in_far else (b_lo, b_hi, low_b, high_b)
        base_min = (far_org if in_far else 0) + low[i - lo]   # lowest possible own address
        aim = it.aim
        target = None
        if aim == "farlabel":
            # The other region: always beyond 4 KB.
            other = list(range(b_lo, b_hi)) if in_far else list(range(f_lo, f_hi))
            if other:
                target = ("L", rng.choice(other))
        elif aim in ("near", "mid", "far"):
            if it.kind == "bbs":
                rng_d, hard = (0, 100), (-128, 127)
            elif it.kind == "rel":
                rng_d, hard = ((0, 120) if aim == "near" else (130, 3800)), (-4096, 4095)
            elif it.kind == "cond":
                rng_d, hard = ((0, 110) if aim == "near" else (140, 3600)), (-4094, 4096)
            else:
                rng_d, hard = ((0, 120) if aim == "near" else (130, 3800)), None
            j = _choose_label(rng, i, lo, hi, low, high, rng_d[0], rng_d[1], hard)
            if j is None:
                j = _choose_label(rng, i, lo, hi, low, high, 0, 60, hard)
            if j is not None:
                target = ("L", j)
        elif aim == "number":
            target = ("A", rng.choice([0, 2, 0x1234, 0x3FFFE, 0x7FFFFE,
                                       2 * rng.randrange(0x400000)]))
        if target is None and aim in ("self-edge", "self", "self-long", "self-short", "near",
                                       "mid", "far", "farlabel"):
            k = None
            for _ in range(20):
                if aim == "self-edge":
                    k = rng.choice(SELF_EDGES[it.kind if it.kind in SELF_EDGES else "rel"])
                elif aim == "self-long":
                    k = rng.choice([1, -1]) * 2 * rng.randint(2049, 15000)
                elif aim == "self-short":
                    k = 2 * rng.randint(-63, 64)
                elif it.kind in ("cond",):
                    k = 2 * rng.randint(-2040, 2040)
                elif it.kind == "bbs":
                    k = 2 * rng.randint(-63, 64)
                elif it.kind == "abs":
                    k = 2 * rng.randint(-4000, 4000)
                else:
                    k = 2 * rng.randint(-2047, 2048)
                if base_min + k >= 0:
                    break
                k = None
            if k is None:
                k = 2
            target = ("S", k)
        it.target = target
        it.aim = None


def generate(seed, count, device="m2560", mix="uniform", far_high=False):
    """One program of about count instructions for the device (a key of
    DEVICES).  Its texts come from krv_text(), gnu_text() and avra_text().

    The far region normally starts some 4 KB after the body; with far_high it
    lies above 128 KB (0x20000 to 0x3E000), so that the long jumps and calls
    to it need the high bits of the word address."""
    dev = DEVICES[device]
    rng = random.Random(seed)
    g = Gen(rng, dev)
    # A few register aliases for the krv text.
    alias_regs = rng.sample(range(32), 6)
    for n, r in enumerate(alias_regs):
        g.aliases[r] = "rv%d" % n
    table = _pick_forms(mix, FORMS)
    items = []
    _generate_region(g, count, table, items)
    body_hi = len(items)
    _, high_b = _prefix(items, 0, body_hi)
    far_n = max(6, count // 40)
    far_org = (high_b[-1] + 4200 + 2 * rng.randrange(1000)) & ~1
    if far_high:
        far_org = max(far_org, 2 * rng.randrange(0x10000, 0x1F000))
    if far_org + 4 * far_n > 0x40000:
        raise GenerationError("%d instructions do not fit the code area" % count)
    org = Item("org", "ORG", far_org)
    items.append(org)
    f_lo = len(items)
    _generate_region(g, far_n, _pick_forms(mix, FAR_FORMS), items)
    _resolve(rng, items, [(0, body_hi), (f_lo, len(items))], far_org)
    uses_port_dir = any(it.form.startswith(("SIP", "SOP")) for it in items)
    prog = Program(seed, dev, items, far_org, g.aliases, uses_port_dir, rng.choice(dev.names))
    prog.far_high = far_high
    prog.layout()
    prog.check()
    return prog


def krv_source(seed, count, device="m2560", mix="uniform", bin_name="out.bin"):
    return generate(seed, count, device, mix).krv_text(bin_name)


def gnu_source(seed, count, device="m2560", mix="uniform"):
    return generate(seed, count, device, mix).gnu_text()


def avra_source(seed, count, device="m2560", mix="uniform"):
    return generate(seed, count, device, mix).avra_text()


# ---------------------------------------------------------------------------
# Assembling and comparing.

LINKER_SCRIPT = "SECTIONS { .text 0 : { *(.text) } }\n"


class ToolFailure(Exception):
    pass


def _run(cmd, cwd, timeout=120):
    return subprocess.run(cmd, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=timeout)


def _decode(b):
    return b.decode("latin-1")


def _with_lines(messages, text, pattern_name):
    """Tool messages followed by the source lines they name."""
    lines = text.split("\n")
    out = []
    for m in messages.splitlines():
        out.append("    " + m)
        hit = re.search(pattern_name, m)
        if hit:
            n = int(hit.group(1))
            if 1 <= n <= len(lines):
                out.append("      > %5d: %s" % (n, lines[n - 1]))
    return "\n".join(out)


def assemble_krv(krv, prog, work):
    src = os.path.join(work, "t.asm")
    with open(src, "w", encoding="latin-1", newline="\n") as fh:
        fh.write(prog.krv_text("out.bin"))
    p = _run([krv, "t.asm"], work)
    out, err = _decode(p.stdout), _decode(p.stderr)
    binp = os.path.join(work, "out.bin")
    if "Assembled: " not in out or not os.path.exists(binp):
        msgs = "\n".join(l for l in (out + err).splitlines() if " : error: " in l or "ABORT" in l)
        raise ToolFailure("krv did not assemble the program (exit %d):\n%s" % (
            p.returncode, _with_lines(msgs or (out + err), prog.krv_text("out.bin"),
                                      r"t\.asm:\s*(\d+)")))
    with open(binp, "rb") as fh:
        image = fh.read()
    if prog.split_output():
        with open(os.path.join(work, "hi_out.bin"), "rb") as fh:
            high = fh.read()
        image = image + b"\xff" * (prog.far_org - len(image)) + high
    return image


def assemble_gnu(prog, work):
    with open(os.path.join(work, "t.s"), "w", newline="\n") as fh:
        fh.write(prog.gnu_text())
    with open(os.path.join(work, "t.x"), "w") as fh:
        fh.write(LINKER_SCRIPT)
    steps = [
        ["avr-as", "-mmcu=" + prog.device.mcu, "-o", "t.o", "t.s"],
        ["avr-ld", "-m", prog.device.emulation, "-T", "t.x", "-o", "t.elf", "t.o"],
        ["avr-objcopy", "-O", "binary", "-j", ".text", "t.elf", "t.bin"],
    ]
    for cmd in steps:
        p = _run(cmd, work)
        errs = _decode(p.stderr)
        if p.returncode != 0:
            # avr-as also warns about undefined pointer combinations such as
            # ld r26,X+: only the errors are of interest.
            shown = "\n".join(l for l in errs.splitlines() if "Warning" not in l) or errs
            raise ToolFailure("%s failed:\n%s" % (cmd[0], _with_lines(
                shown, prog.gnu_text(), r"t\.s:(\d+):")))
    with open(os.path.join(work, "t.bin"), "rb") as fh:
        return fh.read()


def read_intel_hex(path):
    mem = {}
    base = 0
    with open(path) as fh:
        for line in fh:
            line = line.strip()
            if not line.startswith(":"):
                continue
            raw = bytes.fromhex(line[1:])
            n, addr, rtype = raw[0], (raw[1] << 8) | raw[2], raw[3]
            data = raw[4:4 + n]
            if rtype == 0:
                for k, b in enumerate(data):
                    mem[base + addr + k] = b
            elif rtype == 1:
                break
            elif rtype == 2:
                base = ((data[0] << 8) | data[1]) << 4
            elif rtype == 4:
                base = ((data[0] << 8) | data[1]) << 16
    if not mem:
        return b""
    top = max(mem) + 1
    return bytes(mem.get(a, 0xFF) for a in range(top))


def assemble_avra(prog, work):
    with open(os.path.join(work, "a.asm"), "w", newline="\n") as fh:
        fh.write(prog.avra_text())
    p = _run(["avra", "a.asm"], work)
    text = _decode(p.stdout) + _decode(p.stderr)
    if p.returncode != 0 or not os.path.exists(os.path.join(work, "a.hex")):
        msgs = "\n".join(l for l in text.splitlines() if "rror" in l)
        raise ToolFailure("avra failed:\n%s" % _with_lines(msgs or text, prog.avra_text(),
                                                           r"a\.asm\((\d+)\)"))
    return read_intel_hex(os.path.join(work, "a.hex"))


def _words(b, lo, hi):
    out = []
    for a in range(lo, hi, 2):
        if a + 1 < len(b):
            out.append("%04X" % (b[a] | (b[a + 1] << 8)))
        elif a < len(b):
            out.append("%02X??" % b[a])
        else:
            out.append("----")
    return " ".join(out) if out else "-"


def compare(prog, ours, theirs, name, their_text, their_line_attr, limit=8):
    """None when equal, else a report naming offsets, words and source lines."""
    if ours == theirs:
        return None
    ours_lines = prog.krv_text("out.bin").split("\n")
    their_lines = their_text.split("\n")
    rep = ["%s and krv differ (%s %d bytes, krv %d bytes):" % (name, name, len(theirs), len(ours))]
    shown = 0
    for it in prog.items:
        if it.kind == "org":
            continue
        lo, hi = it.addr, it.addr + prog.item_size(it)
        if ours[lo:hi] == theirs[lo:hi]:
            continue
        shown += 1
        if shown > limit:
            break
        tl = getattr(it, their_line_attr)
        n_their = len(_their_span(it))
        rep.append("  offset 0x%05X  %s %-14s krv %-14s [%s]" % (
            lo, name, _words(theirs, lo, hi), _words(ours, lo, hi), it.form))
        rep.append("      krv  %5d: %s" % (it.ours_line, ours_lines[it.ours_line - 1].strip()))
        for k in range(n_their):
            rep.append("      %-4s %5d: %s" % (name, tl + k, their_lines[tl - 1 + k].strip()))
    if shown == 0:
        rep.append("  (the differing bytes lie outside every instruction: image lengths "
                   "%d and %d)" % (len(theirs), len(ours)))
    elif shown > limit:
        rep.append("  ... more differences follow")
    return "\n".join(rep)


def _their_span(it):
    if it.kind == "fixed":
        return it.gnu
    if it.kind == "cond" and it.long:
        return [0, 0]
    return [0]


def check_seed(krv, seed, count, device, mix, use_avra, keep):
    """Returns (ok, counts, message)."""
    try:
        prog = generate(seed, count, device, mix, far_high=(seed % 3 == 0))
    except GenerationError as e:
        return False, collections.Counter(), "seed %d: generator: %s" % (seed, e)
    work = tempfile.mkdtemp(prefix="krv-gnu-%d-" % seed)
    try:
        problems = []
        try:
            ours = assemble_krv(krv, prog, work)
        except ToolFailure as e:
            problems.append(str(e))
            ours = None
        try:
            gnu = assemble_gnu(prog, work)
        except ToolFailure as e:
            problems.append(str(e))
            gnu = None
        if ours is not None and gnu is not None:
            d = compare(prog, ours, gnu, "GNU", prog.gnu_text(), "gnu_line")
            if d:
                problems.append(d)
        avra_note = ""
        if use_avra:
            try:
                av = assemble_avra(prog, work)
                if ours is not None:
                    d = compare(prog, ours, av, "avra", prog.avra_text(), "avra_line")
                    if d:
                        problems.append(d)
                avra_note = ", avra"
            except ToolFailure as e:
                problems.append(str(e))
        head = "seed %d (%s): %d instructions, %d bytes, compared with GNU%s" % (
            seed, prog.device.cpu_name, prog.instruction_count(), prog.end, avra_note)
        if keep:
            dest = os.path.join(keep, "seed%d" % seed)
            shutil.rmtree(dest, ignore_errors=True)
            shutil.copytree(work, dest)
        if problems:
            return False, collections.Counter(), head + ": MISMATCH\n" + "\n".join(problems)
        return True, prog.form_counts(), head + ": ok"
    finally:
        shutil.rmtree(work, ignore_errors=True)


def _print_counts(counts):
    print("instructions compared per form:")
    names = sorted(counts)
    width = max(len(n) for n in names) + 7
    cols = max(1, 100 // width)
    for k in range(0, len(names), cols):
        print("  " + "".join("%-*s" % (width, "%s %d" % (n, counts[n])) for n in names[k:k + cols]))
    print("total %d instructions in %d forms" % (sum(counts.values()), len(counts)))


def main(argv=None):
    ap = argparse.ArgumentParser(description="krv against GNU avr-as on random instruction streams")
    ap.add_argument("krv")
    ap.add_argument("--seeds", type=int, default=7, help="number of seeds (programs)")
    ap.add_argument("--first-seed", type=int, default=1)
    ap.add_argument("--count", type=int, default=500, help="instructions per program")
    ap.add_argument("--device", choices=sorted(DEVICES), help="one device for every seed "
                    "(default: the seeds take the devices in turn)")
    ap.add_argument("--mix", choices=["uniform", "typical"], default="uniform")
    ap.add_argument("--no-avra", action="store_true", help="do not compare with avra")
    ap.add_argument("--keep", metavar="DIR", help="keep each seed's sources and images in DIR")
    args = ap.parse_args(argv)

    missing = [t for t in ("avr-as", "avr-ld", "avr-objcopy") if shutil.which(t) is None]
    if missing:
        print("skipped: %s not installed (Debian package binutils-avr)" % ", ".join(missing))
        return 77
    if not (os.path.isfile(args.krv) and os.access(args.krv, os.X_OK)):
        print("error: krv binary %s not found" % args.krv, file=sys.stderr)
        return 2
    krv = os.path.abspath(args.krv)
    use_avra = not args.no_avra and shutil.which("avra") is not None
    if not use_avra and not args.no_avra:
        print("note: avra not installed, comparing with GNU only")
    if args.keep:
        os.makedirs(args.keep, exist_ok=True)

    totals = collections.Counter()
    passed = failed = 0
    for seed in range(args.first_seed, args.first_seed + args.seeds):
        device = args.device or DEVICE_ROTATION[(seed - 1) % len(DEVICE_ROTATION)]
        ok, counts, msg = check_seed(krv, seed, args.count, device, args.mix, use_avra,
                                     args.keep)
        print(msg)
        sys.stdout.flush()
        if ok:
            passed += 1
            totals.update(counts)
        else:
            failed += 1
    if totals:
        _print_counts(totals)
    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 and passed > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
