// Character removal and replacement as a user sees them: edited lines, the
// count sentence and its range form.
#include <gtest/gtest.h>

#include <string>

#include "support/lirk_runner.h"

namespace {

using lirktest::CliCase;
using lirktest::kBanner;

using lirktest::kNothingDeleted;
using lirktest::kNotSorted;
using lirktest::kSaved;
using lirktest::kWriting;

// Builds the report of a loaded file, with the name in.txt fixed in the text, so a row that
// expects it has to call its input in.txt. The count is that of the input before lines are
// deleted: three lines of which -Pz deletes one still give Loaded(3). The noun does not change
// with the number, so one line reads "1 Zeilen". Rows with -v leave this text out.
std::string Loaded(int n) {
  return "Die Datei in.txt wurde geladen. Sie enth\x84lt " + std::to_string(n) + " Zeilen.\n";
}
// Expected after lines were deleted, and unlike the load report it is printed under -v too. It has
// no full stop before the line end. Removing a character can lead to it: with -sX and -U1 the line
// XXX is emptied first, falls under the minimum length and goes, so two lines become Remaining(1).
std::string Remaining(int n) { return "Die Datei enth\x84lt jetzt noch " + std::to_string(n) + " Zeilen\n"; }

// Holds no state, so a row depends only on its own data. The name of a row becomes the last part
// of the test name, which googletest requires to be unique within the table and made of letters,
// digits and underscores.
class CharacterRuns : public ::testing::TestWithParam<CliCase> {};

// The body runs once for each row of kCharacterCases, so a new case needs a row and no code. Some
// rows fix the order of steps: in SortCopyFollowsTheEdit the table sorts \x84 as a, which would
// come before ab, but -S turns the byte into z first and the line ends up last.
TEST_P(CharacterRuns, ConsoleFilesAndStatus) { lirktest::ExpectCase(GetParam()); }

// clang-format off
const CliCase kCharacterCases[] = {
    {"RemovalCounted", {"-x", "-sX", "in.txt", "out.txt"}, {{"in.txt", "aXbXcX\nd\n"}}, "",
     {{"out.txt", "abc\nd\n"}},
     kBanner + Loaded(2) + kNotSorted + "Das Zeichen X wurde entfernt.\nEs trat 3 mal in der Datei auf.\n" +
         kWriting + kSaved,
     0},
    {"ReplacementCounted", {"-x", "-SXY", "in.txt", "out.txt"}, {{"in.txt", "aXbXcX\nd\n"}}, "",
     {{"out.txt", "aYbYcY\nd\n"}},
     kBanner + Loaded(2) + kNotSorted + "Das Zeichen X wurde durch Y ersetzt.\nEs trat 3 mal in der Datei auf.\n" +
         kWriting + kSaved,
     0},
    {"SameCharacterCountedUnchanged", {"-x", "-SXX", "in.txt", "out.txt"}, {{"in.txt", "aXb\nX\n"}}, "",
     {{"out.txt", "aXb\nX\n"}},
     kBanner + Loaded(2) + kNotSorted + "Das Zeichen X wurde durch X ersetzt.\nEs trat 2 mal in der Datei auf.\n" +
         kWriting + kSaved,
     0},
    {"NotOccurredInTheRange", {"-x", "-sq", "-f2", "in.txt", "out.txt"}, {{"in.txt", "q\nb\nc\n"}}, "",
     {{"out.txt", "q\nb\nc\n"}},
     kBanner + Loaded(3) + kNotSorted + "Das Zeichen q trat nicht in dem definierten Bereich auf.\n" + kWriting +
         "Alle Operationen wurden von Zeile 2 bis Fileende ausgef\x81hrt.\n" + kSaved,
     0},
    {"CountedInTheRangeOnly", {"-x", "-sX", "-f2", "in.txt", "out.txt"}, {{"in.txt", "aX\nbX\ncX\n"}}, "",
     {{"out.txt", "aX\nb\nc\n"}},
     kBanner + Loaded(3) + kNotSorted + "Das Zeichen X wurde entfernt.\nEs trat 2 mal in dem definierten Bereich auf.\n" +
         kWriting + "Alle Operationen wurden von Zeile 2 bis Fileende ausgef\x81hrt.\n" + kSaved,
     0},
    // A file of one line is edited as well.
    {"OneLineIsEdited", {"-sX", "in.txt", "out.txt"}, {{"in.txt", "aX\n"}}, "", {{"out.txt", "a\n"}},
     kBanner + Loaded(1) + "Das Zeichen X wurde entfernt.\nEs trat 1 mal in der Datei auf.\n" + kWriting + kSaved, 0},
    {"OneLineReplaced", {"-v", "-SXy", "in.txt", "out.txt"}, {{"in.txt", "aXX\n"}}, "", {{"out.txt", "ayy\n"}}, "", 0},
    {"ExactByteOnly", {"-v", "-g", "-sa", "in.txt", "out.txt"}, {{"in.txt", "A\nB\n"}}, "", {{"out.txt", "A\nB\n"}},
     kNothingDeleted, 0},
    {"ReplacedCountsAsChange", {"-v", "-sa", "in.txt", "out.txt"}, {{"in.txt", "a1\na2\n"}}, "",
     {{"out.txt", "1\n2\n"}}, "", 0},
    {"LineOfTheCharacterStaysEmpty", {"-v", "-e", "-sX", "in.txt", "out.txt"}, {{"in.txt", "XXX\nab\n"}}, "",
     {{"out.txt", "\nab\n"}}, "", 0},
    {"LineOfTheCharacterGoesWithMinimum", {"-v", "-x", "-sX", "-U1", "in.txt", "out.txt"},
     {{"in.txt", "XXX\nab\n"}}, "", {{"out.txt", "ab\n"}}, Remaining(1) + kNotSorted, 0},
    {"DeletedLinesAreNotCounted", {"-x", "-Pz", "-sX", "in.txt", "out.txt"}, {{"in.txt", "zX\naX\nb\n"}}, "",
     {{"out.txt", "a\nb\n"}},
     kBanner + Loaded(3) + "Es wurden 1 Zeilen gel\x94scht.\n" + Remaining(2) + kNotSorted +
         "Das Zeichen X wurde entfernt.\nEs trat 1 mal in der Datei auf.\n" + kWriting + kSaved,
     0},
    {"KeyBehindPatternFollowsTheEdit", {"-v", "-y:", "-s-", "in.txt", "out.txt"},
     {{"in.txt", "--x:b\ny:a\nz:c\n"}}, "", {{"out.txt", "y:a\nx:b\nz:c\n"}}, "", 0},
    {"SortCopyFollowsTheEdit", {"-v", "-S\x84z", "in.txt", "out.txt"}, {{"in.txt", "\x84\nab\n"}}, "",
     {{"out.txt", "ab\nz\n"}}, "", 0, "\x84 a\n"},
    {"RecordKeepsItsLength", {"-v", "-x", "-Z4,0", "-sX", "in.txt", "out.txt"}, {{"in.txt", "aXbXccdd"}}, "",
     {{"out.txt", std::string("ab\0\0ccdd", 8)}}, kNotSorted, 0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, CharacterRuns, ::testing::ValuesIn(kCharacterCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
