#!/usr/bin/env python3
"""Writes the fuzzer's seed corpus and dictionary.

The corpus is every source file held in the end-to-end case files and every
example program; the dictionary is every keyword spelling and operator.
Usage: make_corpus.py CORPUS_DIR DICT_FILE
"""
import hashlib
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent


def case_sources():
    for path in sorted((ROOT / "tests").rglob("*.cases")):
        current = None
        for line in path.read_text(encoding="latin-1").split("\n"):
            if line.startswith(("--- ", "=== ", "$ ")):
                if current is not None:
                    yield "\n".join(current) + "\n"
                current = [] if re.match(r"--- file \S+\.(asm|inc)$", line) else None
            elif current is not None:
                current.append(line[1:] if line.startswith("\\") else line)
        if current is not None:
            yield "\n".join(current) + "\n"
    for path in sorted((ROOT / "examples").rglob("*")):
        if path.is_file():
            yield path.read_text(encoding="latin-1")


def keywords():
    text = (ROOT / "src/keywords/tokens.h").read_text()
    names = re.findall(r"X\(t(\w+)\)", text)
    skip = {"Nil", "DC", "NC", "NZ"}
    words = ["REG" if n == "_REG" else n for n in names if n not in skip]
    return words + ["BRNE", "BREQ", "BRCS", "BRCC", "ENDM", "ENDW", "ENDL", "DEFF", "OUTPUT_MOTOROLA"]


def main():
    corpus, dict_file = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    corpus.mkdir(parents=True, exist_ok=True)
    count = 0
    for src in case_sources():
        data = src.encode("latin-1")
        (corpus / hashlib.sha1(data).hexdigest()).write_bytes(data)
        count += 1
    ops = ["(*", "*)", "/*", "*/", "<=", "<>", ">=", "&&", "<<", ">>", "!=", "..", "==", ":=", "::", "||",
           "$", "%", "#", "\\", ";", "//", "0x", "0r", "'", "\"", "INCLUDE \"inc.asm\"", "INCLUDE \"self.asm\"",
           "INCLUDE_BIN \"data.bin\"", "OUTPUT_BIN \"o.bin\", 0, 16", "MACRO (", "MEND", "PROC", "PEND"]
    with dict_file.open("w") as f:
        for w in keywords():
            f.write('"%s"\n' % w)
        for o in ops:
            f.write('"%s"\n' % o.replace("\\", "\\\\").replace('"', '\\"'))
    print(f"{count} seed inputs, dictionary {dict_file}")


if __name__ == "__main__":
    main()
