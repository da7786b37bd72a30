"""The plan of a spread run: what lirk's plan says of the files, the pieces
of the input, the sampled lines for the key ranges, the join list. Nothing
here orders lines: that is lirk's."""

from __future__ import annotations

import math
from dataclasses import dataclass

# More key ranges than this make more files than a cut may keep open (lirk's limit).
MAX_RANGES = 512
# Sampled lines for each key range: the more, the more even the ranges (a
# range's share varies by about one over the root of this), and the
# slowest range's sort ends the run.
SAMPLES_PER_RANGE = 128
# Bytes read at a sampled place to find a whole line: a few first, all a
# line may take where they hold none.
SAMPLE_GLANCE = 1 << 10
SAMPLE_WINDOW = 16 << 10


@dataclass
class RunPlan:
    """The files of a run, as lirk's plan names them."""

    inputs: list[str]
    output: str
    deleted: str | None = None
    side: str | None = None
    descending: bool = False
    # No step after the sort changes or drops a line, and the output is a
    # file written anew: the sorted ranges can go straight into it.
    placeable: bool = False

    def side_suffix(self) -> str | None:
        return self.side[len(self.output) :] if self.side is not None else None


def read_plan(text: bytes) -> RunPlan:
    """The plan from the lines of `lirk --cluster-plan`: a kind, a tab, a value."""
    plan = RunPlan(inputs=[], output="")
    for line in text.decode("latin-1").splitlines():
        kind, _, value = line.partition("\t")
        if kind == "input":
            plan.inputs.append(value)
        elif kind == "output":
            plan.output = value
        elif kind == "deleted":
            plan.deleted = value
        elif kind == "side":
            plan.side = value
        elif kind == "order":
            plan.descending = value == "descending"
        elif kind == "place":
            plan.placeable = value == "yes"
    return plan


@dataclass(frozen=True)
class Piece:
    """The lines of input file `file` that start in the bytes from start up to end."""

    file: int
    start: int
    end: int

    def argument(self) -> str:
        return f"--piece={self.file}:{self.start}:{self.end}"


def cut_pieces(sizes: list[int], piece_size: int) -> list[Piece]:
    """Every file in pieces of at most piece_size bytes, in input order."""
    pieces = []
    for index, size in enumerate(sizes):
        for start in range(0, size, piece_size):
            pieces.append(Piece(index, start, min(start + piece_size, size)))
    return pieces


def range_count(total: int, piece_size: int, workers: int) -> int:
    """Key ranges: about one a piece, at least two for each worker."""
    wanted = max(2 * workers, math.ceil(total / piece_size))
    return max(1, min(MAX_RANGES, wanted))


def sample_places(sizes: list[int], count: int) -> list[tuple[int, int]]:
    """count places (file, offset) spread evenly over all bytes of the files."""
    total = sum(sizes)
    if total == 0 or count <= 0:
        return []
    places = []
    for k in range(count):
        at = total * k // count
        for index, size in enumerate(sizes):
            if at < size:
                places.append((index, at))
                break
            at -= size
    return places


def line_at(window: bytes, at_start: bool) -> bytes | None:
    """The line of window that starts first at or behind its beginning (at a
    file's start, the first line); none when no whole line is in it."""
    begin = 0
    if not at_start:
        ends = [i for i in (window.find(b"\n"), window.find(b"\r")) if i >= 0]
        if not ends:
            return None
        begin = min(ends) + 1
        if window[begin - 1 : begin + 1] == b"\r\n":
            begin += 1
    ends = [i for i in (window.find(b"\n", begin), window.find(b"\r", begin)) if i >= 0]
    if not ends:
        return None
    line = window[begin : min(ends)]
    return line or None


@dataclass(frozen=True)
class CutSizes:
    """What a cut's lines take in the output: its set-aside empty lines, and
    each key range's lines with their line ends."""

    blank: int
    ranges: list[int]


def read_sizes(text: str) -> CutSizes:
    """A cut's sizes file: "blank N", then "range N" for each key range in order."""
    blank = 0
    ranges = []
    for line in text.splitlines():
        kind, _, value = line.partition(" ")
        if kind == "blank":
            blank = int(value)
        elif kind == "range":
            ranges.append(int(value))
    return CutSizes(blank, ranges)


@dataclass(frozen=True)
class Placement:
    """Where one key range's sorted lines go in the output: from offset on, size bytes."""

    offset: int
    size: int


def place_ranges(cuts: list[CutSizes], descending: bool) -> list[Placement]:
    """The place of every key range in the output, as one run writes it: the
    empty lines first, then the ranges in key order; descending, the ranges
    from the last on, the empty lines behind them."""
    count = max((len(cut.ranges) for cut in cuts), default=0)
    sizes = [sum(cut.ranges[j] for cut in cuts if j < len(cut.ranges)) for j in range(count)]
    offset = 0 if descending else sum(cut.blank for cut in cuts)
    places = [Placement(0, 0)] * count
    for j in reversed(range(count)) if descending else range(count):
        places[j] = Placement(offset, sizes[j])
        offset += sizes[j]
    return places


def join_list(plan: RunPlan, cuts: list[str], ranges: list[str | None], placed: int = 0) -> str:
    """The join's list: the counters of every step, the deleted lines of the
    cuts in input order, then the sorted ranges' deleted lines and side
    lines in key order, and their output in output order. cuts and ranges are the steps' folders
    (none: a range without lines). placed: the bytes of the ranges placed
    straight into the output, which then has no pieces of its own."""
    lines = [f"cut\t{folder}/c.counts" for folder in cuts]
    sorted_folders = [folder for folder in ranges if folder is not None]
    lines += [f"sorted\t{folder}/s.counts" for folder in sorted_folders]
    lines += [f"deleted\t{folder}/c.dbl" for folder in cuts]
    # The passes after the sort walk the lines in key order in either
    # direction; only the output is written backward.
    lines += [f"range-deleted\t{folder}/s.dbl" for folder in sorted_folders]
    suffix = plan.side_suffix()
    if suffix is not None:
        lines += [f"side\t{folder}/s{suffix}" for folder in sorted_folders]
    if placed > 0:
        lines.append(f"placed\t{placed}")
        return "".join(line + "\n" for line in lines)
    if plan.descending:
        sorted_folders.reverse()
    lines += [f"output\t{folder}/s" for folder in sorted_folders]
    return "".join(line + "\n" for line in lines)
