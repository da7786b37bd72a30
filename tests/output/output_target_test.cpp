// The side file written straight from a prepared side list: the empty lines
// of -q, appending, an unopenable name and a write that fails.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/line_store.h"
#include "core/settings.h"
#include "core/terminate.h"
#include "output/output_target.h"
#include "support/lirk_runner.h"
#include "support/test_settings.h"

namespace {

// Calls WriteSideFile in-process on a hand-built list of two lines, b and c, with two empty lines
// still counted as pending. The test sets flags, mode and file name from a row, captures stdout
// around the call, and turns a ProgramExit into a status. Console text and status are compared for
// all rows, counters and file contents only where the call returned. The expected console texts
// all begin with this string, also where the file cannot be opened.
const std::string kSideStart = "2.file schreiben\n";
using lirktest::kWriting;

// A text kept as the loader keeps it: in the store, with its slack behind it.
char* StoredText(RunData& run, const char* text) {
  // The size takes in the terminating NUL, so the copy below brings it along: "b" needs 2 bytes.
  const std::size_t size = std::strlen(text) + 1;
  // The bytes belong to the run's store, so the test never frees them; they must not be used after
  // the run is gone.
  char* stored = AllocateBytes(run.store, size);
  std::memcpy(stored, text, size);
  return stored;
}

struct SideCase {
  const char* name;
  std::uint32_t flags;      ///< WriteWithoutPattern or WriteWithPattern, Verbose
  const char* mode;         ///< OutputMode
  const char* existing;     ///< contents before the run, or none
  const char* sideName;     ///< in the test folder unless absolute
  // Compared only when WriteSideFile returns; the rows that end the run leave it empty.
  std::string file;         ///< side file after the run
  std::string console;      ///< %s stands for the side file's name
  // Like emptyAfter, not looked at in rows with a status other than -1, so the zeros there state
  // no expectation.
  std::int32_t movedAfter;  ///< MovedCount afterwards
  std::int32_t emptyAfter;  ///< EmptyLineCount afterwards: 0 when the side file took them
  int status;               ///< -1: WriteSideFile returns
};

// GoogleTest finds this by the type's namespace, so it must stay beside SideCase; a failure then
// shows the row's name.
void PrintTo(const SideCase& row, std::ostream* os) { *os << row.name; }

class SideFileWriting : public ::testing::TestWithParam<SideCase> {};

std::string WithName(const std::string& text, const std::string& name) {
  std::string out = text;
  // The search goes on behind the inserted name, so a "%s" inside the name itself is not replaced
  // again and the loop ends.
  for (std::size_t at = out.find("%s"); at != std::string::npos; at = out.find("%s", at + name.size()))
    out.replace(at, 2, name);
  return out;
}

TEST_P(SideFileWriting, FileConsoleAndCounts) {
  const SideCase& row = GetParam();
  lirktest::TempDir dir;
  const std::string path = row.sideName[0] == '/' ? std::string(row.sideName) : dir.At(row.sideName);
  // An existing file shows the mode at work: "wb" drops the old line, "ab" keeps it in front.
  if (row.existing != nullptr) dir.Write(row.sideName, row.existing);
  lirktest::TestSettings settings;
  lirktest::TestRunData run;
  // Verbose is cleared first, so only the row decides whether it is set, whatever the test
  // settings start with.
  settings.switchFlags = (settings.switchFlags & ~Verbose) | row.flags;
  std::snprintf(settings.outputMode, sizeof settings.outputMode, "%s", row.mode);
  std::snprintf(run.names.sideFile, sizeof run.names.sideFile, "%s", path.c_str());
  LineNode* b = AllocateNode(run.store);
  LineNode* c = AllocateNode(run.store);
  char* textB = StoredText(run, "b");
  char* textC = StoredText(run, "c");
  *b = LineNode{c, nullptr, textB, textB};
  *c = LineNode{nullptr, b, textC, textC};
  // The list runs from b to c, and the counter below must match its two nodes: leading with the 2
  // empty lines then gives 2 + 2 = 4 moved and 0 pending.
  run.side = SideLines{b, c};
  run.counters.movedCount = 2;
  run.counters.emptyLineCount = 2;
  // Stays -1 unless a ProgramExit is caught, which tells a normal return from an ended run.
  int status = -1;
  OutputStream stream;
  ::testing::internal::CaptureStdout();
  try {
    WriteSideFile(settings, stream, run);
  } catch (const ProgramExit& exit) {
    status = exit.status;
  }
  // Taken on both paths, before the checks, so that the capture has ended when they report.
  const std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(lirktest::Visible(console), lirktest::Visible(WithName(row.console, path)));
  EXPECT_EQ(status, row.status);
  if (status == -1) {
    EXPECT_EQ(run.counters.movedCount, row.movedAfter);
    EXPECT_EQ(run.counters.emptyLineCount, row.emptyAfter);
    if (row.sideName[0] != '/') {
      // The stream is still open to use here, so the bytes must have reached the file by the time
      // WriteSideFile returned, not when the stream goes.
      EXPECT_EQ(lirktest::Visible(dir.Read(row.sideName)), lirktest::Visible(row.file));
    }
  }
}

// clang-format off
const SideCase kSideCases[] = {
    {"WithoutPatternLeadsWithEmptyLines", WriteWithoutPattern, "wb", nullptr, "out.ohne", "\n\nb\nc\n",
     kSideStart + "Es wurden 4 Zeilen in das File %s geschrieben.\n", 4, 0, -1},
    {"WithPatternKeepsEmptyLinesForOutput", WriteWithPattern, "wb", "old\n", "out.mit", "b\nc\n",
     kSideStart + "Es wurden 2 Zeilen in das File %s geschrieben.\n", 2, 2, -1},
    {"VerboseAnnouncesWriting", WriteWithPattern | Verbose, "wb", nullptr, "out.mit", "b\nc\n",
     kSideStart + kWriting + "Es wurden 2 Zeilen in das File %s geschrieben.\n", 2, 2, -1},
    {"AppendKeepsOldLines", WriteWithoutPattern, "ab", "old\n", "out.ohne", "old\n\n\nb\nc\n",
     kSideStart + "Es wurden 4 Zeilen in das File %s geschrieben.\n", 4, 0, -1},
    {"UnopenableVerboseEndsTheRun", WriteWithoutPattern | Verbose, "wb", nullptr, "no/out.ohne", "",
     kSideStart + "Die Datei %s konnte nicht gespeichert werden.\n", 0, 0, 1},
    {"UnopenableQuietEndsTheRun", WriteWithoutPattern, "wb", nullptr, "no/out.ohne", "",
     kSideStart + "Die Datei %s konnte nicht gespeichert werden.\n", 0, 0, 1},
    {"FullDiskEndsTheRun", WriteWithoutPattern, "wb", nullptr, "/dev/full", "",
     kSideStart + "Die Datei %s konnte nicht gespeichert werden.\n", 0, 0, 1},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, SideFileWriting, ::testing::ValuesIn(kSideCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
