"""lirk-cluster against lirk on one machine: the same files, console bytes
and status for a table of switch sets, each input in many pieces; a worker
killed during its step, a failing step, an interrupt; the refusals."""

from __future__ import annotations

import os
import random
import signal
import subprocess
import sys
import time
from pathlib import Path

import pytest

from conftest import PROGRAM, SOURCE

PIECE = "--piece-size=2K"
# Bounded waits of the tests that stop a run from outside.
WAIT_SECONDS = 60


def lines(seed: int, count: int, ends: list[bytes]) -> bytes:
    """Seeded lines: repeats, shared beginnings, umlauts in code page 437, empty lines."""
    rng = random.Random(seed)
    words = [b"abc", b"Abc", b"ab", b"b\x84r", b"B\x94se", b"zz", b"m\x81ller", b"x1", b"10", b"2 a", b"a  "]
    out = bytearray()
    for _ in range(count):
        if rng.random() < 0.05:
            text = b""
        else:
            text = b" ".join(rng.choice(words) for _ in range(rng.randint(1, 4)))
        out += text + rng.choice(ends)
    return bytes(out)


LF = [b"\n"]
INPUTS = {
    "in.txt": lines(1, 3000, LF),
    "crlf.txt": lines(2, 3000, [b"\r\n", b"\r\n", b"\n", b"\r"]),
    "a.txt": lines(3, 900, LF),
    "b.txt": lines(4, 900, [b"\r\n"]),
    "c.txt": lines(5, 900, LF),
    "ign.txt": b"ab\nB\n\n",
    "blank.txt": b"\n" * 3000,
}
TABLE = str(SOURCE / "tables" / "de-din1-cp437.chr")

ROWS = {
    "plain": ["in.txt", "out.txt"],
    "table": [f"--table={TABLE}", "in.txt", "out.txt"],
    "byte-order": ["-X", "in.txt", "out.txt"],
    "repeats": ["-E", "in.txt", "out.txt"],
    "repeats-saved-descending": ["-E", "-W", "-d", "in.txt", "out.txt"],
    "descending": ["-d", "in.txt", "out.txt"],
    "header-lines-joined": ["-h3,2", "-j3", "a.txt", "b.txt", "c.txt", "out.txt"],
    "side-without": ["-qab", "in.txt", "out.txt"],
    "side-with-descending": ["-Qzz", "-d", "-E", "in.txt", "out.txt"],
    "pattern-deleted-saved": ["-P1", "-W", "-e", "in.txt", "out.txt"],
    "without-pattern-saved": ["-pa", "-W", "in.txt", "out.txt"],
    "crlf": ["-e", "crlf.txt", "out.txt"],
    "crlf-dos-output": ["-OD", "-E", "crlf.txt", "out.txt"],
    "joined": ["-j3", "a.txt", "b.txt", "c.txt", "out.txt"],
    "column-key": ["-c3,9", "-E", "in.txt", "out.txt"],
    "key-after-pattern": ["-y ", "-t", "in.txt", "out.txt"],
    "ignore-strings": ["-i@ign.txt", "in.txt", "out.txt"],
    "length-filters": ["-U4", "-V12", "-W", "in.txt", "out.txt"],
    "overwrite-input": ["-o", "in.txt"],
    "repeats-saved-crlf": ["-E", "-W", "crlf.txt", "out.txt"],
    "saved-beside-side": ["-E", "-W", "-qab", "in.txt", "out.txt"],
    "saved-beside-side-dos-descending": ["-E", "-W", "-Qzz", "-OD", "-d", "crlf.txt", "out.txt"],
    "field": ["--field=2", "-E", "in.txt", "out.txt"],
    "field-separator": ["--field=2,3", "--separator=a", "in.txt", "out.txt"],
    # The output takes no ranges in place: a device, or no line but empty ones.
    "device-output": ["-d", "in.txt", "/dev/null"],
    "only-empty-lines": ["-d", "blank.txt", "out.txt"],
    "placed-mac-descending": ["-OM", "-d", "-j2", "crlf.txt", "a.txt", "out.txt"],
}

REFUSED = {
    "ignoring-case": (["-g", "in.txt", "out.txt"], "die Sortierung ohne Gro\u00df/Kleinschreibung (-g)"),
    "numeric": (["-b", "in.txt", "out.txt"], "die numerische Sortierung (-b, -B)"),
    "range": (["-f10", "-l500", "in.txt", "out.txt"], "ein Sortierbereich (-f, -l)"),
}


def write_inputs(folder: Path) -> None:
    for name, data in INPUTS.items():
        (folder / name).write_bytes(data)


def files_of(folder: Path) -> dict[str, bytes]:
    return {path.name: path.read_bytes() for path in sorted(folder.iterdir()) if path.is_file()}


def run_one(lirk: str, folder: Path, arguments: list[str]) -> subprocess.CompletedProcess:
    return subprocess.run([lirk, "-v", *arguments], cwd=folder, stdin=subprocess.DEVNULL, capture_output=True)


def cluster_command(lirk: str, where: str, shared: Path, arguments: list[str]) -> list[str]:
    return [sys.executable, str(PROGRAM), where, f"--lirk={lirk}", f"--temp-dir={shared}", PIECE, *arguments]


def run_cluster(lirk: str, where: str, folder: Path, shared: Path, arguments: list[str], **kwargs):
    command = cluster_command(lirk, where, shared, arguments)
    return subprocess.run(command, cwd=folder, stdin=subprocess.DEVNULL, capture_output=True, **kwargs)


@pytest.fixture
def folders(tmp_path: Path):
    one, spread, shared = tmp_path / "one", tmp_path / "spread", tmp_path / "shared"
    for folder in (one, spread, shared):
        folder.mkdir()
    write_inputs(one)
    write_inputs(spread)
    return one, spread, shared


@pytest.mark.parametrize("name", ROWS)
def test_same_bytes_as_one_machine(name, lirk, scheduler, folders):
    one, spread, shared = folders
    arguments = ROWS[name]
    expected = run_one(lirk, one, arguments)
    got = run_cluster(lirk, f"--scheduler={scheduler}", spread, shared, ["-v", *arguments])
    assert (got.stdout, got.returncode) == (expected.stdout, expected.returncode)
    assert got.stderr == expected.stderr
    assert files_of(spread) == files_of(one)
    assert list(shared.iterdir()) == []


@pytest.mark.parametrize(
    "arguments",
    [["-A", "-E", "-W", "in.txt", "out.txt"], ["-E", "in.txt", "-"], ["-qab", "-d", "crlf.txt", "/dev/stdout"],
     ["-pa", "-W", "in.txt", "out.txt"]],
    ids=["append", "standard-output", "side-file-beside-standard-output", "placed-over-earlier-files"],
)
def test_appending_and_standard_output(arguments, lirk, scheduler, folders):
    one, spread, shared = folders
    for folder in (one, spread):
        (folder / "out.txt").write_bytes(b"earlier\n")
        (folder / "out.txt.dbl").write_bytes(b"earlier deleted\n")
        # A file written anew keeps its mode.
        (folder / "out.txt").chmod(0o640)
    expected = run_one(lirk, one, arguments)
    got = run_cluster(lirk, f"--scheduler={scheduler}", spread, shared, ["-v", *arguments])
    assert (got.stdout, got.stderr, got.returncode) == (expected.stdout, expected.stderr, expected.returncode)
    assert files_of(spread) == files_of(one)
    assert (spread / "out.txt").stat().st_mode == (one / "out.txt").stat().st_mode
    assert list(shared.iterdir()) == []


def test_a_local_cluster_gives_the_same_bytes(lirk, folders):
    one, spread, shared = folders
    arguments = ["-E", "-W", "-j3", "a.txt", "b.txt", "c.txt", "out.txt"]
    expected = run_one(lirk, one, arguments)
    got = run_cluster(lirk, "--local=3", spread, shared, ["-v", *arguments])
    assert (got.stdout, got.returncode) == (expected.stdout, expected.returncode)
    assert files_of(spread) == files_of(one)
    assert list(shared.iterdir()) == []


@pytest.mark.parametrize("name", REFUSED)
def test_what_cannot_be_spread_ends_before_any_work(name, lirk, folders):
    _, spread, shared = folders
    arguments, what = REFUSED[name]
    got = run_cluster(lirk, "--local=3", spread, shared, ["-v", *arguments])
    message = f"Auf mehrere Rechner verteilt werden kann nicht: {what}.\nBeende Programm.\n"
    assert (got.stdout, got.returncode) == (message.encode("cp437"), 1)
    assert files_of(spread) == INPUTS
    assert list(shared.iterdir()) == []


def test_without_v_it_ends_before_any_work(lirk, folders):
    _, spread, shared = folders
    got = run_cluster(lirk, "--local=3", spread, shared, ["in.txt", "out.txt"])
    message = "Auf mehreren Rechnern kann lirk keine Fragen stellen: bitte mit -v aufrufen.\nBeende Programm.\n"
    assert got.stdout.endswith(message.encode("cp437"))
    assert got.returncode == 1
    assert files_of(spread) == INPUTS


def wrapper(folder: Path, lirk: str, step: str, action: str) -> str:
    """A lirk that does action (shell) in the steps whose arguments hold step."""
    path = folder / "lirk-wrapper"
    path.write_text(
        "#!/bin/sh\n"
        f'case "$*" in *{step}*) {action} ;; esac\n'
        f'exec "{lirk}" "$@"\n'
    )
    path.chmod(0o755)
    return str(path)


# The sorts of the key ranges: into pieces of their own (a step after the
# sort), or placed straight into the output.
SORTS = {
    "pieces": ("--inputs-from=", ["-E", "-W", "-j3", "a.txt", "b.txt", "c.txt", "out.txt"]),
    "placed": ("--place-at=", ["-W", "-pa", "-j3", "a.txt", "b.txt", "c.txt", "out.txt"]),
}


@pytest.mark.parametrize("sort", SORTS)
def test_a_worker_killed_during_its_step_changes_nothing(sort, lirk, folders, tmp_path):
    one, spread, shared = folders
    marker = tmp_path / "killed"
    # The first sort of a key range kills its worker process and waits to be
    # killed with it; Dask runs the step again on another worker.
    action = f'if mkdir "{marker}" 2>/dev/null; then kill -9 $PPID; exec sleep 600; fi'
    step, arguments = SORTS[sort]
    killing = wrapper(tmp_path, lirk, step, action)
    expected = run_one(lirk, one, arguments)
    got = run_cluster(killing, "--local=3", spread, shared, ["-v", *arguments])
    assert marker.exists()
    assert (got.stdout, got.returncode) == (expected.stdout, expected.returncode)
    assert files_of(spread) == files_of(one)
    assert list(shared.iterdir()) == []


@pytest.mark.parametrize("sort", SORTS)
def test_a_failing_step_leaves_the_target_and_no_piece(sort, lirk, folders, tmp_path):
    _, spread, shared = folders
    (spread / "out.txt").write_bytes(b"earlier result\n")
    # A full disk: the sort of a key range may write 1 KiB.
    step, arguments = SORTS[sort]
    failing = wrapper(tmp_path, lirk, step, "trap '' XFSZ; ulimit -f 2")
    arguments = ["-v", *arguments[:2], "in.txt", "out.txt"]
    got = run_cluster(failing, "--local=3", spread, shared, arguments)
    assert got.returncode == 1
    assert b"konnte nicht gespeichert werden.\n" in got.stdout
    assert files_of(spread) == {**INPUTS, "out.txt": b"earlier result\n"}
    assert list(shared.iterdir()) == []


@pytest.mark.parametrize("sort", SORTS)
@pytest.mark.parametrize("signum", [signal.SIGTERM, signal.SIGINT])
def test_an_interrupt_removes_every_piece(signum, sort, lirk, folders, tmp_path):
    _, spread, shared = folders
    marker = tmp_path / "sorting"
    step, arguments = SORTS[sort]
    waiting = wrapper(tmp_path, lirk, step, f'mkdir -p "{marker}"; exec sleep 600')
    command = cluster_command(waiting, "--local=3", shared, ["-v", arguments[0], "in.txt", "out.txt"])
    process = subprocess.Popen(command, cwd=spread, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
    deadline = time.monotonic() + WAIT_SECONDS
    while not marker.exists() and time.monotonic() < deadline and process.poll() is None:
        time.sleep(0.05)
    assert marker.exists()
    assert list(shared.iterdir()) != []
    process.send_signal(signum)
    process.communicate(timeout=WAIT_SECONDS)
    assert process.returncode == 2
    assert list(shared.iterdir()) == []
    assert files_of(spread) == INPUTS
