// Loading as a user sees it: line ends, cut lines, empty and missing files.
#include <gtest/gtest.h>

#include "support/lirk_runner.h"

namespace {

using lirktest::CliCase;
using lirktest::kAbsent;
using lirktest::kBanner;

using lirktest::kNothingDeleted;
using lirktest::kNotSorted;

// Runs the program on small inputs and holds its console text, the files it leaves and its exit
// status against a table. A row gives the arguments, the input files and what is expected
// afterwards; the instantiation at the end feeds the rows to one test body, which hands them to
// ExpectCase. Without -x the expected lines are sorted, so an empty line from the input comes out
// first; with -x they keep the input's order and show where empty, blank and cut lines stood. Only
// the last row leaves out -v, and it expects the banner and progress messages.
class LoaderRuns : public ::testing::TestWithParam<CliCase> {};

// The body is the same for the whole table, so a new case needs just a row. The row's name becomes
// part of the test's name, where GoogleTest takes only letters, digits and underscores, and no
// name twice.
TEST_P(LoaderRuns, ConsoleFilesAndStatus) { lirktest::ExpectCase(GetParam()); }

// The longest text kept whole: the report counts one more than the text, 8191 + 1 = 8192, and 0
// characters are cut. Both strings must stay above the table, which is built from them at start-up
// in order of definition.
const std::string k8191(8191, 'x');
// Over the limit: reported as 9001 long, of which 9001 - 8192 = 809 are cut, so 8191 remain.
const std::string k9000(9000, 'x');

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
     {{"out.txt", "a\nb\n"}}, kNothingDeleted, 0},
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
     "Zeile 2 ist 9001 Zeichen lang.\nEs wurden 809 Zeichen abgeschnitten.\n" + kNotSorted, 0},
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

}  // namespace
