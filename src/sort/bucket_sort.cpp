#include "sort/bucket_sort.h"

#include <cstring>

#include "core/settings.h"
#include "sort/numeric_sort.h"
#include "sort/sort_compare.h"

BucketLevel BucketLevels[LevelCount];
std::int32_t DistributedCount = 0;

int CharClass(unsigned char byte) {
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

unsigned KeyByteAt(const LineNode* node, int position) {
  const auto* key = reinterpret_cast<const unsigned char*>(node->key);
  const std::size_t room = KeyRoom(node, node->key);
  const std::size_t at = static_cast<std::size_t>(position);
  // A key that ended before position reads as ended there too: nothing
  // behind its NUL or behind the record is ever read.
  for (std::size_t i = 0; i < at; ++i) {
    if (i >= room || key[i] == 0) return 0;
  }
  return at < room ? key[at] : 0;
}

void AppendRun(Bucket& bucket, LineNode* runFirst, LineNode* runLast, std::int32_t length) {
  AppendRun(bucket, runFirst, runLast);
  bucket.count += length;
}

namespace {

bool FoldsAtDistribution(unsigned byte) {
  return byte - 'A' < 26u || byte == 196 || byte == 214 || byte == 220;
}

// The byte of a line that joins a run: with IgnoreCase every byte gets bit
// 0x20, letter or not.
bool JoinsRun(const LineNode* line, int position, unsigned runByte, bool fold) {
  const unsigned byte = KeyByteAt(line, position);
  return fold ? (byte | 0x20u) == runByte : byte == runByte;
}

}  // namespace

void DistributeLines(LineNode* start, int position, int level, LineNode* stop) {
  const bool fold = HasFlag(IgnoreCase);
  const bool numeric = HasFlag(NumericSort | NumericDeleteOther);
  Bucket* buckets = BucketLevels[level];
  LineNode* current = start;
  while (current != stop) {
    unsigned c = KeyByteAt(current, position);
    if (fold && FoldsAtDistribution(c)) c |= 0x20u;
    LineNode* runLast = current;
    LineNode* following = current->next;
    std::int32_t length = 1;
    if (numeric && position == 0) {
      // Lines holding numbers go with the line before them, whatever they begin with.
      while (following != stop && ReadKeyNumber(following).holdsNumber) {
        runLast = following;
        following = following->next;
        ++length;
      }
    } else if (!numeric) {
      while (following != stop && JoinsRun(following, position, c, fold)) {
        runLast = following;
        following = following->next;
        ++length;
      }
    }
    const bool digit = c >= '0' && c <= '9';
    const int k = numeric && position == 0 && digit ? NumericClass : CharClass(static_cast<unsigned char>(c));
    AppendRun(buckets[k], current, runLast, length);
    current = following;
  }
}

void ChainBuckets(Bucket* buckets, std::size_t count, Bucket& chain) {
  for (std::size_t i = 0; i < count; ++i) {
    Bucket& bucket = buckets[i];
    if (bucket.first != nullptr) AppendRun(chain, bucket.first, bucket.last, bucket.count);
    bucket = Bucket{0, nullptr, nullptr};
  }
}

Bucket CollectBuckets(int level, Bucket* parent) {
  Bucket chain{0, nullptr, nullptr};
  ChainBuckets(BucketLevels[level], ClassCount, chain);
  if (parent != nullptr) {
    parent->first = chain.first;
    parent->last = chain.last;
    parent->count = 0;
  }
  return chain;
}

namespace {

// Distributes one bucket of level by the next key position, its sub-buckets
// depth first, and gathers the lines back into it.
void SplitBucket(int level, Bucket& bucket) {
  const int child = level + 1;
  DistributeLines(bucket.first, child, child, nullptr);
  if (child < LevelCount - 1) {
    for (int k = 1; k < ClassCount; ++k) {
      if (BucketLevels[child][k].count >= SplitThreshold) SplitBucket(child, BucketLevels[child][k]);
    }
  }
  CollectBuckets(child, &bucket);
}

}  // namespace

void BucketSort() {
  std::memset(BucketLevels, 0, sizeof BucketLevels);
  const bool numeric = HasFlag(NumericSort | NumericDeleteOther);
  DistributedCount = 0;
  LineNode* start = RangeStart();
  if (start == nullptr || start == Lines.rangeEnd) return;
  DistributeLines(start, 0, 0, Lines.rangeEnd);
  for (const Bucket& bucket : BucketLevels[0]) DistributedCount += bucket.count;
  if (numeric) {
    EmptyNumericBuckets();
    DistributeNumeric();
  }
  for (int k = 1; k < ClassCount; ++k) {
    if (BucketLevels[0][k].count >= SplitThreshold) SplitBucket(0, BucketLevels[0][k]);
  }
  Bucket chain = CollectBuckets(0, nullptr);
  if (numeric) chain = CompleteNumericRange(chain);
  LinkBetween(Lines.rangeBefore, Lines.rangeEnd, chain.first, chain.last);
  if (numeric && NumericBlock.first != nullptr) {
    Lines.numericBefore = Lines.rangeBefore;
    Lines.numericEnd = NumericBlock.last->next;
  }
}
