// Runs lirk once in memory and once in runs on disk on the same inputs and
// compares output, side files and console, the parts that must agree.
#include "support/runs_comparison.h"

#include <gtest/gtest.h>

#include <regex>

namespace lirktest {

std::string Collation() { return ReadBytes(std::string(LIRK_SOURCE_DIR) + "/tables/de-din2-cp437.chr"); }

// Progress is three characters before the percent sign and a carriage return, so both " 42%\r" and
// "100%\r" are cut out. The line on the runs is cut from either console, which leaves the rest to
// be compared as one text.
std::string Comparable(const std::string& console) {
  static const std::regex progress("[ 0-9]{2}[0-9]%\r");
  static const std::regex inRuns(InRunsLine);
  return std::regex_replace(std::regex_replace(console, progress, ""), inRuns, "");
}

Outcome RunWithFiles(const std::vector<std::string>& args, const Inputs& inputs) {
  TempDir dir;
  for (const auto& [name, bytes] : inputs) dir.Write(name, bytes);
  RunOptions options;
  options.collation = Collation();
  options.closedInput = true;
  Outcome outcome;
  outcome.result = RunBinary(dir, args, "", options);
  // A missing file still takes its place in the list, so index i means the same name in both
  // outcomes, and a file that only one run wrote shows up as a difference.
  for (const char* name : OutputNames) outcome.files.push_back(dir.Exists(name) ? dir.Read(name) : kAbsent);
  EXPECT_EQ(TemporaryFiles(dir), std::vector<std::string>{});
  return outcome;
}

Outcome RunIn(const std::vector<std::string>& switches, const Inputs& inputs, const std::string& budget) {
  std::vector<std::string> args;
  if (!budget.empty()) args.push_back(budget);
  args.insert(args.end(), switches.begin(), switches.end());
  for (const auto& input : inputs) args.push_back(input.first);
  args.push_back("out.txt");
  return RunWithFiles(args, inputs);
}

void ExpectSameFilesAndConsole(const Outcome& runs, const Outcome& memory) {
  // Comparing inside EXPECT_TRUE keeps the bytes of a differing file out of the failure message,
  // which gives just its name.
  for (std::size_t i = 0; i < memory.files.size(); ++i) {
    EXPECT_TRUE(runs.files[i] == memory.files[i]) << OutputNames[i] << " differs";
  }
  EXPECT_EQ(Visible(Comparable(runs.result.console)), Visible(Comparable(memory.result.console)));
  EXPECT_EQ(runs.result.errors, "");
}

void ExpectRunsEqualMemory(const std::vector<std::string>& switches, const Inputs& inputs, const std::string& budget) {
  // The empty budget adds no argument, so the two command lines differ in nothing but the budget.
  const Outcome memory = RunIn(switches, inputs, "");
  const Outcome runs = RunIn(switches, inputs, budget);
  EXPECT_EQ(memory.result.status, 0) << Visible(memory.result.console);
  EXPECT_EQ(runs.result.status, memory.result.status);
  bool verbose = true;
  for (const std::string& arg : switches) verbose = verbose && arg != "-v";
  // A verbose run says that it sorted in runs.
  if (verbose) {
    // This searches the raw console, because Comparable would already have removed the line.
    EXPECT_TRUE(std::regex_search(runs.result.console, std::regex(InRunsLine)));
  }
  ExpectSameFilesAndConsole(runs, memory);
}

}  // namespace lirktest
