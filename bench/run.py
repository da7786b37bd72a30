#!/usr/bin/env python3
"""Times lirk against GNU sort, busybox sort and shell pipelines.

For every dataset of gen.py, lirk and each peer run on the same file in one
interleaved series (one warm-up round, then A B C, B C A, C A B, ...). The table gives
the median wall time of each, the ratio lirk/peer, the peak resident memory
of each (the children's getrusage; for a pipeline the sum over its
processes) and whether the outputs agree byte for byte where both programs
promise the same result. The targets follow as PASS or MISS lines.

    python3 bench/run.py --lirk build/lirk [--quick] [--runs N] [--only a,b] [--peers sort1]
"""

import argparse
import filecmp
import json
import os
import shlex
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True  # leave no cache folder in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen  # noqa: E402

C_LOCALE = dict(os.environ, LC_ALL="C")


def GnuTime():
    """GNU time, when installed. It reports a child's peak memory from a
    small process of its own, while a child started straight from this
    script inherits the script's own size as the floor of its peak."""
    path = shutil.which("time")
    if not path:
        return None
    probe = subprocess.run([path, "-f", "%M", "-o", "/dev/stdout", "true"], capture_output=True)
    return path if probe.returncode == 0 and probe.stdout.strip().isdigit() else None


TIME_TOOL = GnuTime()

# Trims blanks and tabs at line ends, as lirk's -E does while loading.
TRIM_SCRIPT = "s/[ \t]*$//"
# Puts the line as the collation table spells it in front of the line.
DECORATE_SCRIPT = ";".join(
    ["h"] + ["s/\\x%02x/%s/g" % (b, s.decode()) for b, s in sorted(gen.UMLAUTS.items())]
    + ["G", "s/\\n/\\t/"])


class Command:
    """One program or pipeline that sorts a dataset into an output file."""

    def __init__(self, label, stages, env=None, agrees=True, lirk=False):
        self.label = label
        self.stages = stages      # argv lists; "{in}" stands for the input file
        self.env = env
        self.agrees = agrees      # promises the same output bytes as lirk
        self.lirk = lirk          # writes the file named last; the rest write stdout
        self.times = []
        self.rss = []
        self.failure = None

    def Shell(self):
        """The command as one would type it, for the legend."""
        parts = []
        for argv in self.stages:
            words = [Quote("IN" if w == "{in}" else w) for w in argv]
            if self.env is C_LOCALE and argv[0] in ("sort", "sed", "grep"):
                words.insert(0, "LC_ALL=C")
            parts.append(" ".join(words))
        return " | ".join(parts)


def Quote(word):
    if "\t" in word:
        return "$'%s'" % word.replace("\\", "\\\\").replace("'", "\\'").replace("\t", "\\t")
    return shlex.quote(word)


def Peer(label, argv, agrees=True):
    return Command(label, [argv + ["{in}"]], C_LOCALE, agrees)


def SortPeers(extra, agrees, busybox):
    """The GNU sort and busybox peers for one set of sort options."""
    peers = [
        Peer("sort1", ["sort"] + extra + ["--parallel=1"], agrees),
        Peer("sortN", ["sort"] + extra, agrees),
    ]
    if busybox:
        peers.append(Peer("busybox", ["busybox", "sort"] + extra, agrees))
    return peers


def Jobs(busybox):
    """(dataset, lirk switches, collation table, peers) of every benchmark."""
    plain = lambda: SortPeers(["-s"], True, busybox)  # noqa: E731
    jobs = []
    for name in ("random", "urls", "sorted", "reversed", "prefix12", "chain", "chain-shuffled",
                 "random-10m"):
        jobs.append((name, [], False, plain()))
    for name in ("prefix12-quarter", "chain-quarter", "chain-shuffled-quarter"):
        jobs.append((name, [], False, [Peer("sort1", ["sort", "-s", "--parallel=1"])]))
    dups = SortPeers(["-u"], False, busybox)
    dups.append(Command("pipe1", [["sed", TRIM_SCRIPT, "{in}"], ["grep", "-v", "^$"],
                                  ["sort", "-u", "--parallel=1"]], C_LOCALE))
    jobs.append(("dups", ["-E"], False, dups))
    jobs.append(("ints", ["-b"], False, SortPeers(["-s", "-n"], True, busybox)))
    # Equal numbers are ordered by the text behind them: sort's last-resort
    # comparison of whole lines does the same, its stable mode does not.
    ints_text = [Peer("sort1", ["sort", "-s", "-n", "--parallel=1"], False),
                 Peer("sort1-w", ["sort", "-n", "--parallel=1"])] + SortPeers(["-n"], True, busybox)[1:]
    jobs.append(("ints-text", ["-b"], False, ints_text))
    umlauts = SortPeers(["-s"], False, busybox)
    umlauts.append(Command("pipe1", [["sed", DECORATE_SCRIPT, "{in}"],
                                     ["sort", "-s", "-t", "\t", "-k1,1", "--parallel=1"],
                                     ["cut", "-f2-"]], C_LOCALE))
    jobs.append(("umlauts", [], True, umlauts))
    order = [d[0] for d in gen.Datasets(False)]
    return sorted(jobs, key=lambda j: order.index(j[0]))


# Target ratios of lirk's median wall time to a peer's: (datasets, peer, limit).
TIME_TARGETS = [
    (("random", "urls", "umlauts"), "sort1", 0.5),
    (("random", "urls", "umlauts"), "sortN", 1.0),
    (("sorted", "reversed"), "sort1", 0.3),
    (("dups",), "sort1", 0.5),
    (("ints", "ints-text"), "sort1", 0.5),
]
# Bytes per line beside the file size that the 10,000,000-line sort may use.
BIG_BYTES_PER_LINE = 40
# Four times the lines may take at most this many times as long; linear work
# takes four times, quadratic work sixteen.
SCALING_LIMIT = 8.0
SCALED = {"prefix12": "prefix12-quarter", "chain": "chain-quarter",
          "chain-shuffled": "chain-shuffled-quarter"}


# The process group of the run under way, ended with the script.
RUNNING = []


def GroupOption(group):
    """Popen arguments that put the child into process group group (0: its own)."""
    if sys.version_info >= (3, 11):
        return {"process_group": group}
    return {"preexec_fn": lambda: os.setpgid(0, group)}


def FirstDifference(a, b):
    """The number of the first line in which files a and b differ."""
    with open(a, "rb") as fa, open(b, "rb") as fb:
        number = 1
        while True:
            la, lb = fa.readline(), fb.readline()
            if la != lb:
                return number
            if not la:
                return None
            number += 1


def RunOnce(cmd, infile, outfile, console, timeout):
    """Runs cmd once; returns (wall seconds, peak KiB) or None on a failure."""
    if os.path.exists(outfile):
        os.remove(outfile)
    # The outputs of earlier runs are written back now, not while this run
    # is timed: the write-back competes with it for memory and disk.
    os.sync()
    procs = []
    rss_files = []
    lock = threading.Lock()
    reaped = set()
    expired = []

    def Expire():
        with lock:
            expired.append(True)
            if procs and procs[0].pid not in reaped:
                os.killpg(procs[0].pid, signal.SIGKILL)

    timer = threading.Timer(timeout, Expire)
    with open(console, "ab") as log:
        start = time.perf_counter()
        previous = None
        for i, argv in enumerate(cmd.stages):
            argv = [infile if w == "{in}" else w for w in argv]
            last = i == len(cmd.stages) - 1
            if cmd.lirk:
                argv = argv + [infile, outfile]
                out = log
            elif last:
                out = open(outfile, "wb")
            else:
                out = subprocess.PIPE
            if TIME_TOOL:
                rss_files.append("%s.rss%d" % (console, i))
                argv = [TIME_TOOL, "-f", "%M", "-o", rss_files[-1]] + argv
            # One process group per run, so that a run past its time ends whole.
            group = procs[0].pid if procs else 0
            p = subprocess.Popen(argv, stdin=previous or subprocess.DEVNULL, stdout=out,
                                 stderr=log, env=cmd.env, **GroupOption(group))
            if previous:
                previous.close()
            if out not in (log, subprocess.PIPE):
                out.close()
            previous = p.stdout
            procs.append(p)
            RUNNING[:] = [procs[0].pid]
        timer.start()
        peak = 0
        status = 0
        for p in procs:
            _, wstatus, usage = os.wait4(p.pid, 0)
            with lock:
                reaped.add(p.pid)
            p.returncode = os.waitstatus_to_exitcode(wstatus)
            peak += usage.ru_maxrss
            status = p.returncode
        seconds = time.perf_counter() - start
        timer.cancel()
        RUNNING.clear()
    if rss_files:
        peak = 0
        for path in rss_files:
            with open(path) as f:
                lines = f.read().split()
            os.remove(path)
            peak += int(lines[-1]) if lines and lines[-1].isdigit() else 0
    if expired:
        cmd.failure = "timed out after %d s" % timeout
        return None
    if status != 0:
        cmd.failure = "exit status %d" % status
        return None
    return seconds, peak


# A dataset whose warm-up round takes less than this many seconds (all but
# the largest) is timed over SHORT_RUNS rounds: its timings are short beside
# the noise of a busy machine, and more of them make the medians steady.
SHORT_ROUND = 10.0
SHORT_RUNS = 11


def RoundOrder(count, round_):
    """The order of the commands in one round. A run right after another
    program finds the machine's memory and caches in the state that program
    left, and a command may fare worse after one peer than after another.
    Rotating one order would keep every command behind the same neighbour;
    these rows (a balanced Latin square) put each command directly behind
    each other one equally often, once in every count rounds (2 * count when
    count is odd)."""
    first, low, high = [0], 1, count - 1
    while len(first) < count:
        if len(first) % 2 == 1:
            first.append(low)
            low += 1
        else:
            first.append(high)
            high -= 1
    row = [(i + round_) % count for i in first]
    if count % 2 == 1 and (round_ // count) % 2 == 1:
        row.reverse()
    return row


def Bench(name, infile, commands, outdir, runs, timeout, log):
    """The interleaved series of one dataset; fills times and rss."""
    paths = {c.label: (os.path.join(outdir, "%s.%s.out" % (name, c.label)),
                       os.path.join(outdir, "%s.%s.console" % (name, c.label)))
             for c in commands}
    round_ = 0
    while round_ <= runs:
        started = time.perf_counter()
        for c in (commands[i] for i in RoundOrder(len(commands), round_)):
            if c.failure:
                continue
            out, console = paths[c.label]
            result = RunOnce(c, infile, out, console, timeout)
            if result and round_ > 0:
                c.times.append(result[0])
                c.rss.append(result[1])
        if round_ == 0 and time.perf_counter() - started < SHORT_ROUND:
            runs = max(runs, SHORT_RUNS)
        print("  %s: round %d of %d" % (name, round_, runs), file=log, end="\r", flush=True)
        round_ += 1
    print(" " * 60, file=log, end="\r", flush=True)
    lirk_out = paths[commands[0].label][0]
    equal = {}
    differences = []
    for c in commands[1:]:
        if not c.agrees:
            equal[c.label] = "-"
        elif c.failure or commands[0].failure or not os.path.exists(lirk_out):
            equal[c.label] = "no"
        else:
            same = filecmp.cmp(lirk_out, paths[c.label][0], shallow=False)
            equal[c.label] = "yes" if same else "no"
            if not same and not differences:
                differences.append("lirk on %s differs from %s first in line %s" % (
                    name, c.label, FirstDifference(lirk_out, paths[c.label][0])))
    console = paths[commands[0].label][1]
    notes = differences
    if commands[0].failure and os.path.exists(console):
        with open(console, "rb") as f:
            text = f.read(400).decode("cp437", "replace").strip()
        notes.append("lirk on %s: %s: %s" % (name, commands[0].failure, text))
    for c in commands[1:]:
        if c.failure:
            notes.append("%s on %s: %s" % (c.label, name, c.failure))
    for c in commands:
        for path in paths[c.label]:
            if os.path.exists(path):
                os.remove(path)
    return equal, notes


def Median(values):
    return statistics.median(values) if values else None


def Fmt(value, pattern):
    return "-" if value is None else pattern % value


def BusyboxPresent():
    path = shutil.which("busybox")
    if not path:
        return False
    probe = subprocess.run([path, "sort"], input=b"b\na\n", capture_output=True)
    return probe.returncode == 0 and probe.stdout == b"a\nb\n"


def MakeLinks(lirk, work):
    """lirk reads lirk.chr beside the path it was started by: one link to it
    stands in a folder without a table, one beside the umlaut table."""
    links = {}
    for kind in ("plain", "table"):
        folder = os.path.join(work, kind)
        os.mkdir(folder)
        links[kind] = os.path.join(folder, "lirk")
        os.symlink(lirk, links[kind])
    with open(os.path.join(work, "table", "lirk.chr"), "wb") as f:
        f.write(gen.CollationTableText())
    return links


def PrintTable(rows):
    head = ("dataset", "lines", "run", "peer", "lirk s", "peer s", "ratio", "lirk MiB", "peer MiB",
            "equal")
    widths = [max(len(str(r[i])) for r in rows + [head]) for i in range(len(head))]
    line = "  ".join("%*s" if i == 1 or i > 3 else "%-*s" for i in range(len(head)))
    print()
    for r in [head] + rows:
        print(line % tuple(x for pair in zip(widths, r) for x in pair))
    print()


def main():
    ap = argparse.ArgumentParser(description="Benchmarks lirk against its peers.")
    ap.add_argument("--lirk", required=True, help="the lirk binary")
    ap.add_argument("--quick", action="store_true", help="1/%d sizes, under a minute" % gen.QUICK_DIVISOR)
    ap.add_argument("--runs", type=int, default=5, help="timed runs of each command (at least 5)")
    ap.add_argument("--seed", type=int, default=gen.DEFAULT_SEED)
    ap.add_argument("--only", help="comma-separated dataset names")
    ap.add_argument("--peers", help="comma-separated peer labels to run (default: all)")
    ap.add_argument("--data", help="folder for the datasets, kept and reused (default: a temporary one)")
    ap.add_argument("--timeout", type=float, help="seconds a single run may take")
    ap.add_argument("--json", help="also write the measurements to this file")
    args = ap.parse_args()
    if args.runs < 5:
        ap.error("--runs must be at least 5")

    lirk = os.path.abspath(args.lirk)
    if not os.access(lirk, os.X_OK):
        sys.exit("no lirk binary at %s (run make build first)" % args.lirk)
    timeout = args.timeout or (60 if args.quick else 600)
    busybox = BusyboxPresent()
    jobs = Jobs(busybox)
    if args.only:
        wanted = set(args.only.split(","))
        wanted |= {SCALED[n] for n in wanted if n in SCALED}
        unknown = wanted - {j[0] for j in jobs}
        if unknown:
            sys.exit("unknown dataset(s): %s" % ", ".join(sorted(unknown)))
        jobs = [j for j in jobs if j[0] in wanted]
    if args.peers:
        chosen = set(args.peers.split(","))
        jobs = [(n, sw, t, [c for c in peers if c.label in chosen]) for n, sw, t, peers in jobs]

    signal.signal(signal.SIGTERM, lambda *_: sys.exit("terminated"))
    work = tempfile.mkdtemp(prefix="lirk-bench-")
    try:
        data = args.data or os.path.join(work, "data")
        manifest = gen.Generate(data, args.quick, args.seed, {j[0] for j in jobs})
        links = MakeLinks(lirk, work)
        outdir = os.path.join(work, "out")
        os.mkdir(outdir)

        rows, notes, results = [], [], {}
        legend = {}
        for name, switches, table, peers in jobs:
            info = manifest["datasets"][name]
            infile = os.path.join(data, info["file"])
            link = links["table" if table else "plain"]
            me = Command("lirk", [[link, "-v"] + switches], None, True, lirk=True)
            commands = [me] + peers
            print("%s: %d lines" % (name, info["lines"]), file=sys.stderr, flush=True)
            equal, more = Bench(name, infile, commands, outdir, args.runs, timeout, sys.stderr)
            notes += more
            lt, lm = Median(me.times), Median(me.rss)
            res = {"lines": info["lines"], "bytes": info["bytes"], "copy_bytes": info["copy_bytes"],
                   "lirk": {"seconds": lt, "kib": lm, "failure": me.failure}, "peers": {}}
            for c in peers:
                pt, pm = Median(c.times), Median(c.rss)
                ratio = lt / pt if lt is not None and pt else None
                rows.append((name, "{:,}".format(info["lines"]),
                             "lirk " + " ".join(switches) if switches else "lirk", c.label,
                             Fmt(lt, "%.3f"), Fmt(pt, "%.3f"), Fmt(ratio, "%.2f"),
                             Fmt(lm and lm / 1024, "%.1f"), Fmt(pm and pm / 1024, "%.1f"), equal[c.label]))
                res["peers"][c.label] = {"command": c.Shell(), "seconds": pt, "kib": pm, "ratio": ratio,
                                         "equal": equal[c.label], "failure": c.failure}
                legend.setdefault((name, c.label), c.Shell())
            results[name] = res

        PrintTable(rows)
        print("Peers (input file as last argument, output to a file):")
        seen = set()
        for (name, label), shell in legend.items():
            if (label, shell) not in seen:
                seen.add((label, shell))
                print("  %-9s %s   [%s]" % (label, shell, name))
        if not busybox:
            print("  busybox   not installed: skipped")
        print("  lirk      lirk -v [switches] IN OUT, standard input from /dev/null;"
              " umlauts with lirk.chr beside it")
        print("Medians of %d interleaved runs after one warm-up (%d where the warm-up round took under"
              " %.0f s); memory is the peak resident"
              " set (summed over a pipeline's processes), %s." % (args.runs, max(args.runs, SHORT_RUNS),
                                                                   SHORT_ROUND, "as GNU time reports it"
              if TIME_TOOL else "from wait4, never below this script's own size (GNU time not found)"))
        for n in notes:
            print("note: " + n)

        print()
        checks = Targets(results)
        for ok, text in checks:
            print("%s  %s" % ("PASS" if ok else "MISS", text))
        missed = sum(1 for ok, _ in checks if not ok)
        print("%d of %d targets met%s." % (len(checks) - missed, len(checks),
              " (the targets are set for the full sizes; --quick is for orientation)" if args.quick else ""))
        if args.json:
            with open(args.json, "w") as f:
                json.dump({"quick": args.quick, "runs": args.runs, "results": results,
                           "targets": [{"pass": ok, "text": t} for ok, t in checks]}, f, indent=1)
    finally:
        for group in RUNNING:
            try:
                os.killpg(group, signal.SIGKILL)
            except OSError:
                pass
        shutil.rmtree(work, ignore_errors=True)


def Bare(shell):
    """A peer's command without its input file, for the target lines."""
    return shell.replace("LC_ALL=C ", "").replace(" IN", "")


def Targets(results):
    """(met, description) of every target that the measured datasets allow."""
    checks = []
    for names, peer, limit in TIME_TARGETS:
        for name in names:
            r = results.get(name)
            if not r or peer not in r["peers"]:
                continue
            ratio = r["peers"][peer]["ratio"]
            ok = ratio is not None and ratio <= limit
            checks.append((ok, "%s: time lirk / %s: %s <= %.2f" % (
                name, Bare(r["peers"][peer]["command"]), Fmt(ratio, "%.2f"), limit)))
    for name, r in results.items():
        if "sort1" not in r["peers"]:
            continue
        mine, theirs = r["lirk"]["kib"], r["peers"]["sort1"]["kib"]
        allowance = r["copy_bytes"] / 1024
        ok = mine is not None and theirs is not None and mine <= theirs + allowance
        extra = " + %.1f sort copies" % (allowance / 1024) if allowance else ""
        checks.append((ok, "%s: memory lirk %s MiB <= %s %s MiB%s" % (
            name, Fmt(mine and mine / 1024, "%.1f"), Bare(r["peers"]["sort1"]["command"]),
            Fmt(theirs and theirs / 1024, "%.1f"), extra)))
    big = results.get("random-10m")
    if big:
        mine = big["lirk"]["kib"]
        limit = (big["bytes"] + BIG_BYTES_PER_LINE * big["lines"]) / 1024
        ok = mine is not None and mine <= limit
        checks.append((ok, "random-10m: memory lirk %s MiB <= file + %d B/line %.1f MiB" % (
            Fmt(mine and mine / 1024, "%.1f"), BIG_BYTES_PER_LINE, limit / 1024)))
    for name, quarter in SCALED.items():
        if name in results and quarter in results:
            t, q = results[name]["lirk"]["seconds"], results[quarter]["lirk"]["seconds"]
            growth = t / q if t is not None and q else None
            ok = growth is not None and growth <= SCALING_LIMIT
            checks.append((ok, "%s: no quadratic stage, 4x lines take %sx time <= %.0fx" % (
                name, Fmt(growth, "%.1f"), SCALING_LIMIT)))
    for name, r in results.items():
        agreeing = [p for p, v in r["peers"].items() if v["equal"] != "-"]
        if agreeing:
            ok = all(r["peers"][p]["equal"] == "yes" for p in agreeing)
            checks.append((ok, "%s: output equals %s" % (name, ", ".join(agreeing))))
    return checks


if __name__ == "__main__":
    main()
