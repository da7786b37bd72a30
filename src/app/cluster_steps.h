// Owns the steps of a run spread over several machines, each one run of the
// program with the command line of the whole run and a word option naming
// the step: the plan, the cut of a piece into key ranges, and the join of
// the sorted key ranges into the targets. The sort of one key range is an
// ordinary run on listed inputs, which the driver runs.
#pragma once

#include "app/run_state.h"
#include "cli/arguments.h"

/// Runs the plan, the cut or the join, after the command line was carried
/// out; returns the exit status.
int RunClusterStep(RunState& state, const TypedArguments& arguments);

/// For the sort of one key range: the inputs of run named in the list file,
/// one a line, joined without header lines, and the output written anew
/// under the step's name.
void TakeListedInputs(RunSettings& settings, RunData& run, const ClusterSteps& cluster);

/// After the sort of one key range: the counters of run for the join.
/// Returns status, or ExitError when they cannot be written.
int LeaveStepCounts(const RunData& run, const ClusterSteps& cluster, int status);
