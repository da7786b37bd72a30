"""Runs the tests of lirk-cluster with the interpreter CTest found: a skip
(status 77) that says why when Dask or pytest is missing, never a pass."""

import sys

SKIPPED = 77

try:
    import distributed  # noqa: F401
    import pytest
except ImportError as missing:
    print(f"lirk-cluster tests skipped: {missing.name} is not installed for {sys.executable} "
          "(Debian: apt-get install python3-distributed python3-pytest)")
    sys.exit(SKIPPED)

sys.exit(pytest.main(["-q", "-p", "no:cacheprovider", *sys.argv[1:]]))
