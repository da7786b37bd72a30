// A console that carries lines of a file (the lines shown by -w, an output
// file that is standard output) and fails is reported on standard error with
// status 1, before the output replaces anything; a console that loses only
// the program's own messages changes nothing.
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/lirk_runner.h"

namespace {

using lirktest::FileSpec;
using lirktest::kAbsent;
using lirktest::RunOptions;
using lirktest::TempDir;

const std::string kConsoleFailed = "Die Ausgabe auf die Konsole ist fehlgeschlagen.\n";
const std::string kRepeats = "b\na\na\nc\n";

struct FullConsoleCase {
  const char* name;
  std::vector<std::string> args;
  std::vector<FileSpec> expect;  ///< kAbsent: must not exist
  std::string errors;            ///< exact standard error
  int status;
};

void PrintTo(const FullConsoleCase& row, std::ostream* os) { *os << row.name; }

class FullConsole : public ::testing::TestWithParam<FullConsoleCase> {
 protected:
  void SetUp() override {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full to stand for a full console";
  }
};

TEST_P(FullConsole, FilesStatusAndStandardError) {
  const FullConsoleCase& row = GetParam();
  TempDir dir;
  dir.Write("d.txt", kRepeats);
  RunOptions options;
  options.fullConsole = true;
  const lirktest::RunResult result = lirktest::RunBinary(dir, row.args, "", options);
  EXPECT_EQ(lirktest::Visible(result.errors), lirktest::Visible(row.errors));
  EXPECT_EQ(result.status, row.status);
  for (const FileSpec& file : row.expect) {
    if (file.bytes == kAbsent) {
      EXPECT_FALSE(dir.Exists(file.name)) << file.name << " must not exist";
    } else {
      EXPECT_EQ(lirktest::Visible(dir.Read(file.name)), lirktest::Visible(file.bytes)) << file.name;
    }
  }
}

// clang-format off
const FullConsoleCase kFullConsoleCases[] = {
    {"ShownLinesLostKeepTheInput", {"-v", "-o", "-E", "-w", "d.txt"}, {{"d.txt", kRepeats}}, kConsoleFailed, 1},
    {"ShownLinesLostWriteNoOutput", {"-E", "-w", "d.txt", "out.txt"}, {{"d.txt", kRepeats}, {"out.txt", kAbsent}},
     kConsoleFailed, 1},
    {"ShownMovedLinesLost", {"-v", "-qc", "-w", "d.txt", "out.txt"},
     {{"out.txt", kAbsent}, {"out.txt.ohne", kAbsent}}, kConsoleFailed, 1},
    // The data goes to standard output, so the console is standard error.
    {"OutputOnStandardOutputLost", {"-v", "d.txt", "/dev/stdout"}, {{"d.txt", kRepeats}},
     "Es wurden keine Eintr\x84ge gel\x94scht.\nDie Datei /dev/stdout konnte nicht gespeichert werden.\n", 1},
    {"MessagesLostChangeNothing", {"d.txt", "out.txt"}, {{"out.txt", "a\na\nb\nc\n"}}, "", 0},
    {"MessagesLostBesideSavedLines", {"-o", "-E", "-W", "d.txt"}, {{"d.txt", "a\nb\nc\n"}, {"d.txt.dbl", "a\n"}},
     "", 0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, FullConsole, ::testing::ValuesIn(kFullConsoleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The same runs with a console that takes everything: the lines arrive.
TEST(ConsoleWithRoom, ShownLinesAndOutputArrive) {
  TempDir dir;
  dir.Write("d.txt", kRepeats);
  lirktest::RunResult result = lirktest::RunBinary(dir, {"-v", "-o", "-E", "-w", "d.txt"});
  EXPECT_EQ(result.console, "a\nDie Datei enth\x84lt jetzt noch 3 Zeilen\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.errors, "");
  result = lirktest::RunBinary(dir, {"-v", "-x", "d.txt", "/dev/stdout"});
  EXPECT_EQ(result.console, "a\nb\nc\n");
  EXPECT_EQ(result.errors, "Die Datei wurde nicht sortiert.\n");
  EXPECT_EQ(result.status, 0);
}

}  // namespace
