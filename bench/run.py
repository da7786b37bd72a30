#!/usr/bin/env python3
"""Times lirk against GNU sort, busybox sort and shell pipelines.

For every dataset of gen.py, lirk and each peer run on the same file in one
interleaved series (one warm-up round, then the rounds of round_order). A few
datasets have further series with other lirk switches: random and umlauts
ignoring case (-g, beside sort -f), random by its first three characters
(-c1,3, beside sort -k1.1,1.3), a CSV by its third field (--field=3
--separator=';', beside sort -s -t';' -k3, on lirk's threads and with
--parallel=1), and the fixed-length records as records of
4 bytes (-Z4) beside lirk on the same bytes as records of 8 and of 1 byte.
A file of over 2 GB is sorted with --memory=256M, in runs on disk, beside
sort with the same budget and temporary folder on one thread and on lirk's
threads, and beside lirk in memory; that series times one round.
Every dataset also has a row for cat, which copies the file: the floor that
reading and writing it sets, no peer of any target. The table gives the
median wall time of each, the ratio lirk/peer, the peak resident memory
of each (the children's getrusage; for a pipeline the sum over its
processes) and whether the outputs agree byte for byte where both programs
promise the same result. The targets follow as PASS or MISS lines.

A processors sweep follows: lirk on the rows of SWEEP_ROWS held by taskset
to the last k of the machine's processors, for each k of --cores (1, 2, 4
and 8 by default, as many as the machine has), beside GNU sort
--parallel=k on the same processors, in one interleaved series a row. Its
table gives the median wall and processor times, lirk's time as a share of
its own time on one processor, lirk's time against sort's on the same
processors, whether each output equals the one-processor one, and the
scaling targets met or missed (--cores none leaves the sweep out).

    python3 bench/run.py --lirk build/lirk [--quick] [--runs N] [--only a,b] [--peers sort1]
                         [--cores 1,2,4,8,all|none]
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


def gnu_time():
    """GNU time, when installed. It reports a child's peak memory from a
    small process of its own, while a child started straight from this
    script inherits the script's own size as the floor of its peak."""
    path = shutil.which("time")
    if not path:
        return None
    probe = subprocess.run([path, "-f", "%M", "-o", "/dev/stdout", "true"], capture_output=True)
    return path if probe.returncode == 0 and probe.stdout.strip().isdigit() else None


TIME_TOOL = gnu_time()

# Trims blanks and tabs at line ends, as lirk's -E does while loading.
TRIM_SCRIPT = "s/[ \t]*$//"


def decorate_script(utf8=False):
    """A sed script that puts the line as the collation table spells it in
    front of the line, behind a tab: in code page 437 or in UTF-8."""
    return ";".join(
        ["h"] + ["s/%s/%s/g" % ("".join("\\x%02x" % c for c in u), s.decode())
                 for u, s in gen.Spellings(utf8)]
        + ["G", "s/\\n/\\t/"])


# The word of a command that stands for the link to lirk its series uses.
LIRK = "{lirk}"
# The German locale of the sort-de peer, made by german_locale.
GERMAN = "de_DE.UTF-8"


class Command:
    """One program or pipeline that sorts a dataset into an output file."""

    def __init__(self, label, stages, env=None, agrees=True, lirk=False, shown_env=None):
        self.label = label
        self.stages = stages      # argv lists; "{in}" stands for the input file, LIRK for lirk
        self.env = env
        self.agrees = agrees      # promises the same output bytes as lirk
        self.lirk = lirk          # writes the file named last; the rest write stdout
        self.shown_env = shown_env  # the environment as the legend shows it, when not LC_ALL=C
        self.program = None       # the link to lirk that LIRK stands for
        self.times = []
        self.rss = []
        self.cpu = []             # processor seconds, user and system, of every process
        self.failure = None

    def shell(self):
        """The command as one would type it, for the legend."""
        parts = []
        for i, argv in enumerate(self.stages):
            words = [quote(shown(w)) for w in argv]
            if self.env is C_LOCALE and argv[0] in ("sort", "sed", "grep"):
                words.insert(0, "LC_ALL=C")
            elif self.shown_env and i == 0:
                words.insert(0, self.shown_env)
            if self.lirk:
                words += ["IN", "OUT"]
            parts.append(" ".join(words))
        return " | ".join(parts)


def shown(word):
    """A word of a command as the legend shows it."""
    return {"{in}": "IN", LIRK: "lirk"}.get(word, word)


def quote(word):
    if "\t" in word:
        return "$'%s'" % word.replace("\\", "\\\\").replace("'", "\\'").replace("\t", "\\t")
    return shlex.quote(word)


def peer_command(label, argv, agrees=True):
    return Command(label, [argv + ["{in}"]], C_LOCALE, agrees)


def lirk_peer(label, switches):
    """lirk itself with other switches, as the peer of a lirk run."""
    return Command(label, [[LIRK, "-v"] + switches], None, False, lirk=True)


def sort_peers(extra, agrees, busybox):
    """The GNU sort and busybox peers for one set of sort options."""
    peers = [
        peer_command("sort1", ["sort"] + extra + ["--parallel=1"], agrees),
        peer_command("sortN", ["sort"] + extra, agrees),
    ]
    if busybox:
        peers.append(peer_command("busybox", ["busybox", "sort"] + extra, agrees))
    return peers


def decorate_pipe(utf8=False):
    """sed, sort and cut doing lirk's lexical order through the umlaut table."""
    return Command("pipe1", [["sed", decorate_script(utf8), "{in}"],
                             ["sort", "-s", "-t", "\t", "-k1,1", "--parallel=1"],
                             ["cut", "-f2-"]], C_LOCALE)


def bench_jobs(busybox):
    """(key, dataset, lirk switches, collation table, peers) of every series.
    The key names the series: the dataset's own name for its first series,
    the name and lirk's switches for the others. The collation table is
    None, "cp437" or "utf8". The first series of every dataset ends with cat."""
    plain = lambda: sort_peers(["-s"], True, busybox)  # noqa: E731
    jobs = []
    for name in ("random", "urls", "sorted", "reversed", "prefix12", "chain", "chain-shuffled",
                 "random-10m"):
        jobs.append((name, name, [], None, plain()))
    # lirk in the middle of a pipe: the same bytes through standard input and
    # output, beside lirk reading and writing the files by name.
    jobs[0][4].append(Command("lirk-pipe", [["cat", "{in}"], [LIRK, "-v", "-", "-"]], None, True))
    for name in ("prefix12-quarter", "chain-quarter", "chain-shuffled-quarter"):
        jobs.append((name, name, [], None, [peer_command("sort1", ["sort", "-s", "--parallel=1"])]))
    dups = sort_peers(["-u"], False, busybox)
    dups.append(Command("pipe1", [["sed", TRIM_SCRIPT, "{in}"], ["grep", "-v", "^$"],
                                  ["sort", "-u", "--parallel=1"]], C_LOCALE))
    jobs.append(("dups", "dups", ["-E"], None, dups))
    jobs.append(("ints", "ints", ["-b"], None, sort_peers(["-s", "-n"], True, busybox)))
    # Equal numbers are ordered by the text behind them: sort's last-resort
    # comparison of whole lines does the same, its stable mode does not.
    ints_text = [peer_command("sort1", ["sort", "-s", "-n", "--parallel=1"], False),
                 peer_command("sort1-w", ["sort", "-n", "--parallel=1"])] + sort_peers(["-n"], True, busybox)[1:]
    jobs.append(("ints-text", "ints-text", ["-b"], None, ints_text))
    umlauts = sort_peers(["-s"], False, busybox)
    umlauts.append(decorate_pipe())
    jobs.append(("umlauts", "umlauts", [], "cp437", umlauts))
    # The same lines in UTF-8 through the table in UTF-8. The German locale
    # orders them its own way: sort-de is there for its speed alone.
    utf8 = sort_peers(["-s"], False, False)
    utf8.append(decorate_pipe(True))
    utf8.append(Command("sort-de", [["sort", "-s", "{in}"]], None, False,
                        shown_env="LOCPATH=DIR LC_ALL=" + GERMAN))
    jobs.append(("umlauts-utf8", "umlauts-utf8", [], "utf8", utf8))
    # lirk folds A-Z to a-z, sort -f to upper case, and the two leave keys
    # that compare equal in different orders: no peer promises lirk's bytes.
    jobs.append(("random -g", "random", ["-g"], None, sort_peers(["-s", "-f"], False, False)))
    jobs.append(("umlauts -g", "umlauts", ["-g"], "cp437", sort_peers(["-s", "-f"], False, False)))
    # sort's first field ends at the first blank, lirk's key of three
    # characters does not.
    jobs.append(("random -c1,3", "random", ["-c1,3"], None,
                 [peer_command("sort1", ["sort", "-s", "-k1.1,1.3", "--parallel=1"], False)]))
    # Fields as the key: the third of four fields split by ";" to the line
    # end, equal keys in input order in both; lirk on its threads and on one.
    csv_key = ["-s", "-t", ";", "-k3"]
    jobs.append(("csv", "csv", ["--field=3", "--separator=;"], None, sort_peers(csv_key, True, False)))
    jobs.append(("csv --parallel=1", "csv", ["--parallel=1", "--field=3", "--separator=;"], None,
                 [peer_command("sort1", ["sort"] + csv_key + ["--parallel=1"])]))
    jobs.append(("records", "records", ["-Z%d" % gen.RECORD_LENGTH], None,
                 [lirk_peer("lirk-Z8", ["-Z8"]), lirk_peer("lirk-Z1", ["-Z1"])]))
    # A file larger than the memory budget, sorted in runs, beside sort with
    # the same budget and temporary folder on one thread and on as many as
    # lirk takes, and beside lirk sorting it in memory.
    temp = tempfile.gettempdir()
    runs_sort = ["sort", "-S", RUNS_BUDGET, "-T", temp]
    jobs.append((RUNS_SERIES, "random-2g", ["--memory=" + RUNS_BUDGET], None,
                 [peer_command("sort1", runs_sort + ["--parallel=1"]),
                  peer_command("sortN", runs_sort + ["--parallel=%d" % lirk_threads()]),
                  Command("lirk-mem", [[LIRK, "-v", "--memory=100%"]], None, True, lirk=True),
                  # The same bytes through a pipe, whose size lirk cannot
                  # know before it has read past the budget.
                  Command("lirk-pipe", [["cat", "{in}"], [LIRK, "-v", "--memory=" + RUNS_BUDGET, "-", "-"]],
                          None, True)]))
    # The orders in which the distribution decides between equal keys go
    # through its buckets staged on disk: -g beside sort -f with the same
    # budget and threads, -c1,3 beside lirk's own plain run in runs; each
    # must give the bytes of lirk's own run in memory. Measured with the
    # buckets sorted together as far as a part's memory goes, on 15
    # processors at a load of 2 to 7: -g 13.1 s beside sortN-f 28.2 s
    # (0.46), -c1,3 12.3 s beside lirk-runs 5.0 s (2.48); peaks 253 and
    # 248 MiB. Before, at a load of 20 to 30: -g 53.7 s beside 32.5 s,
    # -c1,3 27.0 s beside 6.24 s. With every thread staging into a file of
    # its own, a large bucket divided by the next position while it is
    # staged and the lines classified on all threads, in runs taken in
    # turn on 4 processors at a load of 5 to 12 (medians of 5 pairs):
    # -c1,3 9.76 s beside lirk-runs 7.99 s (1.28), processor time 24.8 s
    # beside 21.1 s, peaks 244 and 222 MiB (1.10); before, on the same 4
    # processors, 14.1 s beside 8.2 s (1.72), 32.2 s beside 23.5 s, peaks
    # 243 and 222 MiB. -g on those 4 processors: 13.4 s, before 14.0 s.
    jobs.append((RUNS_FOLDED, "random-2g", ["-g", "--memory=" + RUNS_BUDGET], None,
                 [peer_command("sortN-f", runs_sort + ["-f", "-s", "--parallel=%d" % lirk_threads()], False),
                  Command("lirk-mem-g", [[LIRK, "-v", "-g", "--memory=100%"]], None, True, lirk=True)]))
    jobs.append((RUNS_SHORT, "random-2g", ["-c1,3", "--memory=" + RUNS_BUDGET], None,
                 [Command("lirk-runs", [[LIRK, "-v", "--memory=" + RUNS_BUDGET]], None, False, lirk=True),
                  Command("lirk-mem-c", [[LIRK, "-v", "-c1,3", "--memory=100%"]], None, True, lirk=True)]))
    order = [d[0] for d in gen.Datasets(False)]
    jobs.sort(key=lambda j: order.index(j[1]))
    seen = set()
    for _, name, _, _, peers in jobs:
        if name not in seen:
            seen.add(name)
            peers.append(peer_command("cat", ["cat"], False))
    return jobs


# The series sorted in runs: its budget, and the memory lirk may take beyond it.
RUNS_BUDGET = "256M"
RUNS_SERIES = "random-2g --memory=" + RUNS_BUDGET
RUNS_ALLOWANCE_MIB = 64
# Timed rounds of the series that take minutes each, whatever --runs says.
RUNS_FOLDED = "random-2g -g --memory=" + RUNS_BUDGET
RUNS_SHORT = "random-2g -c1,3 --memory=" + RUNS_BUDGET
SERIES_RUNS = {RUNS_SERIES: 1, RUNS_FOLDED: 1, RUNS_SHORT: 1}


def lirk_threads():
    """The threads lirk sorts with: the processors, at most eight."""
    return max(1, min(8, len(machine_cpus())))


# Target ratios of lirk's median wall time to a peer's: (series, peer, limit).
TIME_TARGETS = [
    ((RUNS_SERIES,), "sortN", 0.5),
    ((RUNS_SERIES,), "lirk-mem", 2.0),
    ((RUNS_FOLDED,), "sortN-f", 0.5),
    ((RUNS_SHORT,), "lirk-runs", 1.5),
    (("random", "urls", "umlauts", "chain-shuffled", "random -g", "umlauts -g"), "sort1", 0.5),
    (("random", "urls", "umlauts", "chain-shuffled", "random -g", "umlauts -g"), "sortN", 1.0),
    (("random-10m", "random", "urls"), "sort1", 0.25),
    (("random-10m", "random", "urls"), "sortN", 0.5),
    (("sorted", "reversed"), "sort1", 0.3),
    (("dups",), "sort1", 0.5),
    (("ints", "ints-text"), "sort1", 0.5),
    (("umlauts-utf8", "random -c1,3"), "sort1", 0.5),
    (("csv",), "sortN", 0.5),
    (("csv --parallel=1",), "sort1", 0.5),
    # Records of 4 bytes are twice as many as records of 8 bytes in the
    # same file, each with half the key.
    (("records",), "lirk-Z8", 2.0),
]
# Target ratios of lirk's median peak memory to a peer's: (series, peer, limit).
MEMORY_TARGETS = [
    (("random -g", "random -c1,3", "prefix12", "chain", "chain-shuffled"), "sort1", 1.0),
    ((RUNS_SHORT,), "lirk-runs", 1.5),
]
# Target ratios of a peer's median wall time to lirk's: (series, peer, limit).
PEER_TARGETS = [
    (("random",), "lirk-pipe", 1.1),
    ((RUNS_SERIES,), "lirk-pipe", 1.2),
]
# The series whose memory MEMORY_TARGETS sets against sort1, which the
# general line on each dataset's memory leaves to it.
MEMORY_KEYS = {k for keys, peer, _ in MEMORY_TARGETS if peer == "sort1" for k in keys}
# Bytes per line beside the file size that the 10,000,000-line sort may use.
BIG_BYTES_PER_LINE = 40
# Four times the lines may take at most this many times as long; linear work
# takes four times, quadratic work sixteen.
SCALING_LIMIT = 8.0
SCALED = {"prefix12": "prefix12-quarter", "chain": "chain-quarter",
          "chain-shuffled": "chain-shuffled-quarter"}
# The processors sweep: the largest share of lirk's one-processor time that
# each count of processors may take. Work that shares out evenly would take
# 1/k; the limits leave room for what stays on one thread (reading the
# file's pages, the write calls) and grow with k, where that part counts more.
BIG_LIMITS = {2: 0.6, 4: 0.35, 8: 0.22}
# A million lines leave each thread less work beside what it costs to start.
SMALL_LIMITS = {2: 0.7, 4: 0.45}
# (series, dataset, lirk switches, collation table, sort options, limits)
# of every row of the sweep; the series sorted in runs takes sort's budget
# and temporary folder.
SWEEP_ROWS = [
    ("random-10m", "random-10m", [], None, ["-s"], BIG_LIMITS),
    ("random", "random", [], None, ["-s"], SMALL_LIMITS),
    ("urls", "urls", [], None, ["-s"], SMALL_LIMITS),
    ("umlauts", "umlauts", [], "cp437", ["-s"], SMALL_LIMITS),
    ("random -g", "random", ["-g"], None, ["-s", "-f"], SMALL_LIMITS),
    ("dups -E", "dups", ["-E"], None, ["-u"], SMALL_LIMITS),
    (RUNS_SERIES, "random-2g", ["--memory=" + RUNS_BUDGET], None,
     ["-S", RUNS_BUDGET, "-T", tempfile.gettempdir()], BIG_LIMITS),
]
# The counts of processors the sweep takes unless --cores says otherwise.
SWEEP_COUNTS = "1,2,4,8"


# The process group of the run under way, ended with the script.
RUNNING = []


def group_option(group):
    """Popen arguments that put the child into process group group (0: its own)."""
    if sys.version_info >= (3, 11):
        return {"process_group": group}
    return {"preexec_fn": lambda: os.setpgid(0, group)}


def first_difference(a, b):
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


def run_once(cmd, infile, outfile, console, timeout):
    """Runs cmd once; returns (wall seconds, peak KiB, processor seconds) or None on a failure."""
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

    def expire():
        with lock:
            expired.append(True)
            if procs and procs[0].pid not in reaped:
                os.killpg(procs[0].pid, signal.SIGKILL)

    timer = threading.Timer(timeout, expire)
    with open(console, "ab") as log:
        start = time.perf_counter()
        previous = None
        for i, argv in enumerate(cmd.stages):
            argv = [infile if w == "{in}" else cmd.program if w == LIRK else w for w in argv]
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
                                 stderr=log, env=cmd.env, **group_option(group))
            if previous:
                previous.close()
            if out not in (log, subprocess.PIPE):
                out.close()
            previous = p.stdout
            procs.append(p)
            RUNNING[:] = [procs[0].pid]
        timer.start()
        peak = 0
        cpu = 0.0
        status = 0
        for p in procs:
            _, wstatus, usage = os.wait4(p.pid, 0)
            with lock:
                reaped.add(p.pid)
            p.returncode = os.waitstatus_to_exitcode(wstatus)
            peak += usage.ru_maxrss
            # A process's times include those of the children it waited
            # for: GNU time's and taskset's child among them.
            cpu += usage.ru_utime + usage.ru_stime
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
    return seconds, peak, cpu


# A dataset whose warm-up round takes less than this many seconds (all but
# the largest) is timed over SHORT_RUNS rounds: its timings are short beside
# the noise of a busy machine, and more of them make the medians steady.
SHORT_ROUND = 10.0
SHORT_RUNS = 11


def round_order(count, round_):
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


def bench_series(name, infile, commands, outdir, runs, timeout, log):
    """The interleaved series of one dataset; fills times and rss."""
    paths = {c.label: (os.path.join(outdir, "%s.%s.out" % (name, c.label)),
                       os.path.join(outdir, "%s.%s.console" % (name, c.label)))
             for c in commands}
    round_ = 0
    while round_ <= runs:
        started = time.perf_counter()
        for c in (commands[i] for i in round_order(len(commands), round_)):
            if c.failure:
                continue
            out, console = paths[c.label]
            result = run_once(c, infile, out, console, timeout)
            if result and round_ > 0:
                c.times.append(result[0])
                c.rss.append(result[1])
                c.cpu.append(result[2])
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
                differences.append("%s on %s differs from %s first in line %s" % (
                    commands[0].label, name, c.label, first_difference(lirk_out, paths[c.label][0])))
    console = paths[commands[0].label][1]
    notes = differences
    if commands[0].failure and os.path.exists(console):
        with open(console, "rb") as f:
            text = f.read(400).decode("cp437", "replace").strip()
        notes.append("%s on %s: %s: %s" % (commands[0].label, name, commands[0].failure, text))
    for c in commands[1:]:
        if c.failure:
            notes.append("%s on %s: %s" % (c.label, name, c.failure))
    for c in commands:
        for path in paths[c.label]:
            if os.path.exists(path):
                os.remove(path)
    return equal, notes


def median(values):
    return statistics.median(values) if values else None


def fmt(value, pattern):
    return "-" if value is None else pattern % value


def busybox_present():
    path = shutil.which("busybox")
    if not path:
        return False
    probe = subprocess.run([path, "sort"], input=b"b\na\n", capture_output=True)
    return probe.returncode == 0 and probe.stdout == b"a\nb\n"


def german_locale(folder):
    """(environment, None) for sort in a German UTF-8 locale that localedef
    makes into folder, which LOCPATH then names (nothing of the system
    changes), or (None, the reason it could not be made)."""
    tool = shutil.which("localedef")
    if not tool:
        return None, "localedef not found"
    try:
        made = subprocess.run([tool, "-i", "de_DE", "-f", "UTF-8", os.path.join(folder, GERMAN)],
                              capture_output=True, timeout=300)
    except subprocess.TimeoutExpired:
        return None, "localedef took more than 300 s"
    env = dict(os.environ, LOCPATH=folder, LC_ALL=GERMAN)
    # localedef may end with a warning status and still have made the
    # locale: sort decides. In the locale ä sorts between a and b.
    probe = subprocess.run(["sort"], input="b\nä\na\n".encode(), capture_output=True, env=env)
    if probe.returncode == 0 and probe.stdout == "a\nä\nb\n".encode():
        return env, None
    said = made.stderr.decode("utf-8", "replace").strip().splitlines()
    return None, "localedef -i de_DE -f UTF-8 made no usable locale (status %d%s)" % (
        made.returncode, ": " + said[-1] if said else "")


def machine_cpus():
    """The numbers of the machine's processors, in order."""
    try:
        with open("/sys/devices/system/cpu/online") as f:
            cpus = []
            for part in f.read().strip().split(","):
                lo, _, hi = part.partition("-")
                cpus.extend(range(int(lo), int(hi or lo) + 1))
            return cpus
    except (OSError, ValueError):
        return list(range(os.cpu_count() or 1))


def cpu_list(cpus):
    """The processor numbers as taskset -c takes them: 0-3,8."""
    parts = []
    for c in cpus:
        if parts and parts[-1][1] == c - 1:
            parts[-1][1] = c
        else:
            parts.append([c, c])
    return ",".join("%d" % lo if lo == hi else "%d-%d" % (lo, hi) for lo, hi in parts)


def core_counts(text, machine):
    """The processor counts of --cores in the order given, one first (the
    output and the time every other count is compared with), each once and
    none beyond the machine's; [] for "none"; None when a word is neither a
    count nor "all"."""
    if text.strip() == "none":
        return []
    counts = [1]
    for word in text.split(","):
        word = word.strip()
        if word == "all":
            k = machine
        elif word.isdigit() and int(word) >= 1:
            k = int(word)
        else:
            return None
        if k <= machine and k not in counts:
            counts.append(k)
    return counts


def sweep_commands(row, counts, cpus):
    """lirk and GNU sort --parallel=k held by taskset to the last k
    processors, for each count k: the processors of the high end, which a
    shared machine's own services use least."""
    _, _, switches, _, options, _ = row
    commands = []
    for k in counts:
        held = ["taskset", "-c", cpu_list(cpus[-k:])]
        commands.append(Command("lirk%d" % k, [held + [LIRK, "-v"] + switches], None, True, lirk=True))
        commands.append(Command("sort%d" % k, [held + ["sort"] + options + ["--parallel=%d" % k, "{in}"]],
                                C_LOCALE, False))
    return commands


def make_links(lirk, work):
    """lirk reads lirk.chr beside the path it was started by: one link to it
    stands in a folder without a table, one beside the umlaut table in code
    page 437, one beside the same table in UTF-8. Keyed by the table."""
    links = {}
    for table, text in ((None, None), ("cp437", gen.CollationTableText()),
                        ("utf8", gen.CollationTableText(utf8=True))):
        folder = os.path.join(work, table or "plain")
        os.mkdir(folder)
        links[table] = os.path.join(folder, "lirk")
        os.symlink(lirk, links[table])
        if text:
            with open(os.path.join(folder, "lirk.chr"), "wb") as f:
                f.write(text)
    return links


def print_table(head, rows, left):
    """rows under head, the columns numbered in left aligned left, the rest right."""
    widths = [max(len(str(r[i])) for r in rows + [head]) for i in range(len(head))]
    line = "  ".join("%-*s" if i in left else "%*s" for i in range(len(head)))
    print()
    for r in [head] + rows:
        print(line % tuple(x for pair in zip(widths, r) for x in pair))
    print()


def parse_arguments():
    """The command line, checked: (args, the sweep's counts of processors, the machine's processors)."""
    ap = argparse.ArgumentParser(description="Benchmarks lirk against its peers.")
    ap.add_argument("--lirk", required=True, help="the lirk binary")
    ap.add_argument("--quick", action="store_true", help="1/%d sizes, about a minute" % gen.QUICK_DIVISOR)
    ap.add_argument("--runs", type=int, default=5, help="timed runs of each command (at least 5)")
    ap.add_argument("--seed", type=int, default=gen.DEFAULT_SEED)
    ap.add_argument("--only", help="comma-separated dataset names")
    ap.add_argument("--peers", help="comma-separated peer labels to run (default: all)")
    ap.add_argument("--data", help="folder for the datasets, kept and reused (default: a temporary one)")
    ap.add_argument("--timeout", type=float, help="seconds a single run may take")
    ap.add_argument("--cores", metavar="LIST", default=SWEEP_COUNTS,
                    help="the processors sweep: lirk and sort --parallel=k on %s held by taskset to k"
                         " processors, for each k of LIST up to the machine's count (default %s; all:"
                         " every processor; none: no sweep)" % (
                             ", ".join(r[0] for r in SWEEP_ROWS), SWEEP_COUNTS))
    ap.add_argument("--json", help="also write the measurements to this file")
    args = ap.parse_args()
    if args.runs < 5:
        ap.error("--runs must be at least 5")
    cpus = machine_cpus()
    counts = core_counts(args.cores, len(cpus))
    if counts is None:
        ap.error("--cores takes counts of processors and all, separated by commas, or none")
    return args, counts, cpus


def select_jobs(args, jobs, counts):
    """The series --only and --peers leave: (jobs, rows of the sweep, counts, notes on what was skipped)."""
    sweep = list(SWEEP_ROWS)
    if args.only:
        wanted = set(args.only.split(","))
        wanted |= {SCALED[n] for n in wanted if n in SCALED}
        unknown = wanted - {j[1] for j in jobs}
        if unknown:
            sys.exit("unknown dataset(s): %s" % ", ".join(sorted(unknown)))
        jobs = [j for j in jobs if j[1] in wanted]
        sweep = [r for r in sweep if r[1] in wanted]
    if args.peers:
        chosen = set(args.peers.split(","))
        jobs = [(k, n, sw, t, [c for c in peers if c.label in chosen]) for k, n, sw, t, peers in jobs]
    skipped = []
    if counts and not shutil.which("taskset"):
        skipped.append("processors sweep: taskset not found, lirk not timed on fewer processors")
        counts = []
    if not counts:
        sweep = []
    return jobs, sweep, counts, skipped


def set_up_german_locale(jobs, work, skipped):
    """Gives sort-de its German locale, or leaves it out with a note in skipped."""
    if not any(c.label == "sort-de" for j in jobs for c in j[4]):
        return jobs
    folder = os.path.join(work, "locale")
    os.mkdir(folder)
    env, reason = german_locale(folder)
    for c in (c for j in jobs for c in j[4] if c.label == "sort-de"):
        c.env = env
    if reason:
        jobs = [(k, n, sw, t, [c for c in peers if c.label != "sort-de"]) for k, n, sw, t, peers in jobs]
        skipped.append("sort-de left out: " + reason)
    return jobs


def time_jobs(jobs, manifest, data, links, outdir, args, timeout, notes):
    """Times every series of jobs: (table rows, results by series, legend of the peers)."""
    rows, results, legend = [], {}, {}
    for key, name, switches, table, peers in jobs:
        info = manifest["datasets"][name]
        infile = os.path.join(data, info["file"])
        me = Command("lirk", [[LIRK, "-v"] + switches], None, True, lirk=True)
        commands = [me] + peers
        for c in commands:
            c.program = links[table]
        run = " ".join(["lirk"] + switches)
        print("%s: %d lines, %s" % (name, info["lines"], run), file=sys.stderr, flush=True)
        runs = SERIES_RUNS.get(key, args.runs)
        equal, more = bench_series(key, infile, commands, outdir, runs, timeout, sys.stderr)
        notes += more
        lt, lm = median(me.times), median(me.rss)
        res = {"dataset": name, "run": run, "lines": info["lines"], "bytes": info["bytes"],
               "copy_bytes": info["copy_bytes"],
               "lirk": {"seconds": lt, "kib": lm, "failure": me.failure}, "peers": {}}
        for c in peers:
            pt, pm = median(c.times), median(c.rss)
            ratio = lt / pt if lt is not None and pt else None
            rows.append((name, "{:,}".format(info["lines"]), run, c.label,
                         fmt(lt, "%.3f"), fmt(pt, "%.3f"), fmt(ratio, "%.2f"),
                         fmt(lm and lm / 1024, "%.1f"), fmt(pm and pm / 1024, "%.1f"), equal[c.label]))
            res["peers"][c.label] = {"command": c.shell(), "seconds": pt, "kib": pm, "ratio": ratio,
                                     "equal": equal[c.label], "failure": c.failure}
            legend.setdefault((key, c.label), (name, c.shell()))
        results[key] = res
    return rows, results, legend


def time_sweep(sweep, counts, cpus, manifest, data, links, outdir, args, timeout, notes):
    """Times the rows of the sweep: (table rows, results by series and count)."""
    table, results = [], {}
    for row in sweep:
        key, name, _, collation, _, limits = row
        info = manifest["datasets"][name]
        commands = sweep_commands(row, counts, cpus)
        # The one-processor lirk first: every output is compared with its own.
        for c in commands:
            c.program = links[collation]
        print("%s: %d lines, lirk and sort on %s processor(s)" % (
            key, info["lines"], ",".join(map(str, counts))), file=sys.stderr, flush=True)
        runs = SERIES_RUNS.get(key, args.runs)
        equal, more = bench_series("sweep " + key, os.path.join(data, info["file"]), commands, outdir, runs,
                                   timeout, sys.stderr)
        notes += more
        results[key] = {}
        alone = median(commands[0].times)
        for k in counts:
            mine = next(c for c in commands if c.label == "lirk%d" % k)
            peer = next(c for c in commands if c.label == "sort%d" % k)
            t, cpu = median(mine.times), median(mine.cpu)
            st, scpu = median(peer.times), median(peer.cpu)
            share = t / alone if t is not None and alone else None
            against = t / st if t is not None and st else None
            same = "yes" if k == 1 else equal.get(mine.label, "-")
            limit = limits.get(k)
            table.append((key, k, fmt(t, "%.3f"), fmt(cpu, "%.2f"), fmt(share, "%.2f"),
                          fmt(limit, "%.2f"), fmt(st, "%.3f"), fmt(scpu, "%.2f"), fmt(against, "%.2f"), same))
            results[key][k] = {"command": mine.shell(), "seconds": t, "cpu": cpu, "share": share,
                               "limit": limit, "sort": {"command": peer.shell(), "seconds": st, "cpu": scpu},
                               "ratio": against, "equal": same, "failure": mine.failure}
    return table, results


def sweep_checks(results):
    """(met, description) of the sweep's targets: each count within its
    share of the one-processor time, and none slower than a smaller count."""
    checks = []
    for key, by_count in results.items():
        counts = sorted(by_count)
        for k in counts:
            r = by_count[k]
            if r["limit"] is not None:
                ok = r["share"] is not None and r["share"] <= r["limit"]
                checks.append((ok, "sweep %s: %d processors / 1: %s <= %.2f" % (
                    key, k, fmt(r["share"], "%.2f"), r["limit"])))
        times = [by_count[k]["seconds"] for k in counts]
        if len(times) > 1:
            ok = all(t is not None for t in times) and all(
                later <= min(times[:i + 1]) * SWEEP_NOISE for i, later in enumerate(times[1:]))
            checks.append((ok, "sweep %s: no count of processors slower than a smaller one (%s)" % (
                key, ", ".join("%d: %s" % (k, fmt(t, "%.3f")) for k, t in zip(counts, times)))))
    return checks


# Runs of one command differ by a few percent on a busy machine: a larger
# count is slower than a smaller one when it takes more than this many times
# the smaller one's median.
SWEEP_NOISE = 1.03


def print_tables(rows, legend, busybox, sweep_rows, cpus, runs, notes):
    """The table of the series, the legend of the peers, the table of the sweep and the notes."""
    print_table(("dataset", "lines", "run", "peer", "lirk s", "peer s", "ratio", "lirk MiB",
                 "peer MiB", "equal"), rows, {0, 2, 3})
    print("Peers (input file as last argument, output to a file):")
    seen = set()
    for (_, label), (name, shell) in legend.items():
        if (label, shell) not in seen:
            seen.add((label, shell))
            floor = "   the I/O floor, no peer of any target" if label == "cat" else ""
            print("  %-9s %s   [%s]%s" % (label, shell, name, floor))
    if not busybox:
        print("  busybox   not installed: skipped")
    print("  lirk      lirk -v [switches] IN OUT, standard input from /dev/null; umlauts with the"
          " code page 437 lirk.chr beside it, umlauts-utf8 with the same table in UTF-8")
    print("Medians of %d interleaved runs after one warm-up (%d where the warm-up round took under"
          " %.0f s); memory is the peak resident"
          " set (summed over a pipeline's processes), %s." % (runs, max(runs, SHORT_RUNS),
                                                               SHORT_ROUND, "as GNU time reports it"
          if TIME_TOOL else "from wait4, never below this script's own size (GNU time not found)"))
    if sweep_rows:
        print_table(("series", "k", "lirk s", "lirk cpu", "of 1", "limit", "sort s", "sort cpu",
                     "lirk/sort", "equal"), sweep_rows, {0})
        print("Processors sweep: lirk and sort --parallel=k (LC_ALL=C, the same options as the peers"
              " above) under taskset -c on the last k of the machine's %d processors, medians of"
              " interleaved runs; cpu: user and system seconds; of 1: lirk's time as a share of its"
              " time on one processor, limit: the share its target allows; equal: the output is the"
              " one of a single processor." % len(cpus))
    for n in notes:
        print("note: " + n)


def print_targets(results, sweep_results, quick):
    """The PASS and MISS lines of the targets; returns the checks."""
    print()
    checks = target_checks(results) + sweep_checks(sweep_results)
    for ok, text in checks:
        print("%s  %s" % ("PASS" if ok else "MISS", text))
    missed = sum(1 for ok, _ in checks if not ok)
    print("%d of %d targets met%s." % (len(checks) - missed, len(checks),
          " (the targets are set for the full sizes; --quick is for orientation)" if quick else ""))
    return checks


def stop_running():
    """Kills the process group of every command still running."""
    for group in RUNNING:
        try:
            os.killpg(group, signal.SIGKILL)
        except OSError:
            pass


def main():
    args, counts, cpus = parse_arguments()
    lirk = os.path.abspath(args.lirk)
    if not os.access(lirk, os.X_OK):
        sys.exit("no lirk binary at %s (run make build first)" % args.lirk)
    timeout = args.timeout or (60 if args.quick else 600)
    busybox = busybox_present()
    jobs, sweep, counts, skipped = select_jobs(args, bench_jobs(busybox), counts)

    signal.signal(signal.SIGTERM, lambda *_: sys.exit("terminated"))
    work = tempfile.mkdtemp(prefix="lirk-bench-")
    try:
        jobs = set_up_german_locale(jobs, work, skipped)
        data = args.data or os.path.join(work, "data")
        manifest = gen.Generate(data, args.quick, args.seed, {j[1] for j in jobs} | {r[1] for r in sweep})
        links = make_links(lirk, work)
        outdir = os.path.join(work, "out")
        os.mkdir(outdir)
        notes = []
        rows, results, legend = time_jobs(jobs, manifest, data, links, outdir, args, timeout, notes)
        sweep_rows, sweep_results = time_sweep(sweep, counts, cpus, manifest, data, links, outdir, args,
                                               timeout, notes)
        print_tables(rows, legend, busybox, sweep_rows, cpus, args.runs, skipped + notes)
        checks = print_targets(results, sweep_results, args.quick)
        if args.json:
            with open(args.json, "w") as f:
                json.dump({"quick": args.quick, "runs": args.runs, "results": results,
                           "sweep": sweep_results,
                           "targets": [{"pass": ok, "text": t} for ok, t in checks]}, f, indent=1)
    finally:
        stop_running()
        shutil.rmtree(work, ignore_errors=True)


def bare(shell):
    """A command without its files and lirk's -v, for the target lines."""
    shell = shell.replace("LC_ALL=C ", "").replace(" IN OUT", "").replace(" IN", "")
    return "lirk" + shell[len("lirk -v"):] if shell.startswith("lirk -v") else shell


def target_rows(results, targets):
    """(series, peer, limit, ratio of the times) of every target whose series measured the peer."""
    for keys, peer, limit in targets:
        for key in keys:
            r = results.get(key)
            if r and peer in r["peers"]:
                yield r, peer, limit, r["peers"][peer]["ratio"]


def target_checks(results):
    """(met, description) of every target that the measured series allow."""
    checks = []
    for r, peer, limit, ratio in target_rows(results, TIME_TARGETS):
        ok = ratio is not None and ratio <= limit
        checks.append((ok, "%s: time %s / %s: %s <= %.2f" % (
            r["dataset"], r["run"], bare(r["peers"][peer]["command"]), fmt(ratio, "%.2f"), limit)))
    for r, peer, limit, ratio in target_rows(results, PEER_TARGETS):
        inverse = 1 / ratio if ratio else None
        ok = inverse is not None and inverse <= limit
        checks.append((ok, "%s: time %s / %s: %s <= %.2f" % (
            r["dataset"], bare(r["peers"][peer]["command"]), r["run"], fmt(inverse, "%.2f"), limit)))
    for r, peer, limit, _ in target_rows(results, MEMORY_TARGETS):
        mine, theirs = r["lirk"]["kib"], r["peers"][peer]["kib"]
        ratio = mine / theirs if mine is not None and theirs else None
        ok = ratio is not None and ratio <= limit
        checks.append((ok, "%s: memory %s / %s: %s MiB / %s MiB = %s <= %.2f" % (
            r["dataset"], r["run"], bare(r["peers"][peer]["command"]), fmt(mine and mine / 1024, "%.1f"),
            fmt(theirs and theirs / 1024, "%.1f"), fmt(ratio, "%.2f"), limit)))
    for key, r in results.items():
        # Each dataset's own series; the others differ from it only in the
        # switches. A series with a memory target of its own has its line there.
        if key != r["dataset"] or "sort1" not in r["peers"] or key in MEMORY_KEYS:
            continue
        mine, theirs = r["lirk"]["kib"], r["peers"]["sort1"]["kib"]
        allowance = r["copy_bytes"] / 1024
        ok = mine is not None and theirs is not None and mine <= theirs + allowance
        extra = " + %.1f sort copies" % (allowance / 1024) if allowance else ""
        checks.append((ok, "%s: memory lirk %s MiB <= %s %s MiB%s" % (
            key, fmt(mine and mine / 1024, "%.1f"), bare(r["peers"]["sort1"]["command"]),
            fmt(theirs and theirs / 1024, "%.1f"), extra)))
    for series in (RUNS_SERIES, RUNS_FOLDED):
        runs = results.get(series)
        if not runs:
            continue
        mine = runs["lirk"]["kib"]
        limit = (int(RUNS_BUDGET[:-1]) + RUNS_ALLOWANCE_MIB) * 1024
        ok = mine is not None and mine <= limit
        checks.append((ok, "%s: memory lirk %s MiB <= budget + %d MiB" % (
            series, fmt(mine and mine / 1024, "%.1f"), RUNS_ALLOWANCE_MIB)))
        pipe = runs["peers"].get("lirk-pipe")
        if pipe:
            mine = pipe["kib"]
            ok = mine is not None and mine <= limit
            checks.append((ok, "%s: memory %s %s MiB <= budget + %d MiB" % (
                series, bare(pipe["command"]), fmt(mine and mine / 1024, "%.1f"), RUNS_ALLOWANCE_MIB)))
    big = results.get("random-10m")
    if big:
        mine = big["lirk"]["kib"]
        limit = (big["bytes"] + BIG_BYTES_PER_LINE * big["lines"]) / 1024
        ok = mine is not None and mine <= limit
        checks.append((ok, "random-10m: memory lirk %s MiB <= file + %d B/line %.1f MiB" % (
            fmt(mine and mine / 1024, "%.1f"), BIG_BYTES_PER_LINE, limit / 1024)))
    for name, quarter in SCALED.items():
        if name in results and quarter in results:
            t, q = results[name]["lirk"]["seconds"], results[quarter]["lirk"]["seconds"]
            growth = t / q if t is not None and q else None
            ok = growth is not None and growth <= SCALING_LIMIT
            checks.append((ok, "%s: no quadratic stage, 4x lines take %sx time <= %.0fx" % (
                name, fmt(growth, "%.1f"), SCALING_LIMIT)))
    for key, r in results.items():
        agreeing = [p for p, v in r["peers"].items() if v["equal"] != "-"]
        if agreeing:
            ok = all(r["peers"][p]["equal"] == "yes" for p in agreeing)
            checks.append((ok, "%s: output equals %s" % (key, ", ".join(agreeing))))
    return checks


if __name__ == "__main__":
    main()
