// Runs that shape what is loaded and where it goes: ranges, headers, joined
// files, records, trimming, line ends, reversal.
#include <gtest/gtest.h>

#include "support/expected_help.h"
#include "support/lirk_runner.h"

namespace {

using lirktest::CliCase;
using lirktest::kAbsent;
using lirktest::kBanner;

using lirktest::kNothingDeleted;
using lirktest::kNotSorted;
using lirktest::kReversed;
// Ten one-letter lines in falling order, so an ascending sort of a stretch turns it round and
// shows where the range began and ended: -f3 -l5 takes h, g, f and gives f, g, h, while the other
// seven lines stay put. The count matters as well. For this text -l10 names the last line and
// lapses, -f11 writes the text unchanged with status 0, and -f12 ends with the usage text and
// status 1. A line more or less would shift those limits and the reported "10 Zeilen". It must
// stand above kRangeCases, which reads it during initialisation.
const std::string kTen = "j\ni\nh\ng\nf\ne\nd\nc\nb\na\n";
using clitest::kUsage;

// Builds the whole console text expected of a run without -v that ends by saving its file. With -v
// the banner and the sentences on loading, sorting, writing and saving are missing, so those rows
// spell out just what remains. The caller passes the load reports in loaded and everything from
// the sort message to the range sentence in middle. Nothing is put between the parts, so each must
// bring its own line end.
std::string Verbose(const std::string& loaded, const std::string& middle, const std::string& out = "out.txt") {
  // The closing sentence belongs to a run that saved its file, so this text does not fit one that
  // stops earlier: MissingJoinedFileAborted ends at the question with status 1 and therefore
  // starts from kBanner itself. The out name must be the one given on the command line, as the
  // report repeats it.
  return kBanner + loaded + middle + "Die Datei wurde unter dem Namen " + out + " gespeichert.\n";
}

// Ties the rows of kRangeCases to one test body. A row holds, in this order, its name, the
// arguments, the files to create, the text typed at questions, the files expected afterwards, the
// console text and the exit status; kAbsent in place of a content means that the file must not
// exist. The name becomes part of the GoogleTest name, so it must be unique in the table and
// consist of letters, digits and underscores.
class RangeRuns : public ::testing::TestWithParam<CliCase> {};

TEST_P(RangeRuns, ConsoleFilesAndStatus) { lirktest::ExpectCase(GetParam()); }

// clang-format off
const CliCase kRangeCases[] = {
    // Order of the stretches.
    {"NoSortKeepsOrder", {"-v", "-x", "in.txt", "out.txt"}, {{"in.txt", "b\n\na\n"}}, "",
     {{"out.txt", "b\n\na\n"}}, kNotSorted, 0},
    {"ReverseWritesBackward", {"-v", "-r", "in.txt", "out.txt"}, {{"in.txt", "a\nb\nc\n"}}, "",
     {{"out.txt", "c\nb\na\n"}}, kReversed, 0},
    {"ReverseAfterFirstLineKeepsIt", {"-v", "-r", "-f2", "in.txt", "out.txt"}, {{"in.txt", "a\nb\nc\n"}}, "",
     {{"out.txt", "a\nc\nb\n"}}, kReversed, 0},
    {"RangeInTheMiddle", {"-v", "-f3", "-l5", "in.txt", "out.txt"}, {{"in.txt", kTen}}, "",
     {{"out.txt", "j\ni\nf\ng\nh\ne\nd\nc\nb\na\n"}}, kNothingDeleted, 0},
    {"RangeReportIsOneSentence", {"-f3", "-l5", "in.txt", "out.txt"}, {{"in.txt", kTen}}, "",
     {{"out.txt", "j\ni\nf\ng\nh\ne\nd\nc\nb\na\n"}},
     Verbose("Die Datei in.txt wurde geladen. Sie enth\x84lt 10 Zeilen.\n",
             "Moment, ich sortiere...\n" + kNothingDeleted +
                 "Schreibe File ...\nAlle Operationen wurden von Zeile 3 bis Zeile 5 ausgef\x81hrt.\n"),
     0},
    // Both bounds would name line 6, so the range would start behind its own end.
    {"LastThenFirstTwoLinesBehind", {"-l5", "-f7", "in.txt", "out.txt"}, {{"in.txt", kTen}}, "",
     {{"out.txt", "j\ni\nh\ng\nd\ne\nf\nc\nb\na\n"}},
     Verbose("Die Datei in.txt wurde geladen. Sie enth\x84lt 10 Zeilen.\n",
             "Moment, ich sortiere...\n" + kNothingDeleted +
                 "Schreibe File ...\nAlle Operationen wurden von Zeile 5 bis Zeile 7 ausgef\x81hrt.\n"),
     0},
    {"LastOneThenFirstThreeDescending", {"-v", "-d", "-l1", "-f3", "in.txt", "out.txt"},
     {{"in.txt", "a\nc\nb\nz\ny\n"}}, "", {{"out.txt", "c\nb\na\nz\ny\n"}}, kNothingDeleted, 0},
    {"RangeFromLineToEnd", {"-f9", "in.txt", "out.txt"}, {{"in.txt", kTen}}, "",
     {{"out.txt", "j\ni\nh\ng\nf\ne\nd\nc\na\nb\n"}},
     Verbose("Die Datei in.txt wurde geladen. Sie enth\x84lt 10 Zeilen.\n",
             "Moment, ich sortiere...\n" + kNothingDeleted +
                 "Schreibe File ...\nAlle Operationen wurden von Zeile 9 bis Fileende ausgef\x81hrt.\n"),
     0},
    {"RangeFromStartToLine", {"-l2", "in.txt", "out.txt"}, {{"in.txt", kTen}}, "",
     {{"out.txt", "i\nj\nh\ng\nf\ne\nd\nc\nb\na\n"}},
     Verbose("Die Datei in.txt wurde geladen. Sie enth\x84lt 10 Zeilen.\n",
             "Moment, ich sortiere...\n" + kNothingDeleted +
                 "Schreibe File ...\nAlle Operationen wurden vom Fileanfang bis Zeile 2 ausgef\x81hrt.\n"),
     0},
    {"LastLineOfFileLapses", {"-l10", "in.txt", "out.txt"}, {{"in.txt", kTen}}, "",
     {{"out.txt", "a\nb\nc\nd\ne\nf\ng\nh\ni\nj\n"}},
     Verbose("Die Datei in.txt wurde geladen. Sie enth\x84lt 10 Zeilen.\n",
             "Moment, ich sortiere...\n" + kNothingDeleted + "Schreibe File ...\n"),
     0},
    {"RangeStartBeyondLinesIsInvalid", {"-v", "-f12", "in.txt", "out.txt"}, {{"in.txt", kTen}}, "",
     {{"out.txt", kAbsent}},
     "\nEs wurden unzul\x84ssige Werte f\x81r Schalter angegeben.\n"
     "Bitte pr\x81" "fen Sie die Kommandozeile und wiederholen Sie den Aufruf.\n" + kUsage,
     1},
    {"RangeStartAfterLastLineWritesUnchanged", {"-v", "-f11", "in.txt", "out.txt"}, {{"in.txt", kTen}}, "",
     {{"out.txt", kTen}}, "", 0},
    // Set-aside empty lines.
    {"EmptyLinesFirstAscending", {"-v", "in.txt", "out.txt"}, {{"in.txt", "z\n\nb\na\n"}}, "",
     {{"out.txt", "\na\nb\nz\n"}}, kNothingDeleted, 0},
    {"EmptyLinesLastDescending", {"-v", "-d", "in.txt", "out.txt"}, {{"in.txt", "z\n\nb\na\n"}}, "",
     {{"out.txt", "z\nb\na\n\n"}}, kNothingDeleted, 0},
    {"EmptyLinesAfterLinesBeforeRange", {"-v", "-f2", "in.txt", "out.txt"}, {{"in.txt", "z\n\nb\na\n"}}, "",
     {{"out.txt", "z\n\na\nb\n"}}, kNothingDeleted, 0},
    {"EmptyLinesEndRangeDescending", {"-v", "-d", "-f2", "in.txt", "out.txt"}, {{"in.txt", "z\n\nb\na\n"}},
     "", {{"out.txt", "z\nb\na\n\n"}}, kNothingDeleted, 0},
    {"EmptyLinesBeforeLinesAfterRange", {"-v", "-d", "-l3", "in.txt", "out.txt"},
     {{"in.txt", "b\n\na\nq\n\n"}}, "", {{"out.txt", "b\na\n\nq\n\n"}}, kNothingDeleted, 0},
    {"EmptyLinesAfterRangeStayAscending", {"-v", "-l3", "in.txt", "out.txt"}, {{"in.txt", "b\n\na\nq\n\n"}},
     "", {{"out.txt", "\na\nb\nq\n\n"}}, kNothingDeleted, 0},
    // Trimming inside and outside the range.
    {"TrimMakesBlankLinesEmpty", {"-v", "-t", "in.txt", "out.txt"}, {{"in.txt", "a  \n \t \nb\t\n"}}, "",
     {{"out.txt", "\na\nb\n"}}, kNothingDeleted, 0},
    {"TrimOnlyInsideRange", {"-v", "-t", "-l2", "in.txt", "out.txt"},
     {{"in.txt", "b \na \n \t\nc \n"}}, "", {{"out.txt", "a\nb\n \t\nc \n"}}, kNothingDeleted, 0},
    // Headers and joined files.
    {"HeadersOfJoinedFiles", {"-v", "-j3", "-h2,1", "f1", "f2", "f3", "out.txt"},
     {{"f1", "h1\nh2\nc\n"}, {"f2", "h\nb\n"}, {"f3", "h\na\n"}}, "", {{"out.txt", "a\nb\nc\n"}},
     "Es wurden 4 Zeilen ignoriert.\n", 0},
    {"JoinedTotalReport", {"-j2", "f1", "f2", "out.txt"}, {{"f1", "c\nb\n"}, {"f2", "a\n"}}, "",
     {{"out.txt", "a\nb\nc\n"}},
     Verbose("Die Datei f1 wurde geladen. Sie enth\x84lt 2 Zeilen.\n"
             "Die Datei f2 wurde geladen. Sie enth\x84lt 1 Zeilen.\n"
             "Die Datei enth\x84lt jetzt insgesamt 3 Zeilen.\n",
             "Moment, ich sortiere...\n" + kNothingDeleted + "Schreibe File ...\n"),
     0},
    {"EmptyFileAmongJoined", {"-v", "-j3", "f1", "f2", "f3", "out.txt"},
     {{"f1", "c\n"}, {"f2", ""}, {"f3", "a\n"}}, "", {{"out.txt", "a\nc\n"}},
     "Datei f2 ist leer.\n" + kNothingDeleted, 0},
    {"MissingJoinedFileSkippedQuietly", {"-v", "-j2", "f1", "nope", "out.txt"}, {{"f1", "b\na\n"}}, "",
     {{"out.txt", "a\nb\n"}}, "\nDie Datei nope konnte nicht gefunden werden.\n" + kNothingDeleted, 0},
    {"MissingJoinedFileAborted", {"-j2", "f1", "nope", "out.txt"}, {{"f1", "b\na\n"}}, "a\n",
     {{"out.txt", kAbsent}},
     kBanner + "Die Datei f1 wurde geladen. Sie enth\x84lt 2 Zeilen.\n\nDie Datei nope konnte nicht gefunden "
               "werden.\nM\x94" "chten Sie den (N)amen \x84ndern, (I)gnorieren oder (A)bbrechen? Beende Programm.\n",
     1},
    {"MissingJoinedFileRenamed", {"-j2", "f1", "nope", "out.txt"}, {{"f1", "b\n"}, {"f2", "a\n"}}, "n\nf2\n",
     {{"out.txt", "a\nb\n"}},
     Verbose("Die Datei f1 wurde geladen. Sie enth\x84lt 1 Zeilen.\n\nDie Datei nope konnte nicht gefunden "
             "werden.\nM\x94" "chten Sie den (N)amen \x84ndern, (I)gnorieren oder (A)bbrechen? "
             "\nBitte den Namen des zu\nsortierenden Files angeben: "
             "Die Datei f2 wurde geladen. Sie enth\x84lt 1 Zeilen.\n",
             "Moment, ich sortiere...\n" + kNothingDeleted +
                 "Schreibe File ...\n"),
     0},
    // Fixed-length records and line ends.
    {"RecordsWithPartialTail", {"-v", "-Z10,0", "in.bin", "out.bin"},
     {{"in.bin", "bbbbbbbbbbaaaaaaaaaaccccc"}}, "", {{"out.bin", "aaaaaaaaaabbbbbbbbbb"}},
     "Achtung! Satzl\x84nge wahrscheinlich falsch.\n" + kNothingDeleted, 0},
    {"RecordsWholeFile", {"-v", "-Z10,0", "in.bin", "out.bin"},
     {{"in.bin", std::string("bbbb\nbbbb\0aaaa\raaa\0\0", 20)}}, "",
     {{"out.bin", std::string("aaaa\raaa\0\0bbbb\nbbbb\0", 20)}}, kNothingDeleted, 0},
    {"DosLineEnds", {"-v", "-Od", "in.txt", "out.txt"}, {{"in.txt", "b\na\n"}}, "",
     {{"out.txt", "a\r\nb\r\n"}}, kNothingDeleted, 0},
    {"MacLineEnds", {"-v", "-OM", "in.txt", "out.txt"}, {{"in.txt", "b\r\na\n"}}, "",
     {{"out.txt", "a\rb\r"}}, kNothingDeleted, 0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, RangeRuns, ::testing::ValuesIn(kRangeCases),
                         [](const auto& info) { return info.param.name; });

// Header lines of further files are added to the total of the first: with
// counts near the 32-bit limit the total is held at its largest value (more
// header lines than loaded lines, so the range start lies beyond them).
TEST(RangeHeaders, HeaderTotalCountsTheLinesSkipped) {
  // The first file gives up one line, a, and the second is asked for 2147483647 but has just c to
  // give. The report must therefore say 1 + 1 = 2, and b alone is written. Adding up the requested
  // counts instead would give 2147483648, one more than a signed 32-bit number can hold. A file
  // shorter than its header count is no error here: the status stays 0. The values follow the same
  // order as a row of kRangeCases.
  lirktest::ExpectCase({"HeaderTotalOfShortFiles",
                        {"-v", "-h1,2147483647", "-j2", "f1", "f2", "out.txt"},
                        {{"f1", "a\nb\n"}, {"f2", "c\n"}},
                        "",
                        {{"out.txt", "b\n"}},
                        "Es wurden 2 Zeilen ignoriert.\n",
                        0});
}

}  // namespace
