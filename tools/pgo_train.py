#!/usr/bin/env python3
"""Training runs for the profile-guided build of krv.

Usage: pgo_train.py KRV_INSTRUMENTED STAMP

Runs an instrumented krv (built with -fprofile-generate) on sources like the
ones it meets in use: a long stream of every kind of instruction, the
examples, macro-, loop-, include- and label-heavy programs and the sources of
the lexer's replay check. Each run adds to the profile; their results do not
matter. Writes STAMP when done.
"""

from __future__ import annotations

import glob
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "bench"))


def run(krv: str, source: Path) -> None:
    try:
        subprocess.run([krv, source.name], cwd=source.parent, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
    except (OSError, subprocess.TimeoutExpired) as e:
        print(f"pgo_train.py: {source.name}: {e}", file=sys.stderr)


def main(argv: list) -> int:
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    krv, stamp = os.path.abspath(argv[1]), Path(argv[2])
    work = Path(tempfile.mkdtemp(prefix="krv_pgo_"))
    try:
        import instr_stream
        for lines, seed in ((20000, 11), (3000, 12)):
            source = work / f"stream_{lines}.asm"
            source.write_text(instr_stream.generate(lines, seed)[0])
            run(krv, source)
        examples = work / "examples"
        shutil.copytree(ROOT / "examples", examples)
        # The examples include device files, which the training build has
        # not copied beside its executable.
        for device_file in (ROOT / "devices").glob("*.inc"):
            shutil.copy(device_file, examples)
        for source in sorted(examples.glob("*.asm")):
            run(krv, source)
        replay = work / "replay"
        shutil.copytree(ROOT / "tests" / "source" / "replay", replay)
        for source in sorted(replay.glob("*.asm")):
            run(krv, source)
        try:
            import scaling
            for name, size in (("macro", 2000), ("loop", 20000), ("include", 200), ("labels", 20000),
                               ("simple", 20000), ("cascade", 40)):
                family = work / name
                family.mkdir()
                run(krv, getattr(scaling, f"gen_{name}")(family, size))
        except (ImportError, AttributeError) as e:
            print(f"pgo_train.py: scaling sources left out: {e}", file=sys.stderr)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    stamp.parent.mkdir(parents=True, exist_ok=True)
    stamp.write_text("trained\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
