// Owns a run whose input is larger than the memory budget: the decision, the
// switches that cannot work in runs, and the script from loading in parts
// through the merge, the passes and the reports to the output.
#pragma once

#include <cstdint>

#include "sort/sort_tuning.h"

/// What the decision found out about the input.
struct RunsPlan {
  std::uint64_t budget = 0;  ///< bytes the run may hold in memory
  double averageLine = 0;    ///< bytes of a line, judged by the files' first bytes
};

/// Resolves the budget (a LIRK_MEMORY that is no size is a usage error)
/// and tells whether the input files, with the store's cost for each
/// line, need more than it. Input that is no regular file stays in memory.
bool PlanRuns(RunsPlan* plan);

/// Why the switches of the run cannot give in runs what they give in
/// memory, or none.
const char* RunsRefusal();

/// The whole run from loading to the output, in runs on disk; a refused
/// switch ends it with the memory message before anything is loaded.
/// Returns the exit status.
int SortInRuns(const RunsPlan& plan, const SortTuning& tuning);
