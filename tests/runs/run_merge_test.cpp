// Runs on disk and their merge: lines come back with their texts and keys,
// and merging sorted parts gives exactly the order of one sort of the whole.
#include "runs/run_merge.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "core/settings.h"
#include "core/temp_files.h"
#include "runs/run_file.h"
#include "runs/sorted_runs.h"
#include "sort/sort_compare.h"
#include "sort/sort_range.h"
#include "support/lirk_runner.h"
#include "support/sort_fixture.h"
#include "support/test_settings.h"

namespace {

using lirktest::TempDir;

struct StoredRun {
  TempFile file;
  std::uint64_t size = 0;
};

// Writes the list from first to last as a run.
StoredRun WriteList(const std::string& folder, std::size_t bufferSize) {
  StoredRun run;
  EXPECT_TRUE(run.file.Create(folder.c_str()));
  RunWriter writer(Settings, run.file.Fd(), bufferSize);
  for (LineNode* line = TestRun.lines.first; line != nullptr; line = line->next) writer.Take(line);
  EXPECT_TRUE(writer.Finish());
  run.size = writer.Size();
  return run;
}

struct Collected : LineSink {
  void Take(const LineNode* line) override {
    texts.emplace_back(line->text, TextLength(Settings, line));
    keys.emplace_back(line->key, KeyEnd(Settings, line) - line->key);
  }
  std::vector<std::string> texts;
  std::vector<std::string> keys;
};

TEST(RunFile, LinesComeBackWithTextsAndKeys) {
  TempDir dir;
  sorttest::StartClean();
  // A key in a sort copy of its own, one behind a column, and a line longer
  // than the reading buffer.
  const std::string longLine(10000, 'x');
  sorttest::LoadLines({"plain", "column key", longLine, ""}, 0);
  char copy[] = "rewritten";
  TestRun.lines.first->next->key = TestRun.lines.first->next->text + 7;
  TestRun.lines.last->key = copy;
  StoredRun run = WriteList(dir.path(), 16);
  RunReader reader(run.file.Fd(), 0, run.size, 64);
  Collected got;
  while (const LineNode* line = reader.Next()) got.Take(line);
  EXPECT_FALSE(reader.Failed());
  EXPECT_EQ(got.texts, (std::vector<std::string>{"plain", "column key", longLine, ""}));
  EXPECT_EQ(got.keys, (std::vector<std::string>{"plain", "key", longLine, "rewritten"}));
}

TEST(RunFile, RecordsKeepEveryByte) {
  TempDir dir;
  sorttest::StartClean();
  SettingsRecord.switchFlags |= FixedRecords;
  SettingsRecord.recordLength = 4;
  sorttest::LoadLines({std::string("a\0b\n", 4), std::string("\r\r\0\0", 4)}, 0);
  StoredRun run = WriteList(dir.path(), 4096);
  RunReader reader(run.file.Fd(), 0, run.size, 4096);
  Collected got;
  while (const LineNode* line = reader.Next()) got.Take(line);
  EXPECT_EQ(got.texts, (std::vector<std::string>{std::string("a\0b\n", 4), std::string("\r\r\0\0", 4)}));
}

TEST(RunFile, ShortFileIsAFailedRead) {
  TempDir dir;
  sorttest::StartClean();
  sorttest::LoadLines({"one", "two"}, 0);
  StoredRun run = WriteList(dir.path(), 4096);
  ASSERT_EQ(ftruncate(run.file.Fd(), static_cast<off_t>(run.size - 2)), 0);
  RunReader reader(run.file.Fd(), 0, run.size, 4096);
  EXPECT_NE(reader.Next(), nullptr);
  EXPECT_EQ(reader.Next(), nullptr);
  EXPECT_TRUE(reader.Failed());
}

struct MergeMode {
  const char* name;
  std::uint32_t cleared;
  std::size_t column;
  std::int32_t tie;
  std::int32_t sortLength;
};

// Sorts texts as one part, as the program sorts in memory.
void SortPart(const std::vector<std::string>& texts, const MergeMode& mode) {
  sorttest::StartClean();
  SettingsRecord.switchFlags &= ~mode.cleared;
  SettingsRecord.sortLength = mode.sortLength;
  sorttest::LoadLines(texts, mode.column);
  SettingsRecord.tieColumn = mode.tie;
  SortRange(Settings, SortTuning{}, TestRun, ProcessingRange(TestRun.lines), SortPass::First, 1000);
}

TEST(RunMerge, SortedPartsMergeToTheOrderOfOneSort) {
  const MergeMode modes[] = {
      {"whole lines", 0, 0, 0, DefaultSortLength},
      {"key from a column, ties in input order", WholeLineKey, 3, 0, DefaultSortLength},
      {"key from a column with text tie-break", WholeLineKey, 3, 2, DefaultSortLength},
      {"limited key", WholeLineKey, 0, 0, 9},
  };
  std::mt19937 random(7);
  std::vector<std::string> texts;
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    // Few letters, so that keys tie across parts.
    const int length = static_cast<int>(random() % 12);
    for (int j = 0; j < length; ++j) text += static_cast<char>('a' + random() % 3);
    texts.push_back(text + "#" + std::to_string(i));
    if (i % 5 == 0) texts.back() = text;
  }
  TempDir dir;
  for (const MergeMode& mode : modes) {
    SortPart(texts, mode);
    const std::vector<std::string> expected = sorttest::ListTexts();
    for (std::size_t parts : {1u, 2u, 7u, 40u}) {
      std::vector<StoredRun> runs;
      const std::size_t each = (texts.size() + parts - 1) / parts;
      for (std::size_t from = 0; from < texts.size(); from += each) {
        const std::size_t to = std::min(texts.size(), from + each);
        SortPart(std::vector<std::string>(texts.begin() + from, texts.begin() + to), mode);
        runs.push_back(WriteList(dir.path(), 256));
      }
      std::vector<std::unique_ptr<RunReader>> readers;
      std::vector<RunReader*> heads;
      for (StoredRun& run : runs) {
        readers.push_back(std::make_unique<RunReader>(run.file.Fd(), 0, run.size, 128));
        heads.push_back(readers.back().get());
      }
      Collected merged;
      ASSERT_TRUE(MergeRuns(heads, LineCompare{LineOrder, &Settings}, merged));
      EXPECT_EQ(merged.texts, expected) << mode.name << ", " << parts << " parts";
    }
  }
}

TEST(RunMerge, NoRunsAndEmptyRunsGiveWhatTheOthersHold) {
  TempDir dir;
  Collected none;
  EXPECT_TRUE(MergeRuns({}, LineCompare{LineOrder, &Settings}, none));
  EXPECT_TRUE(none.texts.empty());
  sorttest::StartClean();
  StoredRun empty = WriteList(dir.path(), 4096);
  sorttest::LoadLines({"b", "d"}, 0);
  StoredRun full = WriteList(dir.path(), 4096);
  RunReader a(empty.file.Fd(), 0, empty.size, 4096);
  RunReader b(full.file.Fd(), 0, full.size, 4096);
  RunReader c(empty.file.Fd(), 0, empty.size, 4096);
  Collected got;
  EXPECT_TRUE(MergeRuns({&a, &b, &c}, LineCompare{LineOrder, &Settings}, got));
  EXPECT_EQ(got.texts, (std::vector<std::string>{"b", "d"}));
}

}  // namespace
