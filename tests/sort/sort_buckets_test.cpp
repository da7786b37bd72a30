// Buckets of a distribution over a larger input, sorted one after the other
// in one range: the same order as each bucket sorted alone and the results
// merged, equal keys in the order of their buckets.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/line_store.h"
#include "core/parallel.h"
#include "core/settings.h"
#include "sort/array_distribution.h"
#include "sort/bucket_sort.h"
#include "sort/sort_compare.h"
#include "sort/sort_range.h"
#include "support/sort_fixture.h"
#include "support/test_settings.h"

namespace {

// Bytes whose runs join other classes when letters are folded, and letters
// of both cases.
const std::string Alphabet = std::string("aAbB[{@`\\|^~_ \t!0\x01\x84", 20);

struct Keys {
  const char* name;
  std::uint32_t flags;
  std::uint32_t cleared;
  std::int32_t sortLength;
};

const Keys KeyRows[] = {
    {"Folded", IgnoreCase, 0, DefaultSortLength},
    {"ShortKey", 0, WholeLineKey, 3},
    {"FoldedShortKey", IgnoreCase, WholeLineKey, 2},
};

struct Way {
  const char* name;
  std::size_t parallelFrom;
  std::size_t localUpTo;
  long allocations;  // store blocks the sort may take; negative: all
};

const Way Ways[] = {
    {"OneThread", std::size_t{1} << 30, std::size_t{1} << 15, -1},
    {"Threads", 0, std::size_t{1} << 15, -1},
    {"ThreadsThroughSpareNodes", 0, 50, -1},
    {"OnTheList", std::size_t{1} << 30, std::size_t{1} << 15, 0},
};

class SortBuckets : public sorttest::SortFixture {
 protected:
  void Start(const Keys& keys) {
    StartClean();
    settings.switchFlags |= keys.flags;
    settings.switchFlags &= ~keys.cleared;
    settings.sortLength = keys.sortLength;
  }

  // The lines of texts sorted as buckets, as indexes into texts.
  std::vector<int> SortedAsBuckets(const Keys& keys, const std::vector<std::string>& texts,
                                   const std::vector<BucketSpan>& buckets, const SortTuning& tuning, long allocations) {
    Start(keys);
    LoadLines(texts);
    FailStoreAllocationsAfter(allocations);
    ::SortBuckets(settings, tuning, run, ListRange{nullptr, nullptr, &run.lines}, buckets, texts.size());
    FailStoreAllocationsAfter(-1);
    EXPECT_TRUE(ListIsConsistent());
    return ListOrder();
  }

  // Each bucket sorted alone, and the results merged with ties to the earlier.
  std::vector<int> MergedBuckets(const Keys& keys, const std::vector<std::string>& texts,
                                 const std::vector<BucketSpan>& buckets) {
    std::vector<int> order;
    std::size_t at = 0;
    for (const BucketSpan& bucket : buckets) {
      const std::vector<std::string> own(texts.begin() + static_cast<std::ptrdiff_t>(at),
                                         texts.begin() + static_cast<std::ptrdiff_t>(at + bucket.lines));
      for (const int i : SortedAsBuckets(keys, own, {bucket}, SortTuning{}, -1))
        order.push_back(static_cast<int>(at) + i);
      at += bucket.lines;
    }
    Start(keys);
    LoadLines(texts);
    std::vector<const LineNode*> nodes;
    for (const LineNode* line = run.lines.first; line != nullptr; line = line->next) nodes.push_back(line);
    std::stable_sort(order.begin(), order.end(),
                     [this, &nodes](int a, int b) { return LineOrder(settings, nodes[a], nodes[b]) < 0; });
    return order;
  }
};

TEST_F(SortBuckets, SameAsEachBucketSortedAloneAndMerged) {
  std::mt19937 random(4711);
  settings.workers = 4;
  for (int round = 0; round < 40 && !HasFailure(); ++round) {
    std::vector<std::string> texts;
    std::vector<BucketSpan> buckets;
    for (int b = 1 + static_cast<int>(random() % 6); b > 0; --b) {
      // Buckets below and above the split threshold, from every position,
      // and some that are not split.
      const std::size_t lines = 1 + random() % (round % 4 == 0 ? 3000 : 200);
      buckets.push_back(BucketSpan{lines, 1 + static_cast<int>(random() % LevelCount)});
      for (std::size_t i = 0; i < lines; ++i) {
        std::string line;
        for (std::size_t n = random() % 9; n > 0; --n) line += Alphabet[random() % Alphabet.size()];
        texts.push_back(line);
      }
    }
    for (const Keys& keys : KeyRows) {
      const std::vector<int> expected = MergedBuckets(keys, texts, buckets);
      for (const Way& way : Ways) {
        SortTuning tuning;
        tuning.parallelBucketsFrom = way.parallelFrom;
        tuning.localSplitUpTo = way.localUpTo;
        EXPECT_EQ(SortedAsBuckets(keys, texts, buckets, tuning, way.allocations), expected)
            << "round " << round << ", " << keys.name << ", " << way.name;
      }
    }
  }
  settings.workers = WorkersAllowed();
}

}  // namespace
