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

class LineStore : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    ResetTestRun();
  }
  void TearDown() override { ReleaseStore(TestRun); }

  void Load(const std::vector<std::string>& contents) {
    for (std::size_t i = 0; i < contents.size(); ++i) {
      std::string name = std::to_string(i);
      name.insert(0, 1, 'f');
      dir_.Write(name, contents[i]);
      InputFile* entry = AppendInputFile(TestRun);
      std::snprintf(entry->path, sizeof entry->path, "%s", dir_.At(name).c_str());
    }
    std::fflush(stdout);
    HeldInputs held;
    LoadInputFiles(Settings, TestRun, held);
  }

  static std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (LineNode* node = TestRun.lines.first; node != nullptr; node = node->next) texts.emplace_back(node->text);
    return texts;
  }

  TempDir dir_;
};

TEST_F(LineStore, KeyStartsAtColumnOrAtTheEnd) {
  SettingsRecord.sortColumn = 10;
  Load({"abcd\n0123456789vwxyz\n"});
  ASSERT_NE(TestRun.lines.first, nullptr);
  EXPECT_STREQ(TestRun.lines.first->key, "");
  EXPECT_EQ(TestRun.lines.first->key, TestRun.lines.first->text + 4);
  EXPECT_STREQ(TestRun.lines.last->key, "vwxyz");
}

TEST_F(LineStore, LastLineWithoutFirstBoundEndsTheRange) {
  SettingsRecord.switchFlags |= RangeSet;
  SettingsRecord.rangeLast = 6;
  Load({"1\n2\n3\n4\n5\n6\n7\n"});
  EXPECT_EQ(TestRun.lines.rangeBefore, nullptr);
  ASSERT_NE(TestRun.lines.rangeEnd, nullptr);
  EXPECT_STREQ(TestRun.lines.rangeEnd->text, "6");
  EXPECT_EQ(TestRun.counters.lineCount, 7);
}

TEST_F(LineStore, BothBoundsSetBothAnchors) {
  SettingsRecord.switchFlags |= RangeSet;
  SettingsRecord.rangeFirst = 2;
  SettingsRecord.rangeLast = 6;
  Load({"1\n2\n3\n4\n5\n6\n7\n"});
  ASSERT_NE(TestRun.lines.rangeBefore, nullptr);
  ASSERT_NE(TestRun.lines.rangeEnd, nullptr);
  EXPECT_STREQ(TestRun.lines.rangeBefore->text, "2");
  EXPECT_STREQ(TestRun.lines.rangeEnd->text, "6");
  EXPECT_STREQ(FirstOf(ProcessingRange(TestRun.lines))->text, "3");
}

TEST_F(LineStore, BoundOnAHeaderLineLeavesTheAnchorNone) {
  SettingsRecord.switchFlags |= RangeSet | SkipHeadFirst;
  SettingsRecord.skipFirst = 2;
  SettingsRecord.rangeFirst = 1;
  Load({"h1\nh2\nb\na\n"});
  EXPECT_EQ(TestRun.lines.rangeBefore, nullptr);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(FirstOf(ProcessingRange(TestRun.lines)), TestRun.lines.first);
}

TEST_F(LineStore, HeadersAcrossJoinedFilesAddUp) {
  SettingsRecord.skipFirst = 2;
  SettingsRecord.skipOthers = 1;
  Load({"h1\nh2\nc\n", "h\nb\n", "h\na\n"});
  EXPECT_EQ(Texts(), (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(TestRun.figures.headerTotal, 4);
  EXPECT_EQ(TestRun.counters.lineCount, 7);
}

TEST_F(LineStore, EmptyLinesSetAsideWithSorting) {
  Load({"\n\n\n"});
  EXPECT_EQ(TestRun.lines.first, nullptr);
  EXPECT_EQ(TestRun.counters.emptyLineCount, 3);
  EXPECT_EQ(TestRun.counters.lineCount, 3);
}

TEST_F(LineStore, EmptyLinesStoredWithoutSorting) {
  SettingsRecord.switchFlags &= ~SortEnabled;
  Load({"a\n\n"});
  EXPECT_EQ(Texts(), (std::vector<std::string>{"a", ""}));
  EXPECT_EQ(TestRun.counters.emptyLineCount, 0);
}

TEST_F(LineStore, RecordsKeepEveryByte) {
  SettingsRecord.switchFlags |= FixedRecords;
  SettingsRecord.recordLength = 4;
  Load({std::string("ab\0\ncd\r\n", 8)});
  ASSERT_NE(TestRun.lines.first, nullptr);
  EXPECT_EQ(std::string(TestRun.lines.first->text, 4), std::string("ab\0\n", 4));
  EXPECT_EQ(std::string(TestRun.lines.last->text, 4), "cd\r\n");
  EXPECT_EQ(TestRun.counters.lineCount, 2);
}

}  // namespace
