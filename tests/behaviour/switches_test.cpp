// Whole runs showing switches at work in loading, ordering and writing, and
// the questions they ask with the end of input at those asked again.
#include <gtest/gtest.h>

#include "support/lirk_runner.h"

namespace {

using lirktest::CliCase;
using lirktest::kAbsent;

using lirktest::kEnd;
using lirktest::kNothingDeleted;
using lirktest::kNotSorted;
using lirktest::kReversed;
// Expected after -c5, which gives a column but no length; -c5,0 brings no question. The text ends
// without a line break and the answers come from standard input, so the next console text follows
// directly, as in kAskKeyLength + kNothingDeleted. An empty line is accepted as an answer here.
// These strings must stay above the tables: objects at namespace scope are initialized from top to
// bottom within a file, and the rows copy them while they are being built.
const std::string kAskKeyLength = "\nWieviel Zeichen sollen zum Sortieren verwendet werden: ";
// Expected when the word colstart is not followed by a usable column. With "colstart 12" the 12 is
// taken as the value and nothing is asked; with "colstart 0" the 0 stays in the command line as
// the name of the input file, and the column is read from standard input, 2 in that row. No
// question about the key length follows.
const std::string kAskColumn = "\nBitte geben Sie die Spalte ein,\nnach der sortiert werden soll: ";
// Appears once however many answers are refused. For the input 0, abc, 2 the expected console
// holds this text a single time, the first two lines are passed over and 2 files are joined.
// Printing it again for each try would break that row and the end-of-input rows. With -j1 the
// count is given and nothing is asked.
const std::string kAskJoin = "Bitte die Anzahl der zu joinenden Files angeben: ";
// The umlauts are single bytes written as hex escapes, so the comparison does not depend on the
// encoding of this source. A hex escape takes in every hex digit that follows it: \x84 ends here
// only because n and t are none. Before a letter from a to f or a digit the literal would have to
// be split. The row that expects this text has both 0 and 5000 refused as record lengths, again
// with one printing of the question.
const std::string kAskRecord = "Bitte die L\x84nge der Datens\x84tze angeben: ";
// Shared by two switches: the rows for -U and for -V both expect this same wording, so a change to
// it touches both. Unlike the other questions it has no blank behind the colon. An empty line is
// no answer here, so -U reads on until the input ends. A negative value such as -U-3 counts as
// given, and the 5 waiting on standard input changes nothing.
const std::string kAskMinLength = "Geben Sie die minimale Zeilenl\x84nge an:";
// Printed before each string that is read, unlike the join question. When the file named by -i@ is
// missing, the strings come from standard input instead: "der" answers the first question and the
// empty line ends the list at the second, so the expected console holds this text twice.
const std::string kAskIgnore = "Bitte den zu ignorierenden String angeben: ";
const std::string kAskFirstLine = "Bitte die erste Zeilennummer\ndes zu sortierenden Bereichs angeben: ";
const std::string kTwelve = "01\n02\n03\n04\n05\n06\n07\n08\n09\n10\n11\n12\n";

// Shared by four tables, each with its own prefix (Order, Values, EndOfInput, Places), which keeps
// their tests apart. The name of a row becomes part of the test name, so it must be unique within
// its table and consist of letters and digits.
class SwitchRuns : public ::testing::TestWithParam<CliCase> {};

// A row holds, in this order, its name, the arguments, the files present before the run, the
// standard input, the files expected afterwards, the console text and the exit status. Giving
// kAbsent as the content of an expected file means that the run must not leave that file, as where
// the input ends before a question is answered.
TEST_P(SwitchRuns, ConsoleFilesAndStatus) { lirktest::ExpectCase(GetParam()); }

// clang-format off
const CliCase kOrderCases[] = {
    {"AscendingThenNoSort", {"-v", "-a", "-x", "in.txt", "out.txt"}, {{"in.txt", "c\na\nb\n"}}, "",
     {{"out.txt", "c\na\nb\n"}}, kNotSorted, 0},
    {"Reverse", {"-v", "-r", "in.txt", "out.txt"}, {{"in.txt", "a\nb\nc\n"}}, "", {{"out.txt", "c\nb\na\n"}},
     kReversed, 0},
    {"ReverseClosesTheGate", {"-v", "-r", "-t", "-u", "in.txt", "out.txt"}, {{"in.txt", "a \nb\n"}}, "",
     {{"out.txt", "b\na \n"}}, kReversed, 0},
    {"ReverseAfterRangeStart", {"-v", "-r", "-f2", "in.txt", "out.txt"}, {{"in.txt", "a\nb\nc\n"}}, "",
     {{"out.txt", "a\nc\nb\n"}}, kReversed, 0},
    {"LastThenFirstGivesBothBounds", {"-v", "-r", "-l5", "-f10", "in.txt", "out.txt"}, {{"in.txt", kTwelve}}, "",
     {{"out.txt", "01\n02\n03\n04\n10\n09\n08\n07\n06\n05\n11\n12\n"}}, kReversed, 0},
    {"FirstThenEarlierLastRunsToTheEnd", {"-v", "-r", "-f10", "-l5", "in.txt", "out.txt"}, {{"in.txt", kTwelve}},
     "", {{"out.txt", "01\n02\n03\n04\n05\n06\n07\n08\n09\n12\n11\n10\n"}}, kReversed, 0},
    {"HeaderLinesSkipped", {"-v", "-x", "-h1", "in.txt", "out.txt"}, {{"in.txt", "head\nb\na\n"}}, "",
     {{"out.txt", "b\na\n"}}, "Es wurden 1 Zeilen ignoriert.\n" + kNotSorted, 0},
    {"TrailingBlanksTrimmed", {"-v", "-x", "-t", "in.txt", "out.txt"}, {{"in.txt", "a  \nb\t\n"}}, "",
     {{"out.txt", "a\nb\n"}}, kNotSorted, 0},
    {"EmptyLinesDeleted", {"-v", "-e", "in.txt", "out.txt"}, {{"in.txt", "a\n\nb\n"}}, "", {{"out.txt", "a\nb\n"}},
     "Die Datei enth\x84lt jetzt noch 2 Zeilen\n", 0},
    {"OverwriteInput", {"-v", "-x", "-o", "in.txt"}, {{"in.txt", "b\na\n"}}, "", {{"in.txt", "b\na\n"}},
     kNotSorted, 0},
    {"AppendToExisting", {"-v", "-A", "in.txt", "out.txt"}, {{"in.txt", "a\n"}, {"out.txt", "old\n"}}, "",
     {{"out.txt", "old\na\n"}}, kNothingDeleted, 0},
    {"NotProgrammedRunGoesOn", {"-v", "-m", "in.txt", "out.txt"}, {{"in.txt", "a\nb\n"}}, "",
     {{"out.txt", "a\nb\n"}}, "\n-m Noch nicht programmiert\n" + kNothingDeleted, 0},
    {"RecordLinesChangeNothing", {"-v", "-z7", "in.txt", "out.txt"}, {{"in.txt", "a\nb\n"}}, "",
     {{"out.txt", "a\nb\n"}}, kNothingDeleted, 0},
    {"NegativeMinLengthAsksNothing", {"-v", "-U-3", "in.txt", "out.txt"}, {{"in.txt", "a\nb\n"}}, "5\n",
     {{"out.txt", "a\nb\n"}}, kNothingDeleted, 0},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Order, SwitchRuns, ::testing::ValuesIn(kOrderCases),
                         [](const auto& info) { return info.param.name; });

// clang-format off
const CliCase kValueCases[] = {
    {"ColumnAsksKeyLength", {"-v", "-c5", "in.txt", "out.txt"}, {{"in.txt", "aaaa1\nbbbb2\n"}}, "3\n",
     {{"out.txt", "aaaa1\nbbbb2\n"}}, kAskKeyLength + kNothingDeleted, 0},
    {"ColumnToLineEndAsksNothing", {"-v", "-c5,0", "in.txt", "out.txt"}, {{"in.txt", "aaaa1\nbbbb2\n"}}, "",
     {{"out.txt", "aaaa1\nbbbb2\n"}}, kNothingDeleted, 0},
    {"ColstartTakesNextArgument", {"-v", "colstart", "12", "in.txt", "out.txt"}, {{"in.txt", "a\nb\n"}}, "",
     {{"out.txt", "a\nb\n"}}, kNothingDeleted, 0},
    {"ColstartZeroIsAFileName", {"-v", "colstart", "0", "out.txt"}, {{"0", "a\nb\n"}}, "2\n",
     {{"out.txt", "a\nb\n"}}, kAskColumn + kNothingDeleted, 0},
    {"ToNamesTheOutput", {"-v", "in.txt", "to", "res.txt"}, {{"in.txt", "a\nb\n"}}, "", {{"res.txt", "a\nb\n"}},
     kNothingDeleted, 0},
    {"ToBeforeSwitchCarriesItOut", {"-v", "to", "-x", "in.txt", "o.txt"}, {{"in.txt", "b\na\n"}}, "",
     {{"o.txt", "b\na\n"}}, kNotSorted, 0},
    {"ToBeforeFromNamesNothing", {"-v", "to", "from", "in.txt"}, {{"in.txt", "a\nb\n"}}, "\n",
     {{"in.txt.lirk", "a\nb\n"}, {"from", kAbsent}},
     "\nBitte den Namen des auszugebenden Files\nangeben (Enter -> in.txt.lirk): " + kNothingDeleted, 0},
    {"JoinAskedUntilNotZero", {"-v", "-J", "a.txt", "b.txt", "out.txt"}, {{"a.txt", "b\n"}, {"b.txt", "a\n"}},
     "0\nabc\n2\n", {{"out.txt", "b\na\n"}}, kAskJoin + kNotSorted, 0},
    {"JoinOneFile", {"-v", "-j1", "a.txt", "out.txt"}, {{"a.txt", "a\nb\n"}}, "", {{"out.txt", "a\nb\n"}},
     kNothingDeleted, 0},
    {"MacLineEnds", {"-v", "-OM", "in.txt", "out.txt"}, {{"in.txt", "a\nb\n"}}, "", {{"out.txt", "a\rb\r"}},
     kNothingDeleted, 0},
    {"DosLineEnds", {"-v", "-Od", "in.txt", "out.txt"}, {{"in.txt", "a\nb\n"}}, "", {{"out.txt", "a\r\nb\r\n"}},
     kNothingDeleted, 0},
    {"OtherLetterKeepsLineEnds", {"-v", "-Oq", "in.txt", "out.txt"}, {{"in.txt", "a\nb\n"}}, "",
     {{"out.txt", "a\nb\n"}}, kNothingDeleted, 0},
    {"IgnoreFileWithThreeStrings", {"-v", "-x", "-i@ign.txt", "in.txt", "out.txt"},
     {{"in.txt", "b\na\n"}, {"ign.txt", "der\ndie\ndas\n\nnicht\n"}}, "", {{"out.txt", "b\na\n"}},
     "3 zu ignorierende Strings geladen.\n" + kNotSorted, 0},
    {"IgnoreFileEmptyFirstLine", {"-v", "-x", "-i@ign.txt", "in.txt", "out.txt"},
     {{"in.txt", "b\na\n"}, {"ign.txt", "\nder\n"}}, "", {{"out.txt", "b\na\n"}},
     "0 zu ignorierende Strings geladen.\n" + kNotSorted, 0},
    {"IgnoreFileMissingAsksConsole", {"-v", "-x", "-i@none.txt", "in.txt", "out.txt"}, {{"in.txt", "b\na\n"}},
     "der\n\n", {{"out.txt", "b\na\n"}},
     "Die Datei none.txt konnte nicht gefunden werden.\n" + kAskIgnore + kAskIgnore + kNotSorted, 0},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Values, SwitchRuns, ::testing::ValuesIn(kValueCases),
                         [](const auto& info) { return info.param.name; });

// Questions end the run once the input has ended: those read again until
// an answer fits, and those asked once.
// clang-format off
const CliCase kEndOfInputCases[] = {
    {"JoinCount", {"-v", "-j", "a.txt", "out.txt"}, {{"a.txt", "a\n"}}, "0\n", {{"out.txt", kAbsent}},
     kAskJoin + lirktest::kInputEnded, 1},
    {"JoinCountLastLineUnended", {"-v", "-J", "a.txt", "out.txt"}, {{"a.txt", "a\n"}}, "x", {{"out.txt", kAbsent}},
     kAskJoin + lirktest::kInputEnded, 1},
    {"RecordLength", {"-v", "-Z", "a.txt", "out.txt"}, {{"a.txt", "abcd"}}, "0\n5000\n", {{"out.txt", kAbsent}},
     kAskRecord + lirktest::kInputEnded, 1},
    {"MinLength", {"-v", "-U", "a.txt", "out.txt"}, {{"a.txt", "a\n"}}, "\n", {{"out.txt", kAbsent}},
     kAskMinLength + lirktest::kInputEnded, 1},
    {"MaxLength", {"-v", "-V", "a.txt", "out.txt"}, {{"a.txt", "a\n"}}, "", {{"out.txt", kAbsent}},
     kAskMinLength + lirktest::kInputEnded, 1},
    // Questions asked once take an empty line as the empty answer, but an
    // input that has ended gives none: the run ends at the first of them.
    {"AskedOnceTakesEmptyLine", {"-v", "-c5", "-O", "-p", "-z", "a.txt", "out.txt"}, {{"a.txt", "a\n"}},
     "\n\n\n\n", {{"out.txt", "a\n"}},
     kAskKeyLength + "\nGeben Sie (M)ac (U)nix (D)os f\x81r\ndas Format der Ausgabedatei ein (Standard: U): " +
         "Bitte das Suchmuster angeben: Bitte die Anzahl der Zeilen pro Datensatz angeben: " + kNothingDeleted,
     0},
    {"AskedOnceEndsAtTheEnd", {"-v", "-c5", "-O", "-p", "-z", "a.txt", "out.txt"}, {{"a.txt", "a\n"}}, "\n\n",
     {{"out.txt", kAbsent}},
     kAskKeyLength + "\nGeben Sie (M)ac (U)nix (D)os f\x81r\ndas Format der Ausgabedatei ein (Standard: U): " +
         "Bitte das Suchmuster angeben: " + lirktest::NoAnswer(" nach dem Wert von -p"),
     1},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(EndOfInput, SwitchRuns, ::testing::ValuesIn(kEndOfInputCases),
                         [](const auto& info) { return info.param.name; });

// Switches before, between and after the names, their questions in the order
// they stand, and -v and "-" wherever they are.
// clang-format off
const CliCase kPlaceCases[] = {
    {"SwitchesBehindTheNames", {"in.txt", "out.txt", "-v", "-d"}, {{"in.txt", "a\nb\n"}}, "",
     {{"out.txt", "b\na\n"}}, kNothingDeleted, 0},
    {"QuestionsInCommandLineOrder", {"-v", "in.txt", "-f", "-c5", "out.txt"}, {{"in.txt", "z\nbbbb2\naaaa1\n"}},
     "2\n3\n", {{"out.txt", "z\naaaa1\nbbbb2\n"}}, kAskFirstLine + kAskKeyLength + kNothingDeleted, 0},
    {"QuietBehindToNamesNoOutput", {"in.txt", "to", "-v", "out.txt"}, {{"in.txt", "b\na\n"}}, "",
     {{"out.txt", "a\nb\n"}}, kNothingDeleted, 0},
    {"DashIsStandardInput", {"-v", "-", "out.txt"}, {}, "b\na\n", {{"out.txt", "a\nb\n"}}, kNothingDeleted, 0},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Places, SwitchRuns, ::testing::ValuesIn(kPlaceCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
