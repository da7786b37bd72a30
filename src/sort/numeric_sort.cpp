#include "sort/numeric_sort.h"

#include <cstring>

#include "core/settings.h"
#include "sort/block_sort.h"
#include "sort/sort_compare.h"

int NumericBucketIndex(std::int32_t v) {
  if (v <= -1000000) return 0;
  if (v <= -10000) return v / 200000 + 6;
  if (v <= -100) return v / 1000 + 17;
  if (v <= 0) return v / 10 + 28;
  if (v <= 100) return v / 10 + 29;
  if (v <= 1000) return v / 50 + 40;
  if (v <= 10000) return v / 500 + 61;
  if (v <= 100000) return v / 5000 + 82;
  if (v <= 1000000) return v / 500000 + 103;
  return 106;
}

Bucket DistributeNumeric(const RunSettings& settings, Bucket& digits) {
  Bucket block{0, nullptr, nullptr};
  if (digits.first == nullptr) return block;
  // Lines with numbers, by value range.
  Bucket numericBuckets[NumericBucketCount] = {};
  LineNode* current = digits.first;
  digits = Bucket{0, nullptr, nullptr};
  // Neighbours with the same number move into their value bucket as one block.
  // The number of the line that ends a run is the next run's number.
  std::int32_t v = ReadKeyNumber(settings, current).value;
  while (current != nullptr) {
    LineNode* runLast = current;
    LineNode* following = current->next;
    std::int32_t length = 1;
    std::int32_t next = 0;
    while (following != nullptr && (next = ReadKeyNumber(settings, following).value) == v) {
      runLast = following;
      following = following->next;
      ++length;
    }
    AppendRun(numericBuckets[NumericBucketIndex(v)], current, runLast, length);
    current = following;
    v = next;
  }
  ChainBuckets(numericBuckets, NumericBucketCount, block);
  return block;
}

Bucket CompleteNumericRange(const RunSettings& settings, const Bucket& block, const Bucket& others,
                            std::int32_t* deleted) {
  if (settings.Has(NumericDeleteOther)) {
    // The lines leave the list; their memory goes with the whole store at the end.
    for (LineNode* line = others.first; line != nullptr; line = line->next) ++*deleted;
    return block;
  }
  if (block.first == nullptr) return others;
  Bucket chain = block;
  if (others.first != nullptr) AppendRun(chain, others.first, others.last, others.count);
  return chain;
}

BlockOrder NumericPass(const RunSettings& settings, const SortTuning& tuning, LineStore& store, const ListRange& range,
                       Bucket& block) {
  if (block.first == nullptr) return BlockOrder{};
  LineList& list = *range.list;
  BlockOrder order = SortNumericBlock(settings, tuning, store, list, range.before, list.numericEnd,
                                      static_cast<std::size_t>(block.count));
  block.first = FirstOf(range);
  block.last = list.numericEnd != nullptr ? list.numericEnd->prev : list.last;
  return order;
}
