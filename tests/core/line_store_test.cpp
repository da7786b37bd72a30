// The store's primitives: keys at the load column, range anchors and
// counters, run in-process on real files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/input_files.h"
#include "core/line_store.h"
#include "core/settings.h"
#include "support/lirk_runner.h"
#include "support/test_settings.h"

namespace {

using lirktest::TempDir;

// Each test changes settings first, then calls Load, which reads them, and last inspects what the
// load left in run.
class LineStore : public ::testing::Test {
 protected:
  // Writes each string to its own file, f0, f1 and so on, and appends them to run in that order,
  // so the index decides how they join.
  void Load(const std::vector<std::string>& contents) {
    for (std::size_t i = 0; i < contents.size(); ++i) {
      std::string name = std::to_string(i);
      name.insert(0, 1, 'f');
      dir_.Write(name, contents[i]);
      InputFile* entry = AppendInputFile(run);
      std::snprintf(entry->path, sizeof entry->path, "%s", dir_.At(name).c_str());
    }
    std::fflush(stdout);
    HeldInputs held;
    LoadInputFiles(settings, run, held);
  }

  // Copies each text up to its first zero byte, so it does not suit records that contain zeros.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (LineNode* node = run.lines.first; node != nullptr; node = node->next) texts.emplace_back(node->text);
    return texts;
  }

  TempDir dir_;
  lirktest::TestSettings settings;
  lirktest::TestRunData run;
};

// The column counts from 0: offset 10 of the second line is 'v'. "abcd" is shorter, so its key
// points at its own terminator, text + 4, and is never null.
TEST_F(LineStore, KeyStartsAtColumnOrAtTheEnd) {
  settings.sortColumn = 10;
  Load({"abcd\n0123456789vwxyz\n"});
  ASSERT_NE(run.lines.first, nullptr);
  EXPECT_STREQ(run.lines.first->key, "");
  EXPECT_EQ(run.lines.first->key, run.lines.first->text + 4);
  EXPECT_STREQ(run.lines.last->key, "vwxyz");
}

TEST_F(LineStore, LastLineWithoutFirstBoundEndsTheRange) {
  settings.switchFlags |= RangeSet;
  settings.rangeLast = 6;
  Load({"1\n2\n3\n4\n5\n6\n7\n"});
  EXPECT_EQ(run.lines.rangeBefore, nullptr);
  ASSERT_NE(run.lines.rangeEnd, nullptr);
  EXPECT_STREQ(run.lines.rangeEnd->text, "6");
  EXPECT_EQ(run.counters.lineCount, 7);
}

TEST_F(LineStore, BothBoundsSetBothAnchors) {
  settings.switchFlags |= RangeSet;
  settings.rangeFirst = 2;
  settings.rangeLast = 6;
  Load({"1\n2\n3\n4\n5\n6\n7\n"});
  ASSERT_NE(run.lines.rangeBefore, nullptr);
  ASSERT_NE(run.lines.rangeEnd, nullptr);
  EXPECT_STREQ(run.lines.rangeBefore->text, "2");
  EXPECT_STREQ(run.lines.rangeEnd->text, "6");
  EXPECT_STREQ(FirstOf(ProcessingRange(run.lines))->text, "3");
}

TEST_F(LineStore, BoundOnAHeaderLineLeavesTheAnchorNone) {
  settings.switchFlags |= RangeSet | SkipHeadFirst;
  settings.skipFirst = 2;
  settings.rangeFirst = 1;
  Load({"h1\nh2\nb\na\n"});
  EXPECT_EQ(run.lines.rangeBefore, nullptr);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(FirstOf(ProcessingRange(run.lines)), run.lines.first);
}

// Headers are 2 + 1 + 1 = 4; with the three stored lines that makes a lineCount of 7.
TEST_F(LineStore, HeadersAcrossJoinedFilesAddUp) {
  settings.skipFirst = 2;
  settings.skipOthers = 1;
  Load({"h1\nh2\nc\n", "h\nb\n", "h\na\n"});
  EXPECT_EQ(Texts(), (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(run.figures.headerTotal, 4);
  EXPECT_EQ(run.counters.lineCount, 7);
}

TEST_F(LineStore, EmptyLinesSetAsideWithSorting) {
  Load({"\n\n\n"});
  EXPECT_EQ(run.lines.first, nullptr);
  EXPECT_EQ(run.counters.emptyLineCount, 3);
  EXPECT_EQ(run.counters.lineCount, 3);
}

// Here an empty line is a stored line like "a" and stays out of emptyLineCount.
TEST_F(LineStore, EmptyLinesStoredWithoutSorting) {
  settings.switchFlags &= ~SortEnabled;
  Load({"a\n\n"});
  EXPECT_EQ(Texts(), (std::vector<std::string>{"a", ""}));
  EXPECT_EQ(run.counters.emptyLineCount, 0);
}

TEST_F(LineStore, RecordsKeepEveryByte) {
  settings.switchFlags |= FixedRecords;
  settings.recordLength = 4;
  // The length 8 is needed because the literal holds a zero byte. It splits into two records of 4,
  // whose line ends are data, so they are compared by length.
  Load({std::string("ab\0\ncd\r\n", 8)});
  ASSERT_NE(run.lines.first, nullptr);
  EXPECT_EQ(std::string(run.lines.first->text, 4), std::string("ab\0\n", 4));
  EXPECT_EQ(std::string(run.lines.last->text, 4), "cd\r\n");
  EXPECT_EQ(run.counters.lineCount, 2);
}

}  // namespace
