// Input larger than the memory budget, sorted in runs on disk: the same
// output, side files and console as the run in memory for a table of switch
// sets, switches that cannot work in runs refused before anything is
// written, temporary files gone at every end, a full disk reported.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <regex>
#include <string>
#include <vector>

#include "support/input_generator.h"
#include "support/lirk_runner.h"
#include "support/runs_comparison.h"

namespace {

using lirktest::Comparable;
using lirktest::Dice;
using lirktest::Inputs;
using lirktest::InRunsLine;
using lirktest::LineRules;
using lirktest::Outcome;
using lirktest::OutputNames;
using lirktest::Records;
using lirktest::RunBinary;
using lirktest::RunIn;
using lirktest::RunOptions;
using lirktest::RunResult;
using lirktest::TempDir;

// So small a budget that a few thousand lines make some twenty runs, and a
// merge round takes only two of them: several rounds.
const std::string SmallBudget = "--memory=24K";

// Lines that tie under many orders: few letters of both cases, umlauts the
// table rewrites, repeats, empty lines, trailing blanks, a pattern "xy".
std::string TextInput(unsigned seed, int lines) {
  LineRules rules;
  rules.rollBelow = 20;
  rules.fixedBelow = 1;
  rules.repeatBelow = 4;
  rules.fresh = [](Dice& dice, unsigned roll, int) {
    static const char* const letters[] = {"a", "A",    "b",    "B",  "x",  "y", "xy",
                                          " ", "\x84", "\x94", "ae", "oe", "1", "\t"};
    std::string line;
    const unsigned length = dice.Below(14);
    for (unsigned j = 0; j < length; ++j) line += dice.Pick(letters);
    if (roll == 5) line += "  ";
    return line;
  };
  rules.crLfEvery = 97;
  return lirktest::GeneratedLines(seed, lines, rules);
}

struct SwitchRow {
  const char* name;
  std::vector<std::string> args;  ///< the input files and out.txt are added
  int inputs = 1;
  bool records = false;
};

void PrintTo(const SwitchRow& row, std::ostream* os) { *os << row.name; }

class RunsEqualMemory : public ::testing::TestWithParam<SwitchRow> {};

TEST_P(RunsEqualMemory, SameFilesAndConsole) {
  const SwitchRow& row = GetParam();
  Inputs inputs;
  for (int i = 0; i < row.inputs; ++i) {
    const std::string name = "in" + std::to_string(i) + ".txt";
    inputs.emplace_back(name, row.records ? Records(11 + i, 8000, 8) : TextInput(5 + i, 4000));
  }
  lirktest::ExpectRunsEqualMemory(row.args, inputs, SmallBudget);
}

const SwitchRow SwitchRows[] = {
    {"LexicalWithTable", {}},
    {"Quiet", {"-v"}},
    {"ByteOrder", {"-v", "-X"}},
    {"Descending", {"-v", "-d"}},
    {"DescendingVerbose", {"-d"}},
    {"KeyFromColumn", {"-v", "-c4,0"}},
    {"KeyFromColumnLimited", {"-v", "-c3,9"}},
    {"KeyBehindPattern", {"-v", "-yxy"}},
    {"KeyPastIgnoreStrings", {"-v", "-ia"}},
    {"DeleteEmpty", {"-e"}},
    {"RepeatsInByteOrder", {"-E", "-X"}},
    {"RepeatsSavedWithSuccessor", {"-v", "-E", "-X", "-W+"}},
    {"RepeatsShown", {"-v", "-E", "-X", "-w"}},
    // Lines shown on the console still make the deleted-lines file that -W names.
    {"RepeatsShownAndSaved", {"-v", "-E", "-X", "-W", "-w"}},
    {"WithoutPatternShownAndSaved", {"-v", "-pxy", "-W", "-w"}},
    {"ContainedLines", {"-v", "-u"}},
    {"ContainedDescending", {"-v", "-u", "-d"}},
    {"LengthFilters", {"-U3", "-V9"}},
    {"LengthFiltersSaved", {"-v", "-U3", "-W"}},
    {"WithoutPatternDeleted", {"-pxy"}},
    {"WithPatternDeletedShownWithSuccessor", {"-v", "-Pxy", "-w+"}},
    {"WithPatternDeletedSaved", {"-v", "-Pb", "-W", "-U2"}},
    {"SideFileWithout", {"-qxy"}},
    {"SideFileWithSavedAndDescending", {"-v", "-Qa", "-W", "-d"}},
    {"EveryPassSaved", {"-v", "-PB", "-U1", "-u", "-Qxy", "-W+"}},
    {"Reversed", {"-v", "-r"}},
    {"ReversedVerbose", {"-r"}},
    {"Unsorted", {"-x"}},
    {"UnsortedRepeats", {"-v", "-N"}},
    {"DosLineEnds", {"-v", "-OD"}},
    {"MacLineEndsDescending", {"-v", "-OM", "-d"}},
    {"TwoFilesJoined", {"-j2"}, 2},
    {"HeaderLinesSkipped", {"-v", "-h3"}},
    {"TrimmedLines", {"-v", "-t"}},
    {"CharacterRemoved", {"-sa"}},
    {"CharacterReplaced", {"-v", "-Sab", "-d"}},
    {"Records", {"-v", "-Z8,0"}, 1, true},
    {"RecordsDescending", {"-v", "-Z8,0", "-d"}, 1, true},
};

INSTANTIATE_TEST_SUITE_P(Switches, RunsEqualMemory, ::testing::ValuesIn(SwitchRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Parts large enough to be written on several threads and cut into key
// ranges, which the final merge takes on a thread each.
TEST(Runs, LargePartsMergeOnAllThreadsToTheSameResult) {
  const Inputs inputs = {{"in0.txt", TextInput(21, 400000)}};
  for (const std::vector<std::string>& switches : {std::vector<std::string>{"-v"},
                                                   {"-v", "-X"},
                                                   {"-v", "-d"},
                                                   {"-v", "-u", "-W"},
                                                   {"-v", "-c3,0"},
                                                   {"-v", "-A"}}) {
    const Outcome memory = RunIn(switches, inputs, "");
    const Outcome runs = RunIn(switches, inputs, "--memory=8M");
    EXPECT_EQ(runs.result.status, 0);
    for (std::size_t i = 0; i < memory.files.size(); ++i) {
      EXPECT_TRUE(runs.files[i] == memory.files[i]) << OutputNames[i] << " differs with " << switches.back();
    }
    EXPECT_EQ(runs.result.console, memory.result.console);
  }
}

// Lines longer than a part among short ones: the part grows to hold each,
// and the parts behind it, read with the grown buffer alone, give the same
// result as the parts read ahead into a second buffer before it.
TEST(Runs, LongLinesGrowThePartsToTheSameResult) {
  std::string input;
  for (int i = 0; i < 6; ++i) {
    input += TextInput(30 + i, 600);
    input += std::string(6000 + 700 * i, static_cast<char>('a' + i)) + "\n";
  }
  const Inputs inputs = {{"in0.txt", input}};
  for (const std::vector<std::string>& switches : {std::vector<std::string>{"-v"}, {"-v", "-d", "-E", "-X"}}) {
    const Outcome memory = RunIn(switches, inputs, "");
    const Outcome runs = RunIn(switches, inputs, SmallBudget);
    EXPECT_EQ(runs.result.status, 0) << lirktest::Visible(runs.result.console);
    for (std::size_t i = 0; i < memory.files.size(); ++i) {
      EXPECT_TRUE(runs.files[i] == memory.files[i]) << OutputNames[i] << " differs with " << switches.back();
    }
    EXPECT_EQ(lirktest::Visible(Comparable(runs.result.console)), lirktest::Visible(Comparable(memory.result.console)));
  }
}

TEST(Runs, VerboseRunSaysItSortsInRuns) {
  TempDir dir;
  dir.Write("in.txt", TextInput(1, 3000));
  RunOptions options;
  options.closedInput = true;
  const RunResult result = RunBinary(dir, {SmallBudget, "in.txt", "out.txt"}, "", options);
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(std::regex_search(result.console, std::regex(InRunsLine))) << lirktest::Visible(result.console);
}

TEST(Runs, EnvironmentGivesTheBudgetAndTheOptionWins) {
  TempDir dir;
  dir.Write("in.txt", TextInput(1, 3000));
  RunOptions options;
  options.closedInput = true;
  setenv("LIRK_MEMORY", "24K", 1);
  const RunResult small = RunBinary(dir, {"in.txt", "small.txt"}, "", options);
  const RunResult large = RunBinary(dir, {"--memory=1G", "in.txt", "large.txt"}, "", options);
  setenv("LIRK_MEMORY", "lots", 1);
  const RunResult invalid = RunBinary(dir, {"in.txt", "invalid.txt"}, "", options);
  unsetenv("LIRK_MEMORY");
  EXPECT_TRUE(std::regex_search(small.console, std::regex(InRunsLine)));
  EXPECT_FALSE(std::regex_search(large.console, std::regex(InRunsLine)));
  EXPECT_EQ(invalid.status, 1);
  EXPECT_EQ(dir.Read("small.txt"), dir.Read("large.txt"));
  EXPECT_FALSE(dir.Exists("invalid.txt"));
}

int EntriesIn(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  int count = 0;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") ++count;
  }
  closedir(dir);
  return count;
}

TEST(RunsTempFiles, LeaveNothingAfterANormalEndOrAnError) {
  TempDir dir;
  TempDir temp;
  dir.Write("in.txt", TextInput(4, 3000));
  RunOptions options;
  options.closedInput = true;
  const std::string folder = "--temp-dir=" + temp.path();
  EXPECT_EQ(RunBinary(dir, {"-v", SmallBudget, folder, "-d", "-u", "in.txt", "out.txt"}, "", options).status, 0);
  EXPECT_EQ(EntriesIn(temp.path()), 0);
  // A missing second file among joined files ends the run, at the user's
  // word, after the first is in runs.
  options.closedInput = false;
  EXPECT_EQ(RunBinary(dir, {SmallBudget, folder, "-j2", "in.txt", "missing.txt", "out2.txt"}, "a\n", options).status,
            1);
  EXPECT_EQ(EntriesIn(temp.path()), 0);
  EXPECT_FALSE(dir.Exists("out2.txt"));
}

TEST(RunsTempFiles, MissingFolderIsReported) {
  TempDir dir;
  dir.Write("in.txt", TextInput(4, 3000));
  dir.Write("out.txt", "old\n");
  RunOptions options;
  options.closedInput = true;
  const RunResult result =
      RunBinary(dir, {"-v", SmallBudget, "--temp-dir=" + dir.At("none"), "in.txt", "out.txt"}, "", options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(lirktest::Visible(result.console),
            lirktest::Visible("Im Ordner " + dir.At("none") +
                              " konnte keine Hilfsdatei angelegt werden.\nBeende Programm.\n"));
  EXPECT_EQ(dir.Read("out.txt"), "old\n");
}

// The runs are written while the input is read: a signal then ends the run
// with no temporary file left and no output.
TEST(RunsTempFiles, LeaveNothingAfterAnInterruptOrATermination) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    TempDir dir;
    TempDir temp;
    // Large enough that the run is still busy when the signal comes.
    std::string big;
    for (int i = 0; i < 40; ++i) big += TextInput(100 + i, 20000);
    dir.Write("in.txt", big);
    RunOptions options;
    options.closedInput = true;
    lirktest::LirkProcess process(dir, {"-v", "--memory=64K", "--temp-dir=" + temp.path(), "in.txt", "out.txt"},
                                  options);
    // The first runs exist as open descriptors before the signal comes.
    usleep(150 * 1000);
    ASSERT_TRUE(process.Running()) << "the run ended before the signal";
    process.Signal(signal);
    process.Wait();
    EXPECT_EQ(EntriesIn(temp.path()), 0) << signal;
    EXPECT_FALSE(dir.Exists("out.txt")) << signal;
  }
}

// A full disk while the runs are written: the clear message, status 1 and
// the output as it was.
TEST(RunsTempFiles, FullDiskEndsWithStatusOneAndTheTargetUntouched) {
  TempDir dir;
  std::string input = TextInput(9, 20000);
  dir.Write("in.txt", input);
  dir.Write("out.txt", "old\n");
  RunOptions options;
  options.closedInput = true;
  options.fileSizeLimit = 16 << 10;
  const RunResult result =
      RunBinary(dir, {"-v", "--memory=1M", "--temp-dir=" + dir.path(), "in.txt", "out.txt"}, "", options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(lirktest::Visible(result.console),
            lirktest::Visible("Die Hilfsdatei im Ordner " + dir.path() +
                              " konnte nicht geschrieben werden.\nBeende Programm.\n"));
  EXPECT_EQ(dir.Read("out.txt"), "old\n");
  EXPECT_EQ(lirktest::TemporaryFiles(dir), std::vector<std::string>{});
}

}  // namespace
