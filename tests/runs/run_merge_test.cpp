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

// A run together with the file that holds it. The size is what the writer reported, and a reader
// needs it to know where the run ends.
struct StoredRun {
  TempFile file;
  std::uint64_t size = 0;
};

// One way to sort: the switches to take away, the column handed to LoadLines, the tie column, and
// the limit on the compared key length.
struct MergeMode {
  const char* name;
  std::uint32_t cleared;
  std::size_t column;
  std::int32_t tie;
  std::int32_t sortLength;
};

// Writes and sorts lists in the run of the test.
class RunsFixture : public sorttest::SortFixture {
 protected:
  // Writes the list from first to last as a run.
  StoredRun WriteList(const std::string& folder, std::size_t bufferSize) {
    StoredRun stored;
    // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
    // function that returns a run.
    EXPECT_TRUE(stored.file.Create(folder.c_str()));
    RunWriter writer(settings, stored.file.Fd(), bufferSize);
    for (LineNode* line = run.lines.first; line != nullptr; line = line->next) writer.Take(line);
    EXPECT_TRUE(writer.Finish());
    stored.size = writer.Size();
    return stored;
  }

  // Sorts texts as one part, as the program sorts in memory.
  void SortPart(const std::vector<std::string>& texts, const MergeMode& mode) {
    // Every part is sorted alone, so the list must be emptied of the part before it.
    StartClean();
    settings.switchFlags &= ~mode.cleared;
    settings.sortLength = mode.sortLength;
    LoadLines(texts, mode.column);
    settings.tieColumn = mode.tie;
    SortRange(settings, SortTuning{}, run, ProcessingRange(run.lines), SortPass::First, 1000);
  }
};

class RunFile : public RunsFixture {};
class RunMerge : public RunsFixture {};

// Copies each line out as it arrives. The lengths come from TextLength and KeyEnd and not from a
// search for a zero byte, so records with zero bytes inside are kept whole.
struct Collected : LineSink {
  explicit Collected(const RunSettings& settings) : settings(settings) {}
  void Take(const LineNode* line) override {
    texts.emplace_back(line->text, TextLength(settings, line));
    keys.emplace_back(line->key, KeyEnd(settings, line) - line->key);
  }
  const RunSettings& settings;
  std::vector<std::string> texts;
  std::vector<std::string> keys;
};

TEST_F(RunFile, LinesComeBackWithTextsAndKeys) {
  TempDir dir;
  StartClean();
  // A key in a sort copy of its own, one behind a column, and a line longer
  // than the reading buffer.
  const std::string longLine(10000, 'x');
  LoadLines({"plain", "column key", longLine, ""}, 0);
  char copy[] = "rewritten";
  // Seven bytes skip "column ", so the key is "key" and lies inside the text of its line.
  run.lines.first->next->key = run.lines.first->next->text + 7;
  run.lines.last->key = copy;
  StoredRun stored = WriteList(dir.path(), 16);
  RunReader reader(stored.file.Fd(), 0, stored.size, 64);
  Collected got(settings);
  while (const LineNode* line = reader.Next()) got.Take(line);
  EXPECT_FALSE(reader.Failed());
  EXPECT_EQ(got.texts, (std::vector<std::string>{"plain", "column key", longLine, ""}));
  EXPECT_EQ(got.keys, (std::vector<std::string>{"plain", "key", longLine, "rewritten"}));
}

TEST_F(RunFile, RecordsKeepEveryByte) {
  TempDir dir;
  StartClean();
  settings.switchFlags |= FixedRecords;
  settings.recordLength = 4;
  // The explicit length of 4 is needed: built from the bare literal, the first string would end at
  // its zero byte and hold only "a".
  LoadLines({std::string("a\0b\n", 4), std::string("\r\r\0\0", 4)}, 0);
  StoredRun stored = WriteList(dir.path(), 4096);
  RunReader reader(stored.file.Fd(), 0, stored.size, 4096);
  Collected got(settings);
  while (const LineNode* line = reader.Next()) got.Take(line);
  EXPECT_EQ(got.texts, (std::vector<std::string>{std::string("a\0b\n", 4), std::string("\r\r\0\0", 4)}));
}

TEST_F(RunFile, ShortFileIsAFailedRead) {
  TempDir dir;
  StartClean();
  LoadLines({"one", "two"}, 0);
  StoredRun stored = WriteList(dir.path(), 4096);
  // The last two bytes go while stored.size keeps its old value. The first line is still complete,
  // the second is cut, and only Failed tells this apart from the regular end.
  ASSERT_EQ(ftruncate(stored.file.Fd(), static_cast<off_t>(stored.size - 2)), 0);
  RunReader reader(stored.file.Fd(), 0, stored.size, 4096);
  EXPECT_NE(reader.Next(), nullptr);
  EXPECT_EQ(reader.Next(), nullptr);
  EXPECT_TRUE(reader.Failed());
}

TEST_F(RunMerge, SortedPartsMergeToTheOrderOfOneSort) {
  const MergeMode modes[] = {
      {"whole lines", 0, 0, 0, DefaultSortLength},
      {"key from a column, ties in input order", WholeLineKey, 3, 0, DefaultSortLength},
      {"key from a column with text tie-break", WholeLineKey, 3, 2, DefaultSortLength},
      {"limited key", WholeLineKey, 0, 0, 9},
  };
  // A fixed seed gives the same texts in every run of the test, so a failure can be repeated.
  std::mt19937 random(7);
  std::vector<std::string> texts;
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    // Few letters, so that keys tie across parts.
    const int length = static_cast<int>(random() % 12);
    for (int j = 0; j < length; ++j) text += static_cast<char>('a' + random() % 3);
    texts.push_back(text + "#" + std::to_string(i));
    // The number makes a text unique. Every fifth text loses it, so that fully equal lines and
    // empty ones occur too.
    if (i % 5 == 0) texts.back() = text;
  }
  TempDir dir;
  for (const MergeMode& mode : modes) {
    SortPart(texts, mode);
    const std::vector<std::string> expected = ListTexts();
    for (std::size_t parts : {1u, 2u, 7u, 40u}) {
      std::vector<StoredRun> runs;
      // Rounded up, so that no more than the wanted number of parts results: 3000 texts in 7 parts
      // give 429 each, and the last part takes the remaining 426.
      const std::size_t each = (texts.size() + parts - 1) / parts;
      for (std::size_t from = 0; from < texts.size(); from += each) {
        const std::size_t to = std::min(texts.size(), from + each);
        SortPart(std::vector<std::string>(texts.begin() + from, texts.begin() + to), mode);
        runs.push_back(WriteList(dir.path(), 256));
      }
      // The readers sit on the heap, so the pointers in heads stay valid while this vector grows.
      // They are declared after the runs and therefore destroyed before the files they read.
      std::vector<std::unique_ptr<RunReader>> readers;
      std::vector<RunReader*> heads;
      for (StoredRun& stored : runs) {
        readers.push_back(std::make_unique<RunReader>(stored.file.Fd(), 0, stored.size, 128));
        // The heads stand in the order of the parts. Where keys tie and input order decides, this
        // order is what tells which of two equal lines came first.
        heads.push_back(readers.back().get());
      }
      Collected merged(settings);
      // The comparison uses the settings that the last SortPart left behind, which are those of
      // the same mode for every part.
      ASSERT_TRUE(MergeRuns(heads, LineCompare{LineOrder, &settings}, merged));
      EXPECT_EQ(merged.texts, expected) << mode.name << ", " << parts << " parts";
    }
  }
}

TEST_F(RunMerge, NoRunsAndEmptyRunsGiveWhatTheOthersHold) {
  TempDir dir;
  Collected none(settings);
  EXPECT_TRUE(MergeRuns({}, LineCompare{LineOrder, &settings}, none));
  EXPECT_TRUE(none.texts.empty());
  StartClean();
  // The list is still empty after StartClean, so this run holds no line. It must be written before
  // LoadLines fills the list.
  StoredRun empty = WriteList(dir.path(), 4096);
  LoadLines({"b", "d"}, 0);
  StoredRun full = WriteList(dir.path(), 4096);
  RunReader a(empty.file.Fd(), 0, empty.size, 4096);
  RunReader b(full.file.Fd(), 0, full.size, 4096);
  RunReader c(empty.file.Fd(), 0, empty.size, 4096);
  Collected got(settings);
  // Empty runs stand before and behind the full one, so the merge has to cope with a head that has
  // no first line at either end. Two readers share the one empty file.
  EXPECT_TRUE(MergeRuns({&a, &b, &c}, LineCompare{LineOrder, &settings}, got));
  EXPECT_EQ(got.texts, (std::vector<std::string>{"b", "d"}));
}

}  // namespace
