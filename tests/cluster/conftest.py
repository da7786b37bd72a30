"""What the tests of lirk-cluster share: the program, the built lirk, the
package on the path, and one cluster of 3 worker processes for the module."""

from __future__ import annotations

import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import pytest

SOURCE = Path(__file__).resolve().parents[2]
PROGRAM = SOURCE / "cluster" / "lirk-cluster"
sys.path.insert(0, str(SOURCE / "cluster"))

# Bounded waits: a cluster that is not up in this time fails the test.
START_SECONDS = 60


def lirk_binary() -> str:
    built = os.environ.get("LIRK_BINARY")
    if not built:
        pytest.skip("LIRK_BINARY names no built lirk")
    return built


@pytest.fixture(scope="session")
def lirk() -> str:
    return lirk_binary()


@pytest.fixture(scope="session")
def scheduler():
    """A scheduler and 3 worker processes on loopback, for the whole session."""
    from distributed import Client

    folder = tempfile.mkdtemp(prefix="lirk-cluster-test-")
    address_file = os.path.join(folder, "scheduler.json")
    quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}
    scheduler_process = subprocess.Popen(
        [sys.executable, "-m", "distributed.cli.dask_scheduler", "--host", "127.0.0.1", "--port", "0",
         "--no-dashboard", "--scheduler-file", address_file], **quiet)
    deadline = time.monotonic() + START_SECONDS
    while not os.path.exists(address_file) and time.monotonic() < deadline:
        time.sleep(0.05)
    workers = subprocess.Popen(
        [sys.executable, "-m", "distributed.cli.dask_worker", "--scheduler-file", address_file, "--nworkers", "3",
         "--nthreads", "1", "--host", "127.0.0.1", "--no-dashboard", "--memory-limit", "0"], **quiet)
    try:
        with Client(scheduler_file=address_file, timeout=START_SECONDS) as client:
            client.wait_for_workers(3, timeout=START_SECONDS)
            address = client.scheduler.address
        yield address
    finally:
        for process in (workers, scheduler_process):
            process.terminate()
            try:
                process.wait(timeout=START_SECONDS)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        subprocess.run(["rm", "-rf", folder], check=False)
