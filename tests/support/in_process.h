// Runs a whole lirk run inside the test process, where a test can make
// memory run out at any allocation: console, status, and whether anything
// escaped the program's own ends.
#pragma once

#include <string>
#include <vector>

#include "support/lirk_runner.h"

namespace lirktest {

struct InProcessResult {
  std::string console;  ///< everything written to standard output
  int status = -1;      ///< what the program returned
  std::string escaped;  ///< an exception that left the program, if any
  bool ranOut = false;  ///< an allocation failed during the run
};

/// Runs lirk with args in dir, standard input at its end, as if started
/// there as ./lirk. newCalls, storeBlocks and workerNewCalls (operator new
/// on worker threads alone): the allocations that succeed before memory
/// runs out (negative: all), counted from the run's start. piecesToWorkers:
/// every piece of a step on threads runs on a worker, even on one processor.
InProcessResult RunInProcess(const TempDir& dir, const std::vector<std::string>& args, long newCalls = -1,
                             long storeBlocks = -1, long workerNewCalls = -1, bool piecesToWorkers = false);

}  // namespace lirktest
