// Owns the decision whether an input is sorted in runs on disk: the memory
// budget and what the input files need.
#pragma once

#include "core/line_store.h"
#include "core/settings.h"
#include "load/held_input.h"

#include <cstdint>

/// What the decision found out about the input.
struct RunsPlan {
  std::uint64_t budget = 0;  ///< bytes the program may hold in memory
  double averageLine = 0;    ///< bytes of a line, judged by the files' first bytes
};

/// Where the input is sorted, or that it cannot be decided.
enum class RunsDecision {
  InMemory,      ///< the input fits the budget
  InRuns,        ///< the input files, with the store's cost for each line, need more
  BudgetNoSize,  ///< LIRK_MEMORY holds no size: a usage error
};

/// Resolves the budget and measures the input files of run against it. An
/// input of unknown size is read as far as the budget allows and held in
/// inputs (HoldUnsizedInput).
RunsDecision PlanRuns(const RunSettings& settings, RunData& run, HeldInputs& inputs, RunsPlan* plan);
