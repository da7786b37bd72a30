// Owns the k-way merge of sorted runs: a loser tree over the runs' first
// lines, whose ties go to the earlier run, so merging sorted parts of an
// input gives what one stable sort of the whole input gives.
#pragma once

#include <cstddef>
#include <vector>

#include "core/line_store.h"
#include "core/settings.h"
#include "runs/run_file.h"

/// The order a merge follows: order under the settings of the run gives less
/// than 0, 0 or more than 0 as a sorts before, with or after b. Without an
/// order (none) the runs follow each other as they are.
struct LineCompare {
  int (*order)(const RunSettings& settings, const LineNode* a, const LineNode* b) = nullptr;
  const RunSettings* settings = nullptr;
  int operator()(const LineNode* a, const LineNode* b) const { return order(*settings, a, b); }
};

/// Hands every line of runs to sink in the order compare defines; equal
/// lines come in the order of their runs, and in a run in the run's order.
/// False when a run could not be read to its end.
bool MergeRuns(const std::vector<RunReader*>& runs, LineCompare compare, LineSink& sink);
