// Nothing a run writes is lost or mixed up, whatever ends it: closed
// standard streams, a temporary file that fails late, signals and kills at
// any moment of the final write, a signal ignored from the start, and a
// result with no line left.
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/lirk_runner.h"
#include "support/shell_run.h"

namespace {

namespace fs = std::filesystem;
using lirktest::RunOptions;
using lirktest::TempDir;

const std::string kShellPath = "/usr/bin:/bin";
const std::string kOld = "RESULT OF YESTERDAY\n";
const std::string kTempFailed = "Die Hilfsdatei im Ordner tmp konnte nicht geschrieben werden.\nBeende Programm.\n";

// Lines of a few numbers in shuffled order, many of them twice, every third
// with the pattern "Ab".
std::string Shuffled(long lines, long numbers) {
  std::string text;
  unsigned long state = 12345;
  for (long i = 0; i < lines; ++i) {
    state = state * 6364136223846793005UL + 1442695040888963407UL;
    const std::string number = std::to_string(1000000 + (state >> 33) % numbers);
    text += "line " + number + (i % 3 == 0 ? " Ab\n" : " xx\n");
  }
  return text;
}

// About 6 MB: larger than a budget of 1M, so it is sorted in runs.
const std::string& Large() {
  static const std::string text = Shuffled(400000, 300000);
  return text;
}

// A folder with ./lirk and the temporary folder tmp of --temp-dir=tmp.
void Prepare(const TempDir& dir) {
  fs::create_symlink(LIRK_BINARY, dir.At("lirk"));
  fs::create_directory(dir.At("tmp"));
}

// The names a run must not leave: temporary files beside the targets, and
// anything in its temporary folder.
std::vector<std::string> Leftovers(const TempDir& dir) {
  std::vector<std::string> left = lirktest::TemporaryFiles(dir);
  if (fs::exists(dir.At("tmp")))
    for (const auto& entry : fs::directory_iterator(dir.At("tmp"))) left.push_back(entry.path().string());
  return left;
}

// ---------------------------------------------------------------------------
// Started with standard input, output or error closed, the run's own files
// never take their numbers: the result holds the lines alone.

struct ClosedCase {
  const char* name;
  std::string command;    ///< run by /bin/sh in the folder of f.txt
  std::string reference;  ///< the same run with every stream open
  std::string result;     ///< the file the result goes to
};

void PrintTo(const ClosedCase& row, std::ostream* os) { *os << row.name; }

class ClosedStream : public ::testing::TestWithParam<ClosedCase> {};

TEST_P(ClosedStream, ResultHoldsTheLinesAlone) {
  const ClosedCase& row = GetParam();
  TempDir dir;
  Prepare(dir);
  dir.Write("f.txt", Shuffled(30000, 20000));
  dir.Write("g.txt", Shuffled(30000, 20000));
  const lirktest::ShellRun reference = lirktest::RunShell(dir.path(), row.reference, kShellPath);
  ASSERT_EQ(reference.status, 0) << reference.console;
  const lirktest::ShellRun run = lirktest::RunShell(dir.path(), row.command, kShellPath);
  EXPECT_EQ(run.status, 0) << run.console << run.errors;
  const std::string result = dir.Read(row.result);
  EXPECT_EQ(result.find("Lirk v2005"), std::string::npos) << "the console went into " << row.result;
  EXPECT_TRUE(result == dir.Read("ref.txt")) << row.result << ": " << result.size() << " bytes";
  EXPECT_EQ(Leftovers(dir), std::vector<std::string>{});
}

// clang-format off
const ClosedCase kClosedCases[] = {
    {"OutputOverInputInRuns", "./lirk -o --memory=256K --temp-dir=tmp f.txt >&-", "./lirk -v g.txt ref.txt", "f.txt"},
    {"OutputOverInputInMemory", "./lirk -o f.txt >&-", "./lirk -v g.txt ref.txt", "f.txt"},
    {"OutputToNewFileInRuns", "./lirk --memory=256K --temp-dir=tmp f.txt s.out >&-", "./lirk -v g.txt ref.txt", "s.out"},
    {"ErrorWithResultOnStandardOutputInRuns", "./lirk --memory=256K --temp-dir=tmp f.txt - 2>&- > s.out",
     "./lirk -v g.txt ref.txt", "s.out"},
    {"ErrorWithResultOnStandardOutputInMemory", "./lirk f.txt - 2>&- > s.out", "./lirk -v g.txt ref.txt", "s.out"},
    {"InputClosedInRuns", "./lirk -o --memory=256K --temp-dir=tmp f.txt <&-", "./lirk -v g.txt ref.txt", "f.txt"},
    {"AllThreeClosedInRuns", "./lirk -o --memory=256K --temp-dir=tmp f.txt <&- >&- 2>&-", "./lirk -v g.txt ref.txt",
     "f.txt"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, ClosedStream, ::testing::ValuesIn(kClosedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A temporary file that fails in the merge (a file size limit, a full
// temporary folder) ends the run before any target is opened: each keeps
// its old bytes. The targets have a second name, so they would be written
// in place; a replaced target is kept as well.

struct LateCase {
  const char* name;
  std::vector<std::string> switches;
  std::vector<std::string> targets;  ///< existing before the run, with kOld
  bool linked = true;                ///< each target has a second name
  bool table = false;                ///< a collation table beside the program
  std::string console = kTempFailed;
};

void PrintTo(const LateCase& row, std::ostream* os) { *os << row.name; }

// A budget that takes the input in a dozen parts: their runs are merged
// in one round.
std::vector<std::string> LateArgs(const LateCase& row) {
  std::vector<std::string> args = {"-v", "--memory=3M", "--temp-dir=tmp"};
  args.insert(args.end(), row.switches.begin(), row.switches.end());
  args.insert(args.end(), {"in.txt", "out.txt"});
  return args;
}

void WriteTargets(const TempDir& dir, const LateCase& row) {
  for (const std::string& target : row.targets) {
    dir.Write(target, kOld);
    if (row.linked) fs::create_hard_link(dir.At(target), dir.At(target + ".link"));
  }
}

void ExpectTargetsKept(const TempDir& dir, const LateCase& row) {
  for (const std::string& target : row.targets) EXPECT_EQ(dir.Read(target), kOld) << target;
  EXPECT_EQ(Leftovers(dir), std::vector<std::string>{});
}

class LateTemporaryFailure : public ::testing::TestWithParam<LateCase> {};

TEST_P(LateTemporaryFailure, FileSizeLimitKeepsEveryTarget) {
  const LateCase& row = GetParam();
  TempDir dir;
  Prepare(dir);
  dir.Write("in.txt", Large());
  WriteTargets(dir, row);
  RunOptions options;
  // The runs of the parts fit, the gathered result of the merge does not.
  options.fileSizeLimit = 3000 << 10;
  if (row.table) options.collation = "\x84 ae\n";
  const lirktest::RunResult result = lirktest::RunBinary(dir, LateArgs(row), "", options);
  EXPECT_EQ(result.console, row.console);
  EXPECT_EQ(result.status, 1);
  ExpectTargetsKept(dir, row);
}

// clang-format off
const LateCase kLateCases[] = {
    {"Repeats", {"-E"}, {"out.txt"}},
    {"Descending", {"-d"}, {"out.txt"}},
    {"Contained", {"-u"}, {"out.txt"}},
    {"MinimumLength", {"-U5"}, {"out.txt"}},
    {"RepeatsSaved", {"-E", "-W"}, {"out.txt", "out.txt.dbl"}},
    {"RepeatsThroughATable", {"-E"}, {"out.txt"}, true, true},
    {"SideFile", {"-qAb"}, {"out.txt", "out.txt.ohne"}},
    // Replaced through temporary files, the targets are kept also when the
    // limit stops the first of them.
    {"ReplacedTargets", {"-E", "-W", "-qAb"}, {"out.txt", "out.txt.dbl", "out.txt.ohne"}, false, false,
     "Die Datei out.txt.dbl konnte nicht gespeichert werden.\n"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, LateTemporaryFailure, ::testing::ValuesIn(kLateCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A temporary folder of its own, where one can be mounted, that the runs
// fit in and the merge fills: every line four times, each deleted one saved
// with its successor, gathers more than the runs hold.
TEST(FullTemporaryFolder, FilledInTheMergeKeepsEveryTarget) {
  TempDir dir;
  Prepare(dir);
  if (mount("tmpfs", dir.At("tmp").c_str(), "tmpfs", 0, "size=9m") != 0)
    GTEST_SKIP() << "no small file system can be mounted here (needs the right to mount)";
  std::string input;
  for (long i = 0; i < 400000; ++i) {
    const long n = (i * 7919) % 400000 / 4;
    input += "line " + std::to_string(1000000 + n) + (n % 3 == 0 ? " Ab\n" : " xx\n");
  }
  dir.Write("in.txt", input);
  const LateCase row{"Repeats", {"-E", "-W+"}, {"out.txt", "out.txt.dbl"}};
  WriteTargets(dir, row);
  const lirktest::RunResult result = lirktest::RunBinary(dir, LateArgs(row));
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir.At("tmp"))) left.push_back(entry.path().string());
  umount(dir.At("tmp").c_str());
  EXPECT_EQ(result.console, kTempFailed);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(left, std::vector<std::string>{});
  ExpectTargetsKept(dir, row);
}

// ---------------------------------------------------------------------------
// A signal at any moment of a run leaves each target with its old bytes or
// its complete new bytes (an appended file: its old bytes, or them and the
// complete new ones), no temporary file beside it and nothing in the
// temporary folder. The moments spread over the later part of the time a
// whole run takes; which part of the run each one meets is left to the
// machine, and every outcome is checked.

struct MomentCase {
  const char* name;
  int signal;
  bool runs;    ///< sorted in runs on disk
  bool append;  ///< -A
};

void PrintTo(const MomentCase& row, std::ostream* os) { *os << row.name; }

constexpr int kMoments = 10;
const std::vector<std::string> kTargets = {"out.txt", "out.txt.ohne", "out.txt.dbl"};

std::vector<std::string> MomentArgs(const MomentCase& row) {
  std::vector<std::string> args = {"-v", "-E", "-W", "-qAb"};
  if (row.runs) args.insert(args.end(), {"--memory=1M", "--temp-dir=tmp"});
  if (row.append) args.push_back("-A");
  args.insert(args.end(), {"in.txt", "out.txt"});
  return args;
}

// The new bytes of each target, from a run that nothing ends, and how long it took.
std::map<std::string, std::string> NewBytes(const MomentCase& row, std::chrono::microseconds* took) {
  TempDir dir;
  Prepare(dir);
  dir.Write("in.txt", Large());
  const auto start = std::chrono::steady_clock::now();
  const lirktest::RunResult result = lirktest::RunBinary(dir, MomentArgs(row));
  *took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_EQ(result.status, 0) << result.console;
  std::map<std::string, std::string> bytes;
  for (const std::string& target : kTargets) bytes[target] = dir.Read(target);
  return bytes;
}

// The deleted-lines file is written anew also under -A.
bool Appended(const MomentCase& row, const std::string& target) { return row.append && target != "out.txt.dbl"; }

class SignalAtAnyMoment : public ::testing::TestWithParam<MomentCase> {};

TEST_P(SignalAtAnyMoment, EachTargetOldOrWholeNew) {
  const MomentCase& row = GetParam();
  if (row.signal == SIGKILL && row.runs) {
    // Only a file made without a name outlives no kill; elsewhere the name
    // of the fallback can stay for the moment between making and removing.
    TempDir probe;
    const int fd = open(probe.path().c_str(), O_TMPFILE | O_RDWR, 0600);
    if (fd < 0) GTEST_SKIP() << "the file system of the temporary folder makes no file without a name";
    close(fd);
  }
  std::chrono::microseconds took{};
  const std::map<std::string, std::string> fresh = NewBytes(row, &took);
  for (int moment = 0; moment < kMoments; ++moment) {
    TempDir dir;
    Prepare(dir);
    dir.Write("in.txt", Large());
    for (const std::string& target : kTargets) dir.Write(target, kOld);
    lirktest::LirkProcess lirk(dir, MomentArgs(row));
    // From a third of the run's time to past its end: most of them meet
    // the merge and the final write.
    std::this_thread::sleep_for(took / 3 + took * 3 * moment / (4 * (kMoments - 1)));
    lirk.Signal(row.signal);
    const int status = lirk.Wait(60000);
    const std::string at = "at moment " + std::to_string(moment);
    for (const std::string& target : kTargets) {
      const std::string after = dir.Read(target);
      const std::string whole = Appended(row, target) ? kOld + fresh.at(target) : fresh.at(target);
      EXPECT_TRUE(after == kOld || after == whole) << target << " " << at << ": " << after.size() << " bytes";
      // A run that ended before the signal came has written everything.
      if (status == 0) {
        EXPECT_TRUE(after == whole) << target << " " << at;
      }
    }
    // A kill cannot remove the temporary file beside a target; nothing
    // else can stay behind.
    if (row.signal == SIGKILL) {
      EXPECT_TRUE(fs::is_empty(dir.At("tmp"))) << "the temporary folder " << at;
    } else {
      EXPECT_EQ(Leftovers(dir), std::vector<std::string>{}) << at;
    }
  }
}

// clang-format off
const MomentCase kMomentCases[] = {
    {"TerminateInMemory", SIGTERM, false, false},
    {"InterruptInMemory", SIGINT, false, false},
    {"TerminateInRuns", SIGTERM, true, false},
    {"InterruptInRuns", SIGINT, true, false},
    {"HangUpInRuns", SIGHUP, true, false},
    {"FileSizeSignalInRuns", SIGXFSZ, true, false},
    {"TerminateAppending", SIGTERM, true, true},
    {"InterruptAppendingInMemory", SIGINT, false, true},
    {"KillInRuns", SIGKILL, true, false},
    {"KillInMemory", SIGKILL, false, false},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, SignalAtAnyMoment, ::testing::ValuesIn(kMomentCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A file that cannot take the whole appended result is cut back to the
// bytes it had.
TEST(AppendFails, FileCutBackToItsOldBytes) {
  TempDir dir;
  Prepare(dir);
  dir.Write("in.txt", Shuffled(60000, 40000));
  dir.Write("out.txt", kOld);
  RunOptions options;
  options.fileSizeLimit = 64 << 10;
  const lirktest::RunResult result = lirktest::RunBinary(dir, {"-v", "-A", "in.txt", "out.txt"}, "", options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(dir.Read("out.txt"), kOld);
}

// The same limit with its signal left as a shell leaves it ends the run in
// the middle of the append, by the signal: the file is cut back all the same.
TEST(AppendFails, EndedBySignalCutBackToItsOldBytes) {
  TempDir dir;
  Prepare(dir);
  dir.Write("in.txt", Shuffled(60000, 40000));
  dir.Write("out.txt", kOld);
  RunOptions options;
  options.fileSizeLimit = 64 << 10;
  options.fileSizeSignal = true;
  const lirktest::RunResult result = lirktest::RunBinary(dir, {"-v", "-A", "in.txt", "out.txt"}, "", options);
  EXPECT_EQ(result.signal, SIGXFSZ);
  EXPECT_EQ(dir.Read("out.txt"), kOld);
}

// ---------------------------------------------------------------------------
// A signal ignored by whoever started the run stays ignored, the interrupt
// too: the run goes on to its end. The signal comes while the run waits at
// its question, long after it has set up its handlers.

struct IgnoredCase {
  const char* name;
  const char* signal;  ///< as the shell names it
};

void PrintTo(const IgnoredCase& row, std::ostream* os) { *os << row.name; }

class IgnoredAtStart : public ::testing::TestWithParam<IgnoredCase> {};

TEST_P(IgnoredAtStart, RunGoesOnToItsEnd) {
  const IgnoredCase& row = GetParam();
  TempDir dir;
  Prepare(dir);
  dir.Write("in.txt", "b\na\n");
  dir.Write("out.txt", kOld);
  const std::string signal = row.signal;
  const lirktest::ShellRun run = lirktest::RunShell(dir.path(),
                                                    "trap '' " + signal +
                                                        "\n"
                                                        "mkfifo answers\n"
                                                        "./lirk in.txt out.txt < answers > console.txt &\n"
                                                        "lirk=$!\n"
                                                        "exec 3> answers\n"
                                                        "until grep -q 'Y = Ja' console.txt; do sleep 0.01; done\n"
                                                        "kill -" +
                                                        signal +
                                                        " $lirk\n"
                                                        "echo y >&3\n"
                                                        "exec 3>&-\n"
                                                        "wait $lirk\n"
                                                        "echo \"status $?\"\n",
                                                    kShellPath);
  EXPECT_EQ(run.console, "status 0\n") << run.errors;
  EXPECT_EQ(dir.Read("out.txt"), "a\nb\n");
  EXPECT_EQ(dir.Read("console.txt").find("user break"), std::string::npos);
}

// clang-format off
const IgnoredCase kIgnoredCases[] = {
    {"Interrupt", "INT"},
    {"HangUp", "HUP"},
    {"Terminate", "TERM"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, IgnoredAtStart, ::testing::ValuesIn(kIgnoredCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// No line left: an existing output is emptied, in memory and in runs, so
// that an earlier result cannot pass for this one's; none is made where
// none was, and nothing is appended.

const std::string kNoneLeft = "Die Datei enth\x84lt jetzt noch 0 Zeilen\n";

// clang-format off
const lirktest::CliCase kEmptyResultCases[] = {
    {"ExistingEmptied", {"-v", "-pNOSUCH", "in.txt", "out.txt"}, {{"in.txt", "b\na\n"}, {"out.txt", kOld}}, "",
     {{"out.txt", ""}}, kNoneLeft, 0},
    {"ExistingEmptiedVerbose", {"-pNOSUCH", "in.txt", "out.txt"}, {{"in.txt", "b\na\n"}, {"out.txt", kOld}}, "y\n",
     {{"out.txt", ""}},
     lirktest::kBanner + "Die Datei out.txt existiert bereits.\nM\x94" "chten Sie die Datei \x81" "berschreiben (Y = Ja) ? "
         "Die Datei in.txt wurde geladen. Sie enth\x84lt 2 Zeilen.\nEs wurden 2 Zeilen gel\x94scht.\n" + kNoneLeft +
         "Die Datei out.txt ist jetzt leer.\n", 0},
    {"ExistingEmptiedInRuns", {"-v", "--memory=256K", "-pNOSUCH", "in.txt", "out.txt"},
     {{"in.txt", Shuffled(60000, 40000)}, {"out.txt", kOld}}, "", {{"out.txt", ""}}, kNoneLeft, 0},
    {"ExistingOverInputEmptied", {"-v", "-o", "-pNOSUCH", "in.txt"}, {{"in.txt", "b\na\n"}}, "", {{"in.txt", ""}},
     kNoneLeft, 0},
    {"NoneWhereNoneWas", {"-pNOSUCH", "in.txt", "out.txt"}, {{"in.txt", "b\na\n"}}, "", {{"out.txt", lirktest::kAbsent}},
     lirktest::kBanner + "Die Datei in.txt wurde geladen. Sie enth\x84lt 2 Zeilen.\nEs wurden 2 Zeilen gel\x94scht.\n" +
         kNoneLeft + "Die Datei out.txt wurde nicht gespeichert.\n", 0},
    {"NothingAppended", {"-v", "-A", "-pNOSUCH", "in.txt", "out.txt"}, {{"in.txt", "b\na\n"}, {"out.txt", kOld}}, "",
     {{"out.txt", kOld}}, kNoneLeft, 0},
};
// clang-format on

class EmptyResult : public ::testing::TestWithParam<lirktest::CliCase> {};

TEST_P(EmptyResult, ConsoleFilesAndStatus) { lirktest::ExpectCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, EmptyResult, ::testing::ValuesIn(kEmptyResultCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
