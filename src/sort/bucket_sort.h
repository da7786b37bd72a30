// Owns the distribution of the processing range over character classes:
// the bucket levels, the class table, and the relinking of the range.
#pragma once

#include <cstdint>

#include "core/line_store.h"

/// One bucket of the distribution; its lines are chained through next/prev.
struct Bucket {
  std::int32_t count;  ///< lines placed since the bucket was last emptied
  LineNode* first;     ///< first line of the chain, none when empty
  LineNode* last;      ///< last line of the chain, none when empty
};

constexpr int ClassCount = 67;
/// Key positions 0 to 6 have a level each; deeper disorder is left to the final pass.
constexpr int LevelCount = 7;
/// A bucket of this many lines is distributed again: below it the final
/// pass is cheaper than another distribution.
constexpr std::int32_t SplitThreshold = 40;

using BucketLevel = Bucket[ClassCount];
extern BucketLevel BucketLevels[LevelCount];
/// Lines of the range at the last distribution, before any was deleted.
extern std::int32_t DistributedCount;

/// The class 0..66 of a key byte.
int CharClass(unsigned char byte);

/// The key byte at position; 0 at and beyond the end of the key (its NUL, or
/// the end of a fixed-length record).
unsigned KeyByteAt(const LineNode* node, int position);

/// Appends the run from runFirst to runLast (length lines) to bucket as one block.
void AppendRun(Bucket& bucket, LineNode* runFirst, LineNode* runLast, std::int32_t length);

/// Appends the chain from start up to stop (not included; none: its end) to the
/// buckets of level by the class of their byte at position, in runs.
void DistributeLines(LineNode* start, int position, int level, LineNode* stop);

/// Chains the non-empty buckets of level in class order and empties them; with
/// a parent the chain becomes its content. Returns the chain.
Bucket CollectBuckets(int level, Bucket* parent);

/// Distributes the processing range and links it back in place; in numeric
/// order also builds the numeric block and sets its anchors.
void BucketSort();
