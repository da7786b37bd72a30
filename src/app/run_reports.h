// Owns the reports of a run that frame its stages: what loading left, and
// the messages and the side file that close the processing stage.
#pragma once

#include <cstdint>
#include <functional>

/// The header lines skipped (which leave the line count) and, in verbose
/// mode, the total of joined files.
void ReportLoad();

/// The progress step of the sort passes for the lines read.
std::int32_t ProgressStep();

/// Whether the first sort pass runs: sorting is on, and a bound is in force
/// (lastInForce: the last bound that stays in force, plus 1; 0 for none) or
/// more than one line was read.
bool FirstSortPassDue(std::int32_t lastInForce);

/// The end of the processing stage: the deletion report, the side file
/// (written by writeSideFile when lines were moved), the remaining lines,
/// and what became of the order.
void FinishProcessing(const std::function<void()>& writeSideFile);
