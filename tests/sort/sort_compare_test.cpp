// The comparison rules: limited and whole keys, folding of A-Z only, the
// tie-break on the first bytes of the texts, and fixed-length records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings.h"
#include "sort/sort_compare.h"
#include "support/sort_fixture.h"
#include "support/test_settings.h"

namespace {

class SortCompare : public sorttest::SortFixture {};

// Only the sign of a comparison counts, so results of any size are brought to -1, 0 or 1 before
// they are matched with a row.
int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Row holds two lines and the settings they are compared under. sortLength limits the key only
// when whole is false and the length is not negative: "abcX" and "abcA" are equal at length 3, but
// differ as whole keys or at length -1.
struct Row {
  const char* name;
  std::string a;
  std::string b;
  std::uint32_t flags;
  bool whole;
  std::int32_t sortLength;
  // The number of leading text bytes compared when the keys are equal. With column 2 and tie 3,
  // "zzabc" and "aaabc" share the key "abc", so "zza" against "aaa" decides; with tie 0 they would
  // stay equal.
  std::int32_t tie;
  std::size_t column;
  int order;  // sign of LineOrder(a, b)
};

// FoldedAfterBrackets shows that folding goes to lower case: "_" comes before "a", but would come
// after "A".
TEST_F(SortCompare, LineOrderTable) {
  // clang-format off
  const Row rows[] = {
      {"UpperBeforeLower", "B", "a", 0, true, 8192, 0, 0, -1},
      {"FoldedLowerFirst", "B", "a", IgnoreCase, true, 8192, 0, 0, 1},
      {"CaseOnlyDiffers", "Ab", "ab", 0, true, 8192, 0, 0, -1},
      {"CaseOnlyFolded", "Ab", "ab", IgnoreCase, true, 8192, 0, 0, 0},
      {"FoldedAfterBrackets", "_", "A", IgnoreCase, true, 8192, 0, 0, -1},
      {"UmlautsNotFolded", "\x8E", "\x84", IgnoreCase, true, 8192, 0, 0, 1},
      {"HighBytesLast", "z", "\x80", 0, true, 8192, 0, 0, -1},
      {"PrefixFirst", "ab", "abc", 0, true, 8192, 0, 0, -1},
      {"WholeIgnoresLength", "abcX", "abcA", 0, true, 3, 0, 0, 1},
      {"LimitedEqual", "abcX", "abcA", 0, false, 3, 0, 0, 0},
      {"LimitedZero", "b", "a", 0, false, 0, 0, 0, 0},
      {"TieOnText", "zzabc", "aaabc", 0, false, 3, 3, 2, 1},
      {"TieOnlyWhenKeysEqual", "zzabc", "aaabd", 0, false, 3, 3, 2, -1},
      {"TieColumnTwoKeepsOrder", "zabc", "aabc", 0, false, 3, 0, 1, 0},
      {"TieFolded", "Zabc", "zabc", IgnoreCase, false, 3, 1, 1, 0},
      {"NegativeLengthIsWhole", "abcX", "abcA", 0, false, -1, 0, 0, 1},
  };
  // clang-format on
  for (const Row& row : rows) {
    StartClean();
    settings.switchFlags |= row.flags;
    if (!row.whole) settings.switchFlags &= ~WholeLineKey;
    settings.sortLength = row.sortLength;
    LoadLines({row.a, row.b}, row.column);
    settings.tieColumn = row.tie;
    EXPECT_EQ(Sign(LineOrder(settings, run.lines.first, run.lines.last)), row.order) << row.name;
    // Swapping the lines must turn the sign round, or a sort could not rely on the order.
    EXPECT_EQ(Sign(LineOrder(settings, run.lines.last, run.lines.first)), -row.order) << row.name;
  }
}

TEST_F(SortCompare, RecordsCompareInsideTheRecordOnly) {
  settings.switchFlags |= FixedRecords;
  settings.switchFlags &= ~WholeLineKey;
  settings.recordLength = 3;
  settings.sortLength = 3;
  LoadLines({"abc", "abd"});
  EXPECT_LT(LineOrder(settings, run.lines.first, run.lines.last), 0);
  settings.switchFlags |= WholeLineKey;  // no NUL in the records: the record's end stops it
  EXPECT_LT(WholeCompare(settings, run.lines.first, run.lines.last), 0);
  StartClean();
  settings.switchFlags |= FixedRecords;
  settings.recordLength = 3;
  // The explicit length keeps the NUL and the byte behind it in the record; a plain literal would
  // end at the NUL.
  LoadLines({std::string("a\0x", 3), std::string("a\0y", 3)});
  EXPECT_EQ(WholeCompare(settings, run.lines.first, run.lines.last), 0);  // a NUL ends the comparison
}

// Each line is compared with all the later ones, not just its neighbour, so the order has to hold
// across the list.
TEST_F(SortCompare, NumericOrderByNumberThenRest) {
  // "007" reads as 7 in base 10.
  const std::vector<std::string> ordered = {"-7", "0", "00", "1a", "1b", "007", "9", "10", "100"};
  StartClean();
  LoadLines(ordered);
  for (LineNode* a = run.lines.first; a != nullptr; a = a->next) {
    for (LineNode* b = a->next; b != nullptr; b = b->next) {
      // Both read as 0 with nothing behind the number, so they are the one pair that compares
      // equal.
      const bool zeros = std::string(a->text) == "0" && std::string(b->text) == "00";
      if (zeros) {
        EXPECT_EQ(NumericOrder(settings, a, b), 0);
      } else {
        EXPECT_LT(NumericOrder(settings, a, b), 0) << a->text << " " << b->text;
      }
    }
  }
}

}  // namespace
