#!/usr/bin/env python3
"""Hostile and huge inputs, run end to end through krv.

Usage: hostile.py KRV [--only NAME] [--sanitized]

Each case generates its files in a fresh temporary directory, runs krv with a
time limit, and checks the exact exit status, the lines it must print, that no
output file is left behind, and that the run stayed within 10 seconds and
1 GiB of resident memory. Inputs too large for a case file live here.
--sanitized (a build with sanitizers, many times slower) leaves out the cases
whose stop comes only after millions of steps.
"""
import os
import random
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time

TIME_LIMIT = 10.0
# The sanitizer build is several times slower, and on a busy machine more so:
# its runs are held to a multiple of the limit, which still catches work that
# grows out of bounds.
SANITIZED_TIME_FACTOR = 4
MEMORY_LIMIT_KB = 1024 * 1024


def summary(errors, redef=0, undef=0):
    return f"nErrors = {errors} nRedef = {redef} nUndef = {undef}"


CASES = []


def case(name, files, expect_exit, stderr_has=(), stderr_exact=None, args=None, absent=("o.bin",),
         last_prefix=None, long_stop=False, setup=None, during=None, check=None, stdout_exact=None,
         unprivileged=False, budget_mib=None, limit_as_mib=None, release_only=False, stdout_to=None):
    """One run. setup(work) makes what files cannot hold (pipes, sparse files,
    modes, links) before the run, during(work) acts while krv runs, and
    check(work) returns a problem found after it, or None. unprivileged runs
    krv as "nobody" when the tests run as root (modes mean nothing to root).
    budget_mib bounds the peak resident memory of an optimised build, and
    limit_as_mib its address space (sanitizers reserve terabytes of it: those
    cases are release_only, like the ones that only a fast build reaches).
    expect_exit may be a tuple of the statuses allowed; stdout_to sends
    standard output to that file instead of a pipe."""
    CASES.append(dict(name=name, files=files, exit=expect_exit, has=list(stderr_has), exact=stderr_exact,
                      args=args, absent=absent, last_prefix=last_prefix, long_stop=long_stop or release_only,
                      setup=setup, during=during, check=check, stdout=stdout_exact, unprivileged=unprivileged,
                      budget=budget_mib, limit_as=limit_as_mib, stdout_to=stdout_to))


def out_bin():
    return '        OUTPUT_BIN "o.bin", 0, 4\n'


rng = random.Random(20261220)

case("random bytes", {"t.asm": bytes(rng.randrange(256) for _ in range(65536)) + out_bin().encode()},
     1, last_prefix="nErrors = ")
case("NUL bytes inside lines", {"t.asm": b"        DB 1\x00\x002\n" + out_bin().encode()},
     1, stderr_exact=["t.asm:    1  : error: Syntax Error", summary(1)])
case("a 10 MB single line", {"t.asm": lambda: b"; " + b"x" * (10 * 1024 * 1024) + b"\n        DB 1\n" + out_bin().encode()},
     0, stderr_exact=[summary(0)], absent=())
case("a 100 MB source", {"t.asm": lambda: b"; a comment line that is padded to forty bytes\n" * (100 * 1024 * 1024 // 48)
                         + out_bin().encode()}, 0, stderr_exact=[summary(0)], absent=())
case("a label of 100,000 characters", {"t.asm": b"a" * 100000 + b":\n        DB 1\n" + out_bin().encode()},
     0, stderr_exact=[summary(0)], absent=())
case("parentheses nested 1,000,000 deep",
     {"t.asm": b"        DB " + b"(" * 1000000 + b"1" + b")" * 1000000 + b"\n" + out_bin().encode()},
     1, stderr_exact=["t.asm:    1  : error: Ran out of resources - endless loop?", summary(1)])
case("prefixes chained 1,000,000 deep", {"t.asm": b"        DB " + b"-" * 1000000 + b"1\n" + out_bin().encode()},
     1, stderr_exact=["t.asm:    1  : error: Ran out of resources - endless loop?", summary(1)])
case("IF nested 100,000 deep", {"t.asm": b"        IF 1\n" * 100000 + b"        DB 1\n" + b"        ENDIF\n" * 100000
                                + out_bin().encode()}, 0, stderr_exact=[summary(0)], absent=())
case("40 distinct include files in a chain",
     dict({"t.asm": b'        INCLUDE "f0.inc"\n'},
          **{f"f{i}.inc": f'        INCLUDE "f{i + 1}.inc"\n'.encode() for i in range(40)}),
     1, stderr_exact=["f31.inc:    1  : error: Internal Error! Karvo has screwed up :(", summary(1)])
case("300 nested includes of distinct files: the source table holds 33",
     dict({"t.asm": b'        INCLUDE "f0.inc"\n'},
          **{f"f{i}.inc": f'        INCLUDE "f{i + 1}.inc"\n'.encode() for i in range(300)}),
     1, stderr_exact=["f31.inc:    1  : error: Internal Error! Karvo has screwed up :(", summary(1)])
case("300 nested includes of the same two files",
     {"t.asm": b'        INCLUDE "a.inc"\n', "a.inc": b'        INCLUDE "b.inc"\n', "b.inc": b'        INCLUDE "a.inc"\n'},
     1, stderr_exact=["b.inc:    1  : error: Syntax Error", summary(1)])
case("a directory given as the source", {"d/x": b""}, 2, stderr_exact=[' Source file "d" not found'], args=["d"])
case("a directory given to INCLUDE_BIN", {"t.asm": b'        INCLUDE_BIN "d"\n', "d/x": b""},
     1, stderr_exact=["t.asm:    1  : error: Syntax Error",
                      't.asm:    1  : note: no file "d" was found: the name is read as written, from the directory krv runs in',
                      summary(1)])
def names_of_one_crc(count_log2=16, length=48):
    """Names of 'a' and 'b' whose CRC-32 (the keyword table's hash: reflected
    0xEDB88320, seeded with ~length, no final inversion) is one value. The CRC
    is affine, so flipping 'a' to 'b' at position i changes it by a fixed D_i,
    and every set of positions whose D_i cancel keeps it: such sets form the
    null space of a 32 x length matrix over GF(2)."""
    def crc(data, init):
        c = init
        for byte in data:
            c ^= byte
            for _ in range(8):
                c = (c >> 1) ^ 0xEDB88320 if c & 1 else c >> 1
        return c
    deltas = []
    for i in range(length):
        m = bytearray(length)
        m[i] = ord("a") ^ ord("b")
        deltas.append(crc(m, 0))
    # Gaussian elimination on the columns D_i; each free column gives a
    # null-space vector (a set of positions).
    pivots = {}  # pivot bit -> (reduced value, set of positions as a bit mask)
    basis = []
    for i, d in enumerate(deltas):
        mask = 1 << i
        for bit in sorted(pivots, reverse=True):
            if d >> bit & 1:
                pd, pm = pivots[bit]
                d ^= pd
                mask ^= pm
        if d == 0:
            basis.append(mask)
        else:
            pivots[d.bit_length() - 1] = (d, mask)
    basis = basis[:count_log2]
    assert len(basis) == count_log2
    names = []
    for k in range(1 << count_log2):
        flips = 0
        for j, b in enumerate(basis):
            if k >> j & 1:
                flips ^= b
        names.append(bytes(ord("b") if flips >> i & 1 else ord("a") for i in range(length)))
    seed = 0xFFFFFFFF ^ length
    assert len({crc(n, seed) for n in names[:64]}) == 1
    return names


case("65,536 labels that share one CRC-32", {"t.asm": lambda: b"".join(n + b":\n" for n in names_of_one_crc())
                                             + b"        DB 1\n" + out_bin().encode()},
     0, stderr_exact=[summary(0)], absent=())
case("labels that oscillate forever", {"t.asm": b"        ORG 2 - here\nhere:   DB 1\n" + out_bin().encode()},
     1, stderr_exact=[summary(0, 1, 0)])
case("a macro that calls itself", {"t.asm": b"m       MACRO ()\n        m()\n        MEND\n        m()\n"},
     1, stderr_exact=["t.asm:    2  : error: Ran out of resources - endless loop?", "ABORTED!"])
# Sources of a mebibyte and more are read through a mapping of the file; the
# lexer reads a few bytes past a name, so the text's end must never meet the
# end of the mapping. A source ending in a name without a line end, with the
# last page full, nearly full and with room to spare.
def sized_source(size):
    tail = b"        NOP"
    body = b";" + b"x" * 70 + b"\n"
    head = body * ((size - len(tail)) // len(body))
    return head + b";" * (size - len(tail) - len(head) - 1) + b"\n" + tail


for size in (1 << 20, (1 << 20) + 4096 - 10, (1 << 20) + 4096 - 20):
    case(f"a source of {size} bytes ending in a name", {"t.asm": sized_source(size)}, 0,
         stderr_exact=[summary(0)], absent=())
    assert len(CASES[-1]["files"]["t.asm"]) == size


# Found by fuzzing: the arguments name the macro's parameters again, so the
# substitutions multiply while they nest only a few deep. The run stops after
# 10,000,000 substitutions in the pass (about a second in an optimised build).
case("macro arguments that substitute into each other without end",
     {"t.asm": b"m       MACRO (a, b\x00\x00\nm1\nED DS_I  MEND  m\n\n    m((1, B\na:PBCT\na: \x00!), 3)\n\n"},
     1, stderr_exact=["t.asm:    5  : error: Ran out of resources - endless loop?"] * 14 + ["ABORTED!"],
     long_stop=True)
for opener, closer in (("LOOP 1", "LEND"), ("REPEAT", "UNTIL 1"), ("WHILE n", "WEND"), ("FOR v = 1 TO 1", "NEXT")):
    case(f"256 nested {opener.split()[0]} blocks",
         {"t.asm": ("n = 1\n" + f"        {opener}\n" * 256 + "n = 0\n" + f"        {closer}\n" * 256).encode()},
         1, stderr_has=["t.asm:  257  : error: Ran out of resources - endless loop?"])
case("more than 65,536 conditional branches",
     # 140,000 bytes of code: more than the default ATmega128's flash holds.
     {"t.asm": b'        SETCPU "m2560"\n' + b"        BRNE $\n" * 70000 + out_bin().encode()}, 0,
     stderr_exact=[summary(0)], absent=())
case("254 output file names",
     {"t.asm": b"".join(f'        OUTPUT_BIN "f{i}.bin", 0, 1\n'.encode() for i in range(254))},
     1, stderr_exact=["t.asm:  254  : error: Ran out of resources - endless loop?", summary(1)],
     absent=("f0.bin", "f253.bin"))
case("an output file name that is a directory", {"t.asm": b'        OUTPUT_BIN "d", 0, 1\n', "d/x": b""},
     3, stderr_has=['Cannot write "d": Is a directory'])
case("an output directory that cannot be created", {"t.asm": b'        OUTPUT_BIN "f/sub/o.bin", 0, 1\n', "f": b"x"},
     3, stderr_has=['Cannot write "f/sub/o.bin": Not a directory'])
case("a UTF-16 source with an odd byte count", {"t.asm": b"\xff\xfe" + "        DB 7\n".encode("utf-16-le")
                                                 + b"\x00"}, 0, stderr_exact=[summary(0)], absent=())
case("every number literal malformed in every base",
     {"t.asm": b"        DB 08\n        DB 19q\n        DB 102b\n        DB 1AB\n        DB 1A\n        DB 0xG\n"
               b"        DB $\n        DB %2\n        DB 0rQ\n        DB 'ab'\n        DB \"open\n"},
     1, stderr_has=["t.asm:    1  : error: Syntax Error", "t.asm:   11  : error: Illegal String"])


# Files that cannot be read. A source file that exists but cannot be read is
# never assembled as an empty text; an INCLUDE reads regular files only and
# says why it cannot read one.
def sparse(name, size, head=b""):
    def make(work):
        with open(os.path.join(work, name), "wb") as f:
            f.write(head)
            f.truncate(size)
    return make


def unchanged(name, data):
    def look(work):
        try:
            with open(os.path.join(work, name), "rb") as f:
                got = f.read()
        except OSError as e:
            return f"{name}: {e.strerror}"
        return None if got == data else f"{name} holds {got[:16]!r}"
    return look


OLD = b"old contents"
case("a first source without read permission",
     {"t.asm": b"        DB 1\n" + out_bin().encode(), "o.bin": OLD}, 2,
     stderr_exact=[' Source file "t.asm" cannot be read: Permission denied'], stdout_exact=[],
     setup=lambda work: os.chmod(os.path.join(work, "t.asm"), 0), unprivileged=True, absent=(),
     check=unchanged("o.bin", OLD))
case("a first source of 4 GiB", {}, 2, setup=sparse("t.asm", 4 << 30, b"        DB 1\n"),
     stderr_exact=[' Source file "t.asm" cannot be read: File too large (more than 1 GiB)'], stdout_exact=[])
# A line longer than 2 GiB was dropped silently: the file is refused at once.
case("a first source of 2 GiB whose comment line holds nearly all of it", {}, 2,
     setup=sparse("t.asm", (2 << 30) + 100, b"        DB 1,2,3\n; "),
     stderr_exact=[' Source file "t.asm" cannot be read: File too large (more than 1 GiB)'])
case("a first source one byte over 1 GiB", {}, 2, setup=sparse("t.asm", (1 << 30) + 1, b"        DB 1\n"),
     stderr_exact=[' Source file "t.asm" cannot be read: File too large (more than 1 GiB)'])
case("INCLUDE of devices, a pipe, a directory, an unreadable and a 5 GiB file",
     {"t.asm": b'        INCLUDE "/dev/zero"\n        INCLUDE "fifo"\n        INCLUDE "d"\n'
               b'        INCLUDE "secret.inc"\n        INCLUDE "big.inc"\n        INCLUDE "/dev/null"\n'
               b'        INCLUDE "none.inc"\n' + out_bin().encode(),
      "secret.inc": b"        DB 1\n", "d/x": b""}, 1,
     setup=lambda work: (os.mkfifo(os.path.join(work, "fifo")), os.chmod(os.path.join(work, "secret.inc"), 0),
                         sparse("big.inc", 5 << 30)(work)),
     unprivileged=True,
     stderr_exact=['t.asm:    1  : error: File cannot be read : "/dev/zero": Not a regular file',
                   't.asm:    2  : error: File cannot be read : "fifo": Not a regular file',
                   't.asm:    3  : error: File cannot be read : "d": Is a directory',
                   't.asm:    4  : error: File cannot be read : "secret.inc": Permission denied',
                   't.asm:    5  : error: File cannot be read : "big.inc": File too large (more than 1 GiB)',
                   't.asm:    6  : error: File cannot be read : "/dev/null": Not a regular file',
                   't.asm:    7  : error: File not found : "none.inc"', summary(7)])
# INCLUDE_BIN reads only the bytes it takes: 16 bytes of an 8 GiB file, and
# 1 GiB at the program counter of which only the image's part is read.
case("16 bytes from the middle of an 8 GiB file",
     {"t.asm": b'        INCLUDE_BIN "huge.bin", 0, 16, 0x100000000\n        OUTPUT_BIN "o.bin", 0, 4\n'}, 0,
     setup=sparse("huge.bin", 8 << 30), stderr_exact=[summary(0)], absent=(), check=unchanged("o.bin", bytes(4)))
case("1 GiB of a file at the program counter",
     {"t.asm": b'        OUTPUT_BIN "o.bin", 0x100000, 4\n        SEGMENT big = 0x100000, 0x40000000\n'
               b'        SEGMENT big\n        INCLUDE_BIN "gig.bin"\nend:\n        IF end <> 0x40100000\n'
               b'        KARVOERROR "end"\n        ENDIF\n'}, 0,
     setup=sparse("gig.bin", 1 << 30), stderr_exact=[summary(0)], absent=(), check=unchanged("o.bin", bytes(4)))


def running(proc):
    """Whether krv still runs, without reaping it (the run waits for it with wait4)."""
    try:
        with open(f"/proc/{proc.pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


# A source is read into memory, not mapped: truncating it while krv runs
# changes nothing (a mapped text ended the run with SIGBUS).
def truncate_soon(name):
    def act(work, proc):
        # Once krv has read the file, or mapped it, it is cut to nothing.
        path = os.path.join(work, name)
        size = os.path.getsize(path)
        deadline = time.monotonic() + 2
        while time.monotonic() < deadline and running(proc):
            try:
                with open(f"/proc/{proc.pid}/io") as f:
                    read = int(next(line for line in f if line.startswith("rchar:")).split()[1])
                with open(f"/proc/{proc.pid}/maps") as f:
                    mapped = path in f.read()
            except (OSError, StopIteration, ValueError):
                break
            if read >= size or mapped:
                break
            time.sleep(0.002)
        os.truncate(path, 0)
    return act


case("a source truncated while it is assembled",
     {"t.asm": b"n = 0\n        LOOP 100000\nn = n + 1\n        LEND\n"
               + (b";" + b"x" * 70 + b"\n") * 30000 + b";" * 1000 + b"\n        DB 1\n" + out_bin().encode()},
     0, stderr_exact=[summary(0)], absent=(), during=truncate_soon("t.asm"), check=unchanged("o.bin", b"\x01\xff\xff\xff"))
# Reading a source takes at most five times its size plus 64 MiB, whatever
# its lines: 100 MiB of empty lines, and 8 MiB of short lines or of lines of
# one-character items, the most that the items recorded for later passes
# may cost.
case("100 MiB of empty lines", {"t.asm": lambda: b"\n" * (100 << 20) + out_bin().encode()}, 0,
     stderr_exact=[summary(0)], absent=(), budget_mib=5 * 100 + 64,
     release_only=True)
case("8 MiB of short lines", {"t.asm": lambda: b"n=0\n" * (2 << 20)}, 0, stderr_exact=[summary(0)], absent=(),
     budget_mib=5 * 8 + 64, release_only=True)
case("8 MiB of lines of one-character items",
     {"t.asm": lambda: (b"n = " + b"0+" * 1000 + b"0\n") * ((8 << 20) // 2006)}, 0, stderr_exact=[summary(0)], absent=(),
     budget_mib=5 * 8 + 64, release_only=True)


# Outputs. A link stays and the file it names is replaced; a device or a pipe
# is written in place, not replaced by a regular file.
def read(work, name):
    with open(os.path.join(work, name), "rb") as f:
        return f.read()


def link_kept(work):
    if not os.path.islink(os.path.join(work, "o.bin")):
        return "o.bin is no longer a link"
    return unchanged("real/o.bin", b"\x01\xff\xff\xff")(work)


case("an output name that is a symbolic link", {"t.asm": b"        DB 1\n" + out_bin().encode(), "real/o.bin": OLD},
     0, stderr_exact=[summary(0)], absent=(), setup=lambda work: os.symlink("real/o.bin", os.path.join(work, "o.bin")),
     check=link_kept)


def pipe_with_reader(work):
    path = os.path.join(work, "pipe")
    os.mkfifo(path)
    os.chmod(path, 0o666)
    # Opened for reading before krv runs, and read after it has ended.
    pipe_with_reader.fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)


def pipe_written(work):
    try:
        got = os.read(pipe_with_reader.fd, 100)
    except BlockingIOError:
        got = b""
    os.close(pipe_with_reader.fd)
    if not stat.S_ISFIFO(os.lstat(os.path.join(work, "pipe")).st_mode):
        return "the pipe was replaced"
    return None if got == b"\x01\xff" else f"the pipe gave {got!r}"


case("an output name that is a pipe with a reader and /dev/null",
     {"t.asm": b'        DB 1\n        OUTPUT_BIN "pipe", 0, 2\n        OUTPUT_BIN "/dev/null", 0, 2\n'}, 0,
     stderr_exact=[summary(0)], absent=(), setup=pipe_with_reader, check=pipe_written, unprivileged=True)
case("an output name that is a pipe nobody reads",
     {"t.asm": b'        DB 1\n        OUTPUT_BIN "pipe", 0, 2\n' + out_bin().encode()}, 3, absent=(),
     stderr_exact=[summary(0), 'Cannot write "pipe": No such device or address'],
     setup=lambda work: os.mkfifo(os.path.join(work, "pipe")), check=unchanged("o.bin", b"\x01\xff\xff\xff"))
# An output that is a source of the run, by any name, is refused; the other
# outputs are written.
case("outputs that name sources of the run",
     {"t.asm": b'        INCLUDE "defs.inc"\n        DB 1\n        OUTPUT_BIN "t.asm", 0, 2\n'
               b'        OUTPUT_INTEL "sub/../defs.inc", 0, 2\n' + out_bin().encode(),
      "defs.inc": b"n = 1\n", "sub/x": b""}, 3,
     stderr_exact=[summary(0), 'Cannot write "t.asm": it is a source file of this assembly',
                   'Cannot write "sub/../defs.inc": it is a source file of this assembly'],
     absent=(), check=lambda work: unchanged("defs.inc", b"n = 1\n")(work) or unchanged("o.bin", b"\x01\xff\xff\xff")(work))
# Two spellings of one path are one request (the later wins); two paths that
# reach one file are two, and the second is refused.
case("two spellings of one output path",
     {"t.asm": b'        DB 1\n        OUTPUT_BIN "o.bin", 0, 1\n        OUTPUT_INTEL "./o.bin", 0, 2\n'
               b'        OUTPUT_BIN "o.bin", 0, 2\n        OUTPUT_INTEL "d\\x.bin", 0, 1\n'
               b'        OUTPUT_BIN "d//x.bin", 0, 3\n'}, 0,
     stderr_exact=[summary(0)], absent=(),
     check=lambda work: unchanged("o.bin", b"\x01\xff")(work) or unchanged("d/x.bin", b"\x01\xff\xff")(work))
case("two output paths that reach one file",
     {"t.asm": b'        DB 1\n        OUTPUT_BIN "d/../o.bin", 0, 1\n        OUTPUT_BIN "o.bin", 0, 2\n'}, 3,
     stderr_exact=[summary(0), 'Cannot write "o.bin": it is the same file as "d/../o.bin"'], absent=(),
     check=unchanged("o.bin", b"\x01"))


# Replacing a file keeps its permissions; a file that may not be written is
# not replaced.
def mode_of(name, mode):
    def look(work):
        got = stat.S_IMODE(os.stat(os.path.join(work, name)).st_mode)
        return None if got == mode else f"{name} has mode {got:o}"
    return look


case("a replaced output keeps its permissions", {"t.asm": b"        DB 1\n" + out_bin().encode(), "o.bin": OLD}, 0,
     stderr_exact=[summary(0)], absent=(), setup=lambda work: os.chmod(os.path.join(work, "o.bin"), 0o640),
     check=lambda work: mode_of("o.bin", 0o640)(work) or unchanged("o.bin", b"\x01\xff\xff\xff")(work))
case("a write-protected output", {"t.asm": b"        DB 1\n" + out_bin().encode(), "o.bin": OLD}, 3,
     stderr_exact=[summary(0), 'Cannot write "o.bin": Permission denied'], absent=(), unprivileged=True,
     setup=lambda work: os.chmod(os.path.join(work, "o.bin"), 0o444), check=unchanged("o.bin", OLD))
case("an output directory that may not be created",
     {"t.asm": b'        OUTPUT_BIN "ro/sub/o.bin", 0, 1\n', "ro/x": b""}, 3, unprivileged=True,
     setup=lambda work: os.chmod(os.path.join(work, "ro"), 0o555),
     stderr_has=['Cannot write "ro/sub/o.bin": Permission denied'])
# An interrupt while the files are written leaves no temporary file behind:
# the signal ends the process once the file being written is complete.
def interrupt_at_temp(work, proc):
    deadline = time.monotonic() + TIME_LIMIT
    while running(proc) and time.monotonic() < deadline:
        if any(name.endswith(".tmp") for name in os.listdir(work)):
            proc.send_signal(signal.SIGINT)
            return
    interrupt_at_temp.missed = True


def no_temp_left(work):
    left = [name for name in os.listdir(work) if name.endswith(".tmp")]
    return f"left behind: {left[:3]}" if left else None


case("an interrupt while the outputs are written",
     {"t.asm": b"".join(f'        OUTPUT_BIN "f{i}.bin", 0, 0x40000\n'.encode() for i in range(200))},
     (0, -signal.SIGINT), absent=(), during=interrupt_at_temp, check=no_temp_left)
LONG = "n" * 250 + ".bin"
case("an output name of 254 characters", {"t.asm": f'        DB 1\n        OUTPUT_BIN "{LONG}", 0, 1\n'.encode()}, 0,
     stderr_exact=[summary(0)], absent=(), check=unchanged(LONG, b"\x01"))
# Console lines that cannot be written fail the run.
case("standard output on a full device", {"t.asm": b"        DB 1\n" + out_bin().encode()}, 3,
     stderr_exact=[summary(0)], absent=(), stdout_to="/dev/full")


# Work and memory that stay bounded. Strings of more than 64 MiB are fatal
# 212; appending to a string variable does not copy it; memory that runs out
# ends the run with a message; statements and macro expansions per pass are
# bounded.
case("a string doubled 40 times", {"t.asm": b's = "0123456789abcdef"\n        LOOP 40\ns = s + s\n        LEND\n'},
     1, stderr_exact=["t.asm:    3  : error: Ran out of resources - endless loop?", "ABORTED!"])
case("a string literal longer than 64 MiB",
     {"t.asm": b's = "' + b"e" * (64 << 20) + b'e"\n'}, 1,
     stderr_exact=["t.asm:    1  : error: Ran out of resources - endless loop?", "ABORTED!"], release_only=True)
case("appending to a string 400,000 times",
     {"t.asm": b's = "xx"\n        LOOP 400000\ns = s + "x"\n        LEND\n        IF LENGTH(s) <> 400002\n'
               b'        KARVOERROR "length"\n        ENDIF\n'}, 0, stderr_exact=[summary(0)], absent=())
case("memory that runs out",
     {"t.asm": b's = "0123456789abcdef"\n        LOOP 21\ns = s + s\n        LEND\n'
               + b"".join(f't{i} = s + "{i}"\n'.encode() for i in range(16)) + out_bin().encode()}, 1,
     stderr_exact=["Out of memory", "ABORTED!"], stdout_exact=["Assembling: t.asm"], limit_as_mib=400,
     release_only=True)
case("21 macros each calling the next twice",
     {"t.asm": ("m0      MACRO ()\nn = n + 1\n        MEND\n"
                + "".join(f"m{i}      MACRO ()\n        m{i - 1}()\n        m{i - 1}()\n        MEND\n" for i in range(1, 21))
                + "n = 0\n        m20()\n").encode()}, 1,
     stderr_exact=["t.asm:    6  : error: Ran out of resources - endless loop?", "ABORTED!"], long_stop=True)
N_PARAMS = 40000
case("a macro of 40,000 parameters",
     {"t.asm": ("m       MACRO (" + ", ".join(f"p{i}" for i in range(N_PARAMS)) + ")\n"
                + "".join(f"        DB p{i}\n" for i in range(N_PARAMS)) + "        MEND\n        m("
                + ", ".join(str(i % 256) for i in range(N_PARAMS)) + ")\nend:\n        IF end <> 40000\n"
                + '        KARVOERROR "end"\n        ENDIF\n').encode()}, 0, stderr_exact=[summary(0)], absent=())
case("LOOP 999999 over a body of 100 lines",
     {"t.asm": b"n = 0\n        LOOP 999999\n" + b"n = n + 1\n" * 100 + b"        LEND\n"}, 1,
     stderr_exact=["t.asm:  103  : error: Ran out of resources - endless loop?", "ABORTED!"], long_stop=True)


NOBODY = 65534


def preexec(c):
    """What the child does before krv starts: drop root, limit memory."""
    drop = c["unprivileged"] and os.geteuid() == 0

    # Always given, so that the child is forked rather than made by vfork: a
    # child that shares the memory of this process until exec counts this
    # process's peak as its own. Large sources are made only when written.
    def run_first():
        import resource
        if c["limit_as"]:
            limit = c["limit_as"] << 20
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
        if drop:
            os.setgroups([])
            os.setgid(NOBODY)
            os.setuid(NOBODY)
    return run_first


def run(krv, c, sanitized):
    time_limit = TIME_LIMIT * (SANITIZED_TIME_FACTOR if sanitized else 1)
    work = tempfile.mkdtemp(prefix="krv-hostile-")
    try:
        for name, data in c["files"].items():
            path = os.path.join(work, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data() if callable(data) else data)
        if c["unprivileged"] and os.geteuid() == 0:
            os.chmod(work, 0o777)
            for name in c["files"]:
                os.chown(os.path.join(work, name), NOBODY, NOBODY)
        if c["setup"]:
            c["setup"](work)
        args = c["args"] or ["t.asm"]
        start = time.monotonic()
        sink = open(c["stdout_to"], "wb") if c["stdout_to"] else subprocess.PIPE
        proc = subprocess.Popen([krv] + args, cwd=work, stdin=subprocess.DEVNULL, stdout=sink,
                                stderr=subprocess.PIPE, preexec_fn=preexec(c))
        if c["stdout_to"]:
            sink.close()
        # The pipes are drained by threads while the run is waited for with
        # wait4, which gives this run's own peak memory.
        streams = {}
        streams["out"] = b""
        pumps = [threading.Thread(target=lambda k=k, f=f: streams.__setitem__(k, f.read()))
                 for k, f in (("out", proc.stdout), ("err", proc.stderr)) if f]
        for t in pumps:
            t.start()
        if c["during"]:
            c["during"](work, proc)
        while True:
            pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
            if pid:
                break
            if time.monotonic() - start > time_limit * 3:
                proc.kill()
                os.wait4(proc.pid, 0)
                for t in pumps:
                    t.join()
                return "timed out"
            time.sleep(0.005)
        elapsed = time.monotonic() - start
        for t in pumps:
            t.join()
        proc.returncode = os.waitstatus_to_exitcode(status)
        out, err = streams["out"], streams["err"]
        problems = []
        if proc.returncode not in (c["exit"] if isinstance(c["exit"], tuple) else (c["exit"],)):
            problems.append(f"exit {proc.returncode}, expected {c['exit']}")
        lines = err.decode("latin-1").split("\n")
        if lines and lines[-1] == "":
            lines.pop()
        if c["exact"] is not None and lines != c["exact"]:
            problems.append(f"stderr {lines[:6]!r}, expected {c['exact']!r}")
        if c["last_prefix"] and not (lines and lines[-1].startswith(c["last_prefix"])):
            problems.append(f"last stderr line {lines[-1:]!r} does not start with {c['last_prefix']!r}")
        for want in c["has"]:
            if want not in lines:
                problems.append(f"stderr lacks {want!r}: {lines[:6]!r}")
        if c["stdout"] is not None:
            out_lines = out.decode("latin-1").split("\n")
            if out_lines and out_lines[-1] == "":
                out_lines.pop()
            if out_lines != c["stdout"]:
                problems.append(f"stdout {out_lines[:6]!r}, expected {c['stdout']!r}")
        if c["check"]:
            found = c["check"](work)
            if found:
                problems.append(found)
        for name in c["absent"]:
            if os.path.exists(os.path.join(work, name)):
                problems.append(f"{name} was written")
        if elapsed > time_limit:
            problems.append(f"took {elapsed:.1f} s")
        peak_kib = usage.ru_maxrss
        if peak_kib > MEMORY_LIMIT_KB:
            problems.append(f"peak memory {peak_kib // 1024} MiB")
        elif c["budget"] and not sanitized and peak_kib > c["budget"] * 1024:
            problems.append(f"peak memory {peak_kib // 1024} MiB, more than {c['budget']} MiB")
        return "; ".join(problems)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    krv = os.path.abspath(sys.argv[1])
    only = sys.argv[sys.argv.index("--only") + 1] if "--only" in sys.argv else None
    sanitized = "--sanitized" in sys.argv
    passed = failed = 0
    for c in CASES:
        if only and only not in c["name"]:
            continue
        if sanitized and c["long_stop"]:
            continue
        problem = run(krv, c, sanitized)
        if problem:
            failed += 1
            print(f"FAIL {c['name']}: {problem}")
        else:
            passed += 1
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 and passed > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
