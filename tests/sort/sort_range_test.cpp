// The final pass against the literal insertion walks on random inputs: the
// same lines must come out in the same order, in every mode.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/parallel.h"
#include "core/settings.h"
#include "sort/array_distribution.h"
#include "sort/block_sort.h"
#include "sort/numeric_sort.h"
#include "sort/sort_range.h"
#include "support/sort_fixture.h"
#include "support/test_settings.h"

namespace {

struct Mode {
  std::uint32_t flags = 0;
  std::uint32_t cleared = 0;
  std::int32_t sortLength = DefaultSortLength;
  std::int32_t tie = 0;
  std::size_t column = 0;
  int before = -1;
  int end = -1;
  std::int32_t recordLength = 0;
};

struct Outcome {
  std::vector<int> order;
  std::int32_t deleted = 0;
  int numericEnd = -2;  // index of the numeric end, -1 none
  bool consistent = false;
};

// Store blocks the fast sort may take before memory runs out; negative: all.
long SortBlocksLeft = -1;

class SortOracle : public sorttest::SortFixture {
 protected:
  Outcome Run(const std::vector<std::string>& texts, const Mode& mode, bool literal, const SortTuning& tuning) {
    StartClean();
    settings.switchFlags |= mode.flags;
    settings.switchFlags &= ~mode.cleared;
    settings.sortLength = mode.sortLength;
    settings.recordLength = mode.recordLength;
    LoadLines(texts, mode.column);
    settings.tieColumn = mode.tie;
    SetRange(mode.before, mode.end);
    if (literal) {
      LiteralSortRange();
    } else {
      FailStoreAllocationsAfter(SortBlocksLeft);
      SortRange(settings, tuning, run, ProcessingRange(run.lines), SortPass::First, 1000);
      FailStoreAllocationsAfter(-1);
    }
    Outcome outcome;
    outcome.order = ListOrder();
    outcome.deleted = run.counters.deletedCount;
    outcome.consistent = ListIsConsistent();
    if (run.lines.numericEnd == nullptr) {
      outcome.numericEnd = -1;
    } else {
      std::vector<int> order = outcome.order;
      int position = 0;
      for (LineNode* line = run.lines.first; line != run.lines.numericEnd; line = line->next) ++position;
      outcome.numericEnd = order[position];
    }
    return outcome;
  }

  std::string RandomLine(std::mt19937& random, const std::string& alphabet, int maxLength, const std::string& prefix) {
    std::uniform_int_distribution<int> length(prefix.empty() ? 1 : 0, maxLength);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string line = prefix;
    for (int i = length(random); i > 0; --i) line += alphabet[pick(random)];
    if (line.empty()) line.push_back('x');
    return line;
  }

  // tuning: the thresholds of the fast sort, small ones to reach each of its ways.
  void Compare(const std::vector<std::string>& texts, const Mode& mode, const std::string& label,
               const SortTuning& tuning = SortTuning{}) {
    const Outcome fast = Run(texts, mode, false, tuning);
    const Outcome literal = Run(texts, mode, true, tuning);
    ASSERT_TRUE(fast.consistent) << label;
    ASSERT_EQ(fast.order, literal.order) << label;
    ASSERT_EQ(fast.deleted, literal.deleted) << label;
    ASSERT_EQ(fast.numericEnd, literal.numericEnd) << label;
  }

  Mode RandomMode(std::mt19937& random, int lines) {
    Mode mode;
    auto chance = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(random) < percent; };
    if (chance(50)) mode.flags |= IgnoreCase;
    if (chance(50)) {
      mode.cleared |= WholeLineKey;
      const std::int32_t lengths[] = {0, 1, 2, 3, 5, 6, 7, 8, 12, -1, 2048};
      mode.sortLength = lengths[std::uniform_int_distribution<int>(0, 10)(random)];
      mode.tie = std::uniform_int_distribution<int>(0, 4)(random);
    }
    if (chance(20)) mode.sortLength = 3;  // whole keys ignore the length
    mode.column = static_cast<std::size_t>(std::uniform_int_distribution<int>(0, 3)(random));
    if (chance(30)) mode.flags |= NumericSort;
    if (chance(8)) mode.flags |= NumericDeleteOther;
    if (chance(30) && lines > 2) {
      mode.before = std::uniform_int_distribution<int>(-1, lines / 3)(random);
      mode.end = std::uniform_int_distribution<int>(lines / 2, lines)(random);
      if (mode.end >= lines) mode.end = -1;
      // The line after a range never comes before the line in front of it.
      if (mode.end != -1 && mode.end <= mode.before) mode.end = mode.before + 1;
    }
    return mode;
  }

  void RandomRounds(std::uint32_t seed, int rounds, const SortTuning& tuning = SortTuning{}) {
    std::mt19937 random(seed);
    // clang-format off
    const std::string alphabets[] = {
        "aAbB", "abcAB[{@`_^ \t-", "0123456789 -+ab", "aab", "ab\x84\x8E\xC4\xE4\xFF\x7F\x01",
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789",
    };
    // clang-format on
    for (int round = 0; round < rounds; ++round) {
      const int lines =
          round % 50 == 0 ? 5000 : std::uniform_int_distribution<int>(1, round % 7 == 0 ? 600 : 80)(random);
      const std::string& alphabet = alphabets[round % 6];
      const std::string prefix = round % 5 == 0 ? "http://www.example" : (round % 11 == 0 ? "12" : "");
      std::vector<std::string> texts;
      for (int i = 0; i < lines; ++i) texts.push_back(RandomLine(random, alphabet, 10, prefix));
      if (round % 13 == 0) std::sort(texts.begin(), texts.end());
      if (round % 17 == 0) std::sort(texts.rbegin(), texts.rend());
      const Mode mode = RandomMode(random, lines);
      Compare(texts, mode, "round " + std::to_string(round), tuning);
      if (::testing::Test::HasFailure()) return;
    }
  }

  void PrefixChainRounds(unsigned seed, const SortTuning& tuning = SortTuning{}) {
    std::mt19937 random(seed);
    for (int round = 0; round < 40; ++round) {
      std::vector<std::string> texts;
      std::string line;
      for (int i = 0; i < 300; ++i) {
        line += "ab"[random() % 2];
        texts.push_back(line);
      }
      std::shuffle(texts.begin(), texts.end(), random);
      Compare(texts, RandomMode(random, 300), "round " + std::to_string(round), tuning);
      if (::testing::Test::HasFailure()) return;
    }
  }
};

TEST_F(SortOracle, RandomLinesAllModes) { RandomRounds(20051, 700); }

TEST_F(SortOracle, RandomLinesSecondSeed) { RandomRounds(4177, 250); }

// Large blocks name their lines by node numbers; here every block does.
TEST_F(SortOracle, RandomLinesThroughNodeNumbers) {
  SortTuning tuning;
  tuning.numberedSortFrom = 0;
  RandomRounds(911, 250, tuning);
}

// Without memory for arrays the range is distributed on its list and the
// blocks are merge sorted; with memory for the distribution's array but not
// for the scratch of its buckets, likewise; with memory for the
// distribution only, the blocks are merge sorted behind it.
TEST_F(SortOracle, RandomLinesWithoutMemoryForTheSort) {
  for (const long blocks : {0L, 1L, 2L}) {
    SortBlocksLeft = blocks;
    RandomRounds(6029, 120);
    SortBlocksLeft = -1;
    if (HasFailure()) return;
  }
}

// Buckets split through a spare array of their nodes instead of arrays of
// their own: every bucket, and those of more than 60 lines.
TEST_F(SortOracle, RandomLinesThroughLargeBuckets) {
  for (const std::size_t upTo : {std::size_t{0}, std::size_t{60}}) {
    SortTuning tuning;
    tuning.localSplitUpTo = upTo;
    RandomRounds(5297, 250, tuning);
    if (HasFailure()) break;
  }
}

// Blocks sorted on several threads: every block of two lines or more here.
TEST_F(SortOracle, RandomLinesOnSeveralThreads) {
  SortTuning tuning;
  tuning.parallelSortFrom = 2;
  settings.workers = 4;
  RandomRounds(1231, 250, tuning);
  settings.workers = WorkersAllowed();
}

TEST_F(SortOracle, LinesThatArePrefixesOfEachOther) { PrefixChainRounds(7); }

// A chain leaves nearly all its lines in one part after the first split;
// on several threads that part is split again among sampled lines.
TEST_F(SortOracle, LinesThatArePrefixesOfEachOtherOnSeveralThreads) {
  settings.workers = 4;
  // Through node addresses and through node numbers.
  for (const std::size_t from : {SortTuning{}.numberedSortFrom, std::size_t{0}}) {
    SortTuning tuning;
    tuning.parallelSortFrom = 2;
    tuning.numberedSortFrom = from;
    PrefixChainRounds(17, tuning);
  }
  settings.workers = WorkersAllowed();
}

// Groups that split badly byte by byte: repeated lines of a few prefix
// chains, some lines leaving a chain in a byte of their own.
TEST_F(SortOracle, PrefixChainsWithRepeatsAndBranches) {
  std::mt19937 random(31);
  const std::string alphabet = "abA\x84 ";
  for (int round = 0; round < 30; ++round) {
    std::vector<std::string> bases;
    for (int b = 0; b < 1 + round % 3; ++b) bases.push_back(RandomLine(random, alphabet, 400, std::string(1, 'a')));
    std::vector<std::string> texts;
    const int lines = round % 10 == 0 ? 4000 : 1200;
    for (int i = 0; i < lines; ++i) {
      const std::string& base = bases[random() % bases.size()];
      std::string line = base.substr(0, 1 + random() % base.size());
      if (random() % 8 == 0) line += alphabet[random() % alphabet.size()];
      texts.push_back(line);
      if (random() % 4 == 0) texts.push_back(line);
    }
    std::shuffle(texts.begin(), texts.end(), random);
    Compare(texts, RandomMode(random, static_cast<int>(texts.size())), "round " + std::to_string(round));
    if (HasFailure()) return;
  }
}

TEST_F(SortOracle, FixedLengthRecords) {
  std::mt19937 random(99);
  for (int round = 0; round < 300; ++round) {
    Mode mode = RandomMode(random, 60);
    mode.flags |= FixedRecords;
    mode.cleared |= WholeLineKey;
    mode.recordLength = std::uniform_int_distribution<int>(1, 10)(random);
    // Keys as long as the record, and shorter ones, which the distribution
    // orders by the bytes behind them.
    mode.sortLength =
        round % 2 == 0 ? mode.recordLength : std::uniform_int_distribution<int>(1, mode.recordLength)(random);
    mode.tie = 0;
    mode.column = 0;
    std::vector<std::string> texts;
    const std::string alphabet("ab0 1\x00A", 7);
    for (int i = 0; i < 60; ++i) {
      std::string record;
      for (int k = 0; k < mode.recordLength; ++k) record += alphabet[random() % alphabet.size()];
      texts.push_back(record);
    }
    Compare(texts, mode, "round " + std::to_string(round));
    if (HasFailure()) return;
  }
}

}  // namespace
