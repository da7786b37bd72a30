#include "sort/bucket_sort.h"

#include <cstring>

#include "core/settings.h"
#include "sort/line_key.h"
#include "sort/numeric_sort.h"
#include "sort/sort_compare.h"

namespace {

// The buckets of one level. Level L distributes by key position L; the
// levels below 0 serve one bucket of the level above at a time, depth first.
using BucketLevel = Bucket[ClassCount];

}  // namespace

unsigned KeyByteAt(const RunSettings& settings, const LineNode* node, int position) {
  const auto* key = reinterpret_cast<const unsigned char*>(node->key);
  const std::size_t room = KeyRoom(settings, node, node->key);
  const std::size_t at = static_cast<std::size_t>(position);
  // A key that ended before position reads as ended there too: nothing
  // behind its NUL or behind the record is ever read.
  for (std::size_t i = 0; i < at; ++i) {
    if (i >= room || key[i] == 0) return 0;
  }
  return at < room ? key[at] : 0;
}

namespace {

bool FoldsAtDistribution(unsigned byte) { return byte - 'A' < 26u || byte == 196 || byte == 214 || byte == 220; }

}  // namespace

int NumericLeadClass(const RunSettings& settings, const LineNode* line) {
  unsigned c = KeyByteAt(settings, line, 0);
  if (settings.Has(IgnoreCase) && FoldsAtDistribution(c)) c |= 0x20u;
  return c >= '0' && c <= '9' ? NumericClass : CharClass(static_cast<unsigned char>(c));
}

namespace {

// The byte of a line that joins a run: with IgnoreCase every byte gets bit
// 0x20, letter or not.
bool JoinsRun(const RunSettings& settings, const LineNode* line, int position, unsigned runByte, bool fold) {
  const unsigned byte = KeyByteAt(settings, line, position);
  return fold ? (byte | 0x20u) == runByte : byte == runByte;
}

// Appends the chain from start up to stop (not included; none: its end) to
// the buckets of level by the class of their byte at position, in runs.
void DistributeLines(const RunSettings& settings, BucketLevel* levels, LineNode* start, int position, int level,
                     LineNode* stop) {
  const bool fold = settings.Has(IgnoreCase);
  const bool numeric = settings.Has(NumericSort | NumericDeleteOther);
  Bucket* buckets = levels[level];
  LineNode* current = start;
  while (current != stop) {
    unsigned c = KeyByteAt(settings, current, position);
    if (fold && FoldsAtDistribution(c)) c |= 0x20u;
    LineNode* runLast = current;
    LineNode* following = current->next;
    std::int32_t length = 1;
    if (numeric && position == 0) {
      // Lines holding numbers go with the line before them, whatever they begin with.
      while (following != stop && ReadKeyNumber(settings, following).holdsNumber) {
        runLast = following;
        following = following->next;
        ++length;
      }
    } else if (!numeric) {
      while (following != stop && JoinsRun(settings, following, position, c, fold)) {
        runLast = following;
        following = following->next;
        ++length;
      }
    }
    const int k =
        numeric && position == 0 ? NumericLeadClass(settings, current) : CharClass(static_cast<unsigned char>(c));
    AppendRun(buckets[k], current, runLast, length);
    current = following;
  }
}

// Chains the non-empty buckets of level in class order and empties them;
// with a parent the chain becomes its content. Returns the chain.
Bucket CollectBuckets(BucketLevel* levels, int level, Bucket* parent) {
  Bucket chain{0, nullptr, nullptr};
  ChainBuckets(levels[level], ClassCount, chain);
  if (parent != nullptr) {
    parent->first = chain.first;
    parent->last = chain.last;
    parent->count = 0;
  }
  return chain;
}

// Distributes one bucket of level by the next key position, its sub-buckets
// depth first, and gathers the lines back into it.
void SplitBucket(const RunSettings& settings, BucketLevel* levels, int level, Bucket& bucket) {
  const int child = level + 1;
  DistributeLines(settings, levels, bucket.first, child, child, nullptr);
  if (child < LevelCount - 1) {
    for (int k = 1; k < ClassCount; ++k) {
      if (levels[child][k].count >= SplitThreshold) SplitBucket(settings, levels, child, levels[child][k]);
    }
  }
  CollectBuckets(levels, child, &bucket);
}

}  // namespace

Distribution BucketSort(const RunSettings& settings, const ListRange& range) {
  // Every level starts empty; a level is emptied again as it is collected.
  BucketLevel levels[LevelCount] = {};
  const bool numeric = settings.Has(NumericSort | NumericDeleteOther);
  Distribution found{0, Bucket{0, nullptr, nullptr}, 0};
  LineNode* start = FirstOf(range);
  if (start == nullptr || start == range.end) return found;
  LineList& list = *range.list;
  DistributeLines(settings, levels, start, 0, 0, range.end);
  for (const Bucket& bucket : levels[0]) found.count += bucket.count;
  if (numeric) {
    list.numericBefore = nullptr;
    list.numericEnd = nullptr;
    found.numericBlock = DistributeNumeric(settings, levels[0][NumericClass]);
  }
  for (int k = 1; k < ClassCount; ++k) {
    if (levels[0][k].count >= SplitThreshold) SplitBucket(settings, levels, 0, levels[0][k]);
  }
  Bucket chain = CollectBuckets(levels, 0, nullptr);
  if (numeric) chain = CompleteNumericRange(settings, found.numericBlock, chain, &found.deleted);
  LinkBetween(list, range.before, range.end, chain.first, chain.last);
  if (numeric && found.numericBlock.first != nullptr) {
    list.numericBefore = range.before;
    list.numericEnd = found.numericBlock.last->next;
  }
  return found;
}

void BucketSortFrom(const RunSettings& settings, const ListRange& range, int position) {
  LineNode* start = FirstOf(range);
  if (start == nullptr || start == range.end || position < 1 || position >= LevelCount) return;
  BucketLevel levels[LevelCount] = {};
  // The range is one bucket of the level before position: its chain ends
  // in none while it is split.
  LineNode* last = range.end != nullptr ? range.end->prev : range.list->last;
  Bucket bucket{0, start, last};
  last->next = nullptr;
  SplitBucket(settings, levels, position - 1, bucket);
  LinkBetween(*range.list, range.before, range.end, bucket.first, bucket.last);
}
