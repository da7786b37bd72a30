// Numeric order with a range (-f, -l) in runs on disk: behind lines before
// the range the numeric block has a place of its own, before the empty lines
// and, descending, before the text lines; the files and the console are those
// of the run in memory, with the bounds inside the numeric block and across
// its end, where parts meet, across joined files and on header lines.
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
using lirktest::RunIn;

// A part holds at least 1024 bytes: under this budget a part of lines of
// eight bytes holds 128 lines, so parts meet behind lines 128, 256 and so
// on, 4000 lines make some thirty runs and a merge round takes two.
const std::string TinyBudget = "--memory=1K";
constexpr int LinesPerPart = 128;
constexpr int InputLines = 4000;

// A number with a rest behind it, seven bytes: negative, with leading zeros,
// behind a sign or a blank (in the numeric block directly behind a line of
// it, a text line elsewhere), beyond the 32-bit range, often of one value.
// digit: the line starts with a digit; sign: with a minus.
std::string NumberLine(Dice& dice, bool digit = false, bool sign = false) {
  static const long long often[] = {0,  1,    5,    7,   9,      10,      42,         99,        100,
                                    -1, -5,   -99,  101, 1000,   123456,  2000000,    -3000000,  1000000,
                                    -9, 1001, 9999, 0,   -10000, 4294967, 9999999999, -999999999};
  long long value = dice.Pick(often);
  if (dice.Below(3) == 0) value = static_cast<long long>(dice.Below(401)) - 200;
  if (digit || sign) value = (value < 0 ? -value : value) % 100000 * (sign ? -1 : 1) - (sign ? 1 : 0);
  std::string line = std::to_string(value);
  const unsigned roll = digit || sign ? 12 : dice.Below(12);
  if (roll == 0 && value >= 0) line = "00" + line;
  if (roll == 1 && value > 0) line = "+" + line;
  if (roll == 2 && value != 0) line = " " + line;
  static const char rests[] = {'a', 'A', 'b', 'B', ' ', 'x', '\x84'};
  while (line.size() < 7) line += dice.Below(3) == 0 ? dice.Pick(rests) : 'a';
  return line.substr(0, 7);
}

// Seven bytes that start with no digit: "+0" and " 0" hold no number.
std::string TextLine(Dice& dice) {
  static const char* const heads[] = {"a", "A", "b", "B", "x", "-", "@", "+0", " 0", "\x84", "`"};
  static const char tails[] = {'a', 'A', 'b', 'B', '1', ' ', 'x'};
  std::string line = dice.Pick(heads);
  while (line.size() < 7) line += dice.Pick(tails);
  return line;
}

// Lines of seven bytes and a line feed: the first third numbers, so the
// numeric block reaches over many parts, then numbers, texts and lines of
// blanks and tabs that -t empties. The numeric block is the line that starts
// the range, when it starts with a digit, and the lines holding numbers that
// follow it: lines 10, 20, 30 and so on and those next to the ends of parts
// start with a digit, lines 5, 15, 25 and so on of the first third with a
// minus. With empty lines some lines are empty, and parts no longer meet at
// multiples of 128.
std::string NumericLines(unsigned seed, int lines, bool empty) {
  LineRules rules;
  rules.rollBelow = 20;
  rules.fresh = [lines, empty](Dice& dice, unsigned roll, int i) -> std::string {
    const int n = i % InputLines + 1;
    const int inPart = n % LinesPerPart;
    if (i == 0 || n % 10 == 0 || inPart == 0 || inPart == 1 || inPart == LinesPerPart - 1)
      return NumberLine(dice, true);
    if (n % 10 == 5 && i < lines / 3) return NumberLine(dice, false, true);
    if (empty && roll == 0) return "";
    if (i < lines / 3) return NumberLine(dice);
    if (roll == 1) return " \t \t  \t";
    return roll < 11 ? NumberLine(dice) : TextLine(dice);
  };
  return lirktest::GeneratedLines(seed, lines, rules);
}

struct NumericRangeRow {
  const char* name;
  std::vector<std::string> args;  ///< the input files and out.txt are added
  int inputs = 1;
  bool empty = false;  ///< the inputs hold empty lines
};

void PrintTo(const NumericRangeRow& row, std::ostream* os) { *os << row.name; }

using lirktest::ExpectRunsEqualMemory;

void ExpectRunsEqualMemory(const NumericRangeRow& row, const std::string& budget, int lines = InputLines) {
  Inputs inputs;
  for (int i = 0; i < row.inputs; ++i)
    inputs.emplace_back("in" + std::to_string(i) + ".txt",
                        NumericLines(7 + static_cast<unsigned>(i), lines, row.empty));
  ExpectRunsEqualMemory(row.args, inputs, budget);
}

class NumericRangeInRunsEqualsMemory : public ::testing::TestWithParam<NumericRangeRow> {};

TEST_P(NumericRangeInRunsEqualsMemory, SameFilesAndConsole) { ExpectRunsEqualMemory(GetParam(), TinyBudget); }

const std::string PartEnd = std::to_string(LinesPerPart);
const std::string BeforePartEnd = std::to_string(LinesPerPart - 1);
const std::string PartStart = std::to_string(LinesPerPart + 1);
const std::string SecondFile = std::to_string(InputLines + 2);

const NumericRangeRow NumericRangeRows[] = {
    {"FirstInsideTheBlock", {"-b", "-f300"}},
    {"BothInsideTheBlock", {"-v", "-b", "-f200", "-l900"}},
    {"AcrossTheBlocksEnd", {"-b", "-f1000", "-l2000"}},
    {"AcrossTheBlocksEndDescending", {"-v", "-b", "-d", "-f1000", "-l2000"}},
    {"LastOnly", {"-b", "-l1500"}},
    {"LastOnlyDescending", {"-v", "-b", "-d", "-l1500"}},
    {"FirstDescending", {"-b", "-d", "-f700"}},
    {"BothDescending", {"-v", "-b", "-d", "-f700", "-l3000"}},
    {"FirstOnLastLineOfPart", {"-b", "-f" + PartEnd}},
    {"FirstOnFirstLineOfPart", {"-v", "-b", "-d", "-f" + PartStart}},
    {"FirstBeforeLastLineOfPart", {"-B", "-f" + BeforePartEnd}},
    {"BothOnPartEnds", {"-b", "-d", "-f" + PartStart, "-l" + std::to_string(8 * LinesPerPart)}},
    {"LastOnFirstLineOfPart", {"-v", "-B", "-l" + PartStart}},
    {"FirstOnALineOfMinusLeavesNoBlock", {"-v", "-b", "-f305", "-l3000"}, 1, true},
    {"FirstOnALineOfMinusDescending", {"-b", "-d", "-t", "-f15"}},
    {"FirstOnALineOfMinusDeletingEverything", {"-v", "-B", "-W", "-f305", "-l3000"}},
    {"FirstOnTheFirstLine", {"-b", "-d", "-f1", "-l3000"}, 1, true},
    {"OneLine", {"-v", "-b", "-f1000", "-l1000"}, 1, true},
    {"OneTextLineKeptDeletingText", {"-v", "-B", "-f1005", "-l1005"}, 1, true},
    {"TwoLinesDeletingText", {"-v", "-B", "-f1999", "-l2000"}},
    {"EmptyLinesBehindTheBlock", {"-v", "-b", "-f50"}, 1, true},
    {"EmptyLinesBehindTheBlockQuiet", {"-b", "-f1000", "-l3500"}, 1, true},
    {"EmptyLinesDescending", {"-b", "-d", "-f50", "-l3500"}, 1, true},
    {"EmptyLinesLastOnly", {"-v", "-b", "-l3000"}, 1, true},
    {"EmptyLinesLastOnlyDescending", {"-b", "-d", "-l3000"}, 1, true},
    {"EmptyLinesBlockInsideTheRange", {"-v", "-b", "-f100", "-l900"}, 1, true},
    {"TrimmedEmptyLines", {"-v", "-b", "-t", "-f" + PartStart, "-l3000"}},
    {"TrimmedEmptyLinesDescending", {"-b", "-t", "-d", "-f100"}},
    {"EmptyLinesDeleted", {"-v", "-b", "-e", "-f100", "-l3000"}, 1, true},
    {"DeletingText", {"-B", "-f300", "-l3000"}},
    {"DeletingTextQuiet", {"-v", "-B", "-f1000"}, 1, true},
    {"DeletingTextDescending", {"-B", "-d", "-f100", "-l3500"}, 1, true},
    {"DeletingTextSavedWithSuccessor", {"-v", "-B", "-t", "-W+", "-f100"}},
    {"Repeats", {"-b", "-E", "-f100", "-l3000"}, 1, true},
    {"RepeatsSavedWithSuccessor", {"-v", "-b", "-E", "-W+", "-f1000"}, 1, true},
    {"RepeatsDeletingTextDescending", {"-B", "-E", "-d", "-W", "-f" + PartStart}},
    {"RepeatsIgnoringCaseTrimmed", {"-v", "-b", "-E", "-g", "-t", "-f500"}},
    {"RepeatsShownDescending", {"-v", "-b", "-E", "-w", "-d", "-f300", "-l3700"}, 1, true},
    {"ContainedLines", {"-v", "-b", "-u", "-W", "-f100"}, 1, true},
    {"SideFileTrimmed", {"-b", "-qa", "-t", "-f300", "-l3000"}},
    {"PatternDeletedShownWithSuccessor", {"-v", "-b", "-pa", "-w+", "-f200"}, 1, true},
    {"EveryPassSavedDescending", {"-v", "-b", "-PB", "-U1", "-u", "-Qx", "-W+", "-d", "-t", "-f300", "-l3500"}},
    {"IgnoringCase", {"-v", "-b", "-g", "-f100", "-l3000"}, 1, true},
    {"KeyFromColumn", {"-v", "-b", "-c3,0", "-f100", "-l3000"}},
    {"DosLineEnds", {"-v", "-b", "-OD", "-f100"}, 1, true},
    {"Unsorted", {"-v", "-b", "-x", "-f100"}, 1, true},
    {"Reversed", {"-b", "-r", "-f100", "-l3000"}, 1, true},
    {"Appended", {"-v", "-A", "-b", "-t", "-f" + PartStart}},
    {"JoinedAcrossTheFiles", {"-j2", "-b", "-f3000", "-l5000"}, 2},
    {"JoinedFromTheSecondFile", {"-v", "-j3", "-B", "-f4100"}, 3, true},
    {"JoinedDescending", {"-j2", "-b", "-d", "-l6000"}, 2, true},
    {"HeaderLines", {"-v", "-b", "-h3", "-f" + PartStart, "-l3000"}, 1, true},
    {"FirstOnAHeaderLine", {"-v", "-b", "-h3", "-f2", "-l2000"}, 1, true},
    {"FirstOnAHeaderLineDescending", {"-b", "-d", "-t", "-h3", "-f2"}},
    {"FirstOnAHeaderLineOfTheSecondFile", {"-v", "-j2", "-h0,2", "-b", "-f" + SecondFile}, 2, true},
    {"FirstOnAHeaderLineLastLapsing", {"-j2", "-h1,300", "-B", "-W", "-f" + SecondFile, "-l7800"}, 2},
    {"LastLapsesBehindTheHeaderLines", {"-v", "-b", "-h3", "-l" + std::to_string(InputLines - 2)}, 1, true},
    {"LapsedDescending", {"-v", "-j2", "-h200,200", "-b", "-d", "-t", "-f100", "-l7700"}, 2},
    {"LapsedDeletingTextWithRepeats", {"-j2", "-h200,200", "-B", "-E", "-f100", "-l7700"}, 2, true},
};

INSTANTIATE_TEST_SUITE_P(Bounds, NumericRangeInRunsEqualsMemory, ::testing::ValuesIn(NumericRangeRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Under this budget a few thousand lines make a run or two: the numeric
// block and the text lines come from the same run.
TEST(NumericRangeInRuns, FewRunsGiveTheSameResult) {
  for (const NumericRangeRow& row : {NumericRangeRow{"", {"-v", "-b", "-f50"}, 1, true},
                                     NumericRangeRow{"", {"-v", "-b", "-d", "-f50", "-l3500"}, 1, true}}) {
    ExpectRunsEqualMemory(row, "--memory=40K");
  }
}

// Parts large enough to be cut into key ranges merged on all threads; with
// empty lines behind the numeric block the merge goes to the output alone.
TEST(NumericRangeInRuns, LargePartsGiveTheSameResult) {
  for (const NumericRangeRow& row :
       {NumericRangeRow{"", {"-v", "-b", "-f30000", "-l370000"}}, NumericRangeRow{"", {"-v", "-b", "-t", "-f30000"}},
        NumericRangeRow{"", {"-v", "-b", "-A", "-f30000"}, 1, true},
        NumericRangeRow{"", {"-v", "-B", "-d", "-f1000"}, 1, true}}) {
    ExpectRunsEqualMemory(row, "--memory=8M", 400000);
  }
}

// A range of one line that -B leaves, since it is never sorted, until the
// header lines of a later file lapse its last bound: the lines behind it
// join it, and the range is sorted and its text lines deleted.
TEST(NumericRangeInRuns, LoneLineGoesWhenLapsedLinesJoinIt) {
  std::string headers;
  for (int i = 0; i < 20; ++i) headers += std::string(100, 'H') + "\n";
  for (const std::string& first : {std::string("b\n"), std::string("7\n")}) {
    const Inputs inputs = {{"in0.txt", first}, {"in1.txt", headers + "a\n-3\n4\n"}};
    ExpectRunsEqualMemory({"-j2", "-h0,20", "-B", "-l21"}, inputs, TinyBudget);
    ExpectRunsEqualMemory({"-v", "-j2", "-h0,20", "-B", "-W", "-l21"}, inputs, TinyBudget);
  }
}

}  // namespace
