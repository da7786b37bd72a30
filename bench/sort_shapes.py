#!/usr/bin/env python3
"""Times lirk's sort on input shapes that stress it, beside LC_ALL=C sort -s.

Usage: python3 bench/sort_shapes.py [--lirk build/lirk] [--lines 200000] [--runs 5]

Shapes: random lines of 5 to 60 characters; the same sharing a 12-byte
prefix; the random lines sorted and reversed; lines that are each a prefix of
the next (shuffled); and random integers sorted with -b beside sort -s -n.
Files are written to a temporary folder and removed afterwards. Prints the
median wall time of each program, their ratio and whether the outputs agree.
"""
import argparse
import os
import random
import shutil
import statistics
import string
import subprocess
import tempfile
import time

ALPHABET = string.ascii_letters + string.digits + " .,-_/"


def random_lines(rng, count, prefix=""):
    return [prefix + "".join(rng.choice(ALPHABET) for _ in range(rng.randint(5, 60))) for _ in range(count)]


def prefix_chain(rng, count):
    base = "".join(rng.choice(string.ascii_lowercase) for _ in range(400))
    lines = [base[: 1 + i % 400] + "#" * (i // 400) for i in range(count)]
    rng.shuffle(lines)
    return lines


def write(path, lines):
    with open(path, "w", newline="\n") as f:
        f.write("".join(line + "\n" for line in lines))


def timed(command, env=None):
    """Wall seconds of one run; None when the program failed."""
    start = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL, env=env)
    return time.perf_counter() - start if done.returncode == 0 else None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lirk", default="build/lirk")
    parser.add_argument("--lines", type=int, default=200000)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--seed", type=int, default=2005)
    args = parser.parse_args()
    lirk = os.path.abspath(args.lirk)
    rng = random.Random(args.seed)
    n = args.lines
    randoms = random_lines(rng, n)
    shapes = [
        ("random", randoms, [], []),
        ("prefix12", random_lines(rng, n, "http://www.e"), [], []),
        ("sorted", sorted(randoms), [], []),
        ("reversed", sorted(randoms, reverse=True), [], []),
        ("prefixchain", prefix_chain(rng, n), [], []),
        ("integers-b", [str(rng.randint(0, 2**31 - 1)) for _ in range(n)], ["-b"], ["-n"]),
    ]
    env = dict(os.environ, LC_ALL="C")
    folder = tempfile.mkdtemp(prefix="lirk-bench-")
    try:
        print(f"{'shape':<12} {'lines':>8} {'lirk s':>8} {'sort s':>8} {'ratio':>6}  equal")
        for name, lines, lirk_switches, sort_switches in shapes:
            source = os.path.join(folder, name + ".txt")
            ours = os.path.join(folder, name + ".lirk")
            theirs = os.path.join(folder, name + ".sort")
            write(source, lines)
            lirk_times, sort_times = [], []
            for _ in range(args.runs):
                if os.path.exists(ours):
                    os.remove(ours)
                lirk_times.append(timed([lirk, "-v", *lirk_switches, source, ours]))
                sort_times.append(timed(["sort", "-s", "--parallel=1", *sort_switches, source, "-o", theirs], env))
            if None in lirk_times or not os.path.exists(ours):
                print(f"{name:<12} {len(lines):>8} {'failed':>8}")
                continue
            with open(ours, "rb") as a, open(theirs, "rb") as b:
                equal = "yes" if a.read() == b.read() else "no"
            ours_median = statistics.median(lirk_times)
            theirs_median = statistics.median(sort_times)
            print(f"{name:<12} {len(lines):>8} {ours_median:>8.3f} {theirs_median:>8.3f} "
                  f"{ours_median / theirs_median:>6.2f}  {equal}")
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
