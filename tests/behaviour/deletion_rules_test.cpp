// The deletion rules as a user sees them: shown, saved and moved lines, the
// counts and the remaining-lines messages.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "support/lirk_runner.h"

namespace {

using lirktest::CliCase;
using lirktest::kAbsent;
using lirktest::kBanner;

using lirktest::kNothingDeleted;
using lirktest::kNotSorted;
using lirktest::kSaved;
using lirktest::kSorting;
using lirktest::kWriting;

// The count covers what is left of the whole file, not just of the range worked on. With -V3 and
// -l3, four lines lose abcd, while the longer abcdef behind the range stays and counts, giving
// Remaining(3). Empty lines that are kept count as well. Rows that delete nothing leave the
// sentence out, and Remaining(0) goes with an output file that is not written.
std::string Remaining(int n) { return "Die Datei enth\x84lt jetzt noch " + std::to_string(n) + " Zeilen\n"; }
// Counts lines as read, empty ones included: a, b and c with two empty lines between them give
// Loaded(5), and after -e has deleted two, the same row expects Remaining(3). It belongs only in
// rows without -v, and the input must be named in.txt. The escape \x84 ends at the letter l
// because that is no hex digit; a letter from a to f behind it would be read as part of the
// number.
std::string Loaded(int n) {
  return "Die Datei in.txt wurde geladen. Sie enth\x84lt " + std::to_string(n) + " Zeilen.\n";
}

// Expected when -q or -Q moves lines to a second file, under -v as well. The name is the output
// name with .ohne for -q, which moves the lines lacking the pattern, or .mit for -Q, which moves
// those containing it. The text comes behind moved lines shown by -w and before the remaining
// count. With -Qa, the lines ab, cd and ca give a count of 2 for out.txt.mit and then
// Remaining(1).
std::string SideFileWritten(int n, const std::string& name) {
  return "2.file schreiben\nEs wurden " + std::to_string(n) + " Zeilen in das File " + name + " geschrieben.\n";
}

class DeletionRuns : public ::testing::TestWithParam<CliCase> {};

// Being a parameterized test, it is run for the rows of all three tables, so a change here reaches
// each of them. What differs between cases, including side files, files that must be absent and
// the sort table, has to be written in the row.
TEST_P(DeletionRuns, ConsoleFilesAndStatus) { lirktest::ExpectCase(GetParam()); }

// clang-format off
const CliCase kRepeatCases[] = {
    {"ThreeEqualNeighboursShownWithSuccessor", {"-v", "-E", "-w+", "in.txt", "out.txt"},
     {{"in.txt", "a\na\na\n"}}, "", {{"out.txt", "a\n"}}, "a\na\na\na\n" + Remaining(1), 0},
    {"RepeatsThatAreNotNeighboursKept", {"-v", "-N", "in.txt", "out.txt"}, {{"in.txt", "a\na\nb\na\n"}}, "",
     {{"out.txt", "a\nb\na\n"}}, Remaining(3) + kNotSorted, 0},
    {"CaseFoldedRepeat", {"-v", "-N", "-g", "in.txt", "out.txt"}, {{"in.txt", "Abc\naBC\n"}}, "",
     {{"out.txt", "aBC\n"}}, Remaining(1) + kNotSorted, 0},
    {"UmlautCaseNotFolded", {"-v", "-N", "-g", "in.txt", "out.txt"}, {{"in.txt", "\x8E\n\x84\n"}}, "",
     {{"out.txt", "\x8E\n\x84\n"}}, kNotSorted, 0},
    {"KeyRepeatOverThreeCharacters", {"-v", "-N", "-C1,3", "in.txt", "out.txt"},
     {{"in.txt", "abcX\nabcY\nab\nabc\n"}}, "", {{"out.txt", "abcY\nab\nabc\n"}}, Remaining(3) + kNotSorted, 0},
    {"KeyRepeatInCollatedForm", {"-v", "-N", "-C1,2", "in.txt", "out.txt"}, {{"in.txt", "\x84x\naey\n"}}, "",
     {{"out.txt", "aey\n"}}, Remaining(1) + kNotSorted, 0, "\x84 ae\n"},
    {"TextsDecideWithoutKeyRule", {"-v", "-N", "in.txt", "out.txt"}, {{"in.txt", "\x84\nae\n"}}, "",
     {{"out.txt", "\x84\nae\n"}}, kNotSorted, 0, "\x84 ae\n"},
    {"ContainedLinesInThreeForms", {"-v", "-x", "-u", "in.txt", "out.txt"},
     {{"in.txt", "abc\nabcd\nxyzw\nxyz\nq\nq\n"}}, "", {{"out.txt", "abcd\nxyzw\nxyz\nq\n"}},
     Remaining(4) + kNotSorted, 0},
    {"ContainedKeepsSetAsideEmptyLines", {"-v", "-u", "in.txt", "out.txt"}, {{"in.txt", "ab\n\nabc\n"}}, "",
     {{"out.txt", "\nabc\n"}}, Remaining(2), 0},
    {"EveryPassAddsToTheDeletedLinesFile", {"-v", "-N", "-u", "-W", "in.txt", "out.txt"},
     {{"in.txt", "a\na\nab\nabc\n"}}, "", {{"out.txt", "abc\n"}, {"out.txt.dbl", "a\na\nab\n"}},
     Remaining(1) + kNotSorted, 0},
    {"SavedWithSuccessor", {"-v", "-N", "-W+", "in.txt", "out.txt"}, {{"in.txt", "a\na\nb\n"}}, "",
     {{"out.txt", "a\nb\n"}, {"out.txt.dbl", "a\na\n"}}, Remaining(2) + kNotSorted, 0},
    {"ShowingWinsOverSaving", {"-N", "-w", "-W", "in.txt", "out.txt"}, {{"in.txt", "a\na\nb\n"}}, "",
     {{"out.txt", "a\nb\n"}, {"out.txt.dbl", ""}},
     kBanner + Loaded(3) + "a\n" +
         "Es wurden 1 Leerzeilen oder doppelte Eintr\x84ge gel\x94scht.\n"
         "Die gel\x94schten Zeilen wurden im File out.txt.dbl gespeichert.\n" +
         Remaining(2) + kNotSorted + kWriting + kSaved,
     0},
    {"DeletedLinesFileMadeWhenNothingDeleted", {"-v", "-N", "-W", "in.txt", "out.txt"},
     {{"in.txt", "a\nb\n"}}, "", {{"out.txt", "a\nb\n"}, {"out.txt.dbl", ""}}, kNotSorted, 0},
    {"RecordRepeats", {"-v", "-x", "-Z3,0", "-u", "in.txt", "out.txt"}, {{"in.txt", std::string("a\0b" "a\0b" "a\0c", 9)}},
     "", {{"out.txt", std::string("a\0b" "a\0c", 6)}}, Remaining(2) + kNotSorted, 0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Repeats, DeletionRuns, ::testing::ValuesIn(kRepeatCases),
                         [](const auto& info) { return info.param.name; });

// clang-format off
const CliCase kLengthAndPatternCases[] = {
    {"MinimumIncludesItsLength", {"-v", "-x", "-U3", "in.txt", "out.txt"},
     {{"in.txt", "abcd\n\nab\nabc\n"}}, "", {{"out.txt", "abcd\n"}}, Remaining(1) + kNotSorted, 0},
    {"MaximumOnItsOwnOnTheLastLine", {"-v", "-x", "-V3", "in.txt", "out.txt"},
     {{"in.txt", "abc\nabcd\nab\nabcdef\n"}}, "", {{"out.txt", "abc\nab\n"}}, Remaining(2) + kNotSorted, 0},
    {"MinimumOnTheLastLineOfTheRange", {"-v", "-x", "-U3", "-l3", "in.txt", "out.txt"},
     {{"in.txt", "abcd\nab\nabc\nx\n"}}, "", {{"out.txt", "abcd\nx\n"}}, Remaining(2) + kNotSorted, 0},
    {"MaximumOnTheLastLineOfTheRange", {"-v", "-x", "-V3", "-l3", "in.txt", "out.txt"},
     {{"in.txt", "abc\nab\nabcd\nabcdef\n"}}, "", {{"out.txt", "abc\nab\nabcdef\n"}}, Remaining(3) + kNotSorted,
     0},
    {"LengthRulesAloneHaveNoCountMessage", {"-x", "-U1", "in.txt", "out.txt"}, {{"in.txt", "a\nbb\n"}}, "",
     {{"out.txt", "bb\n"}}, kBanner + Loaded(2) + Remaining(1) + kNotSorted + kWriting + kSaved, 0},
    {"MinimumLeavesSetAsideEmptyLines", {"-v", "-U1", "in.txt", "out.txt"}, {{"in.txt", "a\n\nbb\n"}}, "",
     {{"out.txt", "\nbb\n"}}, Remaining(2), 0},
    {"PatternInEveryLineDeletesAll", {"-Px", "-W", "in.txt", "out.txt"}, {{"in.txt", "x1\nax\nx\n"}}, "",
     {{"out.txt", kAbsent}, {"out.txt.dbl", "x1\nax\nx\n"}},
     kBanner + Loaded(3) + "Es wurden 3 Zeilen gel\x94scht.\n" + Remaining(0) +
         "Die Datei out.txt wurde nicht gespeichert.\n",
     0},
    {"PatternIsCaseSensitive", {"-v", "-x", "-pFoo", "in.txt", "out.txt"}, {{"in.txt", "xFooy\nxfooy\n"}}, "",
     {{"out.txt", "xFooy\n"}}, Remaining(1) + kNotSorted, 0},
    {"PatternIsCaseSensitiveWithIgnoreCase", {"-v", "-x", "-g", "-pFoo", "in.txt", "out.txt"},
     {{"in.txt", "xFooy\nxfooy\n"}}, "", {{"out.txt", "xFooy\n"}}, Remaining(1) + kNotSorted, 0},
    {"WithoutPatternCountsEmptyLines", {"-v", "-pa", "in.txt", "out.txt"}, {{"in.txt", "a\n\nb\n"}}, "",
     {{"out.txt", "a\n"}}, Remaining(1), 0},
    {"PatternPassStopsAtTheRangeEnd", {"-v", "-x", "-Px", "-l2", "in.txt", "out.txt"},
     {{"in.txt", "x1\nx2\nx3\nx4\n"}}, "", {{"out.txt", "x3\nx4\n"}}, Remaining(2) + kNotSorted, 0},
    {"MovedLinesShown", {"-v", "-x", "-qa", "-w", "in.txt", "out.txt"}, {{"in.txt", "ab\ncd\nca\n"}}, "",
     {{"out.txt", "ab\nca\n"}, {"out.txt.ohne", "cd\n"}}, "cd\n" + SideFileWritten(1, "out.txt.ohne") + Remaining(2) + kNotSorted, 0},
    {"MovedLinesSaved", {"-v", "-x", "-Qa", "-W", "in.txt", "out.txt"}, {{"in.txt", "ab\ncd\nca\n"}}, "",
     {{"out.txt", "cd\n"}, {"out.txt.mit", "ab\nca\n"}, {"out.txt.dbl", "ab\nca\n"}},
     SideFileWritten(2, "out.txt.mit") + Remaining(1) + kNotSorted, 0},
    {"RecordPatternStaysInTheRecord", {"-v", "-x", "-Z2,0", "-Pab", "in.txt", "out.txt"}, {{"in.txt", "xaby"}}, "",
     {{"out.txt", "xaby"}}, kNotSorted, 0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(LengthAndPattern, DeletionRuns, ::testing::ValuesIn(kLengthAndPatternCases),
                         [](const auto& info) { return info.param.name; });

// clang-format off
const CliCase kReportCases[] = {
    {"EmptyLinesCounted", {"-e", "in.txt", "out.txt"}, {{"in.txt", "a\n\nb\n\nc\n"}}, "",
     {{"out.txt", "a\nb\nc\n"}},
     kBanner + Loaded(5) + kSorting + "Es wurden 2 Leerzeilen gel\x94scht.\n" + Remaining(3) + kWriting + kSaved, 0},
    {"EmptyLinesCountedQuiet", {"-v", "-e", "in.txt", "out.txt"}, {{"in.txt", "a\n\nb\n\nc\n"}}, "",
     {{"out.txt", "a\nb\nc\n"}}, Remaining(3), 0},
    {"NothingDeletedEvenQuiet", {"-v", "in.txt", "out.txt"}, {{"in.txt", "a\nb\n"}}, "", {{"out.txt", "a\nb\n"}},
     kNothingDeleted, 0},
    {"NothingDeletedNeedsSorting", {"-v", "-x", "in.txt", "out.txt"}, {{"in.txt", "a\nb\n"}}, "",
     {{"out.txt", "a\nb\n"}}, kNotSorted, 0},
    // A file of one line goes through every deletion rule too.
    {"OneLineDeletedByPattern", {"-v", "-Pa", "in.txt", "out.txt"}, {{"in.txt", "a\n"}}, "", {{"out.txt", kAbsent}},
     "Die Datei enth\x84lt jetzt noch 0 Zeilen\n", 0},
    {"OneLineKeptByPattern", {"-v", "-pa", "-w", "in.txt", "out.txt"}, {{"in.txt", "a\n"}}, "", {{"out.txt", "a\n"}},
     kNothingDeleted, 0},
    {"OneLineTooLong", {"-v", "-V1", "-w", "in.txt", "out.txt"}, {{"in.txt", "ab\n"}}, "", {{"out.txt", kAbsent}},
     "ab\nDie Datei enth\x84lt jetzt noch 0 Zeilen\n", 0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Reports, DeletionRuns, ::testing::ValuesIn(kReportCases),
                         [](const auto& info) { return info.param.name; });

// A deleted-lines file that cannot be made ends the run before the output
// file is written: the deleted lines have no other copy.
TEST(DeletionFile, UnwritableFileEndsTheRunBeforeTheOutput) {
  // Written by hand instead of as a table row because a folder has to be put in the way before the
  // program starts.
  lirktest::TempDir dir;
  // The second a repeats its neighbour, so -N has one line to delete and there is real content
  // that the deleted-lines file would have to take.
  dir.Write("in.txt", "a\na\nb\n");
  // A folder at the output name plus .dbl cannot be opened for writing, not even by root, whereas
  // a file without write permission would not stop root. The assertion ends the test if the folder
  // is not made; otherwise the run could succeed and the checks below would fail for the wrong
  // reason.
  ASSERT_EQ(mkdir(dir.At("out.txt.dbl").c_str(), 0700), 0);
  // Without -v the banner and the load report are printed too, which shows how far the run came
  // before it stopped.
  lirktest::RunResult result = lirktest::RunBinary(dir, {"-N", "-W", "in.txt", "out.txt"});
  // The failure message has to come directly behind the load report and be the last text. A
  // deletion count, the note that nothing was sorted or the writing message would each break the
  // comparison, so this also checks that the run stops at once. Both sides pass through Visible,
  // so that they are compared in the same form.
  EXPECT_EQ(lirktest::Visible(result.console),
            lirktest::Visible(kBanner + Loaded(3) + "Die Datei out.txt.dbl konnte nicht gespeichert werden.\n"));
  // The message alone would be missed by a calling script, so the status has to report the failure
  // as well. These checks do not stop the test, and one run can show a wrong text, status and file
  // together.
  EXPECT_EQ(result.status, 1);
  // Fails if the order is turned round: an output written first would hold a and b, and the run
  // would then end with the deleted a saved nowhere. Under -o, where the output takes the place of
  // the input, that line would be lost.
  EXPECT_FALSE(dir.Exists("out.txt"));
}

}  // namespace
