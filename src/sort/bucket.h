// Owns one bucket of a distribution: a chain of lines with the number placed
// in it, and the appending of runs and of whole buckets to a chain.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/line_store.h"

/// One bucket of a distribution; its lines are chained through next/prev.
struct Bucket {
  std::int32_t count;  ///< lines placed since the bucket was last emptied
  LineNode* first;     ///< first line of the chain, none when empty
  LineNode* last;      ///< last line of the chain, none when empty
};

/// Appends the run from runFirst to runLast (length lines) to bucket as one block.
inline void AppendRun(Bucket& bucket, LineNode* runFirst, LineNode* runLast, std::int32_t length) {
  AppendRun(bucket, runFirst, runLast);
  bucket.count += length;
}

/// Links the non-empty buckets behind chain in index order and empties them all.
inline void ChainBuckets(Bucket* buckets, std::size_t count, Bucket& chain) {
  for (std::size_t i = 0; i < count; ++i) {
    Bucket& bucket = buckets[i];
    if (bucket.first != nullptr) AppendRun(chain, bucket.first, bucket.last, bucket.count);
    bucket = Bucket{0, nullptr, nullptr};
  }
}
