// Owns the distribution of the processing range over arrays in text order:
// the same classes, runs and order as the distribution on the list, level by
// level over each line's first key bytes, read from its node only once.
#pragma once

#include <cstddef>
#include <vector>

#include "core/line_store.h"
#include "sort/sort_tuning.h"

/// The range in the order the distribution leaves it. The list itself is not
/// relinked: the sort of the blocks that follows links the lines.
struct DistributedRange {
  LineNode** nodes = nullptr;  ///< from AllocateScratch; the caller frees it
  std::size_t count = 0;       ///< lines of the range
};

/// One bucket of the distribution over a larger input: its lines, which
/// follow the lines of the buckets before it, and the key position it is
/// distributed from on (1 to 6), or 7 (LevelCount) when it is not split.
struct BucketSpan {
  std::size_t lines;
  int position;
};

/// Distributes the lines of lines (at least two) into range, for text
/// order. False, with nothing changed, when lines holds fewer or memory for
/// the arrays could not be had. With buckets, lines are those buckets one
/// after the other, each distributed alone from its own position on.
bool DistributeRangeInArrays(const RunSettings& settings, const SortTuning& tuning, LineStore& store,
                             const ListRange& lines, DistributedRange* range,
                             const std::vector<BucketSpan>* buckets = nullptr);

/// The classes the distribution gives the lines of one bucket's chain at
/// one key position above 0, line by line in the chain's order: each run
/// of neighbours takes the class of its first line; in numeric order each
/// line is a run of its own.
class DistributionClasses {
 public:
  DistributionClasses(const RunSettings& settings, int position);
  unsigned char Next(const LineNode* line);

 private:
  const RunSettings& settings_;
  const unsigned char* classOf_;
  bool fold_;
  bool alone_;
  int position_;
  bool started_ = false;
  unsigned runByte_ = 0;
  unsigned char runClass_ = 0;
};
