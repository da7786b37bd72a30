// Whole runs of the program: the sequence, output order, ends and statuses.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "support/lirk_runner.h"

namespace {

using lirktest::CliCase;
using lirktest::kAbsent;
using lirktest::kBanner;
using lirktest::LirkProcess;
using lirktest::TempDir;

using lirktest::kNothingDeleted;
// Ends in a blank instead of a line end, and the typed answer does not show up in the captured
// text. ReadUntil waits for exactly this string in the interrupt test, so a change of wording in
// the program has to be made here too.
const std::string kInputQuestion = "\nBitte den Namen des zu\nsortierenden Files angeben: ";
// The leading line end puts the message on a line of its own even when the break comes behind an
// open question.
const std::string kUserBreak = "\n*** user break lirk\n";
// The literal is split after \x81 because a hex escape takes in every hex digit that follows, and
// the f of the next part is one. Joined together they would form a single escape too large for a
// char.
const std::string kCheckAndUsage =
    "Bitte pr\x81"
    "fen Sie die Kommandozeile und wiederholen Sie den Aufruf.\n"
    "\nUsage:\nLirk [switches] infile [outfile] or\nLirk FROM/A,TO/A,COLSTART/K,NOCASE/S,NUMERIC/S\n\n";

// Gives the rows of kDriverCases their own suite name, so they can be filtered apart from the
// interrupt and output tests below, which need steps that a row cannot express.
class DriverRuns : public ::testing::TestWithParam<CliCase> {};

// In the rows that fail on saving, the report on deleted lines still comes first, since writing is
// the last step. /dev/full can be opened but refuses the data, so that row meets an error after a
// successful open, while no/such/out.txt has no folder to be created in. Both must end with status
// 1 and without the sentence on saving.
TEST_P(DriverRuns, ConsoleFilesAndStatus) { lirktest::ExpectCase(GetParam()); }

// clang-format off
const CliCase kDriverCases[] = {
    // A range of one line is processed like any other; only the sort passes
    // need two lines.
    {"OneLineIsProcessed", {"-v", "in.txt", "out.txt"}, {{"in.txt", "only\n"}}, "",
     {{"out.txt", "only\n"}}, kNothingDeleted, 0},
    // A file of one line is not sorted; a range of one line with bounds is,
    // and says so.
    {"OneLineFileIsNotSorted", {"in.txt", "out.txt"}, {{"in.txt", "only\n"}}, "", {{"out.txt", "only\n"}},
     kBanner + "Die Datei in.txt wurde geladen. Sie enth\x84lt 1 Zeilen.\n" + kNothingDeleted +
         "Schreibe File ...\nDie Datei wurde unter dem Namen out.txt gespeichert.\n", 0},
    {"OneLineRangeIsSorted", {"-f3", "-l3", "in.txt", "out.txt"}, {{"in.txt", "e\nd\nc\nb\na\n"}}, "",
     {{"out.txt", "e\nd\nc\nb\na\n"}},
     kBanner + "Die Datei in.txt wurde geladen. Sie enth\x84lt 5 Zeilen.\nMoment, ich sortiere...\n" +
         kNothingDeleted + "Schreibe File ...\nAlle Operationen wurden von Zeile 3 bis Zeile 3 ausgef\x81hrt.\n"
         "Die Datei wurde unter dem Namen out.txt gespeichert.\n", 0},
    {"LastLineAsRangeIsNotSorted", {"-f5", "in.txt", "out.txt"}, {{"in.txt", "e\nd\nc\nb\na\n"}}, "",
     {{"out.txt", "e\nd\nc\nb\na\n"}},
     kBanner + "Die Datei in.txt wurde geladen. Sie enth\x84lt 5 Zeilen.\n" + kNothingDeleted +
         "Schreibe File ...\nAlle Operationen wurden von Zeile 5 bis Fileende ausgef\x81hrt.\n"
         "Die Datei wurde unter dem Namen out.txt gespeichert.\n", 0},
    {"OneLineFilteredByPattern", {"-v", "-x", "-PDEBUG", "in.txt", "out.txt"}, {{"in.txt", "DEBUG only line\n"}},
     "", {{"out.txt", kAbsent}}, "Die Datei enth\x84lt jetzt noch 0 Zeilen\nDie Datei wurde nicht sortiert.\n", 0},
    {"OneLineOfRangeFiltered", {"-v", "-f2", "-l2", "-u", "-V2", "in.txt", "out.txt"}, {{"in.txt", "b\nlong\na\n"}},
     "", {{"out.txt", "b\na\n"}}, "Die Datei enth\x84lt jetzt noch 2 Zeilen\n", 0},
    // Names left over after the input and the output name: a usage error
    // before any file is read or written.
    {"LeftOverNameRefused", {"-v", "a.txt", "b.txt", "c.txt"}, {{"a.txt", "b\na\n"}, {"b.txt", "keep\n"}}, "",
     {{"b.txt", "keep\n"}, {"a.txt.lirk", kAbsent}},
     "\nDer Dateiname c.txt ist \x81" "berz\x84hlig: mehrere Eingabedateien werden mit -j zusammengef\x81gt.\n" +
         kCheckAndUsage, 1},
    {"LeftOverNameAfterKeywordTo", {"-v", "a.txt", "to", "o.txt", "b.txt"}, {{"a.txt", "b\na\n"}}, "",
     {{"o.txt", kAbsent}},
     "\nDer Dateiname b.txt ist \x81" "berz\x84hlig: mehrere Eingabedateien werden mit -j zusammengef\x81gt.\n" +
         kCheckAndUsage, 1},
    {"LeftOverNameBeforeQuestions", {"a.txt", "b.txt", "c.txt"}, {{"a.txt", "b\na\n"}, {"b.txt", "keep\n"}}, "y\n",
     {{"b.txt", "keep\n"}},
     kBanner + "\nDer Dateiname c.txt ist \x81" "berz\x84hlig: mehrere Eingabedateien werden mit -j "
     "zusammengef\x81gt.\n" + kCheckAndUsage, 1},
    {"JoinedNamesAreNotLeftOver", {"-v", "-j3", "a.txt", "b.txt", "c.txt", "o.txt"},
     {{"a.txt", "b\n"}, {"b.txt", "c\n"}, {"c.txt", "a\n"}}, "", {{"o.txt", "a\nb\nc\n"}}, kNothingDeleted, 0},
    {"NoArgumentsAsksBothNames", {}, {{"in.txt", "b\na\n"}}, "in.txt\n\n", {{"in.txt.lirk", "a\nb\n"}},
     kBanner + "Defaultwerte: aufsteigend, kein L\x94schen von Zeilen\n" + kInputQuestion +
         "\nBitte den Namen des auszugebenden Files\nangeben (Enter -> in.txt.lirk): "
         "Die Datei in.txt wurde geladen. Sie enth\x84lt 2 Zeilen.\nMoment, ich sortiere...\n" +
         kNothingDeleted + "Schreibe File ...\nDie Datei wurde unter dem Namen in.txt.lirk gespeichert.\n",
     0},
    {"FullDiskIsNotReportedAsSaved", {"-v", "in.txt", "/dev/full"}, {{"in.txt", "b\na\n"}}, "", {},
     kNothingDeleted + "Die Datei /dev/full konnte nicht gespeichert werden.\n", 1},
    {"DefaultNameOfLongInputIsNotTheInput", {"-v", std::string(127, 'i')}, {{std::string(127, 'i'), "b\na\n"}},
     "\n", {{std::string(127, 'i'), "b\na\n"}, {std::string(127, 'i') + ".lirk", "a\nb\n"}},
     "\nBitte den Namen des auszugebenden Files\nangeben (Enter -> " + std::string(127, 'i') + ".lirk): " +
         kNothingDeleted,
     0},
    // Every end with status 1 names what failed and the file.
    {"OutputFolderMissing", {"-v", "in.txt", "no/such/out.txt"}, {{"in.txt", "b\na\n"}}, "", {},
     kNothingDeleted + "Die Datei no/such/out.txt konnte nicht gespeichert werden.\n", 1},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, DriverRuns, ::testing::ValuesIn(kDriverCases),
                         [](const auto& info) { return info.param.name; });

// Lists what a run left in its folder, so that a comparison with the full list also finds files
// nobody expected, such as a leftover temporary one.
std::vector<std::string> FilesIn(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    std::string name = entry.path().filename().string();
    // The entry lirk is left out, so the expected lists need not name it.
    if (name != "lirk") names.push_back(name);
  }
  // A directory iterator gives no fixed order; without sorting, a comparison of lists with several
  // names could fail by chance.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(DriverOutput, OutputOverInputReplacesItWholeAndKeepsItsMode) {
  TempDir dir;
  dir.Write("in.txt", "c\nb\na\n");
  // Set after Write, as the file has to exist. 0640 differs from the 0644 a new file gets under
  // the common umask 022, so a replacement that lost the old mode would show.
  chmod(dir.At("in.txt").c_str(), 0640);
  lirktest::RunResult run = lirktest::RunBinary(dir, {"-v", "in.txt", "in.txt"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(dir.Read("in.txt"), "a\nb\nc\n");
  // Neither a default output in.txt.lirk nor any helper file may remain beside the result.
  EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"in.txt"});
  struct stat info {};
  // An assertion that stops the test, because info holds no usable mode if stat fails.
  ASSERT_EQ(stat(dir.At("in.txt").c_str(), &info), 0);
  // st_mode also carries the file type; the mask keeps the permission bits, so 0100640 becomes
  // 0640.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(DriverBreak, InterruptAtAQuestionEndsWithStatus2) {
  TempDir dir;
  LirkProcess lirk(dir, {});
  // Waiting for the question makes sure that the signal meets the program while it expects an
  // answer, not somewhere in its start-up.
  std::string shown = lirk.ReadUntil(kInputQuestion);
  ASSERT_EQ(shown, kBanner + "Defaultwerte: aufsteigend, kein L\x94schen von Zeilen\n" + kInputQuestion);
  lirk.Signal(SIGINT);
  EXPECT_EQ(lirk.Wait(), 2);
  // Comparing with the text shown before proves that the break adds its own message and nothing
  // else.
  EXPECT_EQ(lirk.console(), shown + kUserBreak);
  EXPECT_EQ(FilesIn(dir), std::vector<std::string>{});
}

TEST(DriverBreak, InterruptWhileLoadingWritesNoOutput) {
  TempDir dir;
  // Opening a pipe without a writer blocks, so the interrupt meets the loader.
  ASSERT_EQ(mkfifo(dir.At("in.txt").c_str(), 0600), 0);
  // The pipe must exist before the process starts, or the run would end with a missing file
  // instead of blocking.
  LirkProcess lirk(dir, {"-v", "in.txt", "out.txt"});
  // With -v nothing is printed before loading, so there is no text to wait for and a fixed pause
  // has to give the program time to reach the pipe.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  lirk.Signal(SIGINT);
  EXPECT_EQ(lirk.Wait(), 2);
  EXPECT_EQ(lirk.console(), kUserBreak);
  // The status alone would not show whether an empty or partial output had been created before the
  // break.
  EXPECT_FALSE(dir.Exists("out.txt"));
}

}  // namespace
