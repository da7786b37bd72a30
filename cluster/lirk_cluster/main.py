"""The run: lirk's plan, the pieces and their samples, the steps on Dask,
the join into the targets, and the removal of every piece at every end."""

from __future__ import annotations

import os
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor
from types import FrameType

from lirk_cluster import options as cli
from lirk_cluster import plan as planning
from lirk_cluster.steps import LIRK_ENVIRONMENT, StepFailed

# lirk's status after an interrupt; lirk-cluster ends the same way on SIGINT and SIGTERM.
INTERRUPTED = 2
FAILED = 1
# A join told to end unfinished has this long to remove its temporary file.
JOIN_END_SECONDS = 30
# Threads that remove the pieces of sorted key ranges beside the sorts.
REMOVING_THREADS = 2

MSG_NO_LIRK = "Das Programm lirk wurde nicht gefunden: bitte mit --lirk=PFAD angeben.\n"
MSG_NO_DASK = "lirk-cluster braucht Dask (Debian: python3-distributed).\n"
MSG_NO_FOLDER = "Im Ordner {} konnte keine Hilfsdatei angelegt werden.\n"
MSG_CLUSTER_FAILED = "Der Cluster konnte die Arbeit nicht ausf\u00fchren ({}).\n"
MSG_END = "Beende Programm.\n"


class Interrupted(Exception):
    """SIGINT or SIGTERM arrived."""


def _interrupt(signum: int, frame: FrameType | None) -> None:
    raise Interrupted()


def say(text: str) -> None:
    sys.stdout.buffer.write(text.encode("cp437"))
    sys.stdout.buffer.flush()


def find_lirk(given: str | None) -> str | None:
    if given is not None:
        return os.path.abspath(given) if os.sep in given else shutil.which(given)
    return shutil.which("lirk")


def lirk_plan(lirk: str, arguments: list[str]) -> subprocess.CompletedProcess:
    """lirk's plan; its console is standard error when the output is standard output."""
    return subprocess.run(
        [lirk, *arguments, "--cluster-plan"], stdin=subprocess.DEVNULL, capture_output=True, check=False
    )


def spreadable_sizes(plan: planning.RunPlan) -> list[int] | None:
    """The sizes of the input files, none when one is no regular file with
    bytes in it: lirk's own dialogue of such a file is left to one run of lirk."""
    sizes = []
    for name in plan.inputs:
        try:
            info = os.stat(name)
        except OSError:
            return None
        if not stat.S_ISREG(info.st_mode) or info.st_size == 0:
            return None
        sizes.append(info.st_size)
    return sizes


def read_samples(plan: planning.RunPlan, sizes: list[int], count: int) -> bytes:
    """Lines read at places spread evenly over the input, for lirk to order into splitters."""
    out = bytearray()
    handles = [open(name, "rb") for name in plan.inputs]
    try:
        for index, at in planning.sample_places(sizes, count):
            handles[index].seek(at)
            line = planning.line_at(handles[index].read(planning.SAMPLE_GLANCE), at == 0)
            if line is None:
                handles[index].seek(at)
                line = planning.line_at(handles[index].read(planning.SAMPLE_WINDOW), at == 0)
            if line is not None:
                out += line + b"\n"
    finally:
        for handle in handles:
            handle.close()
    return bytes(out)


def run_lirk_here(lirk: str, arguments: list[str], extra: list[str]) -> int:
    """lirk on this machine, its console this program's; ended with it."""
    process = subprocess.Popen([lirk, *arguments, *extra], stdin=subprocess.DEVNULL)
    try:
        return process.wait()
    except BaseException:
        process.terminate()
        process.wait()
        raise


class OpenedJoin:
    """The join's lirk, started first: it opens the output through a
    temporary file beside it, which the sorts of the key ranges fill in
    place, and waits for the word that they are done. Its console is this
    program's. temporary is none where the output cannot take the ranges."""

    def __init__(self, lirk: str, arguments: list[str], joined: str) -> None:
        answer, told = os.pipe()
        try:
            self.process = subprocess.Popen(
                [lirk, *arguments, f"--join-from={joined}", f"--open-first={told}"],
                stdin=subprocess.PIPE,
                pass_fds=(told,),
            )
        finally:
            os.close(told)
        try:
            with os.fdopen(answer, "rb") as reply:
                line = reply.readline()
        except BaseException:
            # Stopped before it named its file: it goes with its file.
            self.process.terminate()
            self.process.wait()
            raise
        name = line.rstrip(b"\n")
        self.temporary = os.path.abspath(os.fsdecode(name)) if name else None
        self.going_on = False
        # Without its line the join has ended already, its message said.
        self.ended = None if line.endswith(b"\n") else self.process.wait() or FAILED

    def go_on(self) -> None:
        """The ranges are in place or in their pieces: the join goes on."""
        assert self.process.stdin is not None
        self.going_on = True
        try:
            self.process.stdin.write(b"\n")
            self.process.stdin.close()
        except BrokenPipeError:
            pass

    def wait(self) -> int:
        return self.process.wait()

    def abandon(self) -> None:
        """Ends the join unfinished: its temporary file goes with it."""
        if self.process.poll() is None:
            assert self.process.stdin is not None
            try:
                self.process.stdin.close()
            except BrokenPipeError:
                pass
            # Told to go on, it is stopped as lirk is: the target whole or as it was.
            if self.going_on:
                self.process.terminate()
            try:
                self.process.wait(timeout=JOIN_END_SECONDS)
            except subprocess.TimeoutExpired:
                self.process.terminate()
                self.process.wait()


def remove_range_pieces(cuts: list[str], index: int) -> None:
    for cut in cuts:
        try:
            os.unlink(f"{cut}/c.{index}")
        except FileNotFoundError:
            pass


def spread(options: cli.Options, lirk: str, plan: planning.RunPlan, sizes: list[int], work: str) -> int:
    try:
        from lirk_cluster import spread as dask_steps
    except ImportError:
        say(MSG_NO_DASK + MSG_END)
        return FAILED
    arguments = options.lirk_arguments
    # The cluster starts while the samples are read and the output opened.
    cluster = dask_steps.StartingCluster(options.scheduler, options.local)
    join: OpenedJoin | None = None
    # The pieces of a sorted range are removed while the others are sorted.
    removal = ThreadPoolExecutor(max_workers=REMOVING_THREADS)
    try:
        pieces = planning.cut_pieces(sizes, options.piece_size)
        workers = options.local or 1
        ranges = planning.range_count(sum(sizes), options.piece_size, workers)
        samples = read_samples(plan, sizes, ranges * planning.SAMPLES_PER_RANGE)
        environment = {name: os.environ[name] for name in LIRK_ENVIRONMENT if name in os.environ}
        settings = dask_steps.StepSettings(lirk, arguments, os.getcwd(), environment, work)
        joined = os.path.join(work, "join")
        if plan.placeable:
            join = OpenedJoin(lirk, arguments, joined)
            if join.ended is not None:
                status, join = join.ended, None
                return status
        client = cluster.client()
        cut = dask_steps.run_cuts(client, settings, [piece.argument() for piece in pieces], samples, ranges)
        folders = [folder for folder, _ in cut]
        places = planning.place_ranges([planning.read_sizes(text) for _, text in cut], plan.descending)
        placed = sum(place.size for place in places) if join is not None and join.temporary else 0
        range_places = [
            f"{place.offset}:{place.size}:{join.temporary}" if placed > 0 and place.size > 0 else None
            for place in places
        ]
        sorted_ranges = dask_steps.run_sorts(
            client, settings, folders, range_places, [place.size for place in places],
            lambda j: removal.submit(remove_range_pieces, folders, j),
        )
        with open(joined, "w", encoding="utf-8", errors="surrogateescape") as out:
            out.write(planning.join_list(plan, folders, sorted_ranges, placed))
        # The join opened first goes on while the cluster is closed.
        if join is not None:
            join.go_on()
        cluster.close()
        if join is not None:
            status = join.wait()
            join = None
            return status
        return run_lirk_here(lirk, arguments, [f"--join-from={joined}"])
    finally:
        cluster.close()
        if join is not None:
            join.abandon()
        removal.shutdown(wait=True)


def main(argv: list[str]) -> int:
    options = cli.parse(argv)
    lirk = find_lirk(options.lirk)
    if lirk is None:
        say(MSG_NO_LIRK + MSG_END)
        return FAILED
    signal.signal(signal.SIGTERM, _interrupt)
    signal.signal(signal.SIGINT, _interrupt)
    work: str | None = None
    try:
        planned = lirk_plan(lirk, options.lirk_arguments)
        if planned.returncode != 0:
            sys.stdout.buffer.write(planned.stdout)
            sys.stdout.buffer.flush()
            sys.stderr.buffer.write(planned.stderr)
            sys.stderr.buffer.flush()
            return planned.returncode
        plan = planning.read_plan(planned.stdout + planned.stderr)
        sizes = spreadable_sizes(plan)
        if sizes is None:
            return run_lirk_here(lirk, options.lirk_arguments, [])
        try:
            work = tempfile.mkdtemp(prefix="lirk-cluster-", dir=options.temp_dir)
        except OSError:
            say(MSG_NO_FOLDER.format(options.temp_dir or tempfile.gettempdir()) + MSG_END)
            return FAILED
        return spread(options, lirk, plan, sizes, work)
    except StepFailed as failed:
        sys.stdout.buffer.write(failed.console)
        sys.stdout.buffer.flush()
        return failed.status
    except (Interrupted, KeyboardInterrupt):
        return INTERRUPTED
    except Exception as failure:  # noqa: BLE001 - the cluster's own failures: a lost scheduler, steps lost too often
        say(MSG_CLUSTER_FAILED.format(type(failure).__name__) + MSG_END)
        return FAILED
    finally:
        # The pieces of every step, also those of an attempt cut short.
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        if work is not None:
            shutil.rmtree(work, ignore_errors=True)
