#!/usr/bin/env python3
"""Seeded generator of the benchmark datasets.

Writes every dataset into one folder together with manifest.json, which
records the seed, the size mode and, per dataset, its file name, line count,
byte size and the bytes of the sort copies that the umlaut collation table
makes (code page 437 for umlauts, UTF-8 for umlauts-utf8, which holds the
same lines in UTF-8). The records dataset is not text but random bytes of
any value; its line count is the number of 4-byte records it holds. The
same seed and mode always give the same bytes, and a folder whose manifest
matches is reused as it is.

    python3 bench/gen.py DIR [--quick] [--seed N] [--only NAME,...]
"""

import argparse
import json
import os
import random
import sys

FORMAT_VERSION = 3
DEFAULT_SEED = 20261222

# Line counts of the full run; --quick divides each by QUICK_DIVISOR.
FULL_LINES = 1_000_000
BIG_LINES = 10_000_000
# Random lines of about 33 bytes: a file of a little over 2 GB.
RUNS_LINES = 64_000_000
GUARD_LINES = 200_000
QUICK_DIVISOR = 10
# The fixed-length records: this many random bytes, counted in records of
# RECORD_LENGTH bytes (the benchmark also reads them as 8 and as 1 byte).
RECORD_BYTES = 32_000_000
RECORD_LENGTH = 4

# The lines of the duplicates dataset are drawn from this many distinct ones.
DISTINCT_LINES = 10_000
# How many of them end in blanks, are blanks only, and are empty (each).
TRIMMED_VARIANTS = 50
# Every line of the prefix chain is a prefix of the next one; lines repeat
# their length so that the chain can hold 200,000 lines while staying far
# below the line length limit and a few dozen megabytes in size.
CHAIN_MAX_LENGTH = 500

URL_PREFIX = b"https://www.example.com/"    # 24 bytes shared by every URL
GUARD_PREFIX = b"shared/pfx: "              # 12 bytes shared by every line

# Code page 437 bytes of the umlauts and their spelling in the collation table.
UMLAUTS = {
    0x84: b"ae", 0x94: b"oe", 0x81: b"ue",
    0x8E: b"Ae", 0x99: b"Oe", 0x9A: b"Ue", 0xE1: b"ss",
}
# The same umlauts in UTF-8, by their code page 437 byte.
UTF8_UMLAUTS = {
    0x84: b"\xc3\xa4", 0x94: b"\xc3\xb6", 0x81: b"\xc3\xbc",
    0x8E: b"\xc3\x84", 0x99: b"\xc3\x96", 0x9A: b"\xc3\x9c", 0xE1: b"\xc3\x9f",
}

# Maps any random byte to a printable ASCII byte, space included.
PRINTABLE = bytes(0x20 + (i * 95) // 256 for i in range(256))
# Maps any random byte to a printable ASCII byte other than the space.
VISIBLE = bytes(0x21 + (i * 94) // 256 for i in range(256))


def Spellings(utf8=False):
    """(umlaut as it stands in a line, its spelling) in code page 437 byte order."""
    return [(UTF8_UMLAUTS[b] if utf8 else bytes([b]), s) for b, s in sorted(UMLAUTS.items())]


def CollationTableText(utf8=False):
    """The lirk.chr that lets each umlaut count as its two-letter spelling,
    in code page 437 or in UTF-8, with LF line ends."""
    return b"".join(u + b" " + s + b"\n" for u, s in Spellings(utf8))


def SortCopy(line, utf8=False):
    """The line as the collation table rewrites it for sorting."""
    for u, s in Spellings(utf8):
        line = line.replace(u, s)
    return line


def RandomLines(rng, count, lo=5, hi=60):
    """count random printable lines of lo..hi bytes, none starting or ending
    with a blank, so trimming and empty-line rules leave them alone."""
    span = hi - lo + 1
    lengths = [lo + b % span for b in rng.randbytes(count)]
    blob = rng.randbytes(sum(lengths)).translate(PRINTABLE)
    lines = []
    pos = 0
    for n in lengths:
        lines.append(blob[pos:pos + n])
        pos += n
    ends = rng.randbytes(2 * count).translate(VISIBLE)
    for i, line in enumerate(lines):
        if line[0] == 0x20 or line[-1] == 0x20:
            line = bytearray(line)
            if line[0] == 0x20:
                line[0] = ends[2 * i]
            if line[-1] == 0x20:
                line[-1] = ends[2 * i + 1]
            lines[i] = bytes(line)
    return lines


def UrlLines(rng, count):
    words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 10)))
             for _ in range(2000)]
    lines = []
    for _ in range(count):
        parts = [rng.choice(words) for _ in range(rng.randint(1, 4))]
        url = URL_PREFIX + b"/".join(parts)
        roll = rng.random()
        if roll < 0.4:
            url += b"?id=%d" % rng.randrange(1_000_000)
        elif roll < 0.6:
            url += b".html"
        lines.append(url)
    return lines


def DuplicateLines(rng, count):
    """count lines drawn from DISTINCT_LINES distinct ones. A few of those are
    another line with blanks and tabs behind it, blanks only, or empty, so
    that trimming and the removal of empty lines take part in the result."""
    distinct = RandomLines(rng, DISTINCT_LINES - 3 * TRIMMED_VARIANTS)
    blanks = [b" ", b"\t", b"  ", b" \t", b"\t\t "]
    for i in range(TRIMMED_VARIANTS):
        distinct.append(distinct[i] + rng.choice(blanks))
        distinct.append(rng.choice(blanks) * rng.randint(1, 3))
        distinct.append(b"")
    return rng.choices(distinct, k=count)


def IntegerLines(rng, count):
    """Canonical non-negative integers below 2^31: no sign, no leading zeros,
    so that strtol and a numeric sort read the same value."""
    return [b"%d" % rng.randrange(2**31) for _ in range(count)]


def IntegerTextLines(rng, count):
    """Integers of every magnitude (so that equal numbers occur) followed by
    a blank and letters; the text never begins with a digit or a point."""
    letters = b"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
    lines = []
    for _ in range(count):
        digits = rng.randint(1, 10)
        number = rng.randrange(10 ** digits) if digits < 10 else rng.randrange(2**31)
        word = bytes(rng.choice(letters) for _ in range(rng.randint(1, 12)))
        lines.append(b"%d %s" % (number, word))
    return lines


# The CSV lines: their third field, the key of its series, is one of this
# many words, so that many lines tie on it.
CSV_KEYS = 50_000


def CsvLines(rng, count):
    """count lines of four fields split by ";": a number, a name, a city of
    CSV_KEYS (many keys tie), an amount; sorted by their third field."""
    letters = b"abcdefghijklmnopqrstuvwxyz"
    cities = [bytes(rng.choice(letters) for _ in range(rng.randint(3, 12))).capitalize() for _ in range(CSV_KEYS)]
    names = [bytes(rng.choice(letters) for _ in range(rng.randint(4, 10))) for _ in range(2000)]
    lines = []
    for i in range(count):
        lines.append(b"%d;%s;%s;%d.%02d" % (i, rng.choice(names), rng.choice(cities), rng.randint(0, 9999),
                                            rng.randint(0, 99)))
    return lines


def UmlautLines(rng, count):
    """German-looking words with umlauts in code page 437, 5..60 bytes."""
    plain = b"abcdefghijklmnopqrstuvwxyzabcdeeeinrstABDEFGHKLMNSTW"
    umlauts = bytes(UMLAUTS)
    lines = []
    for _ in range(count):
        target = rng.randint(5, 60)
        out = bytearray()
        while len(out) < target:
            if out:
                out.append(0x20)
            for _ in range(rng.randint(2, 10)):
                out.append(rng.choice(umlauts) if rng.random() < 0.12 else rng.choice(plain))
        del out[target:]
        while out[-1] == 0x20:
            out.pop()
        lines.append(bytes(out))
    return lines


def Utf8Lines(lines):
    """Code page 437 umlaut lines in UTF-8: each umlaut byte becomes its
    two-byte sequence, every other byte is ASCII and stays."""
    blob = b"\n".join(lines)
    for b, u in UTF8_UMLAUTS.items():
        blob = blob.replace(bytes([b]), u)
    return blob.split(b"\n") if lines else []


def RandomRecords(rng, count):
    """count records of RECORD_LENGTH random bytes of any value, as one blob."""
    return rng.randbytes(count * RECORD_LENGTH)


def SharedPrefixLines(rng, count):
    return [GUARD_PREFIX + s for s in RandomLines(rng, count, 1, 48)]


def PrefixChainLines(rng, count):
    """count lines, each a prefix of the next (equal lengths repeat)."""
    base = rng.randbytes(CHAIN_MAX_LENGTH).translate(VISIBLE)
    step = max(count - 1, 1)
    return [base[:1 + i * (CHAIN_MAX_LENGTH - 1) // step] for i in range(count)]


def ShuffledChainLines(rng, count):
    """The prefix chain in random order: the sort must find every step."""
    lines = PrefixChainLines(rng, count)
    rng.shuffle(lines)
    return lines


def Datasets(quick):
    """(name, line count, how it is made) of every dataset of the run; the
    count of the records is that of their RECORD_LENGTH-byte records."""
    div = QUICK_DIVISOR if quick else 1
    full, big, guard = FULL_LINES // div, BIG_LINES // div, GUARD_LINES // div
    records = RECORD_BYTES // div // RECORD_LENGTH
    return [
        ("random", full, RandomLines),
        ("urls", full, UrlLines),
        ("umlauts", full, UmlautLines),
        ("umlauts-utf8", full, None),
        ("sorted", full, None),
        ("reversed", full, None),
        ("dups", full, DuplicateLines),
        ("ints", full, IntegerLines),
        ("ints-text", full, IntegerTextLines),
        ("csv", full, CsvLines),
        ("prefix12", guard, SharedPrefixLines),
        ("prefix12-quarter", guard // 4, SharedPrefixLines),
        ("chain", guard, PrefixChainLines),
        ("chain-quarter", guard // 4, PrefixChainLines),
        ("chain-shuffled", guard, ShuffledChainLines),
        ("chain-shuffled-quarter", guard // 4, ShuffledChainLines),
        ("records", records, RandomRecords),
        ("random-10m", big, RandomLines),
        # Larger than the memory budget of its series: sorted in runs on disk.
        ("random-2g", RUNS_LINES // div, RandomLines),
    ]


def FileName(name):
    """The dataset's file in the folder: records are bytes, not text."""
    return name + (".bin" if name == "records" else ".txt")


def WriteLines(path, lines):
    with open(path, "wb", buffering=1 << 20) as f:
        f.write(b"\n".join(lines))
        if lines:
            f.write(b"\n")


def WriteChunked(path, rng, count, make):
    """Writes a large dataset in pieces so it never sits in memory whole."""
    chunk = 1_000_000
    with open(path, "wb", buffering=1 << 20) as f:
        left = count
        while left > 0:
            lines = make(rng, min(chunk, left))
            f.write(b"\n".join(lines) + b"\n")
            left -= len(lines)


def Generate(folder, quick=False, seed=DEFAULT_SEED, only=None, log=sys.stderr):
    """Makes sure folder holds the datasets; returns the manifest."""
    os.makedirs(folder, exist_ok=True)
    manifest_path = os.path.join(folder, "manifest.json")
    params = {"version": FORMAT_VERSION, "seed": seed, "quick": quick}
    manifest = {"params": params, "datasets": {}}
    try:
        with open(manifest_path) as f:
            old = json.load(f)
        if old.get("params") == params:
            manifest = old
    except (OSError, ValueError):
        pass

    random_lines = umlaut_lines = None
    for name, count, make in Datasets(quick):
        if only and name not in only:
            continue
        path = os.path.join(folder, FileName(name))
        known = manifest["datasets"].get(name)
        if known and os.path.exists(path) and os.path.getsize(path) == known["bytes"]:
            continue
        print("generating %s (%d %s)" % (name, count, "records" if name == "records" else "lines"),
              file=log, flush=True)
        rng = random.Random("%d:%s" % (seed, name))
        copy_bytes = 0
        if name in ("random-10m", "random-2g"):
            WriteChunked(path, rng, count, RandomLines)
        elif name == "records":
            with open(path, "wb") as f:
                f.write(make(rng, count))
        else:
            if name in ("sorted", "reversed"):
                if random_lines is None:
                    random_lines = RandomLines(random.Random("%d:random" % seed), count)
                lines = sorted(random_lines)
                if name == "reversed":
                    lines.reverse()
            elif name == "umlauts-utf8":
                if umlaut_lines is None:
                    umlaut_lines = UmlautLines(random.Random("%d:umlauts" % seed), count)
                lines = Utf8Lines(umlaut_lines)
            else:
                lines = make(rng, count)
                if name == "random":
                    random_lines = lines
                elif name == "umlauts":
                    umlaut_lines = lines
            if name in ("umlauts", "umlauts-utf8"):
                utf8 = name == "umlauts-utf8"
                for line in lines:
                    copy = SortCopy(line, utf8)
                    if copy != line:
                        copy_bytes += len(copy) + 1
            WriteLines(path, lines)
        manifest["datasets"][name] = {
            "file": FileName(name),
            "lines": count,
            "bytes": os.path.getsize(path),
            "copy_bytes": copy_bytes,
        }
        with open(manifest_path, "w") as f:
            json.dump(manifest, f, indent=1)
    with open(manifest_path, "w") as f:
        json.dump(manifest, f, indent=1)
    return manifest


def main():
    ap = argparse.ArgumentParser(description="Writes the benchmark datasets into DIR.")
    ap.add_argument("dir")
    ap.add_argument("--quick", action="store_true", help="1/%d of the full sizes" % QUICK_DIVISOR)
    ap.add_argument("--seed", type=int, default=DEFAULT_SEED)
    ap.add_argument("--only", help="comma-separated dataset names")
    args = ap.parse_args()
    only = set(args.only.split(",")) if args.only else None
    manifest = Generate(args.dir, args.quick, args.seed, only)
    for name, d in manifest["datasets"].items():
        unit = "records" if name == "records" else "lines"
        print("%-22s %10d %-7s %12d bytes" % (name, d["lines"], unit, d["bytes"]))


if __name__ == "__main__":
    main()
