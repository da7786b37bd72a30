// Owns the sort in runs where the distribution decides between equal keys:
// the lines staged on disk by their buckets, each bucket sorted whole.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/temp_files.h"
#include "runs/run_file.h"
#include "runs/sorted_runs.h"
#include "sort/array_distribution.h"
#include "sort/sort_tuning.h"

/// In memory, equal keys keep the order the distribution leaves them in,
/// and that order depends on the whole input: on the line before each in
/// its bucket and on whether a bucket holds 40 lines. Every bucket's lines
/// come from the input in their order there, so a bucket sorted alone, from
/// its own key position on, orders its lines as the whole distribution
/// does; the buckets follow each other in class order. So the parts are
/// the buckets: the lines are staged in files by their class at position
/// 0, a bucket too large for memory is staged again by the next position,
/// and each bucket (a bucket that is never split: in pieces, which keep
/// their order) is sorted and written as a run in class order, whole
/// buckets that follow each other together as far as the memory of one
/// sort goes. A bucket of position 0 that has grown large is sure to be
/// split: from then on its lines are staged by their class at position 1
/// straight away, behind its first lines, which alone are staged again.
/// Runs that tie hand on the lines of the earlier run first, so the merge
/// gives equal keys in the order of their buckets, as in memory.
class DistributedParts {
 public:
  DistributedParts(const RunSettings& settings, RunData& run, const RunSizes& sizes, const SortTuning& tuning);

  /// Whether the distribution decides between equal keys in this sort:
  /// the parts are then staged by their buckets.
  static bool Needed(const RunSettings& settings, bool sorting);

  /// Stages the lines of the list, which follow the lines staged before,
  /// by their class at key position 0: in numeric order the text lines, by
  /// the ranks runs gives them. False, with failure set, when the staging
  /// file could not be made or written.
  bool Stage(RunFailure* failure, const SortedRuns* ranks = nullptr);

  /// Sorts every bucket and writes it to runs, buckets in class order.
  /// False with failure set; with outOfMemory set when a bucket's lines
  /// could not be held.
  bool WriteRuns(SortedRuns& runs, RunFailure* failure, bool* outOfMemory);

 private:
  /// Lines staged in a file: the bytes from one place up to another.
  struct Segment {
    std::shared_ptr<TempFile> file;
    std::uint64_t from;
    std::uint64_t to;
    std::uint64_t lines;
  };
  /// The staged lines of one bucket, in their order. A divided bucket of
  /// the first position holds its first lines in segments, and stages the
  /// lines after them straight into its children by the next position.
  struct StagedBucket {
    std::vector<Segment> segments;
    std::uint64_t bytes = 0;  ///< of the segments
    std::uint64_t lines = 0;
    bool divided = false;
    std::vector<StagedBucket> children;
  };
  using Buckets = std::vector<StagedBucket>;

  /// Lines of one slot encoded together for the staging file: the lines
  /// [from, to) of the list's lines in the order of their slots.
  struct StagedPiece {
    std::size_t slot;
    std::size_t from;
    std::size_t to;
  };

  /// Where one thread stages its pieces: a file and its writer of its
  /// own, so the threads write side by side, and the bytes of the piece it
  /// encodes.
  struct Lane {
    std::shared_ptr<TempFile> file;
    std::optional<RunWriter> writer;
    std::string bytes;
  };
  /// Where lines are staged: a lane for each thread.
  using Staging = std::vector<Lane>;

  bool StartStaging(Staging* staging, RunFailure* failure) const;
  /// Writes what the lanes still hold; false, with failure set, when a
  /// write failed.
  static bool FinishStaging(Staging& staging, RunFailure* failure);
  /// Appends the lines of the list to the buckets of their slots: slots
  /// holds each line's slot, below slotCount, in the list's order, and
  /// bucketOf names the bucket of a slot.
  void StageList(Staging& staging, const std::vector<std::uint16_t>& slots, std::size_t slotCount,
                 const std::function<StagedBucket&(std::size_t)>& bucketOf);
  /// The slots of the list's lines where each line's classes depend on
  /// its own bytes alone.
  void SlotsByBytes(std::vector<std::uint16_t>* slots) const;
  /// Stages the lines of bucket's segments again by their classes at the
  /// position after level, into children.
  bool Restage(const StagedBucket& bucket, int level, Buckets& children, RunFailure* failure, bool* outOfMemory);
  /// Whole buckets that follow each other in class order, gathered until
  /// they fill the memory of one sort: each keeps its lines' order and the
  /// position it is distributed from.
  struct Group {
    std::vector<Segment> segments;
    std::vector<BucketSpan> buckets;
    std::uint64_t bytes = 0;
    std::uint64_t lines = 0;
    int rank = -1;
  };

  /// Writes the buckets of level in class order; rank: in numeric order the
  /// class of position 0 the buckets lie in, which their lines carry.
  bool WriteBuckets(SortedRuns& runs, Buckets& buckets, int level, int rank, RunFailure* failure, bool* outOfMemory);
  /// Adds a bucket, segments [from, to) distributed from position on, to
  /// the group, once the group has been written when the two together do
  /// not fit.
  bool AddToGroup(SortedRuns& runs, const std::vector<Segment>& segments, std::size_t from, std::size_t to,
                  int position, int rank, RunFailure* failure, bool* outOfMemory);
  /// Sorts the group's buckets in one and writes them as a run.
  bool WriteGroup(SortedRuns& runs, RunFailure* failure, bool* outOfMemory);
  /// Loads segments [from, to) into the list; false when memory is out.
  bool LoadSegments(const std::vector<Segment>& segments, std::size_t from, std::size_t to, RunFailure* failure,
                    bool* outOfMemory);
  /// The segments from from on that make one piece held in memory at once.
  std::size_t PieceEnd(const StagedBucket& bucket, std::size_t from) const;
  bool Fits(std::uint64_t bytes, std::uint64_t lines) const;

  const RunSettings& settings_;
  RunData& run_;  ///< the run whose list holds the part staged and the buckets sorted
  const RunSizes sizes_;
  const SortTuning& tuning_;
  Staging first_;
  Buckets buckets_;
  DistributionClasses classes_;
  /// For each class of position 0, the classes of its lines at position 1.
  std::vector<DistributionClasses> nextClasses_;
  Group group_;
};
