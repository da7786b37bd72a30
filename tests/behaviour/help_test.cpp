// Whole runs around the dialogue: the help and its pauses, the special
// answers at the file-name questions, end of input and the usage errors.
#include <gtest/gtest.h>

#include "support/expected_help.h"
#include "support/lirk_runner.h"

namespace {

using clitest::kFullHelp;
using clitest::kUsage;
using lirktest::CliCase;
using lirktest::kAbsent;
using lirktest::kBanner;

// The byte \x94 is "ö" in code page 437, the code in which the console text is expected. The rows
// put this line after kBanner just where a run starts with no arguments at all; with arguments but
// no -v, as in VerboseBannerBeforeError, the banner is expected without it.
const std::string kDefaults = "Defaultwerte: aufsteigend, kein L\x94schen von Zeilen\n";
// Expected once however many empty answers follow: for the input "\n\r\nin.txt\n\n" the first two
// lines count as empty, the second although it holds a carriage return, and the next line is read
// without the question being repeated. The text ends without a line feed, so whatever the program
// prints next follows directly.
const std::string kAskInput = "\nBitte den Namen des zu\nsortierenden Files angeben: ";
using lirktest::kEnd;
// The literal is split because \x takes in every hexadecimal digit that follows: "\x81f" would be
// one escape too large for a char. Keep this constant above kUndefined and kContradictory, which
// copy it during their own initialisation; strings in one source file are constructed in the order
// of their definitions.
const std::string kCheck =
    "Bitte pr\x81"
    "fen Sie die Kommandozeile und wiederholen Sie den Aufruf.\n";
// The whole console of a run with -v and an unknown single letter, which gets no line naming it. A
// word with two dashes does get one, between the message and kCheck, so the DoubleDash row spells
// its text out instead of using this constant.
const std::string kUndefined = "\nEs wurden Schalter gesetzt, die nicht definiert sind.\n" + kCheck + kUsage;
// Covers switches that exclude each other, such as -x with -a, and also a second deletion pattern,
// as in "-pa" followed by "-Pb". Without -v the rows put kBanner in front of it.
const std::string kContradictory = "\nEs wurden Schalter gesetzt, die sich widersprechen.\n" + kCheck + kUsage;
using lirktest::kNothingDeleted;

// Builds the question from the input name, since the offered default depends on it: "in.txt" gives
// "(Enter -> in.txt.lirk): ". When files are joined, pass the first one: SecondJoinedFileNumbered
// joins a.txt and b.txt and expects a.txt.lirk.
std::string AskOutput(const std::string& input) {
  return "\nBitte den Namen des auszugebenden Files\nangeben (Enter -> " + input + ".lirk): ";
}

// One fixture serves the three tables below. A row gives its name, the arguments, the files
// present before the run, the standard input, the files expected afterwards, the console text and
// the exit status; kAbsent marks a file that must not exist. The name becomes part of the test
// name, so it must be unique within its table and hold only letters, digits and underscores.
class DialogueRuns : public ::testing::TestWithParam<CliCase> {};

// A new case needs only a row, no code here. Its input must hold an answer for every question the
// run asks, in order: at a file-name question the end of input gives status 1, while the pauses of
// the help accept it and the run still ends with 0.
TEST_P(DialogueRuns, ConsoleFilesAndStatus) { lirktest::ExpectCase(GetParam()); }

// clang-format off
const CliCase kHelpCases[] = {
    {"QuestionMark", {"?"}, {}, "\n\n", {}, kFullHelp, 0},
    {"DashQuestionMarkWithOtherArguments", {"-?", "-x", "in.txt", "out.txt"}, {{"in.txt", "a\n"}}, "\n\n",
     {{"out.txt", kAbsent}}, kFullHelp, 0},
    {"SlashQuestionMark", {"/?"}, {}, "\n\n", {}, kFullHelp, 0},
    {"QuestionMarkWithText", {"?abc"}, {}, "\n\n", {}, kFullHelp, 0},
    {"PausesTakeEndOfInput", {"-?"}, {}, "", {}, kFullHelp, 0},
    {"PausesTakeAnyLine", {"?"}, {}, "weiter\n?\n", {}, kFullHelp, 0},
    {"HelpAskedAtInputName", {}, {}, "?\n", {}, kBanner + kDefaults + kAskInput + kFullHelp, 0},
    {"HelpAskedAfterEmptyInputNames", {}, {}, "\n\n?abc\n\n\n", {}, kBanner + kDefaults + kAskInput + kFullHelp, 0},
    {"HelpAskedAtOutputName", {"-v", "in.txt"}, {{"in.txt", "a\n"}}, "?\n\n\n", {{"in.txt.lirk", kAbsent}},
     AskOutput("in.txt") + kFullHelp, 0},
    {"QuestionMarkAtValueIsAnAnswer", {"-v", "-O", "in.txt", "out.txt"}, {{"in.txt", "a\nb\n"}}, "?\n",
     {{"out.txt", "a\nb\n"}},
     "\nGeben Sie (M)ac (U)nix (D)os f\x81r\ndas Format der Ausgabedatei ein (Standard: U): " + kNothingDeleted, 0},
    {"QuietThenHelpIsUndefined", {"-v", "-?"}, {}, "", {}, kUndefined, 1},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Help, DialogueRuns, ::testing::ValuesIn(kHelpCases),
                         [](const auto& info) { return info.param.name; });

// clang-format off
const CliCase kAnswerCases[] = {
    {"CaretAtInputName", {}, {{"in.txt", "a\n"}}, "^\n", {{"in.txt.lirk", kAbsent}},
     kBanner + kDefaults + kAskInput, 0},
    {"CaretAtOutputName", {"-v", "in.txt"}, {{"in.txt", "a\n"}}, "^rest\n", {{"in.txt.lirk", kAbsent}},
     AskOutput("in.txt"), 0},
    {"EmptyInputNameAskedAgain", {"-v"}, {{"in.txt", "a\nb\n"}}, "\n\r\nin.txt\n\n",
     {{"in.txt.lirk", "a\nb\n"}}, kAskInput + AskOutput("in.txt") + kNothingDeleted, 0},
    {"InteractiveEmptyNamesAskedAgain", {}, {{"s.txt", "a\n"}}, "\n\ns.txt\n\n", {{"s.txt.lirk", "a\n"}},
     kBanner + kDefaults + kAskInput + AskOutput("s.txt") + "Die Datei s.txt wurde geladen. Sie enth\x84lt 1 Zeilen.\n" +
         lirktest::kNothingDeleted + "Schreibe File ...\nDie Datei wurde unter dem Namen s.txt.lirk gespeichert.\n",
     0},
    {"InputNameWithCarriageReturn", {"-v", "-x"}, {{"in.txt", "b\na\n"}}, "in.txt\r\nout.txt\r\n",
     {{"out.txt", "b\na\n"}}, kAskInput + AskOutput("in.txt") + "Die Datei wurde nicht sortiert.\n", 0},
    {"EndOfInputAtInputName", {}, {}, "", {}, kBanner + kDefaults + kAskInput + lirktest::kInputEnded, 1},
    {"EndOfInputAfterEmptyInputNames", {"-v"}, {}, "\n\n", {}, kAskInput + lirktest::kInputEnded, 1},
    {"SecondJoinedFileNumbered", {"-v", "-J2", "a.txt"}, {{"a.txt", "a\n"}, {"b.txt", "b\n"}}, "b.txt\n\n",
     {{"a.txt.lirk", "a\nb\n"}},
     "\nBitte den Namen des 2. zu\nsortierenden Files angeben: " + AskOutput("a.txt") +
         "Die Datei wurde nicht sortiert.\n",
     0},
    {"EndOfInputAtSecondJoinedFile", {"-v", "-j2", "a.txt"}, {{"a.txt", "a\n"}}, "",
     {{"a.txt.lirk", kAbsent}}, "\nBitte den Namen des 2. zu\nsortierenden Files angeben: " + lirktest::kInputEnded, 1},
    {"EmptyOutputNameTakesDefault", {"-v", "in.txt"}, {{"in.txt", "a\nb\n"}}, "\n", {{"in.txt.lirk", "a\nb\n"}},
     AskOutput("in.txt") + kNothingDeleted, 0},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Answers, DialogueRuns, ::testing::ValuesIn(kAnswerCases),
                         [](const auto& info) { return info.param.name; });

// clang-format off
const CliCase kUsageCases[] = {
    {"NoSortThenAscending", {"-v", "-x", "-a", "in.txt", "out.txt"}, {{"in.txt", "a\n"}}, "",
     {{"out.txt", kAbsent}}, kContradictory, 1},
    {"ReverseThenAscending", {"-v", "-r", "-a", "in.txt", "out.txt"}, {{"in.txt", "a\n"}}, "",
     {{"out.txt", kAbsent}}, kContradictory, 1},
    {"SecondDeletionPattern", {"-v", "in.txt", "-pa", "out.txt", "-Pb"}, {{"in.txt", "a\n"}}, "",
     {{"out.txt", kAbsent}}, kContradictory, 1},
    {"VerboseBannerBeforeError", {"-x", "-d"}, {}, "", {}, kBanner + kContradictory, 1},
    // "-" alone names standard input: the input here, read as a file.
    {"DashAlone", {"-v", "-", "out.txt"}, {}, "b\na\n", {{"out.txt", "a\nb\n"}}, kNothingDeleted, 0},
    {"DigitLetter", {"-v", "-5"}, {}, "", {}, kUndefined, 1},
    {"DoubleDash", {"-v", "--x"}, {}, "", {},
     "\nEs wurden Schalter gesetzt, die nicht definiert sind.\nDie Option --x gibt es nicht.\n" + kCheck + kUsage, 1},
    {"LetterWithoutMeaning", {"-v", "in.txt", "-K"}, {{"in.txt", "a\n"}}, "", {{"in.txt.lirk", kAbsent}},
     kUndefined, 1},
    {"CharacterBetweenZAndA", {"-v", "-_"}, {}, "", {}, kUndefined, 1},
    {"NothingParsedAfterError", {"-v", "-k", "-O"}, {}, "d\n", {}, kUndefined, 1},
    {"QuestionsBeforeErrorAreAsked", {"-v", "-O", "-k"}, {}, "d\n", {},
     "\nGeben Sie (M)ac (U)nix (D)os f\x81r\ndas Format der Ausgabedatei ein (Standard: U): " + kUndefined, 1},
    {"RangeStartBeyondLines", {"-v", "-f4", "in.txt", "out.txt"}, {{"in.txt", "a\nb\n"}}, "",
     {{"out.txt", kAbsent}},
     "\nEs wurden unzul\x84ssige Werte f\x81r Schalter angegeben.\n" + kCheck + kUsage, 1},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(UsageErrors, DialogueRuns, ::testing::ValuesIn(kUsageCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
