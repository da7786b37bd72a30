// The final ordering of a block: runs in order and in reverse, equal keys,
// shared prefixes, and the progress counter it advances.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/settings.h"
#include "sort/block_sort.h"
#include "sort/sort_progress.h"
#include "sort/sort_range.h"
#include "support/sort_fixture.h"
#include "support/test_settings.h"

namespace {

class SortRangePasses : public sorttest::SortFixture {};

using Texts = std::vector<std::string>;

class BlockSort : public sorttest::SortFixture {
 protected:
  // Sorts by at most the given number of key bytes. WholeLineKey is cleared so that the limit
  // counts, and with null for both ends the whole list is sorted.
  Texts SortLimited(const Texts& input, std::int32_t length) {
    StartClean();
    settings.switchFlags &= ~WholeLineKey;
    settings.sortLength = length;
    LoadLines(input);
    SortTextBlock(settings, SortTuning{}, run, nullptr, nullptr);
    EXPECT_TRUE(ListIsConsistent());
    return ListTexts();
  }
};

// In the rows of length 1 only the letter is compared, and the digit shows where a line came from.
// "b2", "b1", "a2", "a1" must give "a2", "a1", "b2", "b1"; merely turning the list round would
// give "a1", "a2", "b1", "b2" and lose the input order of equal keys. With length 0 all keys are
// equal, so nothing may move.
TEST_F(BlockSort, ShapesOfInput) {
  struct Row {
    const char* name;
    Texts input;
    std::int32_t length;
    Texts output;
  };
  // clang-format off
  const Row rows[] = {
      {"Sorted", {"a", "b", "c"}, 8192, {"a", "b", "c"}},
      {"Reversed", {"c", "b", "a"}, 8192, {"a", "b", "c"}},
      {"ReversedWithEqualKeys", {"b2", "b1", "a2", "a1"}, 1, {"a2", "a1", "b2", "b1"}},
      {"AllEqualKeys", {"x3", "x1", "x2"}, 1, {"x3", "x1", "x2"}},
      {"NothingCompared", {"b", "a"}, 0, {"b", "a"}},
      {"Prefixes", {"aaa", "a", "aa", "aaaa"}, 8192, {"a", "aa", "aaa", "aaaa"}},
      {"ReversedWithEqualRunsAtBothEnds", {"c1", "c2", "b1", "a1", "a2", "a3"}, 1, {"a1", "a2", "a3", "b1", "c1", "c2"}},
      {"InOrderUpToTheLastLine", {"b", "c", "d", "e", "a"}, 8192, {"a", "b", "c", "d", "e"}},
      {"DescendingUpToTheLastLine", {"d", "c", "b", "a", "z"}, 8192, {"a", "b", "c", "d", "z"}},
      {"EqualKeysThenDescending", {"b1", "b2", "a1"}, 1, {"a1", "b1", "b2"}},
  };
  // clang-format on
  for (const Row& row : rows) EXPECT_EQ(SortLimited(row.input, row.length), row.output) << row.name;
}

// Whole keys: the order check reads them a word at a time, so the rows put
// differences and ends on both sides of the eight-byte boundaries.
TEST_F(BlockSort, WholeKeysAcrossWordBoundaries) {
  // Seven letters and the ending zero byte fill one word, while eight letters push the end into
  // the next. In the row with the long digits the keys differ at byte 20, inside the word of bytes
  // 16 to 23. The high bytes must compare as unsigned, behind the letters. "\x80" "a" is written
  // in two pieces because the hex escape would otherwise swallow the a.
  struct Row {
    const char* name;
    Texts input;
    Texts output;
  };
  // clang-format off
  const Row rows[] = {
      {"AscendingPrefixes", {"abcdefg", "abcdefgh", "abcdefghi", "abcdefghij"},
       {"abcdefg", "abcdefgh", "abcdefghi", "abcdefghij"}},
      {"DescendingPrefixes", {"abcdefghij", "abcdefghi", "abcdefgh", "abcdefg"},
       {"abcdefg", "abcdefgh", "abcdefghi", "abcdefghij"}},
      {"DifferenceInThirdWord", {"0123456789abcdefghijZ", "0123456789abcdefghijA"},
       {"0123456789abcdefghijA", "0123456789abcdefghijZ"}},
      {"HighBytesAfterAscii", {"\xff", "\x80" "a", "a"}, {"a", "\x80" "a", "\xff"}},
      {"HighBytesMixed", {"\x81x", "zz", "\x80"}, {"zz", "\x80", "\x81x"}},
      {"EqualThenDescending", {"b", "b", "a"}, {"a", "b", "b"}},
      {"EqualThenAscendingThenDescending", {"b", "b", "c", "a"}, {"a", "b", "b", "c"}},
      {"DescendingThenAscending", {"c", "b", "d"}, {"b", "c", "d"}},
  };
  // clang-format on
  for (const Row& row : rows) {
    StartClean();
    settings.switchFlags |= WholeLineKey;
    LoadLines(row.input);
    SortTextBlock(settings, SortTuning{}, run, nullptr, nullptr);
    EXPECT_TRUE(ListIsConsistent()) << row.name;
    EXPECT_EQ(ListTexts(), row.output) << row.name;
  }
}

TEST_F(BlockSort, LargeGroupsSharingLongPrefixes) {
  Texts input;
  const std::string shared(300, 'p');
  // 7919 shares no factor with 3000, so each number from 0 to 2999 occurs exactly once, in
  // scattered order: 0, 1919, 838 and so on.
  for (int i = 0; i < 3000; ++i) input.push_back(shared + std::to_string((i * 7919) % 3000));
  // A line of n letters p and a z leaves the large group at position n, where it sorts behind the
  // lines that go on with p. Lengths 0 to 199 occur twice.
  for (int i = 0; i < 500; ++i) input.push_back(shared.substr(0, static_cast<std::size_t>(i % 300)) + "z");
  Texts expected = input;
  std::stable_sort(expected.begin(), expected.end());
  // The expected order compares full texts, so a length of -1 has to mean no limit.
  EXPECT_EQ(SortLimited(input, -1), expected);
}

// However the block is ordered (checked and kept, turned round, or sorted
// after a check that failed late), its progress advances by one line less
// than it holds, whether its length is known or counted.
TEST_F(BlockSort, AdvancesProgressByOneLineLessThanTheBlock) {
  constexpr int Count = 10000;
  Texts sorted;
  // Starting at 100000 gives every number six digits, so the order of the texts is the order of
  // the numbers.
  for (int i = 0; i < Count; ++i) sorted.push_back("line" + std::to_string(100000 + i));
  Texts reversed(sorted.rbegin(), sorted.rend());
  Texts lateBreak = sorted;
  // Only the last two lines change places, so a check from the front finds the break at its final
  // comparison.
  std::swap(lateBreak[Count - 1], lateBreak[Count - 2]);
  Texts shuffled = sorted;
  for (int i = 0; i < Count; ++i)
    std::swap(shuffled[static_cast<std::size_t>(i)], shuffled[static_cast<std::size_t>((i * 7919) % Count)]);
  // Prefixes of one line, each length twice: nearly every position keeps the
  // whole group in one bucket, and the group is split around pivot lines.
  const std::string chainBase(Count / 2, 'c');
  Texts chainSorted;
  for (int i = 0; i < Count; ++i) chainSorted.push_back(chainBase.substr(0, static_cast<std::size_t>(1 + i / 2)));
  Texts chain = chainSorted;
  for (int i = 0; i < Count; ++i)
    std::swap(chain[static_cast<std::size_t>(i)], chain[static_cast<std::size_t>((i * 7919) % Count)]);
  for (const Texts* input : {&sorted, &reversed, &lateBreak, &shuffled, &chain}) {
    for (const bool known : {false, true}) {
      StartClean();
      // Progress is counted only while Verbose is set, so without it the count would stay at zero.
      settings.switchFlags |= Verbose;
      LoadLines(*input);
      // Zeroed right before the sort, so that the count afterwards is what the sort itself added.
      run.counters.fileLineCount = 0;
      // The step of 100000 lies above the 9999 that are reached, so no percentage is printed
      // during the test.
      StartProgress(settings, run.counters, Count * 10);
      if (known) {
        SortTextBlock(settings, SortTuning{}, run, nullptr, nullptr, Count);
      } else {
        SortTextBlock(settings, SortTuning{}, run, nullptr, nullptr);
      }
      EXPECT_EQ(run.counters.fileLineCount, Count - 1) << (input == &sorted      ? "sorted"
                                                           : input == &reversed  ? "reversed"
                                                           : input == &lateBreak ? "late break"
                                                           : input == &chain     ? "prefix chain"
                                                                                 : "shuffled")
                                                       << (known ? ", known" : ", counted");
      EXPECT_EQ(ListTexts(), input == &chain ? chainSorted : sorted);
      EXPECT_TRUE(ListIsConsistent());
    }
  }
}

TEST(SortProgress, PrintsEveryMultipleReached) {
  lirktest::TestSettings settings;
  settings.switchFlags &= ~Verbose;
  lirktest::TestRunData run;
  // The percentages refer to these 2000 lines: 40 of them are 2%, 80 are 4% and 120 are 6%.
  run.counters.lineCount = 2000;
  run.counters.fileLineCount = 30;
  StartProgress(settings, run.counters, 40);  // quiet: nothing is counted
  AdvanceProgress(run.counters, 100);
  EXPECT_EQ(run.counters.fileLineCount, 30);
  settings.switchFlags |= Verbose;
  StartProgress(settings, run.counters, 40);
  testing::internal::CaptureStdout();
  AdvanceProgress(run.counters, 5);   // 35: no multiple
  // One advance that passes several multiples prints each of them, not just the last.
  AdvanceProgress(run.counters, 90);  // 125: 40, 80, 120
  AdvanceProgress(run.counters, -3);  // nothing
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed, "  2%\r  4%\r  6%\r");
  // 30 + 5 + 90: the 100 of the quiet start are not in it, and the negative advance takes nothing
  // away.
  EXPECT_EQ(run.counters.fileLineCount, 125);
}

}  // namespace

namespace {

TEST_F(SortRangePasses, SecondPassKeepsTheFirstPassOrderOfEqualKeys) {
  settings.switchFlags |= Verbose;
  // The letters decide the first pass and the digits the second. Since d1 stands before b1 here,
  // the final "b1", "d1" can only stem from the order of the first pass, not from the input.
  LoadLines({"d1", "c9", "b1", "a9"});
  testing::internal::CaptureStdout();
  SortRange(settings, SortTuning{}, run, ProcessingRange(run.lines), SortPass::First, 1000);
  EXPECT_EQ(ListTexts(), (Texts{"a9", "b1", "c9", "d1"}));
  // The keys move to the second character only after the first pass, which needs them at the start
  // of the text. They still point into the lines, so nothing is copied.
  for (LineNode* line = run.lines.first; line != nullptr; line = line->next) line->key = line->text + 1;
  SortRange(settings, SortTuning{}, run, ProcessingRange(run.lines), SortPass::Second, 1000);
  // Reading the captured output also ends the capture, so it waits until both passes have printed
  // their message.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Moment, ich sortiere...\nPass 2...\n");
  EXPECT_EQ(ListTexts(), (Texts{"b1", "d1", "a9", "c9"}));
}

}  // namespace
