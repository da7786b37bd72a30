// Orders in which the distribution decides between equal keys (letters
// folded, compared keys shorter than its positions), sorted in runs on disk:
// the same files and console as in memory on inputs whose equal keys the
// distribution orders by their bucket neighbours and by its 40-line splits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/input_generator.h"
#include "support/runs_comparison.h"

namespace {

using lirktest::Dice;
using lirktest::Inputs;
using lirktest::LineRules;

// Bytes whose runs join other classes when letters are folded: [ joins {,
// @ joins the grave accent, control bytes join punctuation and digits, a
// key end joins a blank; and letters of both cases.
const std::string Joining[] = {"[", "{", "@",  "`", "\\", "|", "^", "~",    "_",    "\x01", "!",    "\x10",
                               "0", " ", "\t", "a", "A",  "b", "B", "\x84", "\x8E", "\xC4", "\xE4", "-"};

// Many lines that share a short start, then bytes that join each other.
std::string JoiningInput(unsigned seed, int lines) {
  LineRules rules;
  rules.rollBelow = 20;
  rules.fixedBelow = 1;
  rules.repeatBelow = 4;
  rules.fresh = [](Dice& dice, unsigned roll, int) {
    std::string line = roll < 12 ? std::string(dice.Pick(Joining)) + dice.Pick(Joining) : std::string();
    for (unsigned n = dice.Below(9); n > 0; --n) line += dice.Pick(Joining);
    return line;
  };
  rules.crLfEvery = 89;
  return lirktest::GeneratedLines(seed, lines, rules);
}

// One group of equal short keys larger than any part: "ab" and then few
// bytes, among a few other lines.
std::string LargeGroupInput(unsigned seed, int lines) {
  LineRules rules;
  rules.rollBelow = 10;
  rules.fresh = [](Dice& dice, unsigned roll, int) {
    std::string line = roll < 8 ? "ab" : "";
    for (unsigned n = dice.Below(7); n > 0; --n) line += dice.Pick(Joining);
    return line;
  };
  return lirktest::GeneratedLines(seed, lines, rules);
}

// One large bucket whose lines all join the run of its first line at the
// next position once letters are folded: "a`", then lines of "a@", whose
// @ folds onto the grave accent, with now and then another start.
std::string FoldedRunInput(unsigned seed, int lines) {
  LineRules rules;
  rules.rollBelow = 16;
  rules.fresh = [](Dice& dice, unsigned roll, int index) {
    std::string line = index == 0 || roll == 0 ? "a`" : roll == 1 ? "b@" : "a@";
    for (unsigned n = dice.Below(6) + 1; n > 0; --n) line += static_cast<char>('0' + dice.Below(10));
    return line;
  };
  return lirktest::GeneratedLines(seed, lines, rules);
}

enum class Input { Joining, LargeGroup, Records, FoldedRun };

struct DistributionRow {
  const char* name;
  std::vector<std::string> args;
  Input input = Input::Joining;
};

void PrintTo(const DistributionRow& row, std::ostream* os) { *os << row.name; }

class RunsDistribution : public ::testing::TestWithParam<DistributionRow> {};

// At 24K a part holds a few hundred bytes: some hundred runs, merged in
// rounds of two, and every bucket but the smallest staged again by the next
// position; at 256K the buckets of the first position are sorted whole.
TEST_P(RunsDistribution, SameFilesAndConsoleAsInMemory) {
  const DistributionRow& row = GetParam();
  Inputs inputs;
  if (row.input == Input::Records) {
    lirktest::RecordRules rules;
    rules.alphabet = std::string("ab[{@`\x01!\0 A", 11);
    rules.repeatIn = 5;
    inputs = {{"in0.txt", lirktest::GeneratedRecords(17, 9000, 8, rules)}};
  } else if (row.input == Input::LargeGroup) {
    inputs = {{"in0.txt", LargeGroupInput(3, 6000)}};
  } else if (row.input == Input::FoldedRun) {
    inputs = {{"in0.txt", FoldedRunInput(7, 6000)}};
  } else {
    inputs = {{"in0.txt", JoiningInput(5, 6000)}};
  }
  for (const char* budget : {"--memory=24K", "--memory=256K"}) {
    SCOPED_TRACE(budget);
    lirktest::ExpectRunsEqualMemory(row.args, inputs, budget);
  }
}

const DistributionRow DistributionRows[] = {
    {"IgnoringCase", {"-g"}},
    {"IgnoringCaseQuiet", {"-v", "-g"}},
    {"IgnoringCaseDescending", {"-v", "-g", "-d"}},
    {"IgnoringCaseReversed", {"-v", "-g", "-r"}},
    {"IgnoringCaseRepeatsSaved", {"-v", "-g", "-E", "-W"}},
    {"IgnoringCaseFromColumn", {"-v", "-g", "-c2,0"}},
    {"IgnoringCaseShortKey", {"-v", "-g", "-c1,2"}},
    {"ShortKey", {"-v", "-c1,3"}},
    {"ShortKeyByteOrder", {"-v", "-X", "-c1,3"}},
    {"ShortKeyFromColumnWithTie", {"-v", "-c3,4"}},
    {"ShortKeyFromLaterColumn", {"-v", "-c7,4"}},
    {"ShortKeyRepeats", {"-v", "-C1,5", "-E"}},
    {"ShortKeyRepeatsShown", {"-v", "-c1,2", "-E", "-w"}},
    {"ShortKeyContained", {"-v", "-c1,3", "-u"}},
    {"ShortKeyBehindPattern", {"-v", "-c1,2", "-y["}},
    {"ShortKeyPastIgnoreStrings", {"-v", "-c1,2", "-ia"}},
    {"ShortKeyRange", {"-v", "-c1,3", "-f200", "-l5000"}},
    {"LargeGroupShortKey", {"-c1,3"}, Input::LargeGroup},
    {"LargeGroupIgnoringCase", {"-v", "-g", "-c1,4"}, Input::LargeGroup},
    {"LargeGroupDescending", {"-v", "-c1,2", "-d"}, Input::LargeGroup},
    {"FoldedRunShortKey", {"-v", "-g", "-c1,1"}, Input::FoldedRun},
    {"FoldedRunShortKeyDescending", {"-v", "-g", "-c1,1", "-d"}, Input::FoldedRun},
    {"ShortRecordKey", {"-Z8,3"}, Input::Records},
    {"ShortRecordKeyRepeats", {"-v", "-Z8,3", "-E"}, Input::Records},
    {"ShortRecordKeyIgnoringCase", {"-v", "-Z8,2", "-g"}, Input::Records},
};

INSTANTIATE_TEST_SUITE_P(Switches, RunsDistribution, ::testing::ValuesIn(DistributionRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Parts large enough to be cut into key ranges, merged on all threads.
TEST(RunsDistributionLarge, AllThreadsGiveTheSameResult) {
  const Inputs inputs = {{"in0.txt", JoiningInput(9, 300000)}};
  for (const std::vector<std::string>& switches :
       {std::vector<std::string>{"-v", "-g"}, {"-v", "-c1,3"}, {"-v", "-g", "-d", "-E"}}) {
    SCOPED_TRACE(switches[1]);
    lirktest::ExpectRunsEqualMemory(switches, inputs, "--memory=2M");
  }
}

}  // namespace
