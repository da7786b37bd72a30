// A range (-f, -l) in runs on disk: the lines before and after it keep their
// places and the files and the console are those of the run in memory, with
// the bounds inside the first part, on the lines where parts meet, beyond the
// end, across joined files, on header lines, and with the switches that work
// on the range.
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
using lirktest::InRunsLine;
using lirktest::LineRules;
using lirktest::Outcome;
using lirktest::Records;
using lirktest::RunBinary;
using lirktest::RunOptions;
using lirktest::RunResult;
using lirktest::TempDir;

// A part holds at least 1024 bytes: under this budget a part of lines of
// eight bytes holds 128 lines, so parts meet behind lines 128, 256 and so
// on, 4000 lines make some thirty runs and a merge round takes two.
const std::string TinyBudget = "--memory=1K";
constexpr int LinesPerPart = 128;
constexpr int InputLines = 4000;

// Lines of seven bytes and a line feed that tie under many orders: few
// letters of both cases, an umlaut the table rewrites, a pattern "xy",
// repeats, and lines of blanks and tabs that -t empties.
std::string FixedLines(unsigned seed, int lines) {
  LineRules rules;
  rules.rollBelow = 16;
  rules.fixedBelow = 1;
  rules.fixedText = " \t \t  \t";
  rules.repeatBelow = 4;
  rules.fresh = [](Dice& dice, unsigned roll, int) {
    static const char letters[] = {'a', 'A', 'b', 'B', 'x', 'y', ' ', '\x84', '1'};
    std::string line;
    for (int j = 0; j < 7; ++j) line += dice.Pick(letters);
    if (roll == 4) line.replace(2, 2, "xy");
    return line;
  };
  return lirktest::GeneratedLines(seed, lines, rules);
}

struct RangeRow {
  const char* name;
  std::vector<std::string> args;  ///< the input files and out.txt are added
  int inputs = 1;
  bool records = false;
  int status = 0;
};

void PrintTo(const RangeRow& row, std::ostream* os) { *os << row.name; }

Outcome RunIn(const RangeRow& row, const std::string& budget) {
  Inputs inputs;
  for (int i = 0; i < row.inputs; ++i) {
    const std::string name = "in" + std::to_string(i) + ".txt";
    inputs.emplace_back(name, row.records ? Records(11 + i, InputLines, 8) : FixedLines(5 + i, InputLines));
  }
  return lirktest::RunIn(row.args, inputs, budget);
}

class RangeInRunsEqualsMemory : public ::testing::TestWithParam<RangeRow> {};

TEST_P(RangeInRunsEqualsMemory, SameFilesAndConsole) {
  const RangeRow& row = GetParam();
  const Outcome memory = RunIn(row, "");
  const Outcome runs = RunIn(row, TinyBudget);
  EXPECT_EQ(memory.result.status, row.status) << lirktest::Visible(memory.result.console);
  EXPECT_EQ(runs.result.status, memory.result.status);
  lirktest::ExpectSameFilesAndConsole(runs, memory);
}

const std::string PartEnd = std::to_string(LinesPerPart);
const std::string BeforePartEnd = std::to_string(LinesPerPart - 1);
const std::string PartStart = std::to_string(LinesPerPart + 1);
const std::string LastLine = std::to_string(InputLines);
const std::string BehindEnd = std::to_string(InputLines + 1);

const RangeRow RangeRows[] = {
    {"FirstInsideFirstPart", {"-f50"}},
    {"FirstOnLastLineOfPart", {"-f" + PartEnd}},
    {"FirstOnFirstLineOfPart", {"-f" + PartStart}},
    {"LastBeforeLastLineOfPart", {"-l" + BeforePartEnd}},
    {"LastOnLastLineOfPart", {"-l" + PartEnd}},
    {"LastOnFirstLineOfPart", {"-l" + PartStart}},
    {"BothInsideFirstPart", {"-f10", "-l100"}},
    {"BothOnPartEnds", {"-f" + PartStart, "-l" + std::to_string(8 * LinesPerPart)}},
    {"LastGivenBeforeFirst", {"-l3000", "-f1000"}},
    {"FirstGivenBehindLast", {"-f3000", "-l1000"}},
    {"OneLine", {"-f1000", "-l1000"}},
    {"QuietBothBounds", {"-v", "-f700", "-l3100"}},
    {"FirstOnLastLine", {"-f" + LastLine}},
    {"FirstBehindTheEndLeavesNoRange", {"-v", "-f" + BehindEnd}},
    {"FirstFarBehindTheEnd", {"-f9000"}, 1, false, 1},
    {"LastOnLastLine", {"-l" + LastLine}},
    {"LastBehindTheEnd", {"-l9000"}},
    {"Descending", {"-d", "-f" + PartStart, "-l3000"}},
    {"DescendingTrimmedEmptyLines", {"-v", "-d", "-t", "-f100", "-l" + PartEnd}},
    {"RepeatsDeleted", {"-E", "-X", "-f" + PartEnd, "-l3000"}},
    {"RepeatsSavedWithSuccessor", {"-v", "-E", "-X", "-W+", "-l" + PartStart}},
    {"RepeatsAmongEqualKeysWithTheTable", {"-v", "-E", "-W+", "-f" + PartStart, "-l3000"}},
    {"EmptyLinesDeleted", {"-e", "-t", "-f" + PartStart, "-l2000"}},
    {"WithoutPatternShownWithSuccessor", {"-v", "-pxy", "-w+", "-f" + PartStart, "-l2000"}},
    {"WithoutPatternSuccessorInNextPart", {"-pxy", "-W+", "-l" + PartEnd}},
    {"WithPatternSavedWithSuccessor", {"-Pa", "-W+", "-f20", "-l" + BeforePartEnd}},
    {"ShortLinesSavedWithSuccessor", {"-v", "-t", "-U3", "-W+", "-f100", "-l2000"}},
    {"ContainedLines", {"-u", "-W", "-f" + PartStart, "-l3000"}},
    {"SideFileWithout", {"-qxy", "-t", "-f" + PartStart, "-l3000"}},
    {"SideFileWithSavedDescending", {"-v", "-Qa", "-W+", "-d", "-l" + PartEnd}},
    {"EveryPassSaved", {"-v", "-PB", "-U1", "-u", "-Qxy", "-W+", "-f300", "-l3500"}},
    {"CharacterReplaced", {"-Sab", "-f" + PartStart, "-l3000"}},
    {"CharacterRemovedDescending", {"-v", "-sa", "-d", "-f100"}},
    {"Reversed", {"-r", "-f" + PartStart, "-l3000"}},
    {"Unsorted", {"-x", "-f" + PartStart}},
    {"KeyFromColumn", {"-v", "-c3,0", "-f100", "-l3000"}},
    {"KeyBehindPattern", {"-v", "-yxy", "-f100", "-l3000"}},
    {"ByteOrder", {"-v", "-X", "-l" + PartEnd}},
    {"DosLineEnds", {"-v", "-OD", "-f" + PartStart, "-l3000"}},
    {"MacLineEndsDescending", {"-v", "-OM", "-d", "-f100"}},
    {"Appended", {"-v", "-A", "-f" + PartStart, "-l3000"}},
    {"JoinedAcrossTheFiles", {"-j2", "-f3000", "-l5000"}, 2},
    {"JoinedFromTheSecondFile", {"-v", "-j2", "-f" + BehindEnd, "-l7000"}, 2},
    {"JoinedLastInTheFirstFile", {"-j2", "-l" + LastLine}, 2},
    {"HeaderLinesInsideTheRange", {"-h3", "-f" + PartStart, "-l3000"}},
    {"FirstOnAHeaderLine", {"-v", "-h3", "-f2", "-l2000"}},
    {"LastOnAHeaderLineOfTheSecondFile", {"-v", "-j2", "-h0,2", "-f100", "-l" + BehindEnd}, 2},
    {"FirstOnAHeaderLineOfTheSecondFile", {"-v", "-j2", "-h0,2", "-W", "-f" + std::to_string(InputLines + 2)}, 2},
    {"FirstOnAHeaderLineAllDeletedWithSuccessor",
     {"-j2", "-h0,3", "-pZ", "-W+", "-d", "-f" + std::to_string(InputLines + 2), "-l" + std::to_string(InputLines + 5)},
     2},
    {"FirstOnAHeaderLineLastLapsing",
     {"-j2", "-h1,300", "-ia", "-qa", "-f" + std::to_string(InputLines + 2), "-l7800"},
     2},
    {"LastLapsesBehindTheHeaderLines", {"-h3", "-l" + std::to_string(InputLines - 2)}},
    {"LapsedLinesAcrossPartsKeepTheirKeys", {"-v", "-j2", "-h200,200", "-ia", "-l7700"}, 2},
    {"LapsedLinesDeletedWithSuccessors", {"-j2", "-h200,200", "-pxy", "-W+", "-d", "-l7700"}, 2},
    {"LapsedLinesWithDosLineEnds", {"-OD", "-h3", "-Sa:", "-l" + std::to_string(InputLines - 2)}},
    {"LapsedLinesWithMacLineEnds", {"-v", "-OM", "-h3", "-t", "-l" + std::to_string(InputLines - 2)}},
    {"LapsedRecords", {"-v", "-Z8,0", "-h300", "-l3800"}, 1, true},
    {"Records", {"-v", "-Z8,0", "-f" + PartStart, "-l3000"}, 1, true},
    {"RecordsDescending", {"-v", "-Z8,0", "-d", "-l" + PartEnd}, 1, true},
};

INSTANTIATE_TEST_SUITE_P(Bounds, RangeInRunsEqualsMemory, ::testing::ValuesIn(RangeRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A verbose run with a range says that it sorted in runs: the range went
// through them.
TEST(RangeInRuns, SortsTheRangeInRuns) {
  const Outcome runs = RunIn({"", {"-f" + PartStart, "-l3000"}}, TinyBudget);
  EXPECT_EQ(runs.result.status, 0);
  EXPECT_TRUE(std::regex_search(runs.result.console, std::regex(InRunsLine))) << lirktest::Visible(runs.result.console);
}

// Parts large enough to be cut into key ranges merged on all threads, the
// output written in place between the lines before and after the range.
TEST(RangeInRuns, LargePartsMergeOnAllThreadsBetweenTheLinesOutside) {
  for (const std::vector<std::string>& switches : {std::vector<std::string>{"-v", "-f30000", "-l370000"},
                                                   {"-v", "-A", "-f30000", "-l370000"},
                                                   {"-v", "-d", "-l390000"}}) {
    TempDir dir;
    dir.Write("in.txt", FixedLines(21, 400000));
    RunOptions options;
    options.closedInput = true;
    std::vector<std::string> args = switches;
    args.push_back("in.txt");
    const auto run = [&](const std::string& budget, const std::string& out) {
      std::vector<std::string> all = args;
      all.insert(all.begin(), budget);
      all.push_back(out);
      return RunBinary(dir, all, "", options);
    };
    const RunResult memory = run("--memory=1G", "memory.txt");
    const RunResult runs = run("--memory=8M", "runs.txt");
    EXPECT_EQ(runs.status, 0);
    EXPECT_TRUE(dir.Read("runs.txt") == dir.Read("memory.txt")) << switches.back();
    EXPECT_EQ(std::regex_replace(runs.console, std::regex("runs\\.txt"), "memory.txt"), memory.console);
  }
}

// A full disk while the lines before the range are set apart: the message
// of the temporary file, status 1, and the output as it was.
TEST(RangeInRuns, FullDiskForTheLinesOutsideEndsWithTheTargetUntouched) {
  TempDir dir;
  dir.Write("in.txt", FixedLines(9, 20000));
  dir.Write("out.txt", "old\n");
  RunOptions options;
  options.closedInput = true;
  options.fileSizeLimit = 16 << 10;
  const RunResult result =
      RunBinary(dir, {"-v", "--memory=1M", "--temp-dir=" + dir.path(), "-f19990", "in.txt", "out.txt"}, "", options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(lirktest::Visible(result.console),
            lirktest::Visible("Die Hilfsdatei im Ordner " + dir.path() +
                              " konnte nicht geschrieben werden.\nBeende Programm.\n"));
  EXPECT_EQ(dir.Read("out.txt"), "old\n");
  EXPECT_EQ(lirktest::TemporaryFiles(dir), std::vector<std::string>{});
}

}  // namespace
