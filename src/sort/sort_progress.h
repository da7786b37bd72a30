// Owns the progress display of the final pass: the counter in the run's fileLineCount,
// the step in its progressStep, and the percentage printed at every multiple of it.
#pragma once

#include "core/line_store.h"
#include "core/settings.h"

#include <cstdint>

/// Arms the display for one sort pass: it shows only with Verbose set and
/// more than 1000 lines read.
void StartProgress(const RunSettings& settings, RunCounters& counters, std::int64_t step);

/// Counts lines placed by the final pass; prints "%3d%%\r" at every multiple
/// of the step the counter reaches, in order, and flushes.
void AdvanceProgress(RunCounters& counters, std::int64_t lines);
