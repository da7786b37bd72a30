// The class table and the distribution: splitting, runs, stability and the
// relinking of the range into the list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings.h"
#include "sort/bucket_sort.h"
#include "support/sort_fixture.h"
#include "support/test_settings.h"

namespace {

class CharClass : public sorttest::SortFixture {};
class KeyByteAt : public sorttest::SortFixture {};
class BucketSort : public sorttest::SortFixture {};

using Texts = std::vector<std::string>;

TEST_F(CharClass, Table) {
  struct Row {
    int byte;
    int cls;
  };
  // clang-format off
  const Row rows[] = {
      {0, 0},    {1, 0},    {8, 0},    {9, 1},    {10, 0},   {31, 0},   {32, 1},   {'!', 1},  {'/', 1},
      {'0', 2},  {'9', 11}, {':', 12}, {'@', 12}, {'A', 13}, {'Z', 38}, {'[', 39}, {'`', 39}, {'a', 40},
      {'z', 65}, {'{', 66}, {'~', 66}, {127, 66}, {128, 66}, {159, 66}, {160, 66}, {254, 66}, {255, 66},
  };
  // clang-format on
  for (const Row& row : rows) EXPECT_EQ(::CharClass(static_cast<unsigned char>(row.byte)), row.cls) << row.byte;
  for (int b = 0; b < 256; ++b) {
    const int cls = ::CharClass(static_cast<unsigned char>(b));
    EXPECT_GE(cls, 0);
    EXPECT_LT(cls, ClassCount);
  }
}

TEST_F(KeyByteAt, NothingBehindTheEndOfTheKey) {
  LoadLines({"ab"});
  EXPECT_EQ(::KeyByteAt(settings, run.lines.first, 1), static_cast<unsigned>('b'));
  EXPECT_EQ(::KeyByteAt(settings, run.lines.first, 2), 0u);
  EXPECT_EQ(::KeyByteAt(settings, run.lines.first, 6), 0u);
  StartClean();
  settings.switchFlags |= FixedRecords;
  settings.recordLength = 3;
  LoadLines({std::string("a\0c", 3)});
  EXPECT_EQ(::KeyByteAt(settings, run.lines.first, 0), static_cast<unsigned>('a'));
  EXPECT_EQ(::KeyByteAt(settings, run.lines.first, 2), 0u);  // behind a NUL
  EXPECT_EQ(::KeyByteAt(settings, run.lines.first, 3), 0u);  // behind the record
}

// Lines that agree in their first byte and differ in the second: distributed
// at position 1 only when the bucket reaches the threshold.
Texts SameFirstByte(int count) {
  Texts texts;
  for (int i = 0; i < count; ++i) texts.push_back(std::string("a") + static_cast<char>('z' - i % 26));
  return texts;
}

TEST_F(BucketSort, SplitsFromFortyLines) {
  for (int count : {39, 40}) {
    StartClean();
    LoadLines(SameFirstByte(count));
    const Texts before = ListTexts();
    ::BucketSort(settings, ProcessingRange(run.lines));
    const Texts after = ListTexts();
    EXPECT_TRUE(ListIsConsistent());
    if (count == 39) {
      EXPECT_EQ(after, before);
    } else {
      EXPECT_EQ(after.front(), "aa");  // ordered by the class of byte 1
      EXPECT_TRUE(std::is_sorted(after.begin(), after.end()));
    }
  }
}

TEST_F(BucketSort, KeysThatEndedStayInClassZero) {
  Texts texts;
  for (int i = 0; i < 50; ++i)
    texts.push_back(i % 2 == 0 ? "\x01q"
                               : "\x01"
                                 "b");
  LoadLines(texts, 0);
  ::BucketSort(settings, ProcessingRange(run.lines));
  EXPECT_EQ(ListTexts(), texts);  // class 0 at position 0 is never split
}

TEST_F(BucketSort, TabSortsWithTheSpaceAndControlsFirst) {
  LoadLines({"x", "!b", "\tc", " a",
             "\x02"
             "d"});
  ::BucketSort(settings, ProcessingRange(run.lines));
  EXPECT_EQ(ListTexts(), (Texts{"\x02"
                                "d",
                                "!b", "\tc", " a", "x"}));
}

TEST_F(BucketSort, EqualKeysKeepTheirOrderAcrossLevels) {
  Texts texts;
  for (int i = 0; i < 200; ++i) texts.push_back(i % 3 == 0 ? "abcdefgh1" : (i % 3 == 1 ? "abcdefgh2" : "abcdefgz"));
  LoadLines(texts);
  std::vector<LineNode*> nodes;
  for (LineNode* line = run.lines.first; line != nullptr; line = line->next) nodes.push_back(line);
  ::BucketSort(settings, ProcessingRange(run.lines));
  // Positions 0 to 6 agree, so every line stays in its place.
  LineNode* line = run.lines.first;
  for (LineNode* node : nodes) {
    ASSERT_EQ(line, node);
    line = line->next;
  }
}

TEST_F(BucketSort, FoldedCaseSharesBuckets) {
  settings.switchFlags |= IgnoreCase;
  Texts texts;
  for (int i = 0; i < 45; ++i) texts.push_back(i % 2 == 0 ? "Ab" : "aB");
  texts.push_back("b");
  texts.insert(texts.begin(), "B");
  LoadLines(texts);
  ::BucketSort(settings, ProcessingRange(run.lines));
  Texts expected(texts.begin() + 1, texts.end() - 1);
  expected.push_back("B");
  expected.push_back("b");
  EXPECT_EQ(ListTexts(), expected);
}

TEST_F(BucketSort, FoldedRunTakesBytesThatOnlyLackBit20) {
  // "@" lacks bit 0x20 and joins the run of a "`" line, landing in class 39
  // behind "[", while an "@" line of its own stays in class 12.
  StartClean();
  settings.switchFlags |= IgnoreCase;
  LoadLines({"`1", "@2", "[3", "@4"});
  ::BucketSort(settings, ProcessingRange(run.lines));
  EXPECT_EQ(ListTexts(), (Texts{"@4", "`1", "@2", "[3"}));
}

TEST_F(BucketSort, FoldedRunCarriesAnEndedKeyWithoutReadingBehindIt) {
  // Byte 0 | 0x20 is the space: the ended key joins the run of spaces at
  // position 1 and is distributed at position 2 as an ended key again.
  StartClean();
  settings.switchFlags |= IgnoreCase;
  Texts texts;
  for (int i = 0; i < 45; ++i) texts.push_back(i % 2 == 0 ? "a b" : "a a");
  texts.insert(texts.begin() + 1, "a");
  LoadLines(texts);
  ::BucketSort(settings, ProcessingRange(run.lines));
  EXPECT_TRUE(ListIsConsistent());
  Texts expected = {"a"};
  expected.insert(expected.end(), 22, "a a");
  expected.insert(expected.end(), 23, "a b");
  EXPECT_EQ(ListTexts(), expected);
}

TEST_F(BucketSort, RangeKeepsTheLinesAroundIt) {
  Texts texts;
  for (int i = 0; i < 60; ++i) texts.push_back(std::string(1, static_cast<char>('z' - i % 26)) + "x");
  struct Row {
    int before;
    int end;
  };
  for (const Row row : {Row{-1, -1}, Row{4, -1}, Row{-1, 50}, Row{4, 50}}) {
    StartClean();
    LoadLines(texts);
    SetRange(row.before, row.end);
    ::BucketSort(settings, ProcessingRange(run.lines));
    ASSERT_TRUE(ListIsConsistent());
    const Texts after = ListTexts();
    const std::size_t from = row.before < 0 ? 0 : static_cast<std::size_t>(row.before) + 1;
    const std::size_t to = row.end < 0 ? texts.size() : static_cast<std::size_t>(row.end);
    for (std::size_t i = 0; i < from; ++i) EXPECT_EQ(after[i], texts[i]);
    for (std::size_t i = to; i < texts.size(); ++i) EXPECT_EQ(after[i], texts[i]);
    EXPECT_TRUE(std::is_sorted(after.begin() + from, after.begin() + to));
    const std::string firstOfRange = (row.before >= 0 ? run.lines.rangeBefore->next : run.lines.first)->text;
    const std::string lastOfRange = (row.end >= 0 ? run.lines.rangeEnd->prev : run.lines.last)->text;
    EXPECT_EQ(firstOfRange, after[from]);
    EXPECT_EQ(lastOfRange, after[to - 1]);
  }
}

}  // namespace
