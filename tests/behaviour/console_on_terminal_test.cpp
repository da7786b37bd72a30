// Whole runs with standard output on a terminal: every text of the program
// arrives as UTF-8, file names, line texts and characters as they are; the
// same run into a pipe keeps code page 437.
#include <gtest/gtest.h>

#include "docs/doc_examples.h"
#include "support/expected_help.h"
#include "support/lirk_runner.h"
#include "support/pseudo_terminal.h"

namespace {

using lirktest::CliCase;
using lirktest::kAbsent;

const std::string kBanner = "\nLirk v2005\n\n? für Hilfe; ^ zum Abbruch\n";
const std::string kSorting = "Moment, ich sortiere...\n";
const std::string kNothingDeleted = "Es wurden keine Einträge gelöscht.\n";
const std::string kWriting = "Schreibe File ...\n";

class TerminalRuns : public ::testing::TestWithParam<CliCase> {
 protected:
  void SetUp() override {
    if (!lirktest::PseudoTerminal().Opened()) GTEST_SKIP() << "no pseudo-terminal can be opened here";
  }
};

TEST_P(TerminalRuns, ConsoleFilesAndStatus) { lirktest::ExpectCase(GetParam()); }

CliCase OnTerminal(CliCase row) {
  row.terminal = true;
  return row;
}

// clang-format off
const CliCase kTerminalCases[] = {
    OnTerminal({"ReportsOfARun", {"in.txt", "out.txt"}, {{"in.txt", "b\na\n"}}, "", {{"out.txt", "a\nb\n"}},
     kBanner + "Die Datei in.txt wurde geladen. Sie enthält 2 Zeilen.\n" + kSorting + kNothingDeleted + kWriting +
         "Die Datei wurde unter dem Namen out.txt gespeichert.\n", 0}),
    // A name in code page 437 and one in UTF-8 both reach the screen as they
    // were given: lirk never knows which a name is written in.
    OnTerminal({"FileNamesAsTheyAre", {"-x", "b\x84r.txt", "b\xC3\xA4r.out"}, {{"b\x84r.txt", "b\na\n"}}, "",
     {{"b\xC3\xA4r.out", "b\na\n"}},
     kBanner + "Die Datei b\x84r.txt wurde geladen. Sie enthält 2 Zeilen.\n" + "Die Datei wurde nicht sortiert.\n" +
         kWriting + "Die Datei wurde unter dem Namen b\xC3\xA4r.out gespeichert.\n", 0}),
    OnTerminal({"ShownLinesAsTheyAre", {"-v", "-x", "-w", "-pa", "in.txt", "out.txt"},
     {{"in.txt", "x\x84\na\ny\xC3\xA4\n"}}, "", {{"out.txt", "a\n"}},
     "x\x84\ny\xC3\xA4\nDie Datei enthält jetzt noch 1 Zeilen\nDie Datei wurde nicht sortiert.\n", 0}),
    OnTerminal({"CharacterOfTheReportAsItIs", {"-x", "-s\x84", "in.txt", "out.txt"}, {{"in.txt", "b\x84r\n\x84\n"}}, "",
     {{"out.txt", "br\n\n"}},
     kBanner + "Die Datei in.txt wurde geladen. Sie enthält 2 Zeilen.\n" + "Die Datei wurde nicht sortiert.\n" +
         "Das Zeichen \x84 wurde entfernt.\nEs trat 2 mal in der Datei auf.\n" + kWriting +
         "Die Datei wurde unter dem Namen out.txt gespeichert.\n", 0}),
    OnTerminal({"QuestionBeforeOverwriting", {"in.txt", "\x94l.txt"}, {{"in.txt", "a\n"}, {"\x94l.txt", "alt\n"}}, "n\n",
     {{"\x94l.txt", "alt\n"}},
     kBanner + "Die Datei \x94l.txt existiert bereits.\nMöchten Sie die Datei überschreiben (Y = Ja) ? " +
         "Beende Programm.\n", 0}),
    OnTerminal({"MissingInput", {"-v", "f\x84hlt.txt", "out.txt"}, {}, "", {{"out.txt", kAbsent}},
     "\nDie Datei f\x84hlt.txt konnte nicht gefunden werden.\n", 1}),
    // Code page 437 asked for: on a terminal too.
    OnTerminal({"Cp437AskedFor", {"-v", "--console=cp437", "in.txt", "out.txt"}, {{"in.txt", "b\na\n"}}, "",
     {{"out.txt", "a\nb\n"}}, "Es wurden keine Eintr\x84ge gel\x94scht.\n", 0}),
    OnTerminal({"UsageError", {"-v", "-x", "-a"}, {}, "", {},
     "\nEs wurden Schalter gesetzt, die sich widersprechen.\n"
     "Bitte prüfen Sie die Kommandozeile und wiederholen Sie den Aufruf.\n" + clitest::kUsage, 1}),
    OnTerminal({"QuestionsOfValues", {"-v", "-O", "-l", "in.txt", "out.txt"}, {{"in.txt", "b\na\nc\n"}}, "d\n2\n",
     {{"out.txt", "a\r\nb\r\nc\r\n"}},
     "\nGeben Sie (M)ac (U)nix (D)os für\ndas Format der Ausgabedatei ein (Standard: U): "
     "Bitte die letzte Zeilennummer\ndes zu sortierenden Bereichs angeben: " + kNothingDeleted, 0}),
    OnTerminal({"RangeReport", {"-f2", "in.txt", "out.txt"}, {{"in.txt", "z\nb\na\n"}}, "", {{"out.txt", "z\na\nb\n"}},
     kBanner + "Die Datei in.txt wurde geladen. Sie enthält 3 Zeilen.\n" + kSorting + kNothingDeleted + kWriting +
         "Alle Operationen wurden von Zeile 2 bis Fileende ausgeführt.\n" +
         "Die Datei wurde unter dem Namen out.txt gespeichert.\n", 0}),
    OnTerminal({"FullHelp", {"?"}, {}, "\n\n", {}, doctest::Cp437ToUtf8(clitest::kFullHelp), 0}),
    // The same kind of run into a pipe: the texts stay in code page 437.
    {"FileNamesAsTheyAreInAPipe", {"-v", "-x", "-w", "-pa", "b\x84r.txt", "out.txt"}, {{"b\x84r.txt", "x\x84\na\n"}},
     "", {{"out.txt", "a\n"}}, "x\x84\nDie Datei enth\x84lt jetzt noch 1 Zeilen\nDie Datei wurde nicht sortiert.\n", 0},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Table, TerminalRuns, ::testing::ValuesIn(kTerminalCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
