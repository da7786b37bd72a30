// Repeated lines deleted in runs on disk where equal keys belong to
// different texts: the identical lines among them are gathered as in memory,
// so output, deleted lines, side file and console are the same, also where
// a run of equal keys outgrows the memory of its gathering.
#include <gtest/gtest.h>

#include <regex>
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

// Some twenty parts and two runs a merge round: several rounds; the texts
// of a run of equal keys get a few kilobytes before they go to files.
const std::string SmallBudget = "--memory=24K";

// Lines whose keys tie for many texts: a few heads before "xy" and few
// tails behind it, letters of both cases, umlauts the table rewrites into
// letters other lines hold, and many copies of earlier lines far apart.
std::string TiesInput(unsigned seed, int lines) {
  LineRules rules;
  rules.rollBelow = 16;
  rules.fixedBelow = 1;
  rules.repeatBelow = 7;
  rules.fresh = [](Dice& dice, unsigned roll, int) {
    static const char* const heads[] = {"a", "A", "b", "ab", "aB", "\x84", "ae", "AE", "x", "1", " ", "\x94", "oe"};
    static const char* const tails[] = {"", "a", "A", "ae", "\x84", "b", "oe"};
    std::string line;
    const unsigned pieces = dice.Below(4);
    for (unsigned j = 0; j < pieces; ++j) line += dice.Pick(heads);
    if (roll < 13) line += std::string("xy") + dice.Pick(tails);
    if (roll == 15) line += " ";
    return line;
  };
  return lirktest::GeneratedLines(seed, lines, rules);
}

// Records that tie where a zero byte ends their comparison early: a third
// of them repeat an earlier one.
std::string TiesRecords(unsigned seed, int count, int length) {
  return lirktest::GeneratedRecords(seed, count, length, {std::string("aA\0\0b\x84", 6), 3, ""});
}

struct TiesRow {
  const char* name;
  std::vector<std::string> args;  ///< the input files and out.txt are added
  int inputs = 1;
  bool records = false;
};

void PrintTo(const TiesRow& row, std::ostream* os) { *os << row.name; }

class RunsTiesEqualMemory : public ::testing::TestWithParam<TiesRow> {};

TEST_P(RunsTiesEqualMemory, SameFilesAndConsole) {
  const TiesRow& row = GetParam();
  Inputs inputs;
  for (int i = 0; i < row.inputs; ++i) {
    const std::string name = "in" + std::to_string(i) + ".txt";
    inputs.emplace_back(name, row.records ? TiesRecords(21 + i, 6000, 6) : TiesInput(7 + i, 5000));
  }
  const Outcome memory = lirktest::RunIn(row.args, inputs, "");
  const Outcome runs = lirktest::RunIn(row.args, inputs, SmallBudget);
  EXPECT_EQ(memory.result.status, 0) << lirktest::Visible(memory.result.console);
  EXPECT_EQ(runs.result.status, memory.result.status);
  // Compiled when a row runs, not when the tests are registered.
  static const std::regex inRuns("Die Zeilen werden in (\\d+) Teilen sortiert und zusammengef\x81hrt\\.\n");
  std::smatch parts;
  ASSERT_TRUE(std::regex_search(runs.result.console, parts, inRuns));
  EXPECT_GT(std::stoi(parts[1]), 8);
  lirktest::ExpectSameFilesAndConsole(runs, memory);
}

const TiesRow TiesRows[] = {
    {"Table", {"-E"}},
    {"TableSavedWithSideFile", {"-E", "-W", "-qa"}},
    {"TableShownWithSuccessor", {"-E", "-w+"}},
    {"TableDescending", {"-E", "-d", "-W"}},
    {"ColumnKey", {"-E", "-W", "-c3,0"}},
    {"ColumnKeyInByteOrder", {"-E", "-X", "-c2,0", "-W+"}},
    {"ColumnKeyDescendingShown", {"-E", "-d", "-c4,0", "-w"}},
    {"PatternKey", {"-E", "-yxy", "-W+"}},
    {"PatternKeyInByteOrder", {"-E", "-X", "-yxy", "-W"}},
    {"IgnoreStrings", {"-E", "-ia", "-W"}},
    {"IgnoreStringList", {"-E", "-X", "-ia", "-ix", "-i1", "-w"}},
    {"EveryLaterPass", {"-E", "-yxy", "-u", "-U1", "-V9", "-Qa", "-W+"}},
    {"KeysRepeatFromColumn", {"-E", "-C3,0", "-W"}},
    // Equal numbers in both cases and spelled with and without a blank:
    // case variants repeat each other, the spellings do not.
    {"NumbersIgnoringCaseSaved", {"-E", "-b", "-g", "-W"}},
    {"NumbersIgnoringCaseDescendingShown", {"-E", "-b", "-g", "-d", "-w+"}},
    {"TwoFilesJoined", {"-E", "-yxy", "-W", "-j2"}, 2},
    {"Records", {"-Z6,0", "-E", "-W"}, 1, true},
    {"RecordsDescendingShown", {"-Z6,0", "-E", "-d", "-w+"}, 1, true},
};

INSTANTIATE_TEST_SUITE_P(Switches, RunsTiesEqualMemory, ::testing::ValuesIn(TiesRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
