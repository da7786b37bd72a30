// Owns the input files of a run: their names, given or asked for, and the
// loading of each in turn with the dialogue about a file that is missing.
#pragma once

#include <cstdint>
#include <functional>

#include "cli/arguments.h"
#include "load/loader.h"

/// The number of input files the run reads: the join count, at least one.
std::int32_t InputFileCount(const RunSettings& settings);

/// Takes the input names of run from the free names in order and asks for
/// those missing; without any argument one name is asked for.
void CollectInputNames(const RunSettings& settings, RunData& run, const TypedArguments& arguments);

/// Loads every input file of run, in order, into its line list, those held
/// in inputs from what was read of them. A missing
/// file ends a run of one file; among joined files it is ignored, or in
/// verbose mode the user may rename it, ignore it or end the run.
void LoadInputFiles(const RunSettings& settings, RunData& run, HeldInputs& inputs);

/// The same with each file read by load instead of LoadFile.
void LoadInputFilesWith(const RunSettings& settings, RunData& run, const std::function<LoadOutcome(InputFile&)>& load);
