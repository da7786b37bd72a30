// Owns the thresholds at which the sort changes its way of working; a run
// takes the defaults, a test sets small ones to reach every way on small inputs.
#pragma once

#include <cstddef>

struct SortTuning {
  /// Blocks of more lines than this are sorted through 32-bit node numbers
  /// instead of pointers: 5 bytes of scratch a line instead of 9. Up to it
  /// the pointers need no lookup and the array's memory weighs little.
  std::size_t numberedSortFrom = std::size_t{1} << 22;
  /// Blocks of this many lines or more are sorted on several threads, where
  /// the processors allow: below it the threads cost more than they save,
  /// and a small input takes none.
  std::size_t parallelSortFrom = 150000;
  /// A bucket of the distribution of up to this many lines is split further
  /// in arrays of its own, a larger one through a spare array of its nodes.
  /// Its own arrays take 25 bytes a line (its keys, its nodes and keys in
  /// their new order, its classes), which stay in the processor's cache.
  std::size_t localSplitUpTo = std::size_t{1} << 15;
  /// Buckets sorted one after the other in one range of this many lines or
  /// more are distributed on several threads, each bucket on one: below it
  /// a thread costs more than it saves.
  std::size_t parallelBucketsFrom = std::size_t{1} << 16;
};
