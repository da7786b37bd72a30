"""The steps that run on the workers: each one run of lirk, with the command
line of the whole run and a word option naming the step, writing into a
folder of its own for each attempt, so a step that Dask runs again after a
lost worker never shares a file with the attempt before it."""

from __future__ import annotations

import ctypes
import os
import signal
import subprocess
import tempfile

# The environment of lirk that changes its result, handed from the program
# that spreads the run to every step.
LIRK_ENVIRONMENT = ("LIRK_MEMORY", "LIRK_TABLE", "LIRK_THREADS", "LIRK_CONSOLE", "TMPDIR")

_PR_SET_PDEATHSIG = 1

# A step's lirk reads many pieces of about a mebibyte each, below the size
# where its store takes huge pages for a buffer: glibc's malloc then gives
# them from a heap of huge pages (the first touch of a page is much of such
# a step's time, a fifth and more of a sort on a small range). A user's own
# tunables stand.
STEP_TUNABLES = ("GLIBC_TUNABLES", "glibc.malloc.hugetlb=1:glibc.malloc.mmap_threshold=33554432")


class StepFailed(Exception):
    """A step's lirk ended with a status other than 0: its console and status."""

    def __init__(self, status: int, console: bytes) -> None:
        super().__init__(status, console)
        self.status = status
        self.console = console


def _die_with_parent() -> None:
    # A lirk whose worker is killed ends with it instead of writing on.
    try:
        ctypes.CDLL(None, use_errno=True).prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)
    except (OSError, AttributeError):
        pass


def run_lirk(
    lirk: str, arguments: list[str], folder: str, environment: dict[str, str], given: bytes | None = None
) -> None:
    """Runs lirk in folder (where the run's names lie), given on its standard
    input; StepFailed when it fails."""
    env = dict(os.environ)
    for name in LIRK_ENVIRONMENT:
        env.pop(name, None)
    env.update(environment)
    env.setdefault(*STEP_TUNABLES)
    done = subprocess.run(
        [lirk, *arguments],
        cwd=folder,
        env=env,
        input=given if given is not None else b"",
        stdout=subprocess.PIPE,
        stderr=subprocess.STDOUT,
        preexec_fn=_die_with_parent,
        check=False,
    )
    if done.returncode != 0:
        status = done.returncode if done.returncode > 0 else 1
        raise StepFailed(status, done.stdout)


def _has_bytes(path: str) -> bool:
    """Whether the file at path exists and is not empty: one look at the
    shared folder."""
    try:
        return os.stat(path).st_size > 0
    except FileNotFoundError:
        return False


def new_attempt(work: str, name: str) -> str:
    return tempfile.mkdtemp(prefix=name + "-", dir=work)


def cut_piece(
    lirk: str,
    arguments: list[str],
    folder: str,
    environment: dict[str, str],
    work: str,
    piece: str,
    samples: bytes,
    ranges: int,
) -> tuple[str, str]:
    """Cuts one piece into the files of its key ranges, bounded by the lines
    of samples; returns the attempt's folder and the text of its sizes file
    (what its lines take in the output)."""
    attempt = new_attempt(work, "cut")
    steps = [piece, "--splitters=-", f"--ranges={ranges}"]
    steps += [f"--output-to={attempt}/c", f"--counts={attempt}/c.counts"]
    run_lirk(lirk, [*arguments, *steps], folder, environment, samples)
    with open(f"{attempt}/c.sizes", encoding="ascii") as sizes:
        return attempt, sizes.read()


def sort_range(
    lirk: str,
    arguments: list[str],
    folder: str,
    environment: dict[str, str],
    work: str,
    index: int,
    cuts: list[str],
    place: str | None = None,
) -> str | None:
    """Sorts key range index over the pieces of all cuts, in input order;
    returns the attempt's folder, none for a range without lines. place
    ("OFFSET:SIZE:FILE"): the sorted lines go into the output's temporary
    file there instead of a piece of their own."""
    pieces = [piece for piece in (f"{cut}/c.{index}" for cut in cuts) if _has_bytes(piece)]
    if not pieces:
        return None
    attempt = new_attempt(work, f"range{index}")
    listed = f"{attempt}/inputs"
    with open(listed, "w", encoding="utf-8", errors="surrogateescape") as out:
        out.write("".join(piece + "\n" for piece in pieces))
    steps = [f"--inputs-from={listed}", f"--output-to={attempt}/s", f"--counts={attempt}/s.counts"]
    if place is not None:
        steps.append(f"--place-at={place}")
    run_lirk(lirk, [*arguments, *steps], folder, environment)
    return attempt
