// The neighbour comparisons and the removal of lines, called directly on
// small lists.
#include "edit/deletion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings.h"
#include "support/line_list_builder.h"
#include "support/test_settings.h"

namespace {

using Strings = std::vector<std::string>;

// One row asks two separate questions about the same ordered pair. Order matters for the contained
// test: "abc" before "abcd" is contained in its successor, while "abcd" before "abc" is not.
struct CompareCase {
  const char* name;
  std::uint32_t flags;  ///< IgnoreCase, KeyDuplicates
  // Counts only with KeyDuplicates; without it the whole texts decide. A column behind the end of
  // a line gives an empty key: column 5 on "ab" and "cd" makes two empty keys, which are equal and
  // contained.
  int column;           ///< 0-based load column
  // Bounds the duplicate test under KeyDuplicates, not the contained test. A negative value sets
  // no bound, so with -1 the keys "abcX" and "abcY" differ.
  int sortLength;
  std::string line;
  std::string successor;
  bool repeat;     ///< the duplicate test
  bool contained;  ///< the contained test
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CompareCase. Without it a failing row would be shown as raw bytes.
void PrintTo(const CompareCase& row, std::ostream* os) { *os << row.name; }

class NeighbourComparison : public edittest::LineListFixture, public ::testing::WithParamInterface<CompareCase> {};

TEST_P(NeighbourComparison, RepeatAndContained) {
  const CompareCase& row = GetParam();
  // Added to the flags the fixture has already set, not put in their place.
  settings.switchFlags |= row.flags;
  settings.sortLength = row.sortLength;
  KeysAtColumn(row.column);
  std::vector<LineNode*> lines = AppendLines({row.line, row.successor});
  // With column 2 and sort length 3, "xxabcd" and "yyabcez" have the keys "abcd" and "abcez";
  // their first three characters match, so this is a repeat.
  EXPECT_EQ(LinesRepeat(settings, lines[0], lines[1]), row.repeat);
  // The same pair is not contained: the whole key "abcd" is no beginning of "abcez", whatever the
  // sort length.
  EXPECT_EQ(LineContained(settings, lines[0], lines[1]), row.contained);
}

constexpr std::uint32_t kNone = 0;
constexpr int kWhole = DefaultSortLength;

// clang-format off
const CompareCase kCompareCases[] = {
    {"EqualTexts", kNone, 0, kWhole, "abc", "abc", true, true},
    {"PrefixIsContainedNotRepeat", kNone, 0, kWhole, "abc", "abcd", false, true},
    {"LongerBeforeShorter", kNone, 0, kWhole, "abcd", "abc", false, false},
    {"CaseDiffers", kNone, 0, kWhole, "Abc", "aBC", false, false},
    {"CaseFolded", IgnoreCase, 0, kWhole, "Abc", "aBC", true, true},
    {"UmlautNotFolded", IgnoreCase, 0, kWhole, "\x8E", "\x84", false, false},
    {"PunctuationNotFolded", IgnoreCase, 0, kWhole, "[", "{", false, false},
    {"KeyOverSortLength", KeyDuplicates, 0, 3, "abcX", "abcY", true, false},
    {"ShorterKeyEndsEarlier", KeyDuplicates, 0, 3, "ab", "abc", false, true},
    {"TextsDecideWithoutKeyRule", kNone, 2, 3, "xxabcX", "yyabcX", false, false},
    {"KeysFromColumn", KeyDuplicates, 2, 3, "xxabcX", "yyabcY", true, false},
    {"ContainedKeyIgnoresSortLength", KeyDuplicates, 2, 3, "xxabcd", "yyabcez", true, false},
    {"ContainedKeyFolded", KeyDuplicates | IgnoreCase, 2, 3, "xxAB", "yyabz", false, true},
    {"EmptyKeysAreEqual", KeyDuplicates, 5, 3, "ab", "cd", true, true},
    {"NegativeSortLengthComparesWholeKeys", KeyDuplicates, 0, -1, "abcX", "abcY", false, false},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, NeighbourComparison, ::testing::ValuesIn(kCompareCases),
                         [](const auto& info) { return std::string(info.param.name); });

class LineRemoval : public edittest::LineListFixture {
 protected:
  // Has to be declared before removal_, which is built from it: members are initialised in the
  // order of their declaration.
  DeletedLines deleted_{run.names.deletedLines};
  const RemovalTarget removal_{run, deleted_};
};

TEST_F(LineRemoval, UnlinksAtBothEndsAndInTheMiddle) {
  std::vector<LineNode*> lines = AppendLines({"a", "b", "c", "d"});
  // The caller passes the line's current successor; the last argument chooses between deleting
  // (false) and moving to the side list (true).
  RemoveLine(settings, removal_, lines[1], lines[2], false);
  EXPECT_EQ(Texts(), (Strings{"a", "c", "d"}));
  EXPECT_EQ(lines[2]->prev, lines[0]);
  // "b" is gone, so the successor of "a" is now "c".
  RemoveLine(settings, removal_, lines[0], lines[2], false);
  EXPECT_EQ(run.lines.first, lines[2]);
  EXPECT_EQ(lines[2]->prev, nullptr);
  RemoveLine(settings, removal_, lines[3], nullptr, false);
  EXPECT_EQ(run.lines.last, lines[2]);
  EXPECT_EQ(lines[2]->next, nullptr);
  // "c" is the only line left, so both ends of the list have to become null.
  RemoveLine(settings, removal_, lines[2], nullptr, false);
  EXPECT_EQ(run.lines.first, nullptr);
  EXPECT_EQ(run.lines.last, nullptr);
  EXPECT_EQ(run.counters.deletedCount, 4);
}

TEST_F(LineRemoval, MovedLinesJoinTheSideListInOrder) {
  std::vector<LineNode*> lines = AppendLines({"a", "b", "c"});
  // Taken from the back first, so that the side list shows the order of removal, "c" then "a", and
  // not the order of the lines.
  RemoveLine(settings, removal_, lines[2], nullptr, true);
  RemoveLine(settings, removal_, lines[0], lines[1], true);
  EXPECT_EQ(Texts(), (Strings{"b"}));
  EXPECT_EQ(Texts(run.side.first), (Strings{"c", "a"}));
  EXPECT_EQ(run.side.last, lines[0]);
  // The prev of "a" was null in the main list; joining the side list has to link it back to "c".
  EXPECT_EQ(lines[0]->prev, lines[2]);
  EXPECT_EQ(run.counters.movedCount, 2);
  EXPECT_EQ(run.counters.deletedCount, 0);
}

// The anchors that name a removed line pass to its neighbour, so the writer
// never meets a line that left the list.
TEST_F(LineRemoval, NumericEndFollowsItsLine) {
  std::vector<LineNode*> lines = AppendLines({"1", "x", "x", "y"});
  // Both neighbours read "x", so the check below compares nodes: equal texts could not tell
  // whether the anchor moved.
  run.lines.numericEnd = lines[1];
  RemoveLine(settings, removal_, lines[1], lines[2], false);
  EXPECT_EQ(run.lines.numericEnd, lines[2]);
}

TEST_F(LineRemoval, PassesStopAtTheRangeEnd) {
  settings.switchFlags |= DeleteWithPattern;
  std::snprintf(settings.deletePattern, sizeof settings.deletePattern, "x");
  std::vector<LineNode*> lines = AppendLines({"x1", "x2", "x3", "x4"});
  // The range ends before this line. All four lines match the pattern, yet only "x1" and "x2" go.
  run.lines.rangeEnd = lines[2];
  RunDeletionPass(settings, removal_, PatternDeletion, ProcessingRange(run.lines), SortOrder{});
  EXPECT_EQ(Texts(), (Strings{"x3", "x4"}));
  EXPECT_EQ(run.lines.rangeEnd, lines[2]);
  EXPECT_EQ(run.counters.deletedCount, 2);
  // The range is empty now: a later pass walks nothing.
  RunDeletionPass(settings, removal_, PatternDeletion, ProcessingRange(run.lines), SortOrder{});
  EXPECT_EQ(Texts(), (Strings{"x3", "x4"}));
}

TEST_F(LineRemoval, RepeatsInsideTheRangeOnly) {
  settings.switchFlags |= DeleteDuplicates;
  std::vector<LineNode*> lines = AppendLines({"a", "a", "b", "b", "b", "b"});
  // Both bounds lie outside the range, which holds "a", "b", "b". The pairs that cross a bound,
  // the two "a" and the third "b" with the fourth, are left alone, so one line is deleted.
  run.lines.rangeBefore = lines[0];
  run.lines.rangeEnd = lines[4];
  RunDeletionPass(settings, removal_, DuplicateDeletion, ProcessingRange(run.lines), SortOrder{});
  EXPECT_EQ(Texts(), (Strings{"a", "a", "b", "b", "b"}));
  EXPECT_EQ(run.counters.deletedCount, 1);
}

TEST_F(LineRemoval, RecordsCompareAndMeasureTheirBytes) {
  // The explicit length keeps the bytes behind the first NUL; 16 bytes in records of 4 give four
  // records.
  std::vector<LineNode*> records = AppendRecords(std::string("ab\0c"
                                                             "ab\0c"
                                                             "ab\0d"
                                                             "zzzz",
                                                             16),
                                                 4);
  settings.switchFlags |= DeleteDuplicates;
  // The third record differs from the first two only behind its NUL, so a comparison that stopped
  // there would delete it too.
  RunDeletionPass(settings, removal_, DuplicateDeletion, ProcessingRange(run.lines), SortOrder{});
  EXPECT_EQ(Texts(), (Strings{std::string("ab\0c", 4), std::string("ab\0d", 4), "zzzz"}));
  settings.keyAndFilterFlags |= MaxLengthFilter;
  // Each remaining record measures 4 bytes and exceeds 3. Measured up to the NUL, two of them
  // would count 2 and stay.
  settings.maxLineLength = 3;
  RunDeletionPass(settings, removal_, LengthDeletion, ProcessingRange(run.lines), SortOrder{});
  EXPECT_EQ(run.lines.first, nullptr);
  EXPECT_EQ(records.size(), 4u);
}

TEST_F(LineRemoval, RecordPatternSearchStaysInTheRecord) {
  // "xy" also appears across the border of the first two records, where it must not match. In the
  // third it stands behind a NUL, which must not end the search.
  std::vector<LineNode*> records = AppendRecords(std::string("qqqx"
                                                             "yqqq"
                                                             "q\0xy",
                                                             12),
                                                 4);
  settings.switchFlags |= DeleteWithPattern;
  std::snprintf(settings.deletePattern, sizeof settings.deletePattern, "xy");
  RunDeletionPass(settings, removal_, PatternDeletion, ProcessingRange(run.lines), SortOrder{});
  EXPECT_EQ(Texts(), (Strings{"qqqx", "yqqq"}));
  EXPECT_EQ(records.size(), 3u);
}

}  // namespace
