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
import subprocess
import sys
import tempfile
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
         last_prefix=None, long_stop=False):
    CASES.append(dict(name=name, files=files, exit=expect_exit, has=list(stderr_has), exact=stderr_exact,
                      args=args, absent=absent, last_prefix=last_prefix, long_stop=long_stop))


def out_bin():
    return '        OUTPUT_BIN "o.bin", 0, 4\n'


rng = random.Random(20261220)

case("random bytes", {"t.asm": bytes(rng.randrange(256) for _ in range(65536)) + out_bin().encode()},
     1, last_prefix="nErrors = ")
case("NUL bytes inside lines", {"t.asm": b"        DB 1\x00\x002\n" + out_bin().encode()},
     1, stderr_exact=["t.asm:    1  : error: Syntax Error", summary(1)])
case("a 10 MB single line", {"t.asm": b"; " + b"x" * (10 * 1024 * 1024) + b"\n        DB 1\n" + out_bin().encode()},
     0, stderr_exact=[summary(0)], absent=())
case("a 100 MB source", {"t.asm": b"; a comment line that is padded to forty bytes\n" * (100 * 1024 * 1024 // 48)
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


def run(krv, c, time_limit):
    work = tempfile.mkdtemp(prefix="krv-hostile-")
    try:
        for name, data in c["files"].items():
            path = os.path.join(work, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
        args = c["args"] or ["t.asm"]
        start = time.monotonic()
        proc = subprocess.Popen([krv] + args, cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        try:
            out, err = proc.communicate(timeout=time_limit * 3)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.communicate()
            return "timed out"
        elapsed = time.monotonic() - start
        problems = []
        if proc.returncode != c["exit"]:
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
        for name in c["absent"]:
            if os.path.exists(os.path.join(work, name)):
                problems.append(f"{name} was written")
        if elapsed > time_limit:
            problems.append(f"took {elapsed:.1f} s")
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
        before = resource_peak()
        problem = run(krv, c, TIME_LIMIT * (SANITIZED_TIME_FACTOR if sanitized else 1))
        peak = resource_peak()
        if not problem and peak > max(before, 0) and peak > MEMORY_LIMIT_KB:
            problem = f"peak memory {peak // 1024} MiB"
        if problem:
            failed += 1
            print(f"FAIL {c['name']}: {problem}")
        else:
            passed += 1
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 and passed > 0 else 1


def resource_peak():
    import resource
    return resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss


if __name__ == "__main__":
    sys.exit(main())
