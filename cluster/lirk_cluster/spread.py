"""The steps on Dask: a client of the scheduler given, or of a cluster of
local worker processes; the cuts, then each key range once all cuts are
there. Retries after a lost worker, placement and the restart of workers
are Dask's."""

from __future__ import annotations

import logging
import os
import warnings
from collections.abc import Callable, Iterator
from concurrent.futures import ThreadPoolExecutor
from contextlib import ExitStack, contextmanager
from dataclasses import dataclass

import dask
from distributed import Client, LocalCluster, as_completed

from lirk_cluster import steps

# A step whose worker dies is run again on another one, this many times at
# most: a lost worker costs its steps' time, not the run.
ALLOWED_FAILURES = 3
# Local workers are forked from a server that has Dask loaded already: they
# start sooner than fresh interpreters, and end at once when the run ends
# (a fresh interpreter's worker takes a quarter of a second to go).
WORKER_START = "forkserver"


@dataclass
class StepSettings:
    """What every step runs with."""

    lirk: str
    arguments: list[str]
    folder: str
    environment: dict[str, str]
    work: str


def threads_per_worker(workers: int) -> int:
    """Steps a local worker runs at once: the processors this program may
    use, shared among the workers."""
    return max(1, len(os.sched_getaffinity(0)) // max(1, workers))


@contextmanager
def connect(scheduler: str | None, local: int | None) -> Iterator[Client]:
    """A client of the scheduler, or of a cluster of local worker processes
    that lives as long as the client."""
    # The console is lirk's: Dask's logs and warnings (a port in use by
    # another cluster, a worker restarted) stay off it.
    for name in ("distributed", "tornado", "asyncio"):
        logging.getLogger(name).setLevel(logging.CRITICAL)
    warnings.filterwarnings("ignore", module="distributed")
    if scheduler is not None:
        # Workers elsewhere need not have this package: the steps travel by value.
        try:
            import cloudpickle

            cloudpickle.register_pickle_by_value(steps)
        except (ImportError, AttributeError, ValueError):
            pass
        with Client(scheduler) as client:
            yield client
        return
    # Set for the whole program: a worker restarted after its loss starts as the first ones did.
    dask.config.set({"distributed.worker.multiprocessing-method": WORKER_START})
    with dask.config.set({"distributed.scheduler.allowed-failures": ALLOWED_FAILURES}):
        cluster = LocalCluster(
            n_workers=local,
            threads_per_worker=threads_per_worker(local),
            processes=True,
            host="127.0.0.1",
            dashboard_address=None,
            worker_dashboard_address=None,
            memory_limit=0,
            silence_logs=logging.CRITICAL,
        )
    try:
        with Client(cluster) as client:
            yield client
    finally:
        cluster.close()


class StartingCluster:
    """A client connected in the background, while this program reads the
    samples and opens the output, which need no worker: a local cluster's
    start overlaps them. close() waits for the start and ends the cluster
    (from whichever end the run takes)."""

    def __init__(self, scheduler: str | None, local: int | None) -> None:
        self._ends = ExitStack()
        self._starting = ThreadPoolExecutor(max_workers=1)
        self._client = self._starting.submit(self._ends.enter_context, connect(scheduler, local))

    def client(self) -> Client:
        return self._client.result()

    def close(self) -> None:
        self._starting.shutdown(wait=True)
        self._ends.close()


def run_cuts(
    client: Client, settings: StepSettings, pieces: list[str], samples: bytes, ranges: int
) -> list[tuple[str, str]]:
    """Cuts every piece into its key ranges, bounded by the sampled lines;
    for each, in input order, the folder of its cut and the text of its
    sizes. A failed step raises StepFailed."""
    common = (settings.lirk, settings.arguments, settings.folder, settings.environment, settings.work)
    # The samples reach every worker once, through Dask, not the shared folder.
    [shared] = client.scatter([samples], broadcast=True, hash=False)
    cuts = [
        client.submit(steps.cut_piece, *common, piece, shared, ranges, key=f"lirk-cut-{i}", pure=False)
        for i, piece in enumerate(pieces)
    ]
    try:
        return client.gather(cuts)
    except BaseException:
        # The steps still waiting are not started once the run has failed.
        client.cancel(cuts)
        raise


def run_sorts(
    client: Client,
    settings: StepSettings,
    cuts: list[str],
    places: list[str | None],
    sizes: list[int],
    finished: Callable[[int], None],
) -> list[str | None]:
    """Sorts every key range over the pieces of the cuts (their folders in
    input order), range j of sizes[j] bytes placed at places[j] where that is not none; the
    folders of the ranges in key order. finished(j) is called once range j
    is sorted, its pieces needed no more."""
    common = (settings.lirk, settings.arguments, settings.folder, settings.environment, settings.work)
    # The largest ranges first: the last sorts to start are the short ones.
    ranges = {
        client.submit(
            steps.sort_range, *common, j, cuts, place, key=f"lirk-range-{j}", pure=False, priority=sizes[j]
        ): j
        for j, place in enumerate(places)
    }
    folders: list[str | None] = [None] * len(places)
    try:
        for done in as_completed(ranges):
            j = ranges[done]
            folders[j] = done.result()
            # Its result is here: a lost worker gives Dask no cause to run it again.
            done.release()
            finished(j)
    except BaseException:
        client.cancel(list(ranges))
        raise
    return folders
