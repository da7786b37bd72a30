// Input of unknown size larger than the budget: standard input through a
// pipe and a FIFO give the same files and console as the same bytes from a
// file; an endless input ends with a message, the target untouched.
#include <sys/mount.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/input_generator.h"
#include "support/lirk_runner.h"
#include "support/runs_comparison.h"
#include "support/shell_run.h"

namespace {

namespace fs = std::filesystem;

using lirktest::Comparable;
using lirktest::Dice;
using lirktest::InRunsLine;
using lirktest::LineRules;
using lirktest::TempDir;
using lirktest::Visible;

const std::string kShellPath = "/usr/bin:/bin";
// So small a budget that the input makes some ten parts.
const std::string kBudget = "--memory=48K";
// The address space of the runs that read endlessly, in KiB: the budget,
// the program and its fixed buffers; a run that held what it read would
// pass it at once. The address sanitizer needs far more, so its builds run
// without the limit.
#if defined(__SANITIZE_ADDRESS__)
const std::string kAddressSpace;
#else
const std::string kAddressSpace = "ulimit -v 98304 && ";
#endif

// Lines of letters of both cases, repeats, empty lines, CR LF now and then.
std::string Input() {
  LineRules rules;
  rules.rollBelow = 16;
  rules.fixedBelow = 1;
  rules.repeatBelow = 4;
  rules.fresh = [](Dice& dice, unsigned, int) {
    static const char* const letters[] = {"a", "A", "b", "B", "x", "y", "xy", " ", "1", "\x84"};
    std::string line;
    const unsigned length = 1 + dice.Below(16);
    for (unsigned j = 0; j < length; ++j) line += dice.Pick(letters);
    return line;
  };
  rules.crLfEvery = 89;
  return lirktest::GeneratedLines(17, 12000, rules);
}

struct ShellOutcome {
  lirktest::ShellRun shell;
  std::string output;  ///< out.txt, or kAbsent
};

// The input with a line longer than a part but shorter than the budget in
// its first bytes: the part that holds it grows.
std::string InputWithLongLine() {
  const std::string input = Input();
  const std::size_t at = input.find('\n', 3000) + 1;
  return input.substr(0, at) + std::string(15000, 'x') + "\n" + input.substr(at);
}

// Runs command in a fresh folder holding the program as ./lirk and the
// input as data.txt; temporary files go to the folder itself, and none may
// be left there.
ShellOutcome RunIn(const std::string& command, bool longLine = false) {
  TempDir dir;
  fs::create_symlink(LIRK_BINARY, dir.At("lirk"));
  static const std::string input = Input();
  static const std::string withLongLine = InputWithLongLine();
  dir.Write("data.txt", longLine ? withLongLine : input);
  ShellOutcome run;
  run.shell = lirktest::RunShell(dir.path(), command, kShellPath);
  run.output = dir.Exists("out.txt") ? dir.Read("out.txt") : lirktest::kAbsent;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    EXPECT_NE(entry.path().filename().string().rfind("lirk-", 0), 0u) << "left behind: " << entry.path();
  }
  return run;
}

struct UnsizedRow {
  const char* name;
  std::string switches;
  bool longLine = false;  ///< the input holds a line longer than a part
};

void PrintTo(const UnsizedRow& row, std::ostream* os) { *os << row.name; }

class UnsizedInput : public ::testing::TestWithParam<UnsizedRow> {};

// The console names the input "-" where it is standard input.
std::string AsFile(std::string console) {
  const std::string dash = "Datei - ";
  for (std::size_t at = console.find(dash); at != std::string::npos; at = console.find(dash, at))
    console.replace(at, dash.size(), "Datei in.txt ");
  return console;
}

TEST_P(UnsizedInput, PipeAndFifoAsTheSameFile) {
  const std::string lirk = "./lirk " + kBudget + " --temp-dir=. " + GetParam().switches + " ";
  const bool longLine = GetParam().longLine;
  const ShellOutcome file = RunIn("cp data.txt in.txt && " + lirk + "in.txt out.txt", longLine);
  const ShellOutcome pipe = RunIn("cat data.txt | " + lirk + "- out.txt", longLine);
  const ShellOutcome fifo =
      RunIn("mkfifo in.txt && { cat data.txt > in.txt & } && " + lirk + "in.txt out.txt", longLine);
  ASSERT_EQ(file.shell.status, 0) << Visible(file.shell.console);
  for (const ShellOutcome* run : {&pipe, &fifo}) {
    EXPECT_EQ(run->shell.status, file.shell.status);
    EXPECT_TRUE(run->output == file.output) << "out.txt differs";
    EXPECT_EQ(Visible(AsFile(Comparable(run->shell.console))), Visible(Comparable(file.shell.console)));
    EXPECT_EQ(run->shell.errors, "");
  }
  // A verbose run says that it sorted in parts, from the pipe too.
  if (GetParam().switches.find("-v") == std::string::npos) {
    EXPECT_TRUE(std::regex_search(pipe.shell.console, std::regex(InRunsLine))) << Visible(pipe.shell.console);
  }
}

const UnsizedRow UnsizedRows[] = {
    {"Quiet", "-v"},
    {"Verbose", ""},
    {"Descending", "-v -d"},
    {"RepeatsDeleted", "-v -E"},
    {"Range", "-v -f100 -l9000"},
    {"HeaderLines", "-v -h3"},
    {"Records", "-v -Z8,8"},
    {"Unsorted", "-v -x -s1"},
    {"LongLineGrowsItsPart", "", true},
    // One thread reads the next part of a pipe when it needs it, by reads
    // as on every thread count, never at an offset.
    {"OneThread", "-v --parallel=1"},
    {"OneThreadDescending", "-v -d --parallel=1"},
};

INSTANTIATE_TEST_SUITE_P(Rows, UnsizedInput, ::testing::ValuesIn(UnsizedRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A file before standard input and one behind it: the files and the pipe
// join as the same three files do.
TEST(UnsizedInputJoined, FilesAroundAPipe) {
  const std::string lirk = "./lirk " + kBudget + " --temp-dir=. -v -j3 -h2,1 ";
  const ShellOutcome files =
      RunIn("cp data.txt a.txt && cp data.txt b.txt && cp data.txt c.txt && " + lirk + "a.txt b.txt c.txt out.txt");
  const ShellOutcome piped =
      RunIn("cp data.txt a.txt && cp data.txt c.txt && cat data.txt | " + lirk + "a.txt - c.txt out.txt");
  ASSERT_EQ(files.shell.status, 0) << Visible(files.shell.console);
  EXPECT_EQ(piped.shell.status, 0) << Visible(piped.shell.console);
  EXPECT_TRUE(piped.output == files.output) << "out.txt differs";
}

// A line that no part can hold: one line of zero bytes without end.
TEST(EndlessInput, ZeroBytesAsOneLineEndWithTheMemoryMessage) {
  const ShellOutcome run = RunIn(kAddressSpace + "echo old > out.txt && ./lirk -v --memory=1M /dev/zero out.txt");
  EXPECT_EQ(run.shell.status, 1);
  EXPECT_EQ(run.shell.console, "Der Arbeitsspeicher reicht nicht aus, um die Datei zu laden.\nBeende Programm.\n");
  EXPECT_EQ(run.output, "old\n");
}

// A small file system of its own for the temporary files, where one can
// be mounted; always unmounted.
class SmallTempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = dir_.At("small");
    fs::create_directory(folder_);
    if (mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=512k") != 0)
      GTEST_SKIP() << "no small file system can be mounted here (needs the right to mount)";
    mounted_ = true;
    fs::create_symlink(LIRK_BINARY, dir_.At("lirk"));
    dir_.Write("out.txt", "old\n");
  }
  void TearDown() override {
    if (mounted_) umount(folder_.c_str());
  }

  // Runs command, which fills the temporary folder: it ends with the
  // temporary-file message, the target untouched, the folder empty.
  void ExpectFullFolder(const std::string& command) {
    const lirktest::ShellRun run = lirktest::RunShell(dir_.path(), kAddressSpace + command, kShellPath);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.console, "Die Hilfsdatei im Ordner small konnte nicht geschrieben werden.\nBeende Programm.\n");
    EXPECT_EQ(dir_.Read("out.txt"), "old\n");
    EXPECT_TRUE(fs::is_empty(folder_)) << "temporary files left behind";
  }

  TempDir dir_;
  std::string folder_;
  bool mounted_ = false;
};

TEST_F(SmallTempFolder, EndlessPipeEndsWhenTheFolderIsFull) {
  ExpectFullFolder("yes | ./lirk -v --memory=1M --temp-dir=small - out.txt");
}

TEST_F(SmallTempFolder, EndlessRecordsEndWhenTheFolderIsFull) {
  ExpectFullFolder("./lirk -v --memory=1M --temp-dir=small -Z8,8 /dev/zero out.txt");
}

}  // namespace
