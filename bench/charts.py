#!/usr/bin/env python3
"""Charts of the peers and scaling benchmarks, as SVG files.

Usage: charts.py [--peers FILE ...] [--scaling FILE ...] [--out DIR]

Reads what `peers.py --count --json FILE` and `scaling.py --count --json
FILE` wrote and draws:

  peers.svg    per program (one --peers file each: the plain stream, the
               cross-check mix), instructions of krv, avr-as + avr-ld and avra
               at each size, and beside them the median times with the lowest
               and highest round as whiskers
  scaling.svg  per family, instructions (or, without counts, microseconds)
               per line per pass against the lines read per pass

Needs matplotlib (Debian: python3-matplotlib). The charts carry the machine
and the date of the run, so that a reader can tell how old they are.
"""

from __future__ import annotations

import argparse
import json
import sys
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent

TOOLS = [("krv", "krv", "#1f6fb4"), ("as+ld", "avr-as + avr-ld", "#e08a1e"), ("avra", "avra", "#6a9f3a")]


def program_name(run: dict) -> str:
    return ("cross-check mix (many branches near their reach)" if run["generator"] != "own"
            else "plain instruction stream")


def draw_peers(runs: list, out: Path) -> None:
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    fig, axes = plt.subplots(len(runs), 2, figsize=(10, 3.6 * len(runs)), squeeze=False)
    for row, run in zip(axes, runs):
        sizes = [f"{r['lines']:,}" for r in run["rows"]]
        width = 0.8 / len(TOOLS)
        for k, (key, label, colour) in enumerate(TOOLS):
            xs = [i + (k - 1) * width for i in range(len(sizes))]
            counts = []
            for r in run["rows"]:
                ins = r.get("instructions", {})
                v = ins.get("krv") if key == "krv" else (
                    ins["as"] + ins["ld"] if key == "as+ld" and "as" in ins else ins.get(key))
                counts.append(v / 1e6 if v else 0)
            row[0].bar(xs, counts, width, label=label, color=colour)
            times = [r["ms"].get(key, 0) for r in run["rows"]]
            lo, hi = [], []
            for r, t in zip(run["rows"], times):
                rounds = [x[key] for x in r.get("round_ms", []) if key in x]
                lo.append(t - min(rounds) if rounds else 0)
                hi.append(max(rounds) - t if rounds else 0)
            row[1].bar(xs, times, width, yerr=[lo, hi], capsize=3, label=label, color=colour)
        for ax, what in ((row[0], "million instructions (log scale, repeatable)"),
                         (row[1], "median ms (log scale; whiskers: rounds' range)")):
            ax.set_yscale("log")  # avra's times grow far faster than the others'
            ax.set_xticks(range(len(sizes)))
            ax.set_xticklabels(sizes)
            ax.set_xlabel("instruction lines")
            ax.set_ylabel(what, fontsize=8)
            ax.set_title(program_name(run), fontsize=9)
            ax.grid(axis="y", alpha=0.3)
        row[0].legend(fontsize=8)
    fig.suptitle(f"krv beside avr-as + avr-ld and avra, ATmega2560 — {runs[0]['date']}\n{runs[0]['machine']}",
                 fontsize=9)
    fig.tight_layout()
    fig.savefig(out, format="svg", metadata={"Date": None})
    plt.close(fig)


def draw_scaling(run: dict, out: Path) -> None:
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    counted = all(r.get("instructions") for r in run["rows"])
    fig, ax = plt.subplots(figsize=(8, 4.5))
    families = []
    for r in run["rows"]:
        if r["family"] not in families:
            families.append(r["family"])
    for fam in families:
        rows = [r for r in run["rows"] if r["family"] == fam]
        xs = [r["lines"] for r in rows]
        work = [r["lines"] * r["passes"] for r in rows]
        ys = ([r["instructions"] / w for r, w in zip(rows, work)] if counted
              else [r["seconds"] * 1e6 / w for r, w in zip(rows, work)])
        ax.plot(xs, ys, marker="o", label=fam)
    ax.set_xscale("log")
    ax.set_yscale("log")  # the families lie an order of magnitude apart
    ax.set_xlabel("lines read per pass")
    ax.set_ylabel("instructions per line per pass" if counted else "µs per line per pass")
    ax.set_title(f"krv: cost per line as sources grow (flat = linear) — {run['date']}\n{run['machine']}",
                 fontsize=9)
    ax.grid(alpha=0.3)
    ax.legend(fontsize=8)
    fig.tight_layout()
    fig.savefig(out, format="svg", metadata={"Date": None})
    plt.close(fig)


def merged_scaling(runs: list) -> dict:
    """One run of several, for a family measured again with `scaling.py --only`."""
    merged = dict(runs[0], rows=list(runs[0]["rows"]))
    for run in runs[1:]:
        families = {r["family"] for r in run["rows"]}
        merged["rows"] = [r for r in merged["rows"] if r["family"] not in families] + run["rows"]
    order = [r["family"] for run in runs for r in run["rows"]]
    merged["rows"].sort(key=lambda r: order.index(r["family"]))
    return merged


def main(argv: list) -> int:
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--peers", nargs="*", default=[], help="JSON files of peers.py --json")
    ap.add_argument("--scaling", nargs="*", default=[],
                    help="JSON files of scaling.py --json; a later file's families replace an earlier's")
    ap.add_argument("--out", default=str(REPO / "docs" / "performance"))
    args = ap.parse_args(argv)
    try:
        import matplotlib  # noqa: F401
    except ImportError:
        print("charts.py: matplotlib is not installed (Debian: python3-matplotlib)", file=sys.stderr)
        return 2
    out = Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    if args.peers:
        runs = [json.loads(Path(f).read_text()) for f in args.peers]
        draw_peers(runs, out / "peers.svg")
        print(out / "peers.svg")
    if args.scaling:
        draw_scaling(merged_scaling([json.loads(Path(f).read_text()) for f in args.scaling]), out / "scaling.svg")
        print(out / "scaling.svg")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
