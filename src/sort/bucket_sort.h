// Owns the distribution of the processing range over character classes:
// the bucket levels, the class table, and the relinking of the range.
#pragma once

#include <cstdint>

#include "core/line_store.h"
#include "sort/bucket.h"

constexpr int ClassCount = 67;
/// Key positions 0 to 6 have a level each; deeper disorder is left to the final pass.
constexpr int LevelCount = 7;
/// A bucket of this many lines is distributed again: below it the final
/// pass is cheaper than another distribution.
constexpr std::int32_t SplitThreshold = 40;

/// The class 0..66 of a key byte.
constexpr int CharClass(unsigned char byte) {
  if (byte == '\t') return 1;
  if (byte < 32) return 0;
  if (byte <= 47) return 1;
  if (byte <= 57) return byte - 46;
  if (byte <= 64) return 12;
  if (byte <= 90) return byte - 52;
  if (byte <= 96) return 39;
  if (byte <= 122) return byte - 57;
  if (byte <= 126) return 66;
  // DEL, the bytes 128 to 159 and 255 share the last class with the other
  // high bytes; the final pass orders them exactly.
  return 66;
}

/// The key byte at position; 0 at and beyond the end of the key (its NUL, or
/// the end of a fixed-length record).
unsigned KeyByteAt(const RunSettings& settings, const LineNode* node, int position);

/// In numeric order, the class of level 0 that a run led by line goes to:
/// the lines holding numbers that follow it go there with it, so a line's
/// class is that of the last line at or before it that holds no number, or
/// of the range's first line; NumericClass makes the numeric block.
int NumericLeadClass(const RunSettings& settings, const LineNode* line);

/// What a distribution found.
struct Distribution {
  std::int32_t count;    ///< lines of the range, before any was deleted
  Bucket numericBlock;   ///< numeric order: the numeric block; first is none without one
  std::int32_t deleted;  ///< lines left out of the list under -B, for the run's deleted count
};

/// Distributes range and links it back in place; in numeric order also
/// builds the numeric block, sets its anchors, and under -B leaves the
/// block alone in the range.
Distribution BucketSort(const RunSettings& settings, const ListRange& range);

/// Distributes range, one bucket of the level before position (1 to 6), from
/// that key position on, as a split bucket is distributed, and links it back.
void BucketSortFrom(const RunSettings& settings, const ListRange& range, int position);
