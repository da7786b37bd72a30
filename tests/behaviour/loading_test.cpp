// Loading as a user sees it: line ends, cut lines, empty and missing files.
#include <gtest/gtest.h>

#include "support/lirk_runner.h"

namespace {

using lirktest::CliCase;
using lirktest::kAbsent;
using lirktest::kBanner;

using lirktest::kNothingDeleted;
using lirktest::kNotSorted;

// Shared by the tables Table and NulBytes. The second prefix equals the suite name of the plain
// test at the end, but the suites stay apart, because the parameterised one is called
// NulBytes/LoaderRuns.
class LoaderRuns : public ::testing::TestWithParam<CliCase> {};

// The console text is compared as a whole, so a row must list its reports in the order they
// appear: those from loading come before the result line, and for a line that is both too long and
// holds a NUL, the length report comes first.
TEST_P(LoaderRuns, ConsoleFilesAndStatus) { lirktest::ExpectCase(GetParam()); }

// The longest text that is kept whole. The program's report counts the line end too, so this line
// is expected as 8192 characters long with 0 cut off. The parentheses are needed: braces would
// select the constructor that takes a list of characters.
const std::string k8191(8191, 'x');
// Longer than the limit by 9000 - 8191 = 809 characters, the number in the expected reports; the
// length given there is 9001 because of the line end. With a NUL at offset 100, the kept part
// loses 8191 - 100 = 8091 bytes.
const std::string k9000(9000, 'x');

// The report on a line whose text ends at a NUL: the lines of its file
// before it, and the bytes from the NUL to the end of the kept line.
std::string NulReport(int before, int lost) {
  // The lost bytes include the NUL but not the line end: "b\0zz\n" as the first line gives
  // NulReport(0, 3). Trimming happens before the count, so "b\0 \t" with -t loses only 1. The
  // count of lines before starts again with each joined file: the second line of n.txt is reported
  // with 1, although a.txt has already supplied two lines.
  return "Zeile " + std::to_string(before) + " enth\x84lt ein Nullbyte.\nEs wurden " + std::to_string(lost) +
         " Zeichen abgeschnitten.\n";
}

// clang-format off
const CliCase kLoaderCases[] = {
    {"CrLfLoneCrAndLf", {"-v", "in.txt", "out.txt"}, {{"in.txt", "a\r\nb\rc\n"}}, "",
     {{"out.txt", "a\nb\nc\n"}}, kNothingDeleted, 0},
    {"CrCrLfGivesAnEmptyLine", {"-v", "in.txt", "out.txt"}, {{"in.txt", "a\r\r\nb\n"}}, "",
     {{"out.txt", "\na\nb\n"}}, kNothingDeleted, 0},
    {"CrAsLastByte", {"-v", "in.txt", "out.txt"}, {{"in.txt", "a\nb\r"}}, "", {{"out.txt", "a\nb\n"}},
     kNothingDeleted, 0},
    {"UnterminatedLastLineIsLoaded", {"-v", "in.txt", "out.txt"}, {{"in.txt", "a\nb"}}, "",
     {{"out.txt", "a\nb\n"}}, kNothingDeleted, 0},
    {"LoneCrFileOfManyLines", {"-v", "in.txt", "out.txt"}, {{"in.txt", "a\rb\rc\rd\r"}}, "",
     {{"out.txt", "a\nb\nc\nd\n"}}, kNothingDeleted, 0},
    {"OnlyEmptyLinesStoreNothing", {"-v", "in.txt", "out.txt"}, {{"in.txt", "\n\r\n\r"}}, "",
     {{"out.txt", kAbsent}}, "", 0},
    {"TrailingBlanksKeptWithoutTrim", {"-v", "in.txt", "out.txt"}, {{"in.txt", "a \t\nb\n"}}, "",
     {{"out.txt", "a \t\nb\n"}}, kNothingDeleted, 0},
    {"TextEndsAtNulByte", {"-v", "in.txt", "out.txt"}, {{"in.txt", std::string("b\0zz\na\n", 7)}}, "",
     {{"out.txt", "a\nb\n"}}, NulReport(0, 3) + kNothingDeleted, 0},
    {"LineOf8191KeptWhole", {"-v", "in.txt", "out.txt"}, {{"in.txt", k8191 + "\ny\n"}}, "",
     {{"out.txt", k8191 + "\ny\n"}},
     "Zeile 0 ist 8192 Zeichen lang.\nEs wurden 0 Zeichen abgeschnitten.\n" + kNothingDeleted, 0},
    {"LongLineCutTo8191", {"-v", "in.txt", "out.txt"}, {{"in.txt", "a\n" + k9000 + "\n"}}, "",
     {{"out.txt", "a\n" + k8191 + "\n"}},
     "Zeile 1 ist 9001 Zeichen lang.\nEs wurden 809 Zeichen abgeschnitten.\n" + kNothingDeleted, 0},
    // Plain lines and the empty, blank, NUL-led and long lines between them,
    // behind every kind of line end.
    {"EmptyLinesBetweenLinesKeptUnsorted", {"-v", "-x", "in.txt", "out.txt"},
     {{"in.txt", "b\n\na\r\n\r\nc\r\rd\n\n"}}, "", {{"out.txt", "b\n\na\n\nc\n\nd\n\n"}}, kNotSorted, 0},
    {"TrimmedBlankLinesBetweenLinesKeptUnsorted", {"-v", "-x", "-t", "in.txt", "out.txt"},
     {{"in.txt", "b \n \t\r\na\t\r \nc"}}, "", {{"out.txt", "b\n\na\n\nc\n"}}, kNotSorted, 0},
    {"NulLedAndLongLinesBetweenLinesKeptUnsorted", {"-v", "-x", "in.txt", "out.txt"},
     {{"in.txt", std::string("b\n\0z\r\n", 6) + k9000 + "\ra\n"}}, "",
     {{"out.txt", "b\n\n" + k8191 + "\na\n"}},
     NulReport(1, 2) + "Zeile 2 ist 9001 Zeichen lang.\nEs wurden 809 Zeichen abgeschnitten.\n" + kNotSorted, 0},
    {"EmptyFile", {"-v", "in.txt", "out.txt"}, {{"in.txt", ""}}, "", {{"out.txt", kAbsent}},
     "Datei in.txt ist leer.\n", 0},
    {"MissingSingleInput", {"-v", "nope.txt", "out.txt"}, {}, "", {{"out.txt", kAbsent}},
     "\nDie Datei nope.txt konnte nicht gefunden werden.\n", 1},
    {"VerboseLoadReport", {"in.txt", "out.txt"}, {{"in.txt", "b\na\n"}}, "", {{"out.txt", "a\nb\n"}},
     kBanner + "Die Datei in.txt wurde geladen. Sie enth\x84lt 2 Zeilen.\nMoment, ich sortiere...\n" +
         kNothingDeleted + "Schreibe File ...\nDie Datei wurde unter dem Namen out.txt gespeichert.\n",
     0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, LoaderRuns, ::testing::ValuesIn(kLoaderCases),
                         [](const auto& info) { return info.param.name; });

// A text ends at its first NUL byte: every line that loses bytes so is
// reported with the bytes it lost; records keep every byte.
// clang-format off
const CliCase kNulByteCases[] = {
    {"RestOfTheLineReported", {"-v", "-o", "n.txt"}, {{"n.txt", std::string("b\0secret\na\n", 11)}}, "",
     {{"n.txt", "a\nb\n"}}, NulReport(0, 7) + kNothingDeleted, 0},
    {"ReportedUnsorted", {"-v", "-x", "n.txt", "out.txt"}, {{"n.txt", std::string("a\nb\0c\n", 6)}}, "",
     {{"out.txt", "a\nb\n"}}, NulReport(1, 2) + kNotSorted, 0},
    {"LedLineSetAsideReported", {"-v", "n.txt", "out.txt"}, {{"n.txt", std::string("\0x\nc\nb\n", 7)}}, "",
     {{"out.txt", "\nb\nc\n"}}, NulReport(0, 2) + kNothingDeleted, 0},
    {"LineOfNulsOnlyReported", {"-v", "-x", "n.txt", "out.txt"}, {{"n.txt", std::string("a\n\0\0\0\nb\n", 8)}}, "",
     {{"out.txt", "a\n\nb\n"}}, NulReport(1, 3) + kNotSorted, 0},
    {"CountedInItsOwnFile", {"-v", "-j2", "a.txt", "n.txt", "out.txt"},
     {{"a.txt", "a\nb\n"}, {"n.txt", std::string("c\nd\0e\n", 6)}}, "", {{"out.txt", "a\nb\nc\nd\n"}},
     NulReport(1, 2) + kNothingDeleted, 0},
    {"AfterTrimmingReported", {"-v", "-t", "n.txt", "out.txt"}, {{"n.txt", std::string("b\0 \t\na\n", 7)}}, "",
     {{"out.txt", "a\nb\n"}}, NulReport(0, 1) + kNothingDeleted, 0},
    {"InALongLineBothReported", {"-v", "n.txt", "out.txt"}, {{"n.txt", "a\n" + k9000.substr(0, 100) + '\0' +
     k9000.substr(101) + "\n"}}, "", {{"out.txt", "a\n" + k9000.substr(0, 100) + "\n"}},
     "Zeile 1 ist 9001 Zeichen lang.\nEs wurden 809 Zeichen abgeschnitten.\n" + NulReport(1, 8091) +
         kNothingDeleted, 0},
    {"OutsideTheRangeReported", {"-v", "-l1", "n.txt", "out.txt"}, {{"n.txt", std::string("b\na\0z\n", 6)}}, "",
     {{"out.txt", "b\na\n"}}, NulReport(1, 2) + kNothingDeleted, 0},
    {"HeaderLineDroppedSilently", {"-v", "-h1", "n.txt", "out.txt"}, {{"n.txt", std::string("h\0h\nb\na\n", 8)}}, "",
     {{"out.txt", "a\nb\n"}}, "Es wurden 1 Zeilen ignoriert.\n", 0},
    {"RecordsKeepEveryByte", {"-v", "-Z3,0", "n.txt", "out.txt"}, {{"n.txt", std::string("z\0z\0ab", 6)}}, "",
     {{"out.txt", std::string("\0abz\0z", 6)}}, kNothingDeleted, 0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(NulBytes, LoaderRuns, ::testing::ValuesIn(kNulByteCases),
                         [](const auto& info) { return info.param.name; });

// A file large enough for the loading threads, with one NUL near its end:
// found and reported as in a small file.
TEST(NulBytes, ReportedInALargeFile) {
  lirktest::TempDir dir;
  std::string text;
  // Counting from 1000000 gives every number seven digits, so each line takes 5 + 7 + 1 = 13 bytes
  // and the text 13,000,000.
  for (int i = 0; i < 1000000; ++i) text += "line " + std::to_string(1000000 + i) + "\n";
  // The limit is 8,388,608 bytes. If the text were ever made shorter than that, the test stops
  // here rather than pass without having tried a large file.
  ASSERT_GT(text.size(), std::size_t{8} << 20);
  // The text ends in "1999999\n", so the NUL goes in front of the last "99\n". The last line then
  // loses three bytes, the NUL and two digits, and the text grows to 13,000,001 bytes.
  text.insert(text.size() - 3, 1, '\0');
  dir.Write("n.txt", text);
  // With -x the lines keep their order, so the result can be checked by its size alone, and -v
  // leaves just the two reports compared below.
  const lirktest::RunResult result = lirktest::RunBinary(dir, {"-v", "-x", "n.txt", "out.txt"});
  EXPECT_EQ(result.status, 0);
  // The damaged line is the last of a million, so 999999 lines stand before it. A count made
  // separately for each part of a divided file would show up here as a smaller number.
  EXPECT_EQ(lirktest::Visible(result.console), lirktest::Visible(NulReport(999999, 3) + kNotSorted));
  // The size already includes the inserted NUL, so the output must be 13,000,001 - 3 = 12,999,998
  // bytes long. The line feed after the lost bytes is still written.
  EXPECT_EQ(dir.Read("out.txt").size(), text.size() - 3);
}

}  // namespace
