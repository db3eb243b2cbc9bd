#!/usr/bin/env python3
r"""End-to-end case runner for krv.

Usage: run_cases.py KRV CASEFILE... [--only SUBSTRING] [-v] [--keep]

Every case runs the real krv binary in a fresh temporary directory, with no
standard input and a timeout, and its results are compared exactly.  One line
is printed per failing case (followed by an indented diff), and the last line
printed is "N passed, N failed".  The exit status is 0 only when every case
passed and at least one case ran.

Case file format
----------------
The file is read as bytes and decoded as latin-1, so any byte survives into
the files a case writes.  Lines are split on LF only: a CR inside a line is
data (the file itself should use LF line endings).

    # lines before the first case, starting with '#', are comments
    === title of the case
    --- file main.asm
    (raw lines of the file; written with LF, as latin-1 bytes)
    --- file inc/other.inc
    (subdirectories are created)
    --- binfile data.bin
    00 01 ff              # hex bytes, whitespace separated; '#' starts a comment
    --- copy-krv bin
    (copies the krv binary to bin/krv inside the temporary directory)
    --- cwd sub
    (run in this subdirectory of the temporary directory; created if missing)
    $ krv main.asm extra
    (the command, shlex-split.  A first word "krv" is the real binary,
    "krv-port" the converter built beside it; any other first word is a path
    relative to the temporary directory, such as bin/krv.  Without a "$" line the command is "krv" and the name of the first
    "--- file" section; a bare "$ krv" runs krv with no argument.)
    --- stdout
    (exact expected lines of standard output; an absent section is not
    checked, a present but empty one means the output must be empty)
    --- stderr
    (the same for standard error)
    --- output
    (exact expected lines of standard output and standard error together:
    both go to one pipe, so this checks the order of their lines; not with
    a stdout or stderr section)
    --- output-file
    (the same with both streams written to one file, as `krv x.asm >out 2>&1`
    does, instead of a pipe)
    --- exit 1
    (expected exit status, default 0, always checked; a process killed by a
    signal has the negative signal number as its status)
    --- expect out.hex
    (expected text file: every listed line must end with CR LF in the file,
    the last one included; an empty section means an empty file)
    --- expect-lf out.asm
    (the same for a text file whose lines end with LF)
    --- expect-bytes out.bin
    (expected binary file: hex bytes as for binfile; empty = empty file)
    --- absent out.bin
    (the file must not exist after the run)
    --- timeout 60
    (seconds; the default is 20)

A section runs until the next line that starts, in column 0, with "--- ",
"=== " or "$ ".  A content line starting with a backslash loses that first
backslash, so "\--- x" is the line "--- x", "\\x" is "\x" and "\$ ls" is
"$ ls".  Trailing blank lines (empty or only white space) at the end of a
section are dropped; write a line holding just "\" for an intentional
trailing empty line (or "\" followed by the blanks for a line of blanks).
Between the title and the first section, after the "$" line and after the
one-line sections (copy-krv, cwd, exit, absent, timeout), only blank lines
and '#' comments may appear.

All paths in a case are relative to the temporary directory and may not
leave it.  The output of krv is decoded as latin-1 and split on LF only, so
a stray CR stays visible in the comparison; every console line must end with
LF.  A malformed case is reported as a failure naming the file and line.
"""

from __future__ import annotations

import argparse
import difflib
import os
import posixpath
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field

DEFAULT_TIMEOUT = 20.0
DIFF_LIMIT = 80          # diff lines shown per mismatch unless -v

SECTIONS_WITH_CONTENT = {"file", "binfile", "stdout", "stderr", "output", "output-file", "expect", "expect-lf",
                         "expect-bytes"}
ONE_LINE_SECTIONS = {"copy-krv", "cwd", "exit", "absent", "timeout"}
SECTIONS_WITH_NAME = {"file", "binfile", "copy-krv", "cwd", "expect", "expect-lf", "expect-bytes", "absent"}
ALL_SECTIONS = SECTIONS_WITH_CONTENT | ONE_LINE_SECTIONS

HEX_TOKEN = re.compile(r"(?:[0-9A-Fa-f]{2})+\Z")


class CaseError(Exception):
    """A malformed case file; carries the line number."""

    def __init__(self, line: int, message: str):
        super().__init__(message)
        self.line = line
        self.message = message


@dataclass
class Case:
    path: str
    line: int
    title: str
    files: list = field(default_factory=list)      # (name, bytes, line)
    copies: list = field(default_factory=list)     # (dir, line)
    cwd: str | None = None
    command: list | None = None
    stdout: list | None = None
    stderr: list | None = None
    output: list | None = None                     # stdout and stderr through one pipe
    output_to_file: bool = False                   # ... or into one file
    exit: int = 0
    expects: list = field(default_factory=list)    # (name, "text"|"bytes", bytes, line)
    absents: list = field(default_factory=list)    # (name, line)
    timeout: float = DEFAULT_TIMEOUT
    first_text_file: str | None = None             # for the default command
    error: str | None = None                       # set for a malformed case
    seen: set = field(default_factory=set)


@dataclass
class FileProblem:
    """A failure that belongs to the case file rather than to one case."""
    path: str
    line: int | None
    message: str


# ---------------------------------------------------------------- parsing

def is_blank(s: str) -> bool:
    return s.strip(" \t\r\f\v") == ""


def content_lines(raw: list) -> list:
    """Drop trailing blank lines, then undo the leading-backslash escape."""
    end = len(raw)
    while end > 0 and is_blank(raw[end - 1][1]):
        end -= 1
    return [(n, s[1:] if s.startswith("\\") else s) for n, s in raw[:end]]


def parse_hex(lines: list) -> bytes:
    out = bytearray()
    for n, s in lines:
        s = s.split("#", 1)[0]
        for tok in s.split():
            if not HEX_TOKEN.match(tok):
                raise CaseError(n, f"bad hex byte {tok!r} (expected pairs of hex digits)")
            out += bytes.fromhex(tok)
    return bytes(out)


def check_rel_path(n: int, name: str, what: str) -> str:
    if not name:
        raise CaseError(n, f"'--- {what}' needs a path")
    if "\\" in name:
        raise CaseError(n, f"path {name!r}: use '/' as the separator")
    if name.startswith("/"):
        raise CaseError(n, f"path {name!r} must be relative to the case directory")
    norm = posixpath.normpath(name)
    if norm == ".." or norm.startswith("../"):
        raise CaseError(n, f"path {name!r} leaves the case directory")
    return norm


def finish_section(case: Case, kind: str, arg: str, hline: int, raw: list) -> None:
    """Store one completed section in the case."""
    if kind in ONE_LINE_SECTIONS:
        for n, s in raw:
            if not is_blank(s) and not s.startswith("#"):
                raise CaseError(n, f"unexpected text after '--- {kind}': {s!r}")
    lines = content_lines(raw) if kind in SECTIONS_WITH_CONTENT else []
    if kind == "output-file":
        if "output" in case.seen:
            raise CaseError(hline, "second '--- output' section")
        case.output_to_file = True
        kind = "output"

    if kind in ("stdout", "stderr", "output"):
        if arg:
            raise CaseError(hline, f"'--- {kind}' takes no argument")
        if kind in case.seen:
            raise CaseError(hline, f"second '--- {kind}' section")
        streams = (case.seen | {kind}) & {"stdout", "stderr", "output"}
        if "output" in streams and len(streams) > 1:
            raise CaseError(hline, "'--- output' takes the place of '--- stdout' and '--- stderr'")
        case.seen.add(kind)
        setattr(case, kind, [s for _, s in lines])
        return

    if kind in ("exit", "timeout"):
        if kind in case.seen:
            raise CaseError(hline, f"second '--- {kind}' section")
        case.seen.add(kind)
        try:
            if kind == "exit":
                case.exit = int(arg, 10)
            else:
                case.timeout = float(arg)
                if not case.timeout > 0:
                    raise ValueError
        except ValueError:
            raise CaseError(hline, f"'--- {kind}' needs a number, got {arg!r}") from None
        return

    name = check_rel_path(hline, arg, kind)
    if kind in ("file", "binfile"):
        if any(f[0] == name for f in case.files):
            raise CaseError(hline, f"file {name!r} is written twice")
        if kind == "file":
            data = "".join(s + "\n" for _, s in lines).encode("latin-1")
            if case.first_text_file is None:
                case.first_text_file = arg
        else:
            data = parse_hex(lines)
        case.files.append((name, data, hline))
    elif kind == "copy-krv":
        case.copies.append((name, hline))
    elif kind == "cwd":
        if case.cwd is not None:
            raise CaseError(hline, "second '--- cwd' section")
        case.cwd = name
    elif kind in ("expect", "expect-lf"):
        end = "\r\n" if kind == "expect" else "\n"
        data = "".join(s + end for _, s in lines).encode("latin-1")
        case.expects.append((name, "text", data, hline))
    elif kind == "expect-bytes":
        case.expects.append((name, "bytes", parse_hex(lines), hline))
    elif kind == "absent":
        case.absents.append((name, hline))


def finish_case(case: Case) -> None:
    if case.command is None:
        if case.first_text_file is None:
            raise CaseError(case.line, "no '$' command and no '--- file' section to default to")
        case.command = ["krv", case.first_text_file]


def parse_case_file(path: str):
    """Return (cases, problems).  A malformed case is kept with .error set."""
    cases: list[Case] = []
    problems: list[FileProblem] = []
    try:
        with open(path, "rb") as fh:
            text = fh.read().decode("latin-1")
    except OSError as e:
        problems.append(FileProblem(path, None, f"cannot read case file: {e.strerror}"))
        return cases, problems

    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()

    case: Case | None = None
    section = None            # (kind, arg, header line) or "$"/"head" markers
    raw: list = []
    skipping = False          # after an error, until the next "==="

    def close_section():
        nonlocal section, raw
        if section is not None and case is not None and not skipping:
            kind, arg, hline = section
            if kind in ALL_SECTIONS:
                finish_section(case, kind, arg, hline, raw)
            else:   # the gap after the title or after the "$" line
                for n, s in raw:
                    if not is_blank(s) and not s.startswith("#"):
                        where = "the title" if kind == "title" else "the command"
                        raise CaseError(n, f"unexpected text after {where}: {s!r}"
                                           " (content needs a '--- ' section)")
        section, raw = None, []

    def fail_case(err: CaseError):
        nonlocal skipping, section, raw
        case.error = f"{path}:{err.line}: {err.message}"
        skipping = True
        section, raw = None, []

    for idx, line in enumerate(lines):
        n = idx + 1
        if line.startswith("=== "):
            if case is not None:
                try:
                    close_section()
                    if not skipping:
                        finish_case(case)
                except CaseError as err:
                    fail_case(err)
            title = line[4:].strip(" \t")
            case = Case(path=path, line=n, title=title.rstrip("\r"))
            cases.append(case)
            skipping = False
            if title.endswith("\r"):
                fail_case(CaseError(n, "the case file has CR LF line endings; use LF"))
            elif not title:
                fail_case(CaseError(n, "a case needs a title after '=== '"))
            else:
                section, raw = ("title", "", n), []
            continue

        if case is None:
            if is_blank(line) or line.startswith("#"):
                continue
            problems.append(FileProblem(path, n, f"text before the first '=== ' case: {line!r}"))
            # Keep reading: the cases that follow may still be fine.
            continue

        if skipping:
            continue

        try:
            if line.startswith("--- "):
                close_section()
                parts = line[4:].strip(" \t").split(None, 1)
                kind = parts[0] if parts else ""
                arg = parts[1].strip() if len(parts) > 1 else ""
                if kind not in ALL_SECTIONS:
                    raise CaseError(n, f"unknown section '--- {kind}'"
                                       f" (known: {', '.join(sorted(ALL_SECTIONS))})")
                if kind in SECTIONS_WITH_NAME and not arg:
                    raise CaseError(n, f"'--- {kind}' needs a path")
                if kind in ("exit", "timeout") and not arg:
                    raise CaseError(n, f"'--- {kind}' needs a number")
                section, raw = (kind, arg, n), []
            elif line.startswith("$ "):
                close_section()
                if case.command is not None:
                    raise CaseError(n, "second '$' command line")
                try:
                    words = shlex.split(line[2:])
                except ValueError as e:
                    raise CaseError(n, f"cannot split the command: {e}") from None
                if not words:
                    raise CaseError(n, "empty command after '$ '")
                case.command = words
                section, raw = ("command", "", n), []
            else:
                raw.append((n, line))
        except CaseError as err:
            fail_case(err)

    if case is not None:
        try:
            close_section()
            if not skipping:
                finish_case(case)
        except CaseError as err:
            fail_case(err)

    if not cases and not problems:
        problems.append(FileProblem(path, None, "no case in the file (a case starts with '=== ')"))
    return cases, problems


# ---------------------------------------------------------------- running

def show_text_lines(data: str) -> list:
    """Lines (split on LF) shown as repr, so CR and blanks are visible."""
    if data == "":
        return []
    parts = data.split("\n")
    if parts[-1] == "":
        parts.pop()
        return [repr(p) for p in parts]
    shown = [repr(p) for p in parts]
    shown[-1] += "   <- no final LF"
    return shown


def hex_dump(data: bytes) -> list:
    return [f"{i:08X}: " + " ".join(f"{b:02X}" for b in data[i:i + 16])
            for i in range(0, len(data), 16)]


def diff_block(expected: list, actual: list, verbose: bool) -> list:
    out = []
    for d in difflib.unified_diff(expected, actual, "expected", "actual", lineterm="", n=2):
        out.append(d)
    if not out:   # same lines, so the difference is outside the shown form
        out = ["(the shown lines agree; the difference is in the line ends)"]
    if not verbose and len(out) > DIFF_LIMIT:
        rest = len(out) - DIFF_LIMIT
        out = out[:DIFF_LIMIT] + [f"... {rest} more diff lines (use -v)"]
    return out


def signal_name(code: int) -> str:
    try:
        return signal.Signals(-code).name
    except ValueError:
        return f"signal {-code}"


def describe_status(code: int) -> str:
    return f"{code} (killed by {signal_name(code)})" if code < 0 else str(code)


def run_case(case: Case, krv: str, verbose: bool, keep: bool) -> list:
    """Run one case; return the list of problem lines (empty = passed)."""
    problems: list[str] = []
    tmp = tempfile.mkdtemp(prefix="krv_case_")
    try:
        for name, data, ln in case.files:
            dest = os.path.join(tmp, name)
            os.makedirs(os.path.dirname(dest), exist_ok=True)
            with open(dest, "wb") as fh:
                fh.write(data)
        for d, ln in case.copies:
            dest_dir = os.path.join(tmp, d)
            os.makedirs(dest_dir, exist_ok=True)
            try:
                shutil.copy(krv, os.path.join(dest_dir, "krv"))
            except OSError as e:
                return [f"cannot copy {krv} to {d}/krv: {e.strerror}"]
        run_dir = tmp
        if case.cwd is not None:
            run_dir = os.path.join(tmp, case.cwd)
            os.makedirs(run_dir, exist_ok=True)

        words = list(case.command)
        if words[0] == "krv":
            exe = krv
        elif words[0] == "krv-port":
            exe = os.path.join(os.path.dirname(krv), "krv-port")
        else:
            exe = os.path.abspath(os.path.join(tmp, words[0]))
        argv = [exe] + words[1:]
        # The child gets its own process group, so that on a timeout nothing
        # it may have started keeps the pipes open.
        # Outside the temporary directory, where a case may list every file.
        to_file = tempfile.TemporaryFile() if case.output_to_file else None
        try:
            proc = subprocess.Popen(argv, cwd=run_dir, stdin=subprocess.DEVNULL,
                                    stdout=to_file or subprocess.PIPE,
                                    stderr=subprocess.STDOUT if case.output is not None else subprocess.PIPE,
                                    start_new_session=True)
        except OSError as e:
            return [f"cannot run {exe}: {e.strerror}"]
        with proc:
            try:
                raw_out, raw_err = proc.communicate(timeout=case.timeout)
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(proc.pid, signal.SIGKILL)
                except OSError:
                    pass
                proc.communicate()
                return [f"timed out after {case.timeout:g} s: {shlex.join(words)}"]
        status = proc.returncode
        if to_file:
            to_file.seek(0)
            raw_out = to_file.read()
            to_file.close()

        out = raw_out.decode("latin-1")
        err = (raw_err or b"").decode("latin-1")

        if status != case.exit:
            problems.append(f"exit status: expected {case.exit}, got {describe_status(status)}")
            if case.stderr is None and err:
                tail = show_text_lines(err)[-10:]
                problems.append("stderr (last lines):")
                problems += ["  " + t for t in tail]

        for label, expected, actual in (("stdout", case.stdout, out),
                                        ("stderr", case.stderr, err),
                                        ("output", case.output, out)):
            if expected is None:
                continue
            want = "".join(s + "\n" for s in expected)
            if actual != want:
                problems.append(f"{label} differs:")
                problems += ["  " + d for d in
                             diff_block(show_text_lines(want), show_text_lines(actual), verbose)]

        for name, kind, want, ln in case.expects:
            path = os.path.join(tmp, name)
            try:
                with open(path, "rb") as fh:
                    got = fh.read()
            except FileNotFoundError:
                problems.append(f"expected file {name} was not written")
                continue
            except OSError as e:
                problems.append(f"cannot read {name}: {e.strerror}")
                continue
            if got == want:
                continue
            if kind == "text":
                problems.append(f"file {name} differs (lines shown without their LF):")
                problems += ["  " + d for d in diff_block(
                    show_text_lines(want.decode("latin-1")),
                    show_text_lines(got.decode("latin-1")), verbose)]
            else:
                problems.append(f"file {name} differs: expected {len(want)} bytes, got {len(got)}")
                problems += ["  " + d for d in diff_block(hex_dump(want), hex_dump(got), verbose)]

        for name, ln in case.absents:
            if os.path.lexists(os.path.join(tmp, name)):
                problems.append(f"file {name} exists but must not")

        if problems and verbose:
            problems.append("full stdout:")
            problems += ["  " + t for t in show_text_lines(out)]
            problems.append("full stderr:")
            problems += ["  " + t for t in show_text_lines(err)]
        return problems
    finally:
        if keep:
            print(f"  (kept {tmp})")
        else:
            shutil.rmtree(tmp, ignore_errors=True)


def main(argv: list) -> int:
    ap = argparse.ArgumentParser(description="Run krv end-to-end case files.")
    ap.add_argument("krv", help="path of the krv binary")
    ap.add_argument("case_files", nargs="+", metavar="CASEFILE")
    ap.add_argument("--only", metavar="SUBSTRING", help="run only cases whose title contains this")
    ap.add_argument("-v", "--verbose", action="store_true", help="list passing cases and full output")
    ap.add_argument("--keep", action="store_true", help="keep the temporary directories")
    args = ap.parse_args(argv)

    krv = os.path.abspath(args.krv)
    passed = failed = 0

    for cf in args.case_files:
        cases, file_problems = parse_case_file(cf)
        for p in file_problems:
            where = f"{p.path}:{p.line}" if p.line is not None else p.path
            print(f"FAIL {where}: malformed case file: {p.message}")
            failed += 1
        for case in cases:
            if args.only is not None and args.only not in case.title:
                continue
            head = f"{case.path}:{case.line}: {case.title or '(untitled)'}"
            if case.error is not None:
                print(f"FAIL {head}: malformed case: {case.error}")
                failed += 1
                continue
            t0 = time.monotonic()
            problems = run_case(case, krv, args.verbose, args.keep)
            dt = time.monotonic() - t0
            if problems:
                failed += 1
                print(f"FAIL {head}: {problems[0]}")
                for p in problems[1:]:
                    print("    " + p)
            else:
                passed += 1
                if args.verbose:
                    print(f"ok   {head} ({dt:.2f} s)")
            sys.stdout.flush()

    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 and passed > 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
