// The gathering of repeated lines in a stream of equal keys: every text
// with all its lines where it first came, with folded letters every group
// of case variants with its lines in their order, the same in memory and
// through files, runs of different keys apart, and a failed file reported.
#include "runs/repeat_gathering.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/settings.h"
#include "support/lirk_runner.h"
#include "support/temp_folder_test.h"
#include "support/test_settings.h"

namespace {

using lirktest::TempDir;

// A letter and a number: "t12".
std::string Named(char letter, unsigned number) {
  std::string name(1, letter);
  name += std::to_string(number);
  return name;
}

class Collect : public LineSink {
 public:
  void Take(const LineNode* line) override { texts.emplace_back(line->text); }
  std::vector<std::string> texts;
};

// Each line is a text and a key of its own; lines of one key are equal.
struct Line {
  std::string text;
  std::string key;
};

struct Gathered {
  bool finished;
  RunFailure failure;
  std::vector<std::string> texts;
};

Gathered Gather(const RunSettings& settings, RunData& run, std::vector<Line> lines, std::size_t memory) {
  Collect sink;
  RepeatGathering gathering(settings, run.figures, sink, memory, 2, 64);
  for (Line& line : lines) {
    LineNode node{nullptr, nullptr, line.text.data(), line.key.data()};
    gathering.Take(&node);
  }
  Gathered gathered{false, RunFailure{true, 0}, {}};
  gathered.finished = gathering.Finish(&gathered.failure);
  gathered.texts = sink.texts;
  return gathered;
}

class RepeatGatheringTest : public lirktest::TempFolderTest {};

TEST_F(RepeatGatheringTest, TextsFollowEachOtherWhereTheyFirstCame) {
  const std::vector<Line> lines = {{"b", "k"}, {"a", "k"}, {"b", "k"}, {"c", "k"}, {"a", "k"},
                                   {"a", "l"}, {"d", "m"}, {"e", "m"}, {"d", "m"}};
  const std::vector<std::string> expected = {"b", "b", "a", "a", "c", "a", "d", "d", "e"};
  for (std::size_t memory : {std::size_t{1}, std::size_t{1} << 20}) {
    const Gathered gathered = Gather(settings, run, lines, memory);
    EXPECT_TRUE(gathered.finished);
    EXPECT_EQ(gathered.texts, expected) << memory;
  }
}

TEST_F(RepeatGatheringTest, FilesGiveWhatMemoryGives) {
  std::mt19937 random(9);
  std::vector<Line> lines;
  for (int i = 0; i < 4000; ++i) {
    // Long runs of one key among short ones, with texts again and again.
    const std::string key = i % 1000 < 900 ? "long" : Named('k', static_cast<unsigned>(i));
    lines.push_back({Named('t', static_cast<unsigned>(random() % 600)), key});
  }
  const Gathered inMemory = Gather(settings, run, lines, std::size_t{1} << 24);
  const Gathered inFiles = Gather(settings, run, lines, 256);
  ASSERT_TRUE(inMemory.finished);
  EXPECT_TRUE(inFiles.finished);
  EXPECT_EQ(inFiles.texts, inMemory.texts);
  EXPECT_EQ(inFiles.texts.size(), lines.size());
  EXPECT_EQ(lirktest::TemporaryFiles(folder_), std::vector<std::string>{});
}

TEST_F(RepeatGatheringTest, CaseVariantsGoTogetherWhereLettersFold) {
  const std::vector<Line> lines = {{"Xa", "k"}, {"ya", "k"}, {"xa", "k"}, {"yA", "k"},
                                   {"XA", "k"}, {"xa", "k"}, {"b", "l"},  {"B", "l"}};
  const std::vector<std::string> exact = {"Xa", "ya", "xa", "xa", "yA", "XA", "b", "B"};
  const std::vector<std::string> folded = {"Xa", "xa", "XA", "xa", "ya", "yA", "b", "B"};
  for (const bool fold : {false, true}) {
    if (fold) settings.switchFlags |= IgnoreCase;
    for (std::size_t memory : {std::size_t{1}, std::size_t{1} << 20}) {
      const Gathered gathered = Gather(settings, run, lines, memory);
      EXPECT_TRUE(gathered.finished);
      EXPECT_EQ(gathered.texts, fold ? folded : exact) << memory;
    }
  }
}

TEST_F(RepeatGatheringTest, FoldedFilesGiveWhatMemoryGives) {
  settings.switchFlags |= IgnoreCase;
  std::mt19937 random(5);
  std::vector<Line> lines;
  for (int i = 0; i < 4000; ++i) {
    const std::string key = i % 1000 < 900 ? "long" : Named('k', static_cast<unsigned>(i));
    std::string text = Named("tT"[random() % 2], static_cast<unsigned>(random() % 200));
    text += "aA"[random() % 2];
    lines.push_back({text, key});
  }
  const Gathered inMemory = Gather(settings, run, lines, std::size_t{1} << 24);
  const Gathered inFiles = Gather(settings, run, lines, 256);
  ASSERT_TRUE(inMemory.finished);
  EXPECT_TRUE(inFiles.finished);
  EXPECT_EQ(inFiles.texts, inMemory.texts);
  EXPECT_EQ(lirktest::TemporaryFiles(folder_), std::vector<std::string>{});
}

TEST_F(RepeatGatheringTest, FileThatCannotBeMadeIsReported) {
  std::snprintf(settings.tempDir, sizeof settings.tempDir, "%s", folder_.At("none").c_str());
  std::vector<Line> lines;
  for (int i = 0; i < 200; ++i) lines.push_back({Named('t', static_cast<unsigned>(i % 70)), "k"});
  const Gathered gathered = Gather(settings, run, lines, 64);
  EXPECT_FALSE(gathered.finished);
  EXPECT_FALSE(gathered.failure.created);
  EXPECT_EQ(gathered.failure.error, ENOENT);
  // Nothing of the failed run is handed on.
  EXPECT_TRUE(gathered.texts.empty());
}

}  // namespace
