// Numeric order in runs on disk: the numeric block, the text lines and their
// ties come out as in memory, with the deleted-lines file, the side file and
// the console, for a table of switch sets on inputs whose numeric block
// reaches over many parts and files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/input_generator.h"
#include "support/lirk_runner.h"
#include "support/runs_comparison.h"

namespace {

using lirktest::Dice;
using lirktest::Inputs;
using lirktest::LineRules;
using lirktest::Outcome;
using lirktest::RunBinary;
using lirktest::RunIn;
using lirktest::RunOptions;
using lirktest::RunResult;
using lirktest::TempDir;

// A few thousand lines make some ten runs, and a merge round takes two.
const std::string SmallBudget = "--memory=24K";

// What an input starts with: a long stretch of lines that hold numbers
// behind a first line of digits (the numeric block reaches over many parts),
// a text line (no numeric block at all), or nothing but numbers.
enum class Shape { NumbersFirst, TextFirst, AllNumbers };

// A number as lines write them: negative, with leading zeros, a sign or a
// blank in front, beyond the 32-bit range, many of equal value, often with a
// rest behind it that differs only in case. held: the line holds a number.
std::string Number(Dice& dice, bool held) {
  static const long long often[] = {0,   1,     5,       7,        9,           10,           42,      99,
                                    100, 101,   1000,    1001,     123456,      -1,           -5,      -100,
                                    -99, -9999, 2000000, -3000000, 99999999999, -99999999999, 1000000, -1000000};
  long long value = dice.Pick(often);
  if (dice.Below(3) == 0) value = static_cast<long long>(dice.Below(4001)) - 2000;
  std::string number = std::to_string(value);
  if (value >= 0 && dice.Below(10) == 0) number = std::string(1 + dice.Below(3), '0') + number;
  // "+0" and " 0" hold no number: a line of them ends a stretch.
  if (dice.Below(20) == 0 && (!held || value > 0)) number = "+" + number;
  if (dice.Below(20) == 0 && (!held || value != 0)) number = " " + number;
  static const char* const rests[] = {"", "", "", "a", "A", "b", " x", "xy", "B", "\x84", "-1"};
  return number + dice.Pick(rests);
}

std::string Text(Dice& dice) {
  static const char* const heads[] = {"a", "A", "b",   "B",   "x",  "xy", "abc", "-",  "--5",
                                      "@", "`", "+-1", "\t1", "Ab", "aB", " 0",  "+0", "\x84"};
  static const char* const tails[] = {"", "1", "a", "A", "xy", "  "};
  return std::string(dice.Pick(heads)) + dice.Pick(tails);
}

std::string NumericInput(unsigned seed, int lines, Shape shape) {
  LineRules rules;
  rules.fresh = [lines, shape](Dice& dice, unsigned, int i) -> std::string {
    if (i == 0) return shape == Shape::TextFirst ? "abc" : "5";
    if (shape == Shape::AllNumbers || (shape == Shape::NumbersFirst && i < lines / 3)) return Number(dice, true);
    const unsigned roll = dice.Below(20);
    return roll == 0 ? "" : (roll < 12 ? Number(dice, false) : Text(dice));
  };
  rules.crLfEvery = 89;
  return lirktest::GeneratedLines(seed, lines, rules);
}

// Records of digits, signs and blanks among other bytes, the first all digits.
std::string NumericRecords(unsigned seed, int count, int length) {
  return lirktest::GeneratedRecords(seed, count, length, {std::string("0123456789-+ aA\0\n", 17), 0, "12345678"});
}

// Runs args on inputs in memory and in runs on disk and compares everything.
void ExpectRunsEqualMemory(const std::vector<std::string>& args, const Inputs& inputs,
                           const std::string& budget = SmallBudget) {
  lirktest::ExpectRunsEqualMemory(args, inputs, budget);
}

struct NumericRow {
  const char* name;
  std::vector<std::string> args;  ///< the input files and out.txt are added
  std::vector<Shape> files = {Shape::NumbersFirst};
  bool records = false;
};

void PrintTo(const NumericRow& row, std::ostream* os) { *os << row.name; }

class RunsNumericEqualMemory : public ::testing::TestWithParam<NumericRow> {};

TEST_P(RunsNumericEqualMemory, SameFilesAndConsole) {
  const NumericRow& row = GetParam();
  Inputs inputs;
  for (std::size_t i = 0; i < row.files.size(); ++i) {
    const auto seed = static_cast<unsigned>(31 + i);
    inputs.emplace_back("in" + std::to_string(i) + ".txt",
                        row.records ? NumericRecords(seed, 8000, 8) : NumericInput(seed, 4000, row.files[i]));
  }
  ExpectRunsEqualMemory(row.args, inputs);
}

const std::vector<Shape> ThreeShapes = {Shape::NumbersFirst, Shape::TextFirst, Shape::AllNumbers};

const NumericRow NumericRows[] = {
    {"Numeric", {"-b"}},
    {"Quiet", {"-v", "-b"}},
    {"TextFirst", {"-v", "-b"}, {Shape::TextFirst}},
    {"AllNumbers", {"-v", "-b"}, {Shape::AllNumbers}},
    {"DeletingText", {"-B"}},
    {"DeletingTextQuiet", {"-v", "-B"}},
    {"DeletingTextWhereNoBlockIs", {"-B"}, {Shape::TextFirst}},
    {"Descending", {"-b", "-d"}},
    {"DeletingTextDescending", {"-v", "-B", "-d"}, {Shape::AllNumbers}},
    {"IgnoringCase", {"-v", "-b", "-g"}},
    {"IgnoringCaseDescending", {"-v", "-b", "-g", "-d"}, {Shape::TextFirst}},
    {"ByteOrder", {"-v", "-b", "-X"}},
    {"KeyFromColumn", {"-v", "-b", "-c3,0"}},
    {"KeyFromColumnLimited", {"-v", "-b", "-c2,9"}},
    {"ShortKeyDeletingText", {"-v", "-B", "-c1,3"}},
    {"KeyBehindPattern", {"-v", "-b", "-yx"}},
    {"KeyPastIgnoreStrings", {"-v", "-b", "-i-"}},
    {"DeleteEmpty", {"-b", "-e"}},
    {"TrimmedAndEmptyDeleted", {"-v", "-b", "-t", "-e", "-W"}},
    {"WithoutPatternDeleted", {"-b", "-p1"}},
    {"WithPatternDeletedShownWithSuccessor", {"-v", "-b", "-P0", "-w+"}},
    {"WithPatternDeletedSavedDeletingText", {"-v", "-B", "-Pa", "-W+"}},
    {"SideFileWithout", {"-b", "-q-"}},
    {"SideFileWithSavedDescending", {"-v", "-b", "-Qa", "-W", "-d"}},
    {"ContainedLines", {"-v", "-b", "-u", "-W"}},
    {"LengthFilters", {"-b", "-U2", "-V6"}},
    {"EveryPassSaved", {"-v", "-b", "-PB", "-U1", "-u", "-Qxy", "-W+"}},
    {"Repeats", {"-b", "-E"}},
    {"RepeatsIgnoringCaseSavedWithSuccessor", {"-v", "-B", "-E", "-g", "-W+"}},
    {"RepeatsFromColumnShown", {"-v", "-b", "-E", "-c3,0", "-w"}},
    {"RepeatsBehindPatternDescending", {"-v", "-b", "-E", "-yx", "-d", "-W"}},
    {"RepeatsPastIgnoreStrings", {"-v", "-b", "-E", "-X", "-i-", "-u"}},
    {"RepeatsOfKeys", {"-v", "-b", "-E", "-C3,0", "-W"}},
    {"RepeatsWhereNoLineIsLeft", {"-v", "-B", "-E", "-W", "-Qa"}, {Shape::TextFirst}},
    {"CharacterRemoved", {"-v", "-b", "-s-"}},
    {"CharacterReplaced", {"-v", "-b", "-S0a", "-d"}},
    {"DosLineEnds", {"-v", "-b", "-OD"}},
    {"HeaderLines", {"-v", "-b", "-h3"}},
    {"Unsorted", {"-v", "-b", "-x"}},
    {"ThreeFilesJoined", {"-j3", "-b"}, ThreeShapes},
    {"ThreeFilesJoinedDeletingText", {"-v", "-j3", "-B", "-g"}, ThreeShapes},
    {"BlockGoesOnInTheNextFile", {"-v", "-j2", "-b", "-d"}, {Shape::AllNumbers, Shape::AllNumbers}},
    {"Records", {"-v", "-b", "-Z8,0"}, {Shape::NumbersFirst}, true},
    {"RecordsDeletingTextDescending", {"-v", "-B", "-Z8,0", "-d"}, {Shape::NumbersFirst}, true},
    {"RecordsFromColumn", {"-v", "-b", "-Z8,0", "-c3,0", "-g"}, {Shape::NumbersFirst}, true},
    {"RecordsRepeats", {"-v", "-b", "-Z8,0", "-E", "-W"}, {Shape::NumbersFirst}, true},
};

INSTANTIATE_TEST_SUITE_P(Switches, RunsNumericEqualMemory, ::testing::ValuesIn(NumericRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Parts large enough to be sorted and written on several threads and cut
// into key ranges, which the final merge takes on a thread each.
TEST(RunsNumeric, LargePartsGiveTheSameResult) {
  const Inputs inputs = {{"in0.txt", NumericInput(41, 400000, Shape::NumbersFirst)}};
  for (const std::vector<std::string>& switches : {std::vector<std::string>{"-v", "-b"},
                                                   {"-v", "-B", "-d"},
                                                   {"-v", "-b", "-A", "-g"},
                                                   {"-v", "-b", "-g", "-u", "-W"},
                                                   {"-v", "-b", "-E", "-c2,0", "-W"}}) {
    ExpectRunsEqualMemory(switches, inputs, "--memory=8M");
  }
}

// A line alone among empty lines is never sorted in memory: no sort is
// announced, and -B keeps it; beside a second stored line, even one the
// pattern deletion takes, it goes.
TEST(RunsNumeric, LoneLineIsNeverSorted) {
  const std::string empty(15000, '\n');
  const Inputs lone = {{"in0.txt", empty + "abc\n" + empty}};
  const Inputs paired = {{"in0.txt", empty + "abc\n" + empty + "zzz\n"}};
  for (const std::vector<std::string>& switches :
       {std::vector<std::string>{}, {"-B"}, {"-v", "-B", "-W"}, {"-B", "-pabc"}, {"-v", "-B", "-e"}}) {
    ExpectRunsEqualMemory(switches, lone);
    ExpectRunsEqualMemory(switches, paired);
  }
  const Outcome kept = RunIn({"-v", "-B"}, lone, SmallBudget);
  EXPECT_EQ(kept.files[0], "abc\n");
}

// -E gathers the identical lines among lines of one number: many texts of
// one number outgrow the gathering's memory and go through its files.
TEST(RunsNumeric, RepeatsOfManyTextsOfOneNumber) {
  LineRules rules;
  rules.fresh = [](Dice& dice, unsigned, int) {
    const bool tail = dice.Below(3) == 0;
    return std::to_string(100 + dice.Below(900)) + (tail ? "x7a" : "x7");
  };
  const std::string input = lirktest::GeneratedLines(17, 4000, rules);
  for (const std::vector<std::string>& switches : {std::vector<std::string>{"-v", "-b", "-E", "-W", "-c5,0"},
                                                   {"-v", "-B", "-E", "-w+", "-yx", "-d"},
                                                   {"-b", "-E", "-g", "-W+"}}) {
    ExpectRunsEqualMemory(switches, {{"in0.txt", input}});
  }
}

// Text lines among numbers whose short keys tie in groups: numbers and
// text behind a few letters of both cases, brackets and blanks.
std::string ShortKeyNumericInput(unsigned seed, int lines) {
  const std::string pieces[] = {"a", "A", "b", "[", "{", " ", "\x01", "12", "-3", "0", "x"};
  LineRules rules;
  rules.rollBelow = 10;
  rules.repeatBelow = 2;
  rules.fresh = [pieces](Dice& dice, unsigned roll, int) {
    std::string line = roll < 4 ? Number(dice, roll < 2) : std::string();
    for (unsigned n = dice.Below(6); n > 0; --n) line += dice.Pick(pieces);
    return line;
  };
  return lirktest::GeneratedLines(seed, lines, rules);
}

class RunsNumericShortKeys : public ::testing::TestWithParam<std::vector<std::string>> {};

// Equal text lines with keys shorter than the distribution's positions are
// ordered by its buckets: in runs the text lines go to their buckets by
// rank, the numeric block to runs of its own.
TEST_P(RunsNumericShortKeys, SameFilesAndConsoleAsInMemory) {
  ExpectRunsEqualMemory(GetParam(), {{"in0.txt", NumericInput(3, 3000, Shape::NumbersFirst)}});
  ExpectRunsEqualMemory(GetParam(), {{"in0.txt", NumericInput(4, 3000, Shape::TextFirst)}});
  ExpectRunsEqualMemory(GetParam(), {{"in0.txt", ShortKeyNumericInput(5, 6000)}});
  ExpectRunsEqualMemory(GetParam(), {{"in0.txt", ShortKeyNumericInput(6, 6000)}}, "--memory=256K");
}

INSTANTIATE_TEST_SUITE_P(Switches, RunsNumericShortKeys,
                         ::testing::Values(std::vector<std::string>{"-b", "-c1,3"},
                                           std::vector<std::string>{"-v", "-b", "-c1,3", "-f3"},
                                           std::vector<std::string>{"-v", "-b", "-g", "-c1,2"},
                                           std::vector<std::string>{"-v", "-b", "-X", "-E", "-c4,6", "-W", "-l5", "-d"},
                                           std::vector<std::string>{"-v", "-b", "-X", "-E", "-c4,6", "-W"},
                                           std::vector<std::string>{"-v", "-b", "-c1,2", "-Ya"}));

}  // namespace
