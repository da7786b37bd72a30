// Numeric order: the number of a key, the value buckets, the numeric block
// with its anchors, and the deletion of the other lines under -B.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "core/settings.h"
#include "sort/numeric_sort.h"
#include "sort/sort_compare.h"
#include "sort/sort_range.h"
#include "support/sort_fixture.h"
#include "support/test_settings.h"

namespace {

// The fixture bears the name of the function under test, so the tests call the function with a
// leading ::, as the plain name would find the class.
class NumericBucketIndex : public sorttest::SortFixture {};
class ReadKeyNumber : public sorttest::SortFixture {};

using Texts = std::vector<std::string>;

// The rows sit on the edges where the index moves on, and some edges skip an index: 100 gives 39
// and 101 gives 42. From -1000000 down the index stays 0, and from 1000001 up it stays 106.
TEST_F(NumericBucketIndex, Table) {
  struct Row {
    std::int32_t v;
    int index;
  };
  // clang-format off
  const Row rows[] = {
      {INT32_MIN, 0}, {-1000001, 0}, {-1000000, 0}, {-999999, 2}, {-10000, 6}, {-9999, 8},  {-100, 17},
      {-99, 19},      {-9, 28},      {0, 28},       {1, 29},       {9, 29},     {10, 30},    {100, 39},
      {101, 42},      {1000, 60},    {1001, 63},    {10000, 81},   {10001, 84}, {100000, 102}, {100001, 103},
      {500000, 104},  {1000000, 105}, {1000001, 106}, {INT32_MAX, 106},
  };
  // clang-format on
  for (const Row& row : rows) EXPECT_EQ(::NumericBucketIndex(row.v), row.index) << row.v;
  // The sweep checks what the rows cannot: a larger number never gets a smaller index, so buckets
  // emptied in index order give ascending numbers. The skipped indexes, such as 40 and 41 between
  // 100 and 101, must not turn up anywhere.
  int previous = 0;
  for (std::int64_t v = -1100000; v <= 1100000; v += 7) {
    const int index = ::NumericBucketIndex(static_cast<std::int32_t>(v));
    ASSERT_GE(index, previous) << v;
    for (int unused : {1, 7, 18, 40, 41, 61, 62, 82, 83}) ASSERT_NE(index, unused) << v;
    previous = index;
  }
}

// A number outside the 32-bit range is held to the nearest limit, but restFrom still passes all
// its digits: the sign and twenty nines give 21. A zero counts as a number only if the key begins
// with the digit, so "0" holds one while "-0" and " 0" do not, although their restFrom is 2.
TEST_F(ReadKeyNumber, ReadsLikeStrtolAndHoldsToInt32) {
  struct Row {
    const char* key;
    std::int32_t value;
    std::size_t restFrom;
    bool holds;
  };
  // clang-format off
  const Row rows[] = {
      {"10", 10, 2, true},        {"5b", 5, 1, true},          {"0", 0, 1, true},
      {"007x", 7, 3, true},       {"-7", -7, 2, true},         {"  +12 a", 12, 5, true},
      {"\t3", 3, 2, true},        {"-0", 0, 2, false},         {" 0", 0, 2, false},
      {"abc", 0, 0, false},       {"-", 0, 0, false},          {"", 0, 0, false},
      {"2147483647", INT32_MAX, 10, true}, {"2147483648", INT32_MAX, 10, true},
      {"-2147483648", INT32_MIN, 11, true}, {"-99999999999999999999z", INT32_MIN, 21, true},
  };
  // clang-format on
  for (const Row& row : rows) {
    StartClean();
    // An empty key is made from the line "x" with its key at column 1, just behind the only
    // character.
    LoadLines({row.key[0] != '\0' ? row.key : "x"}, row.key[0] != '\0' ? 0 : 1);
    const KeyNumber number = ::ReadKeyNumber(settings, run.lines.first);
    EXPECT_EQ(number.value, row.value) << row.key;
    EXPECT_EQ(number.restFrom, row.restFrom) << row.key;
    EXPECT_EQ(number.holdsNumber, row.holds) << row.key;
  }
}

// The two digits fill the record, so the record's length has to end the number.
TEST_F(ReadKeyNumber, StopsAtTheEndOfARecord) {
  settings.switchFlags |= FixedRecords;
  settings.recordLength = 2;
  LoadLines({"12"});
  EXPECT_EQ(::ReadKeyNumber(settings, run.lines.first).value, 12);
}

// What a test needs to know of the list after the sort, with the texts copied out of it.
struct Sorted {
  Texts texts;
  std::string numericEnd;  // text of the line after the block; "-" none
  // Tells only whether the anchor is set; a test that wants its text reads it from run.
  bool numericBefore = false;
  std::int64_t deleted = 0;
};

class NumericSort : public sorttest::SortFixture {
 protected:
  // before is the index of the line in front of the range, and -1 starts the range at the first
  // line. The range runs to the end of the list in these tests.
  Sorted SortNumeric(const Texts& texts, std::uint32_t flags, int before = -1) {
    // The clean start comes first because the flags are added to those already set, and one
    // fixture may sort many inputs in turn.
    StartClean();
    settings.switchFlags |= flags;
    LoadLines(texts);
    SetRange(before, -1);
    SortRange(settings, SortTuning{}, run, ProcessingRange(run.lines), SortPass::First, 1000);
    EXPECT_TRUE(ListIsConsistent());
    return {ListTexts(), run.lines.numericEnd != nullptr ? run.lines.numericEnd->text : "-",
            run.lines.numericBefore != nullptr, run.counters.deletedCount};
  }
};

// SharedBucket takes numbers that all have index 29, and OuterBuckets takes numbers from the two
// open-ended buckets, so the order inside a bucket is tested as well. The rows beyond 32 bits need
// more than the value of ReadKeyNumber: 2147483648 and 3000000000 both read as INT32_MAX, and only
// their digits tell them apart.
TEST_F(NumericSort, OrderOfTheBlockAndTheTextAfterIt) {
  struct Row {
    const char* name;
    // The order of the input matters, as the first text line ends the block: in "2", "x", "1" the
    // block is "2" alone, and "1" is sorted as text before "x".
    Texts input;
    std::uint32_t flags;
    Texts output;
    // The first line behind the block after sorting, not the line that ended it in the input: "2",
    // "1", "x", "abc" gives "abc".
    const char* numericEnd;
    std::int32_t deleted;
  };
  // clang-format off
  const Row rows[] = {
      {"ByValue", {"10", "9", "100"}, ::NumericSort, {"9", "10", "100"}, "-", 0},
      {"RestDecides", {"5b", "5a"}, ::NumericSort, {"5a", "5b"}, "-", 0},
      {"RestFolded", {"5B", "5a"}, ::NumericSort | IgnoreCase, {"5a", "5B"}, "-", 0},
      {"RestByteOrder", {"5a", "5B"}, ::NumericSort, {"5B", "5a"}, "-", 0},
      {"SharedBucket", {"9", "1", "5", "3"}, ::NumericSort, {"1", "3", "5", "9"}, "-", 0},
      {"TextAfterBlock", {"2", "1", "x", "abc"}, ::NumericSort, {"1", "2", "abc", "x"}, "abc", 0},
      {"TextDeleted", {"2", "1", "x", "abc"}, NumericDeleteOther, {"1", "2"}, "-", 2},
      {"NumberAfterTextIsText", {"2", "x", "1"}, ::NumericSort, {"2", "1", "x"}, "1", 0},
      {"ZeroAndLeadingZeros", {"007", "0", "x"}, ::NumericSort, {"0", "007", "x"}, "x", 0},
      {"MinusSevenAtStart", {"-7", "3"}, ::NumericSort, {"-7", "3"}, "-", 0},
      {"MinusSevenAtStartOfText", {"5", "x", "-7"}, ::NumericSort, {"5", "-7", "x"}, "-7", 0},
      {"MinusSevenAfterThree", {"3", "-7"}, ::NumericSort, {"-7", "3"}, "-", 0},
      {"TextLineFirst", {"x", "3", "1", "2"}, ::NumericSort, {"1", "2", "3", "x"}, "-", 0},
      {"OuterBuckets", {"2000000", "-5000000", "1000001", "-1000000", "-2000000"}, ::NumericSort,
       {"-5000000", "-2000000", "-1000000", "1000001", "2000000"}, "-", 0},
      {"NoBlockUnderDeleteOther", {"x", "y"}, NumericDeleteOther, {}, "-", 2},
      // Numbers beyond the 32-bit range compare by their true value.
      {"BeyondThe32BitRange", {"99999999999", "2147483647b", "2147483647a"}, ::NumericSort,
       {"2147483647a", "2147483647b", "99999999999"}, "-", 0},
      {"BoundaryNumbers", {"3000000000", "2147483647", "30000000000", "5"}, ::NumericSort,
       {"5", "2147483647", "3000000000", "30000000000"}, "-", 0},
      {"AroundTheUpperLimit", {"4294967296", "2147483648", "4294967295", "2147483647", "2147483646"}, ::NumericSort,
       {"2147483646", "2147483647", "2147483648", "4294967295", "4294967296"}, "-", 0},
      {"AroundTheLowerLimit", {"1", "-2147483647", "-30000000000", "-2147483649", "-2147483648", "-3000000000"},
       ::NumericSort, {"-30000000000", "-3000000000", "-2147483649", "-2147483648", "-2147483647", "1"}, "-", 0},
      {"LeadingZerosBeyondTheRange", {"003000000000a", "2999999999", "0003000000000"}, ::NumericSort,
       {"2999999999", "0003000000000", "003000000000a"}, "-", 0},
      {"ManyDigits", {"100000000000000000000000", "99999999999999999999999", "7"}, ::NumericSort,
       {"7", "99999999999999999999999", "100000000000000000000000"}, "-", 0},
  };
  // clang-format on
  for (const Row& row : rows) {
    const Sorted sorted = SortNumeric(row.input, row.flags);
    EXPECT_EQ(sorted.texts, row.output) << row.name;
    EXPECT_EQ(sorted.numericEnd, row.numericEnd) << row.name;
    EXPECT_EQ(sorted.deleted, row.deleted) << row.name;
  }
}

TEST_F(NumericSort, TextLineFirstFollowedByNumbersIsAllText) {
  // The numbers go with the text line into its class: no numeric block.
  const Sorted sorted = SortNumeric({"x", "3", "1"}, ::NumericSort);
  // The numbers still come first, but only because digits have lower byte values than "x".
  EXPECT_EQ(sorted.texts, (Texts{"1", "3", "x"}));
  EXPECT_EQ(sorted.numericEnd, "-");
  EXPECT_FALSE(sorted.numericBefore);
}

// The four lines up to "6" lie in front of the range and keep their places, though they are in
// descending order. The block is "5" alone.
TEST_F(NumericSort, RangeStartingAtLineFive) {
  const Sorted sorted = SortNumeric({"9", "8", "7", "6", "5", "b", "1", "a"}, ::NumericSort, 3);
  // "1" follows the text line "b" and goes with it among the text lines.
  EXPECT_EQ(sorted.texts, (Texts{"9", "8", "7", "6", "5", "1", "a", "b"}));
  EXPECT_TRUE(sorted.numericBefore);
  // The fixture still holds the list that SortNumeric sorted, so the anchor can be followed to its
  // line, the last one in front of the range.
  EXPECT_EQ(std::string(run.lines.numericBefore->text), "6");
  EXPECT_EQ(sorted.numericEnd, "1");
}

// Here "x" stands in front of the range and not in it, so the range begins with a number and a
// block is formed. No line follows the block, which leaves numericEnd null.
TEST_F(NumericSort, BlockReachesTheEndOfTheList) {
  const Sorted sorted = SortNumeric({"x", "3", "2", "1"}, ::NumericSort, 0);
  EXPECT_EQ(sorted.texts, (Texts{"x", "1", "2", "3"}));
  EXPECT_EQ(sorted.numericEnd, "-");
  EXPECT_TRUE(sorted.numericBefore);
}

TEST_F(NumericSort, ManyEqualNumbersStayStable) {
  Texts input;
  // Seven values, each with and without a trailing space, give 14 different texts of over 200
  // lines each. The space is the rest behind the number and decides between equal values.
  for (int i = 0; i < 3000; ++i) input.push_back(std::to_string(i % 7) + (i % 2 == 0 ? "" : " "));
  const Sorted sorted = SortNumeric(input, ::NumericSort);
  Texts expected = input;
  std::stable_sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
    const int x = std::stoi(a), y = std::stoi(b);
    // Each number has one digit, so the rest starts at index 1, and the empty rest comes before
    // the space.
    return x != y ? x < y : a.substr(1) < b.substr(1);
  });
  EXPECT_EQ(sorted.texts, expected);
}

}  // namespace
