// Owns the processing stage as the sort in memory and the sort in parts on disk
// both walk it: the steps in their order, the bounds and reports around them.
#pragma once

#include <cstdint>
#include <functional>

#include "edit/deletion.h"

/// The steps of the processing stage. Those before FirstSort work on lines
/// in loading order (in parts on disk, each part alone); those after it on
/// the order the first sort leaves (in parts on disk, the merged stream).
enum class ProcessingStep {
  PatternDeletion,    ///< lines with or without deletePattern
  CharacterStep,      ///< removedChar removed or replaced
  FirstSort,          ///< the first sort pass
  RepeatDeletion,     ///< a line equal to its successor
  LengthDeletion,     ///< lines too short or too long
  ContainedDeletion,  ///< a line that is the beginning of its successor
  SecondSort,         ///< the sort again, on keys moved after the deletions
  PatternMove,        ///< lines with or without sidePattern to the side list
};

/// The order the steps run in, in memory and in parts on disk.
inline constexpr ProcessingStep ProcessingOrder[] = {
    ProcessingStep::PatternDeletion, ProcessingStep::CharacterStep,  ProcessingStep::FirstSort,
    ProcessingStep::RepeatDeletion,  ProcessingStep::LengthDeletion, ProcessingStep::ContainedDeletion,
    ProcessingStep::SecondSort,      ProcessingStep::PatternMove,
};

/// Whether the switches ask for step; a sort pass may still not be due
/// (FirstSortPassDue, and the range it is given).
bool StepAsked(const RunSettings& settings, ProcessingStep step);

/// Carries out a step before FirstSort, which takes each line alone, on the
/// processing range of removal's run; order is what the last sort left
/// (empty before sorting). The lines a deletion takes out go where removal says.
void RunLineStep(const RunSettings& settings, const RemovalTarget& removal, ProcessingStep step,
                 const SortOrder& order);

/// The deletion pass that carries out step, one of the deletions or the move.
PassKind PassOf(ProcessingStep step);

/// The header lines skipped (which leave the line count) and, in verbose
/// mode, the total of joined files, from run's counters and figures.
void ReportLoad(const RunSettings& settings, RunData& run);

/// The bounds of the range after loading, with the header lines left out of
/// the line count.
struct RangeBounds {
  bool startsBehindLines;    ///< the first bound lies behind the lines read: a usage error
  std::int32_t lastInForce;  ///< the last bound that stays in force (plus 1); 0: none, or beyond the lines
};

/// Works out the bounds for the lines run read and sets the bounds to report.
RangeBounds SettleRangeBounds(const RunSettings& settings, RunData& run);

/// The progress step of the sort passes for the lines read.
std::int64_t ProgressStep(const RunCounters& counters);

/// Whether the first sort pass runs: sorting is on, and a bound is in force
/// (lastInForce: the last bound that stays in force, plus 1; 0 for none) or
/// more than one line was read.
bool FirstSortPassDue(const RunSettings& settings, const RunCounters& counters, std::int32_t lastInForce);

/// Starts the progress counter of the first sort pass: at the lines deleted
/// so far under a deleting switch, else at the empty lines set aside.
void StartFirstPassCounter(const RunSettings& settings, RunCounters& counters);

/// The end of the processing stage: the deleted-lines file checked and closed, and when
/// the stage ran (processed) the deletion report, the side file (written by
/// writeSideFile when lines were moved), the remaining lines, and what
/// became of the order, from run's counters.
void EndProcessing(const RunSettings& settings, RunData& run, DeletedLines& deleted, bool processed,
                   const std::function<void()>& writeSideFile);

/// The character report, in verbose mode, after a character step that
/// left lines (hasLines).
void ReportCharacters(const RunSettings& settings, const RunCounters& counters, bool hasLines);
