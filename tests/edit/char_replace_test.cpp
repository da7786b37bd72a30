// The character step on small lists: records, keys that follow the edit.
#include "edit/char_replace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings.h"
#include "sort/line_key.h"
#include "support/line_list_builder.h"
#include "support/test_settings.h"

namespace {

using edittest::Texts;
using Strings = std::vector<std::string>;

class CharacterStep : public ::testing::Test {
 protected:
  void SetUp() override { edittest::StartClean(); }
  void TearDown() override {
    FreeIgnoreList();
    ResetTestRun();
  }
  void Remove(char c) {
    SettingsRecord.switchFlags |= RemoveChar;
    SettingsRecord.removedChar = c;
  }
  void Replace(char c, char by) {
    SettingsRecord.switchFlags |= ReplaceChar;
    SettingsRecord.removedChar = c;
    SettingsRecord.replacementChar = by;
  }
};

TEST_F(CharacterStep, RemovalShortensInPlace) {
  Remove('X');
  std::vector<LineNode*> lines = edittest::AppendLines({"aXbXcX", "XXX", "A"});
  char* storage = lines[0]->text;
  ReplaceCharacters(Settings, TestRun, ProcessingRange(TestRun.lines));
  EXPECT_EQ(Texts(), (Strings{"abc", "", "A"}));
  EXPECT_EQ(lines[0]->text, storage);
  EXPECT_EQ(TestRun.counters.replacedCount, 6);
}

TEST_F(CharacterStep, SameCharacterCountsAndKeepsTexts) {
  Replace('a', 'a');
  edittest::AppendLines({"banana"});
  ReplaceCharacters(Settings, TestRun, ProcessingRange(TestRun.lines));
  EXPECT_EQ(Texts(), (Strings{"banana"}));
  EXPECT_EQ(TestRun.counters.replacedCount, 3);
}

TEST_F(CharacterStep, EmptyReplacementRemoves) {
  Replace('a', '\0');
  edittest::AppendLines({"banana"});
  ReplaceCharacters(Settings, TestRun, ProcessingRange(TestRun.lines));
  EXPECT_EQ(Texts(), (Strings{"bnn"}));
}

TEST_F(CharacterStep, OnlyTheRangeIsEdited) {
  Remove('x');
  std::vector<LineNode*> lines = edittest::AppendLines({"x1", "x2", "x3"});
  TestRun.lines.rangeBefore = lines[0];
  TestRun.lines.rangeEnd = lines[2];
  ReplaceCharacters(Settings, TestRun, ProcessingRange(TestRun.lines));
  EXPECT_EQ(Texts(), (Strings{"x1", "2", "x3"}));
  EXPECT_EQ(TestRun.counters.replacedCount, 1);
}

// Keys are set up again for the edited text, at the load column and behind
// the key pattern, as loading and the first positioning would have set them.
TEST_F(CharacterStep, KeysFollowTheEdit) {
  edittest::KeysAtColumn(2);
  SettingsRecord.keyAndFilterFlags |= PatternKeyFirst;
  std::snprintf(SettingsRecord.keyPattern, sizeof SettingsRecord.keyPattern, ":");
  Remove('-');
  std::vector<LineNode*> lines = edittest::AppendLines({"--ab:cd", "-a", "xyz"});
  PositionKeys(Settings, TestRun.lines, AfterPattern);
  ReplaceCharacters(Settings, TestRun, ProcessingRange(TestRun.lines));
  EXPECT_STREQ(lines[0]->key, "cd");
  EXPECT_STREQ(lines[1]->key, "");
  EXPECT_STREQ(lines[2]->key, "z");
}

TEST_F(CharacterStep, IgnoreStringsAppliedAgainWithoutLosingTheSecondPass) {
  SettingsRecord.switchFlags |= IgnoreStringsFirst | IgnoreStringsSecond;
  edittest::AddIgnoreString("ab");
  edittest::AddIgnoreString("cd");
  Remove('-');
  std::vector<LineNode*> lines = edittest::AppendLines({"a-bcdz"});
  ReplaceCharacters(Settings, TestRun, ProcessingRange(TestRun.lines));
  EXPECT_STREQ(lines[0]->key, "z");
  EXPECT_TRUE(HasFlag(IgnoreStringsSecond));
}

TEST_F(CharacterStep, RecordsKeepTheirLength) {
  Remove('X');
  std::vector<LineNode*> records = edittest::AppendRecords("aXbXXcdX", 4);
  ReplaceCharacters(Settings, TestRun, ProcessingRange(TestRun.lines));
  EXPECT_EQ(Texts(), (Strings{std::string("ab\0\0", 4), std::string("cd\0\0", 4)}));
  EXPECT_EQ(TestRun.counters.replacedCount, 4);
  EXPECT_EQ(records[1]->key, records[1]->text);
}

TEST_F(CharacterStep, RecordsReplacedInPlace) {
  Replace('\n', ' ');
  edittest::AppendRecords("a\nb\n\n\ncd", 4);
  ReplaceCharacters(Settings, TestRun, ProcessingRange(TestRun.lines));
  EXPECT_EQ(Texts(), (Strings{"a b ", "  cd"}));
  EXPECT_EQ(TestRun.counters.replacedCount, 4);
}

}  // namespace
