// Owns the second sort pass in runs on disk: the merged lines gathered into
// parts again, their keys moved on, sorted into runs and merged once more.
#pragma once

#include <cstdint>
#include <optional>

#include "edit/deletion.h"
#include "runs/distributed_parts.h"
#include "runs/run_file.h"
#include "runs/sorted_runs.h"
#include "sort/sort_tuning.h"

/// Takes the lines the first pass and the passes behind it leave, in their
/// order, as the second pass in memory finds them in the list: in parts
/// within the budget, each with its keys moved on (behind the pattern of
/// -Y, past the strings of -I when sweep is set), sorted as that list is
/// sorted and written as a run; then merges the runs. The parts are held in
/// run's list.
class SecondPass : public LineSink {
 public:
  SecondPass(const RunSettings& settings, RunData& run, const RunSizes& sizes, const SortTuning& tuning,
             DeletedLines& deleted, bool sweep);
  void Take(const LineNode* line) override;
  /// Lines taken so far.
  std::uint64_t Taken() const { return lines_; }
  /// Sorts and writes the last part. False with failure set; with
  /// outOfMemory set when a line could not be held.
  bool Finish(RunFailure* failure, bool* outOfMemory);
  /// Merges every run into sink.
  bool MergeInto(LineSink& sink, RunFailure* failure);
  /// Sorts the lines taken and merges them into behind, with the messages
  /// of the second pass; a failure ends the program.
  void SortInto(LineSink& behind);

  /// Whether the keys are swept past the strings to ignore before the
  /// second pass: asked is -I, stored that the range holds a line. Keys
  /// swept past two or more strings before the first pass are not swept
  /// again: -i and -I with such a list sort once.
  static bool SweepsAgain(const RunSettings& settings, bool asked, bool stored);

 private:
  bool AddPart();

  const RunSettings& settings_;
  RunData& run_;
  const RunSizes sizes_;
  DeletedLines& deleted_;
  const bool sweep_;
  SortedRuns runs_;
  std::optional<DistributedParts> distributed_;
  std::uint64_t lines_ = 0;
  std::uint64_t partBytes_ = 0;
  std::uint64_t partLines_ = 0;
  RunFailure failure_{};
  bool failed_ = false;
  bool outOfMemory_ = false;
};
