// Output written backward (descending, -r) in runs on disk while -S puts a
// CR or LF into the lines: the result read back by the lengths of its lines,
// with the same files and console as in memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/input_generator.h"
#include "support/runs_comparison.h"

namespace {

using lirktest::Dice;
using lirktest::Inputs;
using lirktest::LineRules;

// Lines with the byte -S replaces at their start, their end and inside,
// numbers in front of some, repeats and empty lines.
std::string BackwardInput(unsigned seed, int lines) {
  const std::string pieces[] = {"a", "b", "ab", "x", "12", " ", "A", "\x84"};
  LineRules rules;
  rules.rollBelow = 20;
  rules.fixedBelow = 1;
  rules.repeatBelow = 4;
  rules.fresh = [pieces](Dice& dice, unsigned, int) {
    std::string line;
    for (unsigned n = 1 + dice.Below(7); n > 0; --n) line += dice.Pick(pieces);
    return line;
  };
  rules.crLfEvery = 53;
  return lirktest::GeneratedLines(seed, lines, rules);
}

struct BackwardRow {
  const char* name;
  std::vector<std::string> args;
};

void PrintTo(const BackwardRow& row, std::ostream* os) { *os << row.name; }

class RunsBackward : public ::testing::TestWithParam<BackwardRow> {};

TEST_P(RunsBackward, SameFilesAndConsoleAsInMemory) {
  const Inputs inputs = {{"in0.txt", BackwardInput(13, 5000)}};
  lirktest::ExpectRunsEqualMemory(GetParam().args, inputs, "--memory=24K");
}

const BackwardRow BackwardRows[] = {
    {"DescendingLineFeed", {"-d", "-Sa\n"}},
    {"DescendingCarriageReturn", {"-v", "-d", "-Sa\r"}},
    {"ReversedLineFeed", {"-v", "-r", "-Sb\n"}},
    {"ReversedCarriageReturnDos", {"-v", "-r", "-Sa\r", "-OD"}},
    {"DescendingLineFeedDos", {"-v", "-d", "-Sa\n", "-OD"}},
    {"DescendingCarriageReturnMac", {"-v", "-d", "-Sx\r", "-OM"}},
    {"DescendingRepeatsSaved", {"-v", "-d", "-E", "-W", "-Sa\n"}},
    {"DescendingContained", {"-v", "-d", "-u", "-Sb\n"}},
    {"DescendingIgnoringCase", {"-v", "-d", "-g", "-Sa\n"}},
    {"DescendingNumericBlockApart", {"-v", "-d", "-b", "-f50", "-Sa\n"}},
    {"DescendingRange", {"-v", "-d", "-f100", "-l4000", "-Sa\r"}},
};

INSTANTIATE_TEST_SUITE_P(Switches, RunsBackward, ::testing::ValuesIn(BackwardRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
