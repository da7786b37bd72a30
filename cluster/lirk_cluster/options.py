"""The command line: lirk-cluster's own options first, then lirk's arguments."""

from __future__ import annotations

import argparse
from dataclasses import dataclass, field

OWN_OPTIONS = ("--scheduler", "--local", "--lirk", "--temp-dir", "--piece-size", "--help", "-h")

DEFAULT_PIECE_SIZE = 64 << 20

USAGE = "lirk-cluster (--scheduler=tcp://HOST:PORT | --local=N) [--lirk=PATH] [--temp-dir=DIR] [lirk's arguments]"


@dataclass
class Options:
    scheduler: str | None = None
    local: int | None = None
    lirk: str | None = None
    temp_dir: str | None = None
    piece_size: int = DEFAULT_PIECE_SIZE
    lirk_arguments: list[str] = field(default_factory=list)


def is_own_option(argument: str) -> bool:
    """An argument of lirk-cluster itself: one of its options, with "=" and a value."""
    return any(argument == name or argument.startswith(name + "=") for name in OWN_OPTIONS)


def split_arguments(arguments: list[str]) -> tuple[list[str], list[str]]:
    """The leading own options, and lirk's arguments from the first other one on."""
    count = 0
    while count < len(arguments) and is_own_option(arguments[count]):
        count += 1
    return arguments[:count], arguments[count:]


def size_value(text: str) -> int:
    """A size in bytes, with K, M or G as powers of 1024."""
    factors = {"k": 1 << 10, "m": 1 << 20, "g": 1 << 30}
    factor = factors.get(text[-1:].lower(), 1)
    digits = text[:-1] if factor > 1 else text
    if not digits.isdigit() or int(digits) == 0:
        raise argparse.ArgumentTypeError(f"not a size: {text}")
    return int(digits) * factor


def positive(text: str) -> int:
    if not text.isdigit() or int(text) == 0:
        raise argparse.ArgumentTypeError(f"not a positive number: {text}")
    return int(text)


def parser() -> argparse.ArgumentParser:
    result = argparse.ArgumentParser(
        prog="lirk-cluster",
        usage=USAGE,
        description="Sorts with lirk on the workers of a Dask cluster; the files and the console "
        "get the bytes that lirk with the same arguments gives on one machine.",
        epilog="The arguments behind these options are lirk's; -v is needed, since no question can be answered.",
    )
    where = result.add_mutually_exclusive_group(required=True)
    where.add_argument("--scheduler", metavar="tcp://HOST:PORT", help="the scheduler of a running cluster")
    where.add_argument("--local", metavar="N", type=positive, help="a cluster of N worker processes on this machine")
    result.add_argument("--lirk", metavar="PATH", help="the lirk the workers run (default: lirk from PATH)")
    result.add_argument("--temp-dir", metavar="DIR", help="a folder all workers see, for the pieces")
    result.add_argument(
        "--piece-size", metavar="SIZE", type=size_value, default=DEFAULT_PIECE_SIZE, help="input bytes a piece holds"
    )
    return result


def parse(arguments: list[str]) -> Options:
    own, lirk_arguments = split_arguments(arguments)
    values = parser().parse_args(own)
    return Options(
        scheduler=values.scheduler,
        local=values.local,
        lirk=values.lirk,
        temp_dir=values.temp_dir,
        piece_size=values.piece_size,
        lirk_arguments=lirk_arguments,
    )
