#!/usr/bin/env python3
"""Writes the editor syntax files from krv's keyword table.

Usage: gen_editors.py KRV_KEYWORDS [--check]

KRV_KEYWORDS is the krv-keywords program of a build; it prints every keyword
in upper case with its roles. The Vim syntax file and the VS Code TextMate
grammar under editors/ are written from those lists (keywords count all upper
or all lower case, so both forms are listed). With --check nothing is
written: the exit status is 1 and the stale files are named when a file
differs from what would be written, so that a test keeps the lists from
drifting away from the table.
"""

from __future__ import annotations

import json
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
VIM_SYNTAX = os.path.join(ROOT, "editors", "vim", "syntax", "krv.vim")
GRAMMAR = os.path.join(ROOT, "editors", "vscode", "syntaxes", "krv.tmLanguage.json")

# The first role of a keyword that has several decides its colour.
ORDER = ["register", "instruction", "directive", "function", "operator", "other"]

NAME_CHARS = r"[A-Za-z0-9_$%]"


def read_keywords(program: str) -> dict:
    text = subprocess.run([program], check=True, stdout=subprocess.PIPE).stdout.decode()
    groups = {role: [] for role in ORDER}
    for line in text.splitlines():
        words = line.split()
        if not words:
            continue
        role = min(words[1:], key=ORDER.index)
        groups[role].append(words[0])
    for role in groups:
        groups[role] = sorted(set(groups[role]))
    return groups


def both_cases(words: list) -> list:
    out = []
    for w in words:
        out += [w, w.lower()]
    return out


def vim_keyword_lines(group: str, words: list) -> list:
    lines, line = [], f"syntax keyword {group}"
    for w in both_cases(words):
        if len(line) + len(w) + 1 > 100:
            lines.append(line)
            line = f"syntax keyword {group}"
        line += " " + w
    lines.append(line)
    return lines


def vim_syntax(groups: dict) -> str:
    out = [
        '" Vim syntax file for the source language of krv, the AVR cross-assembler.',
        '" Written by tools/gen_editors.py from krv\'s keyword table: change the',
        '" script, not this file. Keywords count only all upper or all lower case.',
        'if exists("b:current_syntax")',
        "  finish",
        "endif",
        "",
        "syntax case match",
        "syntax iskeyword @,48-57,_,$,%",
        "",
    ]
    vim_groups = {"instruction": "krvInstruction", "directive": "krvDirective", "register": "krvRegister",
                  "function": "krvFunction", "operator": "krvOperator", "other": "krvKeyword"}
    for role in ORDER:
        out += vim_keyword_lines(vim_groups[role], groups[role])
    out += [
        "",
        '" Labels: a name followed by ":" (not ":=" or "::"), or a name in the first column.',
        r'syntax match krvLabel "^\h[0-9A-Za-z_$%]*\ze\s*:\%([:=]\)\@!"',
        r'syntax match krvLabel "^\h[0-9A-Za-z_$%]*\ze\s"',
        "",
        r'syntax match krvNumber "\<\d\+\>"',
        r'syntax match krvNumber "\<0[xX]\x\+\>"',
        r'syntax match krvNumber "\$\x\+\>"',
        r'syntax match krvNumber "\<\d\x*[hH]\>"',
        r'syntax match krvNumber "\<0[bB][01]\+\>"',
        r'syntax match krvNumber "\<[01]\+[bB]\>"',
        r'syntax match krvNumber "%[01][01 ]*"',
        r'syntax match krvNumber "\<\o\+[qQoO]\>"',
        r'syntax match krvNumber "\<0[rR][CDILMVXcdilmvx]\+\>"',
        r'syntax match krvNumber "\<\d\+\.\d\+\>"',
        "",
        r'syntax region krvString start=+"+ skip=+""+ end=+"+ oneline',
        r"syntax match krvCharacter +'\%(''\|[^']\)'+",
        "",
        r'syntax match krvComment ";.*$" contains=@Spell',
        r'syntax match krvComment "//.*$" contains=@Spell',
        r'syntax region krvBlockComment start="(\*" end="\*)" contains=krvBlockComment,@Spell',
        r'syntax region krvSlashComment start="/\*" end="\*/" contains=krvSlashComment,@Spell',
        "",
        "highlight default link krvInstruction Statement",
        "highlight default link krvDirective PreProc",
        "highlight default link krvRegister Identifier",
        "highlight default link krvFunction Function",
        "highlight default link krvOperator Operator",
        "highlight default link krvKeyword Keyword",
        "highlight default link krvLabel Label",
        "highlight default link krvNumber Number",
        "highlight default link krvString String",
        "highlight default link krvCharacter Character",
        "highlight default link krvComment Comment",
        "highlight default link krvBlockComment Comment",
        "highlight default link krvSlashComment Comment",
        "",
        'let b:current_syntax = "krv"',
    ]
    return "\n".join(out) + "\n"


def alternation(words: list) -> str:
    # Longest first, so that no spelling stops at a shorter one that begins it.
    return "|".join(sorted(both_cases(words), key=lambda w: (-len(w), w)))


def word(pattern: str) -> str:
    return f"(?<!{NAME_CHARS})(?:{pattern})(?!{NAME_CHARS})"


def grammar(groups: dict) -> str:
    scopes = {"instruction": "keyword.other.instruction.krv", "directive": "keyword.control.directive.krv",
              "register": "variable.language.register.krv", "function": "support.function.krv",
              "operator": "keyword.operator.word.krv", "other": "keyword.other.krv"}
    every = alternation([w for role in ORDER for w in groups[role]])
    g = {
        "$comment": "Written by tools/gen_editors.py from krv's keyword table: change the script, not this file.",
        "name": "krv",
        "scopeName": "source.krv",
        "fileTypes": ["asm", "inc"],
        "patterns": [{"include": "#comments"}, {"include": "#strings"}, {"include": "#labels"},
                     {"include": "#keywords"}, {"include": "#numbers"}],
        "repository": {
            "comments": {"patterns": [
                {"name": "comment.line.semicolon.krv", "match": ";.*$"},
                {"name": "comment.line.double-slash.krv", "match": "//.*$"},
                {"name": "comment.block.krv", "begin": r"\(\*", "end": r"\*\)",
                 "patterns": [{"include": "#paren-comment"}]},
                {"name": "comment.block.krv", "begin": r"/\*", "end": r"\*/",
                 "patterns": [{"include": "#slash-comment"}]},
            ]},
            "paren-comment": {"begin": r"\(\*", "end": r"\*\)", "patterns": [{"include": "#paren-comment"}]},
            "slash-comment": {"begin": r"/\*", "end": r"\*/", "patterns": [{"include": "#slash-comment"}]},
            "strings": {"patterns": [
                {"name": "string.quoted.double.krv", "begin": '"', "end": '"|$',
                 "patterns": [{"name": "constant.character.escape.krv", "match": '""'}]},
                {"name": "string.quoted.single.krv", "match": "'(?:''|[^'])'"},
            ]},
            "labels": {"patterns": [
                {"match": rf"^\s*([A-Za-z_]{NAME_CHARS}*)\s*(:)(?![:=])",
                 "captures": {"1": {"name": "entity.name.label.krv"},
                              "2": {"name": "punctuation.separator.label.krv"}}},
                {"match": rf"^(?!(?:{every})(?!{NAME_CHARS}))([A-Za-z_]{NAME_CHARS}*)",
                 "captures": {"1": {"name": "entity.name.label.krv"}}},
            ]},
            "keywords": {"patterns": [{"name": scopes[role], "match": word(alternation(groups[role]))}
                                      for role in ORDER if groups[role]]},
            "numbers": {"patterns": [
                {"name": "constant.numeric.hex.krv", "match": r"(?<![\w$%])(?:0[xX][0-9A-Fa-f]+|\$[0-9A-Fa-f]+|[0-9][0-9A-Fa-f]*[hH])(?![\w$%])"},
                {"name": "constant.numeric.binary.krv", "match": r"(?<![\w$%])(?:0[bB][01]+|[01]+[bB])(?![\w$%])|%[01][01 ]*"},
                {"name": "constant.numeric.octal.krv", "match": r"(?<![\w$%])[0-7]+[qQoO](?![\w$%])"},
                {"name": "constant.numeric.roman.krv", "match": r"(?<![\w$%])0[rR][CDILMVXcdilmvx]+(?![\w$%])"},
                {"name": "constant.numeric.float.krv", "match": r"(?<![\w$%])[0-9]+\.[0-9]+(?![\w$%])"},
                {"name": "constant.numeric.decimal.krv", "match": r"(?<![\w$%])[0-9]+(?![\w$%])"},
            ]},
        },
    }
    return json.dumps(g, indent=2) + "\n"


def main(argv: list) -> int:
    check = "--check" in argv
    args = [a for a in argv if a != "--check"]
    if len(args) != 1:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    groups = read_keywords(args[0])
    stale = []
    for path, text in ((VIM_SYNTAX, vim_syntax(groups)), (GRAMMAR, grammar(groups))):
        old = open(path, encoding="utf-8").read() if os.path.exists(path) else None
        if old == text:
            continue
        if check:
            stale.append(os.path.relpath(path, ROOT))
        else:
            with open(path, "w", encoding="utf-8") as fh:
                fh.write(text)
            print("wrote", os.path.relpath(path, ROOT))
    if stale:
        print("out of date with the keyword table (run tools/gen_editors.py BUILD/krv-keywords):", *stale)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
