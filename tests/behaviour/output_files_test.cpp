// The output file and its side files as a user meets them: names, the
// question before an existing file is replaced, appending, the rename
// dialogue, the side file of -q/-Q and failed writes.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/lirk_runner.h"

namespace {

using lirktest::CliCase;
using lirktest::kAbsent;
using lirktest::kBanner;

using lirktest::kEnd;
using lirktest::kNothingDeleted;
using lirktest::kWriting;
const std::string kChangeIgnoreAbort =
    "M\x94"
    "chten Sie den (N)amen \x84ndern, (I)gnorieren oder (A)bbrechen? ";
const std::string kSideStart = "2.file schreiben\n";

std::string Exists(const std::string& name) {
  return "Die Datei " + name +
         " existiert bereits.\nM\x94"
         "chten Sie die Datei \x81"
         "berschreiben (Y = Ja) ? ";
}
std::string Loaded(const std::string& name, int lines) {
  return "Die Datei " + name + " wurde geladen. Sie enth\x84lt " + std::to_string(lines) + " Zeilen.\n";
}
std::string SavedAs(const std::string& name) { return "Die Datei wurde unter dem Namen " + name + " gespeichert.\n"; }
std::string AppendedTo(const std::string& name) { return "Die Datei wurde an " + name + " angeh\x84ngt.\n"; }
std::string NotSaved(const std::string& name) { return "Die Datei " + name + " konnte nicht gespeichert werden.\n"; }
std::string AskOutput(const std::string& defaultName) {
  return "\nBitte den Namen des auszugebenden Files\nangeben (Enter -> " + defaultName + "): ";
}
std::string SideWritten(int lines, const std::string& name) {
  return "Es wurden " + std::to_string(lines) + " Zeilen in das File " + name + " geschrieben.\n";
}
std::string Remaining(int lines) { return "Die Datei enth\x84lt jetzt noch " + std::to_string(lines) + " Zeilen\n"; }

// One stored line: the processing stage runs on it and finds nothing to
// delete; the console shows that and what the output handling prints.
const std::string kOne = "x\n";
const std::string kOld = "old\n";

class OutputRuns : public ::testing::TestWithParam<CliCase> {};

TEST_P(OutputRuns, ConsoleFilesAndStatus) { lirktest::ExpectCase(GetParam()); }

// Runs that need no switch but -v.
// clang-format off
const CliCase kPlainCases[] = {
    // The question comes before loading; declining leaves every file as it was.
    {"ExistingOutputAnsweredY", {"in.txt", "out.txt"}, {{"in.txt", kOne}, {"out.txt", kOld}}, "y\n",
     {{"out.txt", kOne}}, kBanner + Exists("out.txt") + Loaded("in.txt", 1) + kNothingDeleted + kWriting + SavedAs("out.txt"), 0},
    {"ExistingOutputAnsweredUpperY", {"in.txt", "out.txt"}, {{"in.txt", kOne}, {"out.txt", kOld}}, "Yes\n",
     {{"out.txt", kOne}}, kBanner + Exists("out.txt") + Loaded("in.txt", 1) + kNothingDeleted + kWriting + SavedAs("out.txt"), 0},
    {"ExistingOutputAnsweredJ", {"in.txt", "out.txt"}, {{"in.txt", kOne}, {"out.txt", kOld}}, "j\n",
     {{"out.txt", kOld}, {"in.txt", kOne}}, kBanner + Exists("out.txt") + kEnd, 0},
    {"ExistingOutputAnsweredN", {"in.txt", "out.txt"}, {{"in.txt", kOne}, {"out.txt", kOld}}, "n\n",
     {{"out.txt", kOld}, {"in.txt", kOne}}, kBanner + Exists("out.txt") + kEnd, 0},
    {"ExistingOutputEmptyAnswer", {"in.txt", "out.txt"}, {{"in.txt", kOne}, {"out.txt", kOld}}, "\n",
     {{"out.txt", kOld}, {"in.txt", kOne}}, kBanner + Exists("out.txt") + kEnd, 0},
    // An input that has ended is no answer: the run ends with status 1.
    {"ExistingOutputInputEnded", {"in.txt", "out.txt"}, {{"in.txt", kOne}, {"out.txt", kOld}}, "",
     {{"out.txt", kOld}, {"in.txt", kOne}},
     kBanner + Exists("out.txt") + lirktest::NoAnswer(", ob out.txt \x81" "berschrieben werden soll"), 1},
    // "^" at the question is an answer, not the end: the run ends quietly.
    {"ExistingOutputCaret", {"in.txt", "out.txt"}, {{"in.txt", kOne}, {"out.txt", kOld}}, "^\n",
     {{"out.txt", kOld}, {"in.txt", kOne}}, kBanner + Exists("out.txt") + kEnd, 0},
    {"NewOutputIsNotAskedAbout", {"in.txt", "out.txt"}, {{"in.txt", kOne}}, "", {{"out.txt", kOne}},
     kBanner + Loaded("in.txt", 1) + kNothingDeleted + kWriting + SavedAs("out.txt"), 0},
    {"QuietOverwritesSilently", {"-v", "in.txt", "out.txt"}, {{"in.txt", kOne}, {"out.txt", kOld}}, "",
     {{"out.txt", kOne}}, kNothingDeleted, 0},
    // A given output name is kept whole, also past 127 characters.
    {"GivenNameKeptWhole", {"-v", "in.txt", std::string(130, 'o')}, {{"in.txt", kOne}}, "",
     {{std::string(130, 'o'), kOne}, {std::string(127, 'o'), kAbsent}}, kNothingDeleted, 0},
    // Cannot be opened: quietly status 1 with the failed save named, verbosely
    // the rename dialogue.
    {"UnopenableQuiet", {"-v", "in.txt", "no/such/out.txt"}, {{"in.txt", kOne}}, "", {{"in.txt.lirk", kAbsent}},
     kNothingDeleted + NotSaved("no/such/out.txt"), 1},
    {"UnopenableIgnored", {"in.txt", "no/out.txt"}, {{"in.txt", kOne}}, "i\n", {{"in.txt.lirk", kAbsent}},
     kBanner + Loaded("in.txt", 1) + kNothingDeleted + NotSaved("no/out.txt") + kChangeIgnoreAbort, 0},
    {"UnopenableAborted", {"in.txt", "no/out.txt"}, {{"in.txt", kOne}}, "A\n", {{"in.txt.lirk", kAbsent}},
     kBanner + Loaded("in.txt", 1) + kNothingDeleted + NotSaved("no/out.txt") + kChangeIgnoreAbort, 0},
    {"UnopenableInputEnded", {"in.txt", "no/out.txt"}, {{"in.txt", kOne}}, "", {{"in.txt.lirk", kAbsent}},
     kBanner + Loaded("in.txt", 1) + kNothingDeleted + NotSaved("no/out.txt") + kChangeIgnoreAbort +
         lirktest::NoAnswer(" nach einem anderen Namen f\x81r no/out.txt"), 1},
    {"RenameToGivenName", {"in.txt", "no/out.txt"}, {{"in.txt", kOne}}, "n\nnew.txt\n", {{"new.txt", kOne}},
     kBanner + Loaded("in.txt", 1) + kNothingDeleted + NotSaved("no/out.txt") + kChangeIgnoreAbort + AskOutput("in.txt.lirk") +
         kWriting + SavedAs("new.txt"),
     0},
    // An empty answer gives the default name, which is asked about first.
    {"RenameEmptyAnswerAsksForDefault", {"in.txt", "no/out.txt"}, {{"in.txt", kOne}, {"in.txt.lirk", kOld}},
     "N\n\ny\n", {{"in.txt.lirk", kOne}},
     kBanner + Loaded("in.txt", 1) + kNothingDeleted + NotSaved("no/out.txt") + kChangeIgnoreAbort + AskOutput("in.txt.lirk") +
         Exists("in.txt.lirk") + kWriting + SavedAs("in.txt.lirk"),
     0},
    {"RenameToExistingDeclined", {"in.txt", "no/out.txt"}, {{"in.txt", kOne}, {"in.txt.lirk", kOld}},
     "n\n\nn\n", {{"in.txt.lirk", kOld}},
     kBanner + Loaded("in.txt", 1) + kNothingDeleted + NotSaved("no/out.txt") + kChangeIgnoreAbort + AskOutput("in.txt.lirk") +
         Exists("in.txt.lirk") + kEnd,
     0},
    {"RenameTwice", {"in.txt", "no/out.txt"}, {{"in.txt", kOne}}, "n\nno/b.txt\nn\nc.txt\n", {{"c.txt", kOne}},
     kBanner + Loaded("in.txt", 1) + kNothingDeleted + NotSaved("no/out.txt") + kChangeIgnoreAbort + AskOutput("in.txt.lirk") +
         NotSaved("no/b.txt") + kChangeIgnoreAbort + AskOutput("in.txt.lirk") + kWriting + SavedAs("c.txt"),
     0},
    {"RenameAnsweredWithEnd", {"in.txt", "no/out.txt"}, {{"in.txt", kOne}}, "n\n^\n", {{"in.txt.lirk", kAbsent}},
     kBanner + Loaded("in.txt", 1) + kNothingDeleted + NotSaved("no/out.txt") + kChangeIgnoreAbort + AskOutput("in.txt.lirk"), 0},
    // Nothing stored: an existing file is emptied, so that an earlier
    // result cannot pass for this one; where none is, none is made.
    {"EmptyResultList", {"in.txt", "out.txt"}, {{"in.txt", "\n\n"}, {"out.txt", kOld}}, "y\n", {{"out.txt", ""}},
     kBanner + Exists("out.txt") + Loaded("in.txt", 2) + "Die Datei out.txt ist jetzt leer.\n", 0},
    {"EmptyResultListQuiet", {"-v", "in.txt", "out.txt"}, {{"in.txt", "\n"}}, "", {{"out.txt", kAbsent}}, "", 0},
    // A full disk is a failed save, never reported as saved.
    {"FullDiskVerbose", {"in.txt", "/dev/full"}, {{"in.txt", kOne}}, "y\n", {},
     kBanner + Exists("/dev/full") + Loaded("in.txt", 1) + kNothingDeleted + kWriting + NotSaved("/dev/full"), 1},
    {"FullDiskQuiet", {"-v", "in.txt", "/dev/full"}, {{"in.txt", kOne}}, "", {},
     kNothingDeleted + NotSaved("/dev/full"), 1},
    // Without arguments both names are asked; the default output is asked about.
    {"InteractiveDefaultExistingDeclined", {}, {{"in.txt", kOne}, {"in.txt.lirk", kOld}}, "in.txt\n\nn\n",
     {{"in.txt.lirk", kOld}},
     kBanner + "Defaultwerte: aufsteigend, kein L\x94schen von Zeilen\n" +
         "\nBitte den Namen des zu\nsortierenden Files angeben: " + AskOutput("in.txt.lirk") + Exists("in.txt.lirk") +
         kEnd,
     0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Plain, OutputRuns, ::testing::ValuesIn(kPlainCases),
                         [](const auto& info) { return info.param.name; });

// Three lines and two empty ones; -qx moves the lines without an x.
const std::string kMixed = "b\n\nax\n\nc\n";

// Runs with -A, -o and the side file of -q/-Q.
// clang-format off
const CliCase kSwitchCases[] = {
    {"AppendNeverAsks", {"-A", "in.txt", "out.txt"}, {{"in.txt", kOne}, {"out.txt", kOld}}, "",
     {{"out.txt", kOld + kOne}}, kBanner + Loaded("in.txt", 1) + kNothingDeleted + kWriting + AppendedTo("out.txt"), 0},
    {"AppendCreatesMissingFile", {"-v", "-A", "in.txt", "out.txt"}, {{"in.txt", kOne}}, "", {{"out.txt", kOne}},
     kNothingDeleted, 0},
    // -o: the first input is the output; nothing is asked though it exists.
    {"OverwriteInput", {"-o", "-r", "in.txt"}, {{"in.txt", "a\nb\n"}}, "", {{"in.txt", "b\na\n"}},
     kBanner + Loaded("in.txt", 2) + "Die Reihenfolge der Zeilen wurde umgekehrt.\n" + kWriting + SavedAs("in.txt"),
     0},
    {"OverwriteInputAppends", {"-o", "-A", "-r", "in.txt"}, {{"in.txt", "a\nb\n"}}, "", {{"in.txt", "a\nb\nb\na\n"}},
     kBanner + Loaded("in.txt", 2) + "Die Reihenfolge der Zeilen wurde umgekehrt.\n" + kWriting +
         AppendedTo("in.txt"),
     0},
    {"OverwriteInputAsksNothingForSideFile", {"-o", "-qx", "in.txt"}, {{"in.txt", kMixed}, {"in.txt.ohne", kOld}}, "",
     {{"in.txt", "ax\n"}, {"in.txt.ohne", "\n\nb\nc\n"}},
     kBanner + Loaded("in.txt", 5) + "Moment, ich sortiere...\n" + kSideStart + kWriting +
         SideWritten(4, "in.txt.ohne") + Remaining(1) + kWriting + SavedAs("in.txt"),
     0},
    // -q with sorting on: the set-aside empty lines lead the side file and
    // are counted with it.
    {"SideFileWithEmptyLines", {"-v", "-qx", "in.txt", "out.txt"}, {{"in.txt", kMixed}}, "",
     {{"out.txt", "ax\n"}, {"out.txt.ohne", "\n\nb\nc\n"}, {"out.txt.dbl", kAbsent}},
     kSideStart + SideWritten(4, "out.txt.ohne") + Remaining(1), 0},
    {"SideFileOfPatternLines", {"-v", "-Qx", "in.txt", "out.txt"}, {{"in.txt", kMixed}}, "",
     {{"out.txt", "\n\nb\nc\n"}, {"out.txt.mit", "ax\n"}}, kSideStart + SideWritten(1, "out.txt.mit") + Remaining(4),
     0},
    {"NoLineMovedNoSideFile", {"-v", "-qb", "in.txt", "out.txt"}, {{"in.txt", "b\n\nab\n"}}, "",
     {{"out.txt", "\nab\nb\n"}, {"out.txt.ohne", kAbsent}}, kNothingDeleted, 0},
    {"ExistingSideFileAsked", {"-qx", "in.txt", "out.txt"}, {{"in.txt", kOne}, {"out.txt.ohne", kOld}}, "n\n",
     {{"out.txt.ohne", kOld}, {"out.txt", kAbsent}}, kBanner + Exists("out.txt.ohne") + kEnd, 0},
    // -A appends to the side file too, while the deleted-lines file starts anew.
    {"AppendSideFileEmptyDeletedLines", {"-v", "-A", "-W", "-qx", "in.txt", "out.txt"},
     {{"in.txt", kMixed}, {"out.txt", kOld}, {"out.txt.ohne", kOld}, {"out.txt.dbl", kOld}}, "",
     {{"out.txt", kOld + "ax\n"}, {"out.txt.ohne", kOld + "\n\nb\nc\n"}, {"out.txt.dbl", "b\nc\n"}},
     kSideStart + SideWritten(4, "out.txt.ohne") + Remaining(1), 0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Switches, OutputRuns, ::testing::ValuesIn(kSwitchCases),
                         [](const auto& info) { return info.param.name; });

// A side file that cannot be opened (a folder holds its name): the moved
// lines would be lost, so the run ends with the report and status 1 before
// the output file is written, quiet or not; an existing output keeps its bytes.
TEST(SideFile, UnopenableQuietRunStops) {
  lirktest::TempDir dir;
  dir.Write("in.txt", kMixed);
  dir.Write("out.txt", kOld);
  std::filesystem::create_directory(dir.At("out.txt.ohne"));
  lirktest::RunResult run = lirktest::RunBinary(dir, {"-v", "-qx", "in.txt", "out.txt"});
  EXPECT_EQ(lirktest::Visible(run.console), lirktest::Visible(kSideStart + NotSaved("out.txt.ohne")));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(dir.Read("out.txt"), kOld);
}

TEST(SideFile, UnopenableAskedRunStops) {
  lirktest::TempDir dir;
  dir.Write("in.txt", "b\nax\n");
  std::filesystem::create_directory(dir.At("out.txt.ohne"));
  lirktest::RunResult run = lirktest::RunBinary(dir, {"-qx", "in.txt", "out.txt"}, "y\n");
  EXPECT_EQ(lirktest::Visible(run.console),
            lirktest::Visible(kBanner + Exists("out.txt.ohne") + Loaded("in.txt", 2) + "Moment, ich sortiere...\n" +
                              kSideStart + NotSaved("out.txt.ohne")));
  EXPECT_EQ(run.status, 1);
  EXPECT_FALSE(std::filesystem::exists(dir.At("out.txt")));
}

}  // namespace
