#!/usr/bin/env python3
"""Times lirk-cluster on a local cluster against lirk on one machine.

A generated file of random lines (4 GB by default) is sorted three ways, one
timed round each, with the outputs compared byte for byte:

- lirk held by taskset to 2 processors (--parallel=2),
- lirk held to 8 processors,
- lirk-cluster --local=4 on the same 8 processors, each step's lirk held to
  2 threads (LIRK_THREADS=2), the pieces in a folder of the data's disk.

Every step runs through a small wrapper that adds up the bytes the steps
write to and read from the shared folder (the pieces of the key ranges, the
sorted pieces where a step after the sort needs them, the lists and
counters); the table gives them per input byte. A plain sort places each
sorted range straight into the output's temporary file beside the target,
as lirk on one machine writes its output once: those bytes are the output,
not the shared folder's. Targets: the cluster at least 3x faster than lirk
on 2 processors, at most 1.3x the time of lirk on 8, and at most 2 bytes
written and 2 read in the shared folder per input byte.

    python3 bench/cluster.py --lirk build/lirk [--size 4G] [--data DIR] [--quick]

Two runs of 4 GB on a machine shared with other work (load 3.5 to 5 on its
15 processors): lirk on 2 processors 19.99 and 14.87 s, on 8 processors
6.00 and 8.04 s, lirk-cluster 7.62 and 6.86 s (2.62x and 2.17x faster than
2 processors, 1.27x and 0.85x the time of 8), 1.0001 bytes written and
1.0000 read in the shared folder per input byte; lirk on 2 processors alone
took from 14.9 to 23.6 s under such load. Back to back at load 4.5 to 7,
lirk-cluster before and after, on the same lirk: 7.08 and 6.32 s. The sorts
of the key ranges read their many small pieces into huge pages (a sort of
64 MB on 2 threads: 475 ms of processor time before, 346 to 372 after), and
the local cluster starts beside the samples, forked from a server with Dask
loaded, and ends in 0.03 s instead of 0.22 s. Earlier, before the ranges
were placed straight into the output, the bench gave 28.70 s, 10.85 s and
13.85 s, 2.0001 and 2.0010 bytes; once placed, 21.95, 8.95 and 8.08 s.
Phases of one cluster run at load 6 to 8: start 0.92 s, cut 2.3 s, sort
6.3 s, end of the cluster 0.03 s, join and removal 0.17 s. The sort phase
is most of it: eight steps at once each take about twice the processor
time of one alone, most of it the first touch of fresh memory (input,
nodes and the pages of the output), which this machine gives slowly.
"""

from __future__ import annotations

import argparse
import filecmp
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import gen  # noqa: E402

SOURCE = Path(__file__).resolve().parents[1]
CLUSTER = SOURCE / "cluster" / "lirk-cluster"
# Debian's python3, which has Dask.
PYTHON = "/usr/bin/python3"
WORKERS = 4
THREADS = 2  # each step's lirk; a local worker runs as many steps as it has processors

WRAPPER = """#!/bin/sh
# Adds up the bytes a step writes to and reads from the shared folder, with
# one stat for each kind: a process a file would cost the step more than
# what it measures.
"{lirk}" "$@"
status=$?
for a in "$@"; do
  case "$a" in
    --output-to=*) p=${{a#--output-to=}}; stat -c 'written %s' "$p" "$p".* 2>/dev/null ;;
    --inputs-from=*|--join-from=*) l=${{a#*=}}; stat -c 'written %s' "$l"
      cut -f2- "$l" | xargs -r -d '\\n' stat -c 'read %s' 2>/dev/null ;;
    --splitters=*) stat -c 'read %s' "${{a#--splitters=}}" ;;
  esac
done >> "{log}"
exit $status
"""


def size_value(text: str) -> int:
    factors = {"k": 1 << 10, "m": 1 << 20, "g": 1 << 30}
    factor = factors.get(text[-1:].lower(), 1)
    return int(text[:-1] if factor > 1 else text) * factor


def generate(path: Path, size: int, seed: int) -> None:
    # The lines come out a little short of size: a file that is there was
    # made whole, since it gets its name only once complete.
    if path.exists():
        return
    rng = random.Random(seed)
    making = path.with_name(path.name + ".part")
    # Random lines of 5 to 60 bytes: 33.5 bytes a line with its line end.
    gen.WriteChunked(str(making), rng, int(size / 33.5), gen.RandomLines)
    making.rename(path)


def timed(command: list[str], folder: Path, env: dict[str, str] | None = None) -> float:
    os.sync()
    start = time.monotonic()
    done = subprocess.run(command, cwd=folder, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    took = time.monotonic() - start
    if done.returncode != 0:
        sys.exit(f"failed ({done.returncode}): {' '.join(command)}")
    return took


def main() -> int:
    ap = argparse.ArgumentParser(description="Times lirk-cluster against lirk on one machine.")
    ap.add_argument("--lirk", required=True)
    ap.add_argument("--size", default="4G", help="bytes of the generated file (K, M, G)")
    ap.add_argument("--quick", action="store_true", help="a file of 256M")
    ap.add_argument("--data", help="folder for the file and the pieces, kept (default: a temporary one)")
    ap.add_argument("--seed", type=int, default=gen.DEFAULT_SEED)
    args = ap.parse_args()
    lirk = os.path.abspath(args.lirk)
    size = size_value("256M" if args.quick else args.size)
    cpus = sorted(os.sched_getaffinity(0))
    if len(cpus) < 8:
        sys.exit("the bench needs 8 processors")
    two, eight = ",".join(map(str, cpus[-2:])), ",".join(map(str, cpus[-8:]))
    work = Path(args.data or tempfile.mkdtemp(prefix="lirk-cluster-bench-"))
    work.mkdir(parents=True, exist_ok=True)
    data = work / f"random-{size}.txt"
    generate(data, size, args.seed)
    total = data.stat().st_size
    shared = work / "shared"
    shared.mkdir(exist_ok=True)
    log = work / "shared-bytes.log"
    log.write_text("")
    wrapper = work / "lirk-counting"
    wrapper.write_text(WRAPPER.format(lirk=lirk, log=log))
    wrapper.chmod(0o755)
    rows = []
    try:
        t2 = timed(["taskset", "-c", two, lirk, "-v", "--parallel=2", data.name, "out-2.txt"], work)
        t8 = timed(["taskset", "-c", eight, lirk, "-v", data.name, "out-8.txt"], work)
        # Each round starts with the earlier outputs on the disk and one of
        # them compared away: their pages are not written back, nor held,
        # while the next round runs.
        same = filecmp.cmp(work / "out-2.txt", work / "out-8.txt", shallow=False)
        (work / "out-2.txt").unlink()
        env = dict(os.environ, LIRK_THREADS=str(THREADS))
        tc = timed(["taskset", "-c", eight, PYTHON, str(CLUSTER), f"--local={WORKERS}", f"--lirk={wrapper}",
                    f"--temp-dir={shared}", "-v", data.name, "out-cluster.txt"], work, env)
        same = same and filecmp.cmp(work / "out-8.txt", work / "out-cluster.txt", shallow=False)
        written = read = 0
        for line in log.read_text().splitlines():
            kind, _, count = line.partition(" ")
            if kind == "written":
                written += int(count)
            elif kind == "read":
                read += int(count)
        rows = [
            ("lirk, 2 processors", t2),
            ("lirk, 8 processors", t8),
            (f"lirk-cluster --local={WORKERS}, {THREADS} threads a step", tc),
        ]
        print(f"{total:,} bytes of random lines; one timed round each")
        for name, took in rows:
            print(f"  {name:45s} {took:8.2f} s")
        print(f"  outputs equal: {'yes' if same else 'NO'}")
        print(f"  shared folder: {written / total:.4f} bytes written, {read / total:.4f} read per input byte")
        targets = [
            ("cluster at least 3x faster than lirk on 2 processors", t2 / tc >= 3, f"{t2 / tc:.2f}x"),
            ("cluster at most 1.3x lirk on 8 processors", tc / t8 <= 1.3, f"{tc / t8:.2f}x"),
            ("at most 2 bytes written per input byte", written / total <= 2, f"{written / total:.4f}"),
            ("at most 2 bytes read per input byte", read / total <= 2, f"{read / total:.4f}"),
            ("outputs equal", same, "yes" if same else "no"),
        ]
        for name, met, value in targets:
            print(f"{'PASS' if met else 'MISS'}  {name}: {value}")
        return 0 if all(met for _, met, _ in targets) else 1
    finally:
        for name in ("out-2.txt", "out-8.txt", "out-cluster.txt"):
            (work / name).unlink(missing_ok=True)
        if not args.data:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
