// Owns the gathering of repeated lines in the merged stream: within each
// group of equal keys the lines that repeat each other are handed on
// together, in the order the first of each came, as the sort in memory
// leaves them for the repeat pass; a group of equal keys larger than its
// memory goes through files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runs/run_file.h"
#include "runs/sorted_runs.h"
#include "runs/stream_passes.h"
#include "runs/tally_files.h"
#include "sort/sort_compare.h"

/// Takes the lines of the merged stream in sorted order and hands them to
/// next regrouped. A group of equal keys is held as sets of texts that
/// repeat each other, each a chain of texts with their counts, so a group
/// of many copies of few texts costs the few; past memory bytes the texts
/// are sorted through files by text, their counts added, and then by the
/// place their set first came at.
class RepeatGathering : public LineSink {
 public:
  /// Whether line b, of rank rankB, lies in the group of equal keys that line
  /// a, of rank rankA, began; ranks are 0 outside ranked runs. figures: those
  /// of the run as it stands, whose keys may since have got sort copies.
  using Tie = bool (*)(const RunSettings& settings, const RunFigures& figures, const LineNode* a, unsigned rankA,
                       const LineNode* b, unsigned rankB);
  /// Equal keys by LineOrder.
  static bool KeysTie(const RunSettings& settings, const RunFigures&, const LineNode* a, unsigned, const LineNode* b,
                      unsigned) {
    return LineOrder(settings, a, b) == 0;
  }

  /// memory: bytes the texts of a group may hold before files take them;
  /// fanIn and buffer: the files merged at once and their buffers; ranked:
  /// the lines are those of ranked runs, whose ranks tie reads and the
  /// lines handed on keep.
  RepeatGathering(const RunSettings& settings, const RunFigures& figures, LineSink& next, std::size_t memory,
                  std::size_t fanIn, std::size_t buffer, Tie tie = KeysTie, bool ranked = false);
  void Take(const LineNode* line) override;
  /// The end of the stream: the last group is handed on. False, with
  /// failure set, when a file of the gathering could not be made or written.
  bool Finish(RunFailure* failure);

 private:
  /// Lines of one text that follow each other within their set of repeats.
  struct Segment {
    std::size_t offset;  ///< of the text in bytes_
    std::size_t length;
    std::uint64_t first;  ///< the line of the group the segment begins at
    std::uint64_t count;
    std::uint32_t next;  ///< the set's next segment; NoSegment at its end
  };
  /// The lines of a group that repeat each other: with IgnoreCase, texts
  /// that differ in the case of A to Z, in the order they came.
  struct Repeats {
    std::uint32_t head;  ///< its first segment, whose text stands for the set
    std::uint32_t tail;
  };
  static constexpr std::uint32_t NoSegment = UINT32_MAX;

  /// Counts text, the line at place of the group.
  void Add(std::string_view text, std::uint64_t place);
  void Grow();
  /// Moves the texts held to the files of the group.
  void Spill();
  /// Forgets the texts held.
  void Clear();
  /// Hands the group on and empties it.
  void HandOn();
  /// Hands on count lines of text.
  void Emit(std::string_view text, std::uint64_t count);
  std::string_view TextOf(const Segment& segment) const { return {bytes_.data() + segment.offset, segment.length}; }
  std::string_view TextOf(const Repeats& set) const { return TextOf(segments_[set.head]); }
  std::size_t Held() const {
    return bytes_.size() + segments_.size() * sizeof(Segment) + repeats_.size() * sizeof(Repeats) +
           slots_.size() * sizeof(slots_[0]);
  }
  void Check(const TallySorter& sorter);

  LineSink& next_;
  std::size_t memory_;
  std::size_t fanIn_;
  std::size_t buffer_;
  const RunSettings& settings_;
  const RunFigures& figures_;
  Tie tie_;
  bool ranked_;
  HeldLine groupFirst_;  ///< the first line of the group, which every other one equals
  unsigned firstRank_ = 0;
  bool inRun_ = false;
  std::uint64_t placed_ = 0;  ///< lines of the group so far
  std::string bytes_;
  std::vector<Segment> segments_;
  std::vector<Repeats> repeats_;
  std::vector<std::uint32_t> slots_;  ///< hash table of repeats_, by the repeat test
  std::unique_ptr<TallySorter> byText_;
  std::string emitted_;  ///< the text being handed on, as a line of the store
  RunFailure failure_{true, 0};
};
