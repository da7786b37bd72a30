// Owns the sorted runs of an input too large for the memory budget: each
// part's line-by-line steps and sort, its run on disk, and the merge of the
// runs in rounds of at most fanIn runs, whose final round feeds a sink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/temp_files.h"
#include "edit/deletion.h"
#include "runs/numeric_runs.h"
#include "runs/run_file.h"
#include "runs/run_merge.h"
#include "runs/stream_passes.h"
#include "sort/sort_compare.h"
#include "sort/sort_order.h"
#include "sort/sort_tuning.h"

/// The sizes a budget gives the parts and the merge.
struct RunSizes {
  std::size_t partBytes;     ///< input bytes a part holds (two parts are held at once)
  std::size_t maxPartBytes;  ///< what a part may grow to for one long line
  std::size_t partLines;     ///< lines a part stores at most, whatever their length
  std::size_t writeBuffer;   ///< buffer of a run being written
  std::size_t readBuffer;    ///< buffer of each run being merged
  std::size_t fanIn;         ///< runs one merge round reads at once
};

/// Memory the store takes for a line beside its bytes: its node, its place
/// in the sort's arrays, the scratch of the sort.
constexpr std::size_t StoreCostPerLine = 48;

/// At most this many runs are open in one round: with a megabyte of buffer
/// each, one round of a 256 MiB budget merges a few tens of gigabytes.
constexpr std::size_t MaxFanIn = 64;

/// Bytes a part may take with its lines in the store when it is held alone,
/// without the next part read ahead beside it: two parts' bytes and the
/// lines of one.
inline std::uint64_t HeldAlone(const RunSizes& sizes) {
  return 2 * static_cast<std::uint64_t>(sizes.partBytes) +
         static_cast<std::uint64_t>(sizes.partLines) * StoreCostPerLine;
}

/// Sizes for budget bytes and lines of about averageLine bytes. A small
/// budget takes small buffers and a small fan-in, down to 2 runs a round.
RunSizes SizesForBudget(std::uint64_t budget, double averageLine);

/// The lines of a sorted part by their place: the lines of one order, then
/// those of a second.
struct SortedPlaces {
  const BlockOrder& first;
  const BlockOrder& second;
  std::size_t Count() const { return first.Count() + second.Count(); }
  LineNode* At(std::size_t i) const { return i < first.Count() ? first.At(i) : second.At(i - first.Count()); }
};

/// Where a run could not be made or written.
struct RunFailure {
  bool created;         ///< false: the temporary file could not be made
  int error;            ///< errno of the failure
  bool output = false;  ///< the output file, not a temporary one, failed
};

class SortedRuns {
 public:
  /// numeric: the parts are sorted in numeric order, and their runs ranked.
  /// settings: those of the run; run: its data, whose list holds each part;
  /// tuning: the thresholds of the sort of every part.
  SortedRuns(const RunSettings& settings, RunData& run, const RunSizes& sizes, const SortTuning& tuning,
             bool numeric = false)
      : settings_(settings), run_(run), sizes_(sizes), tuning_(tuning), ranked_(numeric) {}

  /// Gives the lines of the list the steps that work line by line (keys
  /// behind a pattern or past ignore strings unless positionKeys is clear,
  /// pattern deletion, whose lines go where removal says, character removal
  /// or replacement), sorts them as the
  /// whole input would be sorted (when sort is set) and writes them as a
  /// run. Runs of one level are merged into one as soon as fanIn of them
  /// lie at the end. False, with failure set, when a run could not be written.
  /// With lineSteps clear the part has had them (and its keys are where
  /// they belong): it is only sorted and written.
  bool AddPart(const RemovalTarget& removal, bool sort, RunFailure* failure, bool positionKeys = true,
               bool lineSteps = true);

  /// With stage set, the lines of a part that is to be sorted go to stage
  /// once the line steps are done, instead of being sorted and written.
  void StageParts(std::function<bool(RunFailure*)> stage) { stage_ = std::move(stage); }

  /// Writes the lines of the list, in the order of order, as a run, as
  /// AddPart does once its part is sorted (sort: the runs are merged in
  /// order, not only put one behind the other).
  bool WriteSortedPart(const SortOrder& order, bool sort, RunFailure* failure);

  /// The rank of a line of the part sorted last, in numeric order.
  unsigned PartRank(const LineNode* line) const { return numeric_.PartRank(line); }
  /// Gives every line written from now on rank (a bucket of text lines in
  /// numeric order); a negative rank: each line its own again.
  void RankAllAs(int rank) { numeric_.RankAllAs(rank); }

  /// After the last part: a line that only a sort would have deleted, when
  /// the input stored no other, becomes a run of its own.
  bool FinishParts(RunFailure* failure);

  /// The order the runs of sorted parts are merged by.
  LineCompare MergeOrder() const { return LineCompare{ranked_ ? NumericRunOrder : LineOrder, &settings_}; }

  /// The order of runs that are only to follow each other: every tie goes
  /// to the earlier run.
  LineCompare InputOrder() const;

  /// True when a line of the parts was left for the sort by the steps before it.
  bool LinesSorted() const { return linesSorted_; }

  /// Merges the runs at the end in rounds of fanIn consecutive runs, so
  /// equal lines keep their order, until at most fanIn are left. compare
  /// none: the runs follow each other as they are.
  bool ReduceToFanIn(LineCompare compare, RunFailure* failure);

  /// Merges every run into sink, after ReduceToFanIn.
  bool MergeInto(LineSink& sink, LineCompare compare, RunFailure* failure);

  /// Merges every run, after ReduceToFanIn, into the output format, one
  /// key range on each thread: outputs gets one gathered file a range, to
  /// be written in order. False, with nothing in outputs, when the runs
  /// hold a single range; false with failure set when a file failed.
  bool MergeInParallel(std::vector<GatheredBytes>* outputs, LineCompare compare, RunFailure* failure);

  /// The same straight into the file fd from the byte at on: every range
  /// knows the bytes its lines take in the output, so each thread writes
  /// its range where it belongs. Returns the bytes written; false as above.
  bool MergeInParallelTo(int fd, std::uint64_t at, LineCompare compare, std::uint64_t* written, RunFailure* failure);

  /// True when the runs hold more than one key range.
  bool HasRanges() const { return Ranges() > 1 && !runs_.empty(); }

  /// Runs written from the parts.
  std::size_t PartRuns() const { return partRuns_; }
  /// Lines written to the runs of the parts.
  std::uint64_t LinesWritten() const { return linesWritten_; }

 private:
  /// A run is cut into key ranges, one for each thread of the final merge:
  /// range j holds the lines from splitter j - 1 on that come before
  /// splitter j, and starts at the byte bounds[j]; bounds ends in the size.
  struct Run {
    TempFile file;
    std::vector<std::uint64_t> bounds;
    unsigned level = 0;
  };

  /// The same with the key ranges merged on all threads into merged.
  bool MergeTailInParallel(std::size_t from, LineCompare compare, Run* merged, RunFailure* failure);
  /// Merges runs [from, end) into one run in their place.
  bool MergeTail(std::size_t from, LineCompare compare, RunFailure* failure);
  bool WriteRun(Run* run, const SortOrder& order, RunFailure* failure);
  /// Makes run a file of its own and starts writing it.
  bool CreateRun(Run* run, RunFailure* failure);
  /// Writes the lines of sorted, all of the list, to writer on all threads.
  void EncodeInParallel(Run* run, const SortedPlaces& sorted, RunWriter& writer);
  /// Writes the numeric block SortPart sorted, at the front of the list, as
  /// a run and stages the text lines behind it.
  bool WriteBlockStageText(const SortOrder& order, RunFailure* failure);
  /// Takes the lines at even places of the list, once sorted, as
  /// splitters, when none are chosen yet.
  void SampleSplitters();
  /// Takes the lines at even places of the first sorted part as splitters.
  void ChooseSplitters(const SortedPlaces& sorted);
  /// The line of the store comes before splitter j.
  bool BeforeSplitter(const LineNode* line, std::size_t j) const;
  std::size_t Ranges() const { return splitters_.size() + 1; }
  /// Readers of key range j of the runs from from on, each with a buffer of the given size.
  std::vector<std::unique_ptr<RunReader>> RangeReaders(std::size_t j, std::size_t buffer, std::size_t from = 0);

  const RunSettings& settings_;
  RunData& run_;
  RunSizes sizes_;
  const SortTuning& tuning_;
  /// The lines of the runs carry their rank of numeric order.
  bool ranked_;
  NumericParts numeric_;
  /// Lines stored by the loader, counted up to 2.
  std::uint64_t storedLines_ = 0;
  /// A line of the parts reached the sort.
  bool linesSorted_ = false;
  /// The splitters, of ranked runs with their ranks.
  std::vector<HeldLine> splitters_;
  /// Bytes the lines of each key range take in the output.
  std::vector<std::uint64_t> rangeOutput_;
  bool splittersChosen_ = false;
  std::function<bool(RunFailure*)> stage_;
  std::vector<Run> runs_;
  std::size_t partRuns_ = 0;
  std::uint64_t linesWritten_ = 0;
};
