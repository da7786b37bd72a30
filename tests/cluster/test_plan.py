"""The logic of lirk-cluster's own: its command line, the pieces, the samples, the join list."""

from __future__ import annotations

import pytest

from lirk_cluster import options
from lirk_cluster import plan as planning
from lirk_cluster import steps


@pytest.mark.parametrize(
    "arguments, own, lirk",
    [
        (["--local=3", "-v", "in", "out"], ["--local=3"], ["-v", "in", "out"]),
        (["--scheduler=tcp://h:1", "--lirk=x", "--temp-dir=/t", "-d", "a"],
         ["--scheduler=tcp://h:1", "--lirk=x", "--temp-dir=/t"], ["-d", "a"]),
        # lirk's own --temp-dir= behind its first argument stays lirk's.
        (["--local=1", "-v", "--temp-dir=/t", "a"], ["--local=1"], ["-v", "--temp-dir=/t", "a"]),
        (["--local=2", "--piece-size=4K", "--memory=1M", "a"], ["--local=2", "--piece-size=4K"], ["--memory=1M", "a"]),
        (["-v", "--local=2"], [], ["-v", "--local=2"]),
        (["--localx=2", "a"], [], ["--localx=2", "a"]),
    ],
)
def test_own_options_lead_and_lirk_gets_the_rest(arguments, own, lirk):
    assert options.split_arguments(arguments) == (own, lirk)


@pytest.mark.parametrize("text, size", [("4096", 4096), ("4K", 4096), ("3m", 3 << 20), ("2G", 2 << 30)])
def test_piece_sizes(text, size):
    assert options.size_value(text) == size


@pytest.mark.parametrize("text", ["", "0", "K", "-1", "1.5M", "4T"])
def test_bad_piece_sizes(text):
    with pytest.raises(Exception):
        options.size_value(text)


@pytest.mark.parametrize(
    "sizes, piece, pieces",
    [
        ([10], 4, [(0, 0, 4), (0, 4, 8), (0, 8, 10)]),
        ([8], 4, [(0, 0, 4), (0, 4, 8)]),
        ([3, 5], 4, [(0, 0, 3), (1, 0, 4), (1, 4, 5)]),
        ([1], 64, [(0, 0, 1)]),
    ],
)
def test_pieces_cover_every_byte_once_in_input_order(sizes, piece, pieces):
    assert [(p.file, p.start, p.end) for p in planning.cut_pieces(sizes, piece)] == pieces


@pytest.mark.parametrize(
    "total, piece, workers, ranges",
    [(100, 1000, 3, 6), (10_000, 100, 3, 100), (10**12, 1, 4, planning.MAX_RANGES), (0, 10, 0, 1)],
)
def test_range_count(total, piece, workers, ranges):
    assert planning.range_count(total, piece, workers) == ranges


def test_sample_places_spread_over_all_files():
    assert planning.sample_places([10, 10], 4) == [(0, 0), (0, 5), (1, 0), (1, 5)]
    assert planning.sample_places([0, 0], 3) == []


@pytest.mark.parametrize(
    "window, at_start, line",
    [
        (b"abc\ndef\n", True, b"abc"),
        (b"abc\ndef\n", False, b"def"),
        (b"abc\r\ndef\r\n", False, b"def"),
        (b"abc\rdef\r", False, b"def"),
        (b"abc\n\nx\n", False, None),
        (b"abcdef", False, None),
        (b"abc\ndef", False, None),
    ],
)
def test_line_at(window, at_start, line):
    assert planning.line_at(window, at_start) == line


def test_plan_lines():
    text = b"input\ta b\ninput\tc\noutput\to\ndeleted\to.dbl\nside\to.mit\norder\tdescending\n"
    plan = planning.read_plan(text)
    assert (plan.inputs, plan.output, plan.deleted, plan.side, plan.descending) == (
        ["a b", "c"], "o", "o.dbl", "o.mit", True)
    assert plan.side_suffix() == ".mit"


@pytest.mark.parametrize("descending", [False, True])
def test_join_list_puts_passes_in_key_order_and_output_in_output_order(descending):
    plan = planning.RunPlan(inputs=["a"], output="o", side="o.ohne", descending=descending)
    lines = planning.join_list(plan, ["c0", "c1"], ["r0", None, "r2"]).splitlines()
    outputs = ["output\tr2/s", "output\tr0/s"] if descending else ["output\tr0/s", "output\tr2/s"]
    assert lines == [
        "cut\tc0/c.counts", "cut\tc1/c.counts", "sorted\tr0/s.counts", "sorted\tr2/s.counts",
        "deleted\tc0/c.dbl", "deleted\tc1/c.dbl", "range-deleted\tr0/s.dbl", "range-deleted\tr2/s.dbl",
        "side\tr0/s.ohne", "side\tr2/s.ohne", *outputs,
    ]


@pytest.mark.parametrize(
    "own, given",
    [(None, steps.STEP_TUNABLES[1]), ("glibc.malloc.check=3", "glibc.malloc.check=3")],
    ids=["the-steps-own", "the-users-own"],
)
def test_a_step_runs_with_the_allocator_tunables_unless_the_user_has_some(own, given, tmp_path, monkeypatch):
    # A lirk that fails and says what it was given.
    lirk = tmp_path / "lirk"
    lirk.write_text('#!/bin/sh\nprintf %s "$GLIBC_TUNABLES"\nexit 3\n')
    lirk.chmod(0o755)
    if own is None:
        monkeypatch.delenv("GLIBC_TUNABLES", raising=False)
    else:
        monkeypatch.setenv("GLIBC_TUNABLES", own)
    with pytest.raises(steps.StepFailed) as failed:
        steps.run_lirk(str(lirk), [], str(tmp_path), {})
    assert (failed.value.status, failed.value.console) == (3, given.encode())
