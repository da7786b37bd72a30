// The second sort pass (-I, -Y) in runs on disk: the merged lines, left by
// the passes before it, sorted once more on keys moved behind a pattern or
// past strings to ignore, with the same files and console as in memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/input_generator.h"
#include "support/runs_comparison.h"

namespace {

using lirktest::Dice;
using lirktest::Inputs;
using lirktest::LineRules;

// Lines of few bytes that the patterns and the strings to ignore meet at
// their start, in their middle and not at all; control bytes the sweep past
// the strings skips; umlauts the table rewrites; repeats and empty lines.
std::string SecondPassInput(unsigned seed, int lines) {
  const std::string pieces[] = {"a", "b", "ab", "ba", "c", "\x01", "A", "\x84", " ", "xy"};
  LineRules rules;
  rules.rollBelow = 20;
  rules.fixedBelow = 1;
  rules.repeatBelow = 5;
  rules.fresh = [pieces](Dice& dice, unsigned, int) {
    std::string line;
    for (unsigned n = 1 + dice.Below(6); n > 0; --n) line += dice.Pick(pieces);
    return line;
  };
  rules.crLfEvery = 71;
  return lirktest::GeneratedLines(seed, lines, rules);
}

struct SecondPassRow {
  const char* name;
  std::vector<std::string> args;
};

void PrintTo(const SecondPassRow& row, std::ostream* os) { *os << row.name; }

class RunsSecondPass : public ::testing::TestWithParam<SecondPassRow> {};

// At 24K every merge round takes two runs and both passes write many.
TEST_P(RunsSecondPass, SameFilesAndConsoleAsInMemory) {
  const Inputs inputs = {{"in0.txt", SecondPassInput(7, 5000)}};
  lirktest::ExpectRunsEqualMemory(GetParam().args, inputs, "--memory=24K");
}

const SecondPassRow SecondPassRows[] = {
    {"PastIgnoreStrings", {"-Iab"}},
    {"BehindPattern", {"-Yab"}},
    {"BehindPatternQuiet", {"-v", "-Yb"}},
    // A string to ignore before each pass: the key is swept past it twice.
    {"PastIgnoreStringsTwice", {"-v", "-ia", "-Ib"}},
    {"BehindPatternTwice", {"-v", "-ya", "-Yb"}},
    {"IgnoringCase", {"-v", "-g", "-Yb"}},
    {"ShortKey", {"-v", "-c1,2", "-Ya"}},
    {"ByteOrder", {"-v", "-X", "-Ia"}},
    {"Descending", {"-v", "-d", "-Yb"}},
    {"Numeric", {"-v", "-b", "-Ya"}},
    {"RepeatsSavedFirst", {"-v", "-E", "-W", "-Ya"}},
    {"RepeatsShownFirst", {"-E", "-w", "-Ya"}},
    {"ContainedFirst", {"-v", "-u", "-Yb"}},
    {"SideFileAfter", {"-v", "-Yb", "-Qa"}},
    {"RangeOnly", {"-v", "-f100", "-l3000", "-Yb"}},
};

INSTANTIATE_TEST_SUITE_P(Switches, RunsSecondPass, ::testing::ValuesIn(SecondPassRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
