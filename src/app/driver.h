// Owns the fixed sequence of a run; the stages themselves live in their own
// units, and the driver only calls them in order.
#pragma once

#include "core/line_store.h"

/// What a test sets for a run it makes inside its own process: the store's
/// countdown of allocations, given to the run's store and handed back with
/// whether it ran out, and whether every piece of a step on threads runs
/// on a worker. The program's own run has none.
struct RunTestSettings {
  StoreTestSettings store{};
  bool piecesToWorkers = false;
};

/// The whole run; returns the exit status. testing: none in the program.
int RunLirk(int argc, char** argv, RunTestSettings* testing = nullptr);
