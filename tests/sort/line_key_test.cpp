// Where keys start after the pattern step and the ignore-string step.
#include "sort/line_key.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/program_folder.h"
#include "core/settings.h"
#include "sort/collation.h"
#include "support/line_list_builder.h"
#include "support/lirk_runner.h"
#include "support/test_settings.h"

namespace {

struct KeyCase {
  const char* name;
  std::vector<std::string> ignore;  ///< IgnoreList entries in order
  const char* pattern;              ///< KeyPattern
  // AfterPattern, SkipIgnoreStrings or both. With both, the pattern step comes first: "ab:abz"
  // goes to "abz" behind the colon and then to "z".
  int mode;
  int column;  ///< 0-based load column
  std::string text;
  std::string key;  ///< the key expected afterwards
};

void PrintTo(const KeyCase& row, std::ostream* os) { *os << row.name; }

// LineListFixture brings the settings and the list, so the parameter comes in through
// WithParamInterface and not through TestWithParam, which would add a second test base class.
class KeyPositioning : public edittest::LineListFixture, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyPositioning, KeyStartsWhereExpected) {
  const KeyCase& row = GetParam();
  for (const std::string& entry : row.ignore) AddIgnoreString(entry);
  std::snprintf(settings.keyPattern, sizeof settings.keyPattern, "%s", row.pattern);
  // The column is set before the line is built, so the key starts there, and PositionKeys moves on
  // from the key and not from the start of the text: "a:b:c" at column 2 starts as "b:c", and the
  // pattern ":" leaves "c".
  KeysAtColumn(row.column);
  std::vector<LineNode*> lines = AppendLines({row.text});
  // A single ignore string is skipped once, but a list is swept again as long as something
  // matched: "abcdabx" loses "ab", "cd" and "ab". The first byte of the key is noted at the start
  // of a sweep. With the list b, a, bc, "abcz" loses its a, and "bc" is then passed over because
  // the noted byte is still a; the next sweep takes b and leaves "cz".
  PositionKeys(settings, run.lines, row.mode);
  EXPECT_EQ(std::string(lines[0]->key), row.key);
  EXPECT_GE(lines[0]->key, lines[0]->text);
  // The sweep's mark is always clear once the call returns.
  EXPECT_FALSE(settings.Has(IgnoreStringsSecond));
}

// Skipping control bytes stops at the last byte of the line, so this gives the key "\x03" and not
// an empty one.
const std::string kControlOnly = "\x01\x02\x03";

// clang-format off
const KeyCase kKeyCases[] = {
    {"PatternNotFoundKeepsKey", {}, "::", AfterPattern, 0, "abc", "abc"},
    {"PatternAtEndGivesEmptyKey", {}, "::", AfterPattern, 0, "abc::", ""},
    {"FirstOccurrenceOnly", {}, ":", AfterPattern, 0, "a:b:c", "b:c"},
    {"PatternSearchedFromKey", {}, ":", AfterPattern, 2, "a:b:c", "c"},
    {"PatternBeforeKeyIgnored", {}, "a", AfterPattern, 2, "a:b", "b"},
    {"SweepsGoOnWhileMatching", {"ab", "cd"}, "", SkipIgnoreStrings, 0, "abcdabx", "x"},
    {"SingleEntrySkippedOnce", {"ab"}, "", SkipIgnoreStrings, 0, "ababx", "abx"},
    {"FirstByteNotedOncePerSweep", {"b", "a", "bc"}, "", SkipIgnoreStrings, 0, "abcz", "cz"},
    {"EntryLongerThanKey", {"abc", "x"}, "", SkipIgnoreStrings, 0, "ab", "ab"},
    {"EntryEqualToKey", {"ab", "x"}, "", SkipIgnoreStrings, 0, "ab", ""},
    {"ControlBytesSkipped", {}, "", SkipIgnoreStrings, 0, "\x01\x02" "A", "A"},
    {"ControlOnlyKeepsLast", {}, "", SkipIgnoreStrings, 0, kControlOnly, "\x03"},
    {"TabStays", {}, "", SkipIgnoreStrings, 0, "\tA", "\tA"},
    {"ControlAfterIgnoreString", {"ab", "cd"}, "", SkipIgnoreStrings, 0, "ab\x1f" "z", "z"},
    {"ControlBytesOnlyWithIgnoreStep", {}, ":", AfterPattern, 0, "\x01:\x02z", "\x02z"},
    {"PatternThenIgnoreStrings", {"ab"}, ":", AfterPattern | SkipIgnoreStrings, 0, "ab:abz", "z"},
    {"LineShorterThanColumn", {"ab"}, "a", AfterPattern | SkipIgnoreStrings, 10, "abcd", ""},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, KeyPositioning, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

class KeyPositioningList : public edittest::LineListFixture {};

TEST_F(KeyPositioningList, OnlyTheRangeMoves) {
  std::snprintf(settings.keyPattern, sizeof settings.keyPattern, ":");
  std::vector<LineNode*> lines = AppendLines({"a:1", "b:2", "c:3", "d:4"});
  // Both marks lie outside the range: rangeBefore is the node ahead of its first line and rangeEnd
  // the node behind its last, so just the two middle lines move.
  run.lines.rangeBefore = lines[0];
  run.lines.rangeEnd = lines[3];
  PositionKeys(settings, run.lines, AfterPattern);
  EXPECT_STREQ(lines[0]->key, "a:1");
  EXPECT_STREQ(lines[1]->key, "2");
  EXPECT_STREQ(lines[2]->key, "3");
  EXPECT_STREQ(lines[3]->key, "d:4");
}

TEST_F(KeyPositioningList, EmptyListAndEmptyRangeChangeNothing) {
  PositionKeys(settings, run.lines, AfterPattern | SkipIgnoreStrings);
  std::vector<LineNode*> lines = AppendLines({"a:1", "b:2"});
  // The marks are neighbours, so no line lies between them and neither key may move.
  run.lines.rangeBefore = lines[0];
  run.lines.rangeEnd = lines[1];
  std::snprintf(settings.keyPattern, sizeof settings.keyPattern, ":");
  PositionKeys(settings, run.lines, AfterPattern);
  EXPECT_STREQ(lines[0]->key, "a:1");
  EXPECT_STREQ(lines[1]->key, "b:2");
}

TEST_F(KeyPositioningList, SecondCallMovesOnFromTheFirst) {
  std::snprintf(settings.keyPattern, sizeof settings.keyPattern, ":");
  std::vector<LineNode*> lines = AppendLines({"a:b:c"});
  PositionKeys(settings, run.lines, AfterPattern);
  // Calling twice is not the same as calling once: the first call leaves "b:c", and the second
  // searches from there.
  PositionKeys(settings, run.lines, AfterPattern);
  EXPECT_STREQ(lines[0]->key, "c");
}

// A sweep over a list of two or more strings is reported, so that -i
// together with -I loses the second pass; one entry, an empty range or the
// pattern step alone report none. The settings stay as they were.
TEST_F(KeyPositioningList, SweepOverSeveralStringsIsReported) {
  settings.switchFlags |= IgnoreStringsFirst | IgnoreStringsSecond;
  AddIgnoreString("ab");
  std::vector<LineNode*> lines = AppendLines({"abx"});
  EXPECT_FALSE(PositionKeys(settings, run.lines, SkipIgnoreStrings));
  AddIgnoreString("cd");
  EXPECT_FALSE(PositionKeys(settings, run.lines, AfterPattern));
  EXPECT_TRUE(PositionKeys(settings, run.lines, SkipIgnoreStrings));
  // The only line is now the one ahead of the range, so nothing is swept and two strings in the
  // list are not enough for a report.
  run.lines.rangeBefore = lines[0];
  EXPECT_FALSE(PositionKeys(settings, run.lines, SkipIgnoreStrings));
  EXPECT_TRUE(settings.Has(IgnoreStringsSecond));
}

// With a collation table the searches see the rewritten copy of the line.
TEST_F(KeyPositioningList, PatternAndStringsMatchTheSortCopy) {
  lirktest::TempDir dir;
  dir.Write("lirk.chr", "\x84 ae\n");
  Collation table;
  table.Read(OpenCollationTable(dir.At("lirk").c_str()));
  settings.collation = &table;
  std::snprintf(settings.keyPattern, sizeof settings.keyPattern, "ae");
  AddIgnoreString("x");
  std::vector<LineNode*> lines = AppendLines({"b\x84x1",
                                              "b\x84"
                                              "ae2"});
  // "b\x84x1" is copied to "baex1"; behind "ae" stands "x1", and skipping x leaves "1". The second
  // copy is "baeae2", where the first "ae" comes from the replacement and leaves "ae2"; a search
  // in the text would have left "2".
  PositionKeys(settings, run.lines, AfterPattern | SkipIgnoreStrings);
  EXPECT_STREQ(lines[0]->key, "1");
  EXPECT_STREQ(lines[1]->key, "ae2");
}

// Records carry no terminating zero: the searches stop at the record's end.
TEST_F(KeyPositioningList, RecordsAreSearchedOnlyWithinTheirBytes) {
  std::snprintf(settings.keyPattern, sizeof settings.keyPattern, "xy");
  AddIgnoreString("ab");
  AddIgnoreString("b");
  // The length of 16 is passed because the literal contains a zero byte, at which it would
  // otherwise end. Cut into fours, it gives the records "qqqx", "abab", "q\0xy" and four control
  // bytes.
  std::vector<LineNode*> records = AppendRecords(std::string("qqqx"
                                                             "abab"
                                                             "q\0xy"
                                                             "\x01\x02\x01\x02",
                                                             16),
                                                 4);
  PositionKeys(settings, run.lines, AfterPattern);
  EXPECT_EQ(records[0]->key, records[0]->text);
  // The zero inside the record does not stop the search, and a match on its last two bytes puts
  // the key at the record's end, which is an empty key.
  EXPECT_EQ(records[2]->key, records[2]->text + 4);
  run.lines.rangeBefore = records[0];
  PositionKeys(settings, run.lines, SkipIgnoreStrings);
  EXPECT_EQ(records[1]->key, records[1]->text + 4);
  // This key already stands at the record's end. The next record begins with control bytes, so
  // skipping that ran past the end would move the key.
  EXPECT_EQ(records[2]->key, records[2]->text + 4);
  EXPECT_EQ(records[3]->key, records[3]->text + 3);
}

// Whole runs: the order that the moved keys give.
using lirktest::CliCase;

using lirktest::kNothingDeleted;
// The message appears once for each list read from a file, so -i@ and -I@ together expect it
// twice, while a string given directly, as in -iab, reports nothing.
const std::string kTwoLoaded = "2 zu ignorierende Strings geladen.\n";
const std::string kThreeLoaded = "3 zu ignorierende Strings geladen.\n";

class KeyRuns : public ::testing::TestWithParam<CliCase> {};

// In BehindFirstOccurrence the keys are "b", "c", "", "d:a" and "a", which puts "q:" first and
// "w:d:a" last. In SingleStringKeepsSecondPass the first pass compares "abz" with "y"; the second
// goes on from those keys, so "ababz" is down to "z" and comes behind "aby". A second pass shows
// itself by "Pointer setzen" on the console, which SweepMarkCancelsSecondPass must not print.
TEST_P(KeyRuns, ConsoleFilesAndStatus) { lirktest::ExpectCase(GetParam()); }

// clang-format off
const CliCase kKeyRunCases[] = {
    {"BehindFirstOccurrence", {"-v", "-y:", "in.txt", "out.txt"}, {{"in.txt", "x:b\nc\nq:\nw:d:a\ny:a\n"}}, "",
     {{"out.txt", "q:\ny:a\nx:b\nc\nw:d:a\n"}}, kNothingDeleted, 0},
    {"SweepsOverTwoStrings", {"-v", "-i@ign.txt", "in.txt", "out.txt"},
     {{"ign.txt", "ab\ncd\n"}, {"in.txt", "abcdabx\nw\nababy\n"}}, "", {{"out.txt", "w\nabcdabx\nababy\n"}},
     kTwoLoaded + kNothingDeleted, 0},
    {"OneStringSkippedOnce", {"-v", "-iab", "in.txt", "out.txt"}, {{"in.txt", "ababx\nabz\naby\n"}}, "",
     {{"out.txt", "ababx\naby\nabz\n"}}, kNothingDeleted, 0},
    {"FirstByteNotedOncePerSweep", {"-v", "-i@ign.txt", "in.txt", "out.txt"},
     {{"ign.txt", "b\na\nbc\n"}, {"in.txt", "abcz\nabz\nca\nd\n"}}, "", {{"out.txt", "ca\nabcz\nd\nabz\n"}},
     kThreeLoaded + kNothingDeleted, 0},
    {"ControlBytesAtTheKeyStart", {"-v", "-iq", "in.txt", "out.txt"}, {{"in.txt", "\x01\x02" "b\na\n\x03\x04\n"}}, "",
     {{"out.txt", "\x03\x04\na\n\x01\x02" "b\n"}}, kNothingDeleted, 0},
    {"LineShorterThanTheColumn", {"-v", "-c3,0", "in.txt", "out.txt"}, {{"in.txt", "xxb\nab\nyya\n"}}, "",
     {{"out.txt", "ab\nyya\nxxb\n"}}, kNothingDeleted, 0},
    {"PatternForTheSecondPass", {"-v", "-Y:", "in.txt", "out.txt"}, {{"in.txt", "a:2\nb:1\nb:1\n"}}, "",
     {{"out.txt", "b:1\na:2\n"}}, "Pointer setzen\n" + std::string("Die Datei enth\x84lt jetzt noch 2 Zeilen\n"), 0},
    // Two or more strings: the first positioning leaves the second-pass bit
    // clear, so -i with -I sorts once; with one string the second pass runs.
    {"SweepMarkCancelsSecondPass", {"-v", "-i@ign.txt", "-I@ign.txt", "in.txt", "out.txt"},
     {{"ign.txt", "ab\ncd\n"}, {"in.txt", "abz\ncdy\n"}}, "", {{"out.txt", "cdy\nabz\n"}},
     kTwoLoaded + kTwoLoaded + kNothingDeleted, 0},
    {"SingleStringKeepsSecondPass", {"-v", "-iab", "-Iab", "in.txt", "out.txt"}, {{"in.txt", "ababz\naby\n"}}, "",
     {{"out.txt", "aby\nababz\n"}}, "Pointer setzen\n" + kNothingDeleted, 0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, KeyRuns, ::testing::ValuesIn(kKeyRunCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
