// The sort of tallies through files: the same order and the same combined
// counts whether they stay in memory or go through many files and rounds,
// and a folder where no file can be made is reported.
#include "runs/tally_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "core/settings.h"
#include "support/lirk_runner.h"
#include "support/temp_folder_test.h"
#include "support/test_settings.h"

namespace {

using lirktest::TempDir;

using Result = std::vector<std::tuple<std::string, std::uint64_t, std::uint64_t>>;

struct SortOutcome {
  bool finished;
  Result tallies;
};

SortOutcome Sort(const RunSettings& settings, TallyOrder order, const Result& input, std::size_t memory,
                 std::size_t fanIn) {
  TallySorter sorter(settings, order, memory, fanIn, 64);
  for (const auto& [text, first, count] : input) sorter.Add(Tally{text, first, count});
  SortOutcome outcome{false, {}};
  outcome.finished = sorter.Finish([&outcome](const Tally& tally) {
    outcome.tallies.emplace_back(std::string(tally.text), tally.first, tally.count);
  });
  return outcome;
}

class TallyFiles : public lirktest::TempFolderTest {};

// Texts of a few letters, many of them again and again, with zero bytes.
Result Tallies(unsigned seed, int count) {
  std::mt19937 random(seed);
  Result tallies;
  for (int i = 0; i < count; ++i) {
    std::string text;
    const int length = static_cast<int>(random() % 5);
    for (int j = 0; j < length; ++j) text += "ab\0A"[random() % 4];
    tallies.emplace_back(text, static_cast<std::uint64_t>(i), 1 + random() % 3);
  }
  return tallies;
}

TEST_F(TallyFiles, ByTextCombinesEveryTextWhereverItLies) {
  const Result input = {{"b", 0, 1}, {"a", 1, 2}, {"b", 2, 1}, {std::string("a\0", 2), 3, 1}, {"a", 4, 1}};
  const Result expected = {{"a", 1, 3}, {std::string("a\0", 2), 3, 1}, {"b", 0, 2}};
  for (std::size_t memory : {std::size_t{1}, std::size_t{1} << 20}) {
    const SortOutcome outcome = Sort(settings, TallyOrder::ByText, input, memory, 2);
    EXPECT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.tallies, expected) << memory;
  }
}

TEST_F(TallyFiles, FilesAndRoundsGiveWhatMemoryGives) {
  const Result input = Tallies(3, 3000);
  const SortOutcome inMemory = Sort(settings, TallyOrder::ByText, input, std::size_t{1} << 24, 2);
  ASSERT_TRUE(inMemory.finished);
  // Tens of files in rounds of two and of five.
  for (std::size_t fanIn : {2, 5}) {
    const SortOutcome inFiles = Sort(settings, TallyOrder::ByText, input, 512, fanIn);
    EXPECT_TRUE(inFiles.finished);
    EXPECT_EQ(inFiles.tallies, inMemory.tallies) << fanIn;
  }
  // Reversed places: sorted by them, the last comes first.
  Result placed;
  for (const auto& [text, first, count] : inMemory.tallies) placed.emplace_back(text, 1000000 - first, count);
  const SortOutcome byFirst = Sort(settings, TallyOrder::ByFirst, placed, 256, 3);
  ASSERT_TRUE(byFirst.finished);
  ASSERT_EQ(byFirst.tallies.size(), placed.size());
  for (std::size_t i = 1; i < byFirst.tallies.size(); ++i) {
    EXPECT_LT(std::get<1>(byFirst.tallies[i - 1]), std::get<1>(byFirst.tallies[i]));
  }
  EXPECT_EQ(lirktest::TemporaryFiles(folder_), std::vector<std::string>{});
}

TEST_F(TallyFiles, FolderWithoutFilesIsReported) {
  std::snprintf(settings.tempDir, sizeof settings.tempDir, "%s", folder_.At("none").c_str());
  TallySorter sorter(settings, TallyOrder::ByText, 16, 2, 64);
  bool added = true;
  for (const auto& [text, first, count] : Tallies(4, 50)) added = sorter.Add(Tally{text, first, count}) && added;
  EXPECT_FALSE(added);
  EXPECT_EQ(sorter.Error(), ENOENT);
  EXPECT_TRUE(sorter.CreateFailed());
  bool handed = false;
  EXPECT_FALSE(sorter.Finish([&handed](const Tally&) { handed = true; }));
  EXPECT_FALSE(handed);
}

}  // namespace
