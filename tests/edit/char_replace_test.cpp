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

using Strings = std::vector<std::string>;

// Each test sets the switches first, then appends lines or records, runs the step over the list's
// range and compares the texts and the counter.
class CharacterStep : public edittest::LineListFixture {
 protected:
  void Remove(char c) {
    // The flag is added by OR, so switches a test has set before, such as the ignore strings, stay
    // on.
    settings.switchFlags |= RemoveChar;
    settings.removedChar = c;
  }
  void Replace(char c, char by) {
    settings.switchFlags |= ReplaceChar;
    // removedChar holds the character searched for in both modes; only the flag tells removal from
    // replacement.
    settings.removedChar = c;
    settings.replacementChar = by;
  }
};

TEST_F(CharacterStep, RemovalShortensInPlace) {
  Remove('X');
  std::vector<LineNode*> lines = AppendLines({"aXbXcX", "XXX", "A"});
  // Kept to show that a shortened line stays in its own storage: the pointer must not change.
  char* storage = lines[0]->text;
  ReplaceCharacters(settings, run, ProcessingRange(run.lines));
  EXPECT_EQ(Texts(), (Strings{"abc", "", "A"}));
  EXPECT_EQ(lines[0]->text, storage);
  EXPECT_EQ(run.counters.replacedCount, 6);
}

// A hit counts even when it changes nothing: the three a's of "banana" give 3.
TEST_F(CharacterStep, SameCharacterCountsAndKeepsTexts) {
  Replace('a', 'a');
  AppendLines({"banana"});
  ReplaceCharacters(settings, run, ProcessingRange(run.lines));
  EXPECT_EQ(Texts(), (Strings{"banana"}));
  EXPECT_EQ(run.counters.replacedCount, 3);
}

// A NUL as replacement shortens the text instead of being written into it.
TEST_F(CharacterStep, EmptyReplacementRemoves) {
  Replace('a', '\0');
  AppendLines({"banana"});
  ReplaceCharacters(settings, run, ProcessingRange(run.lines));
  EXPECT_EQ(Texts(), (Strings{"bnn"}));
}

TEST_F(CharacterStep, OnlyTheRangeIsEdited) {
  Remove('x');
  std::vector<LineNode*> lines = AppendLines({"x1", "x2", "x3"});
  // Both bounds lie outside the range, so only "x2" between them is edited and counted.
  run.lines.rangeBefore = lines[0];
  run.lines.rangeEnd = lines[2];
  ReplaceCharacters(settings, run, ProcessingRange(run.lines));
  EXPECT_EQ(Texts(), (Strings{"x1", "2", "x3"}));
  EXPECT_EQ(run.counters.replacedCount, 1);
}

// Keys are set up again for the edited text, at the load column and behind
// the key pattern, as loading and the first positioning would have set them.
TEST_F(CharacterStep, KeysFollowTheEdit) {
  KeysAtColumn(2);
  settings.keyAndFilterFlags |= PatternKeyFirst;
  std::snprintf(settings.keyPattern, sizeof settings.keyPattern, ":");
  Remove('-');
  std::vector<LineNode*> lines = AppendLines({"--ab:cd", "-a", "xyz"});
  PositionKeys(settings, run.lines, AfterPattern);
  ReplaceCharacters(settings, run, ProcessingRange(run.lines));
  // The edit leaves "ab:cd"; offset 2 is ":cd", and behind the pattern ":" the key is "cd".
  EXPECT_STREQ(lines[0]->key, "cd");
  // The text is now "a", shorter than the load column, so the key is empty.
  EXPECT_STREQ(lines[1]->key, "");
  EXPECT_STREQ(lines[2]->key, "z");
}

TEST_F(CharacterStep, IgnoreStringsAppliedAgainWithoutLosingTheSecondPass) {
  settings.switchFlags |= IgnoreStringsFirst | IgnoreStringsSecond;
  AddIgnoreString("ab");
  AddIgnoreString("cd");
  Remove('-');
  std::vector<LineNode*> lines = AppendLines({"a-bcdz"});
  ReplaceCharacters(settings, run, ProcessingRange(run.lines));
  // Without the hyphen the text is "abcdz"; skipping "ab" and then "cd" leaves "z".
  EXPECT_STREQ(lines[0]->key, "z");
  EXPECT_TRUE(settings.Has(IgnoreStringsSecond));
}

TEST_F(CharacterStep, RecordsKeepTheirLength) {
  Remove('X');
  std::vector<LineNode*> records = AppendRecords("aXbXXcdX", 4);
  ReplaceCharacters(settings, run, ProcessingRange(run.lines));
  // "aXbX" and "XcdX" lose two characters each and are filled up with NULs to four bytes. The
  // explicit length keeps those NULs in the expected strings.
  EXPECT_EQ(Texts(), (Strings{std::string("ab\0\0", 4), std::string("cd\0\0", 4)}));
  EXPECT_EQ(run.counters.replacedCount, 4);
  EXPECT_EQ(records[1]->key, records[1]->text);
}

TEST_F(CharacterStep, RecordsReplacedInPlace) {
  Replace('\n', ' ');
  AppendRecords("a\nb\n\n\ncd", 4);
  ReplaceCharacters(settings, run, ProcessingRange(run.lines));
  // Line feeds are plain data in records: the input splits after every fourth byte, not at them.
  EXPECT_EQ(Texts(), (Strings{"a b ", "  cd"}));
  EXPECT_EQ(run.counters.replacedCount, 4);
}

}  // namespace
