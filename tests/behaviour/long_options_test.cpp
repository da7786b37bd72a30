// Whole runs with the words beginning with "--" and their environment
// variables: a word that names no option, or an option without a usable
// value, is a usage error whose own line names it; the code of the console
// texts chosen for a log or a pipe; the thread count from the environment.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/console.h"
#include "support/expected_help.h"
#include "support/lirk_runner.h"
#include "support/shell_run.h"

namespace {

namespace fs = std::filesystem;

using clitest::kUsage;
using lirktest::CliCase;
using lirktest::kAbsent;
using lirktest::kNothingDeleted;
using lirktest::Visible;

// Split so that the "f" is not read as a third digit of the escape. The unnamed namespace keeps
// this constant separate from one of the same name in another test file.
const std::string kCheck =
    "Bitte pr\x81"
    "fen Sie die Kommandozeile und wiederholen Sie den Aufruf.\n";
// Only the message, without the request and the usage lines, so that Refused can put the line
// naming the culprit in between. The row for a single letter joins the parts itself, as it has no
// such line.
const std::string kUndefined = "\nEs wurden Schalter gesetzt, die nicht definiert sind.\n";
// Used for a value that is missing or empty, where the culprit line says that the option needs
// one, and for a value that cannot be used, where NotAllowed quotes it.
const std::string kInvalid = "\nEs wurden unzul\x84ssige Werte f\x81r Schalter angegeben.\n";
const std::string kContradictory = "\nEs wurden Schalter gesetzt, die sich widersprechen.\n";

// The console of a usage error: its message, the line naming the culprit,
// the request and the usage lines.
std::string Refused(const std::string& message, const std::string& culprit) {
  // The culprit must bring its own line feed, as nothing is added between the parts.
  return message + culprit + kCheck + kUsage;
}

// The value is quoted as it was typed, without the equals sign: --parallel=2x gives "Der Wert 2x
// von --parallel". A value from the environment is reported with the variable's name in place of
// the option, as in NotAllowed("latin1", "LIRK_CONSOLE").
std::string NotAllowed(const std::string& value, const std::string& option) {
  return Refused(kInvalid, "Der Wert " + value + " von " + option + " ist nicht zul\x84ssig.\n");
}

// Pass both words whole, in their order on the command line: "-c3,0" then "--field=2" must be
// reported that way round, and "--field=2" then "-c" the other way.
std::string Excluded(const std::string& first, const std::string& second) {
  // The byte \xE1 is "ß" in code page 437. The literal ends after it because the "e" that follows
  // is a hexadecimal digit.
  return Refused(kContradictory, first + " und " + second +
                                     " schlie\xE1"
                                     "en sich aus.\n");
}

// Every row expects status 1 and no output file, so an error has to be found before anything is
// written.
class NamedUsageErrors : public ::testing::TestWithParam<CliCase> {};

// The rows give no standard input, and the exact console text would reveal a question asked before
// the refusal.
TEST_P(NamedUsageErrors, ConsoleFilesAndStatus) { lirktest::ExpectCase(GetParam()); }

// Takes the words by value, so it can extend its own copy: {"--table"} becomes {"-v", "--table",
// "in.txt", "out.txt"}. With both files named, no file-name question can mix with the error text.
std::vector<std::string> Args(std::vector<std::string> words) {
  // Must come first, so that the banner is already off when the word under test is refused.
  words.insert(words.begin(), "-v");
  // The names follow the tested words on purpose: for "--table" and "--memory" without a value,
  // the rows expect an error and not that in.txt is taken as the value.
  words.push_back("in.txt");
  words.push_back("out.txt");
  return words;
}

// This and kNoOutput are copied into kErrorCases during initialisation, so they must stay above
// that table.
const std::vector<lirktest::FileSpec> kIn = {{"in.txt", "b\na\n"}};
const std::vector<lirktest::FileSpec> kNoOutput = {{"out.txt", kAbsent}};

// clang-format off
const CliCase kErrorCases[] = {
    {"MisspelledOption", Args({"--tabel=none"}), kIn, "", kNoOutput,
     Refused(kUndefined, "Die Option --tabel=none gibt es nicht.\n"), 1},
    {"DoubleDashAlone", Args({"--"}), kIn, "", kNoOutput, Refused(kUndefined, "Die Option -- gibt es nicht.\n"), 1},
    {"HelpWithValue", Args({"--help=all"}), kIn, "", kNoOutput,
     Refused(kUndefined, "Die Option --help=all gibt es nicht.\n"), 1},
    {"TableWithoutValue", Args({"--table"}), kIn, "", kNoOutput,
     Refused(kInvalid, "Die Option --table braucht einen Wert.\n"), 1},
    {"TableWithEmptyValue", Args({"--table="}), kIn, "", kNoOutput,
     Refused(kInvalid, "Die Option --table braucht einen Wert.\n"), 1},
    {"MemoryWithoutValue", Args({"--memory"}), kIn, "", kNoOutput,
     Refused(kInvalid, "Die Option --memory braucht einen Wert.\n"), 1},
    {"MemoryNoSize", Args({"--memory=abc"}), kIn, "", kNoOutput, NotAllowed("abc", "--memory"), 1},
    {"TempFolderEmpty", Args({"--temp-dir="}), kIn, "", kNoOutput,
     Refused(kInvalid, "Die Option --temp-dir braucht einen Wert.\n"), 1},
    {"ParallelZero", Args({"--parallel=0"}), kIn, "", kNoOutput, NotAllowed("0", "--parallel"), 1},
    {"ParallelNegative", Args({"--parallel=-2"}), kIn, "", kNoOutput, NotAllowed("-2", "--parallel"), 1},
    {"ParallelNotANumber", Args({"--parallel=2x"}), kIn, "", kNoOutput, NotAllowed("2x", "--parallel"), 1},
    {"ParallelBeyondAnyMachine", Args({"--parallel=99999999999"}), kIn, "", kNoOutput,
     NotAllowed("99999999999", "--parallel"), 1},
    {"ConsoleUnknownCode", Args({"--console=latin1"}), kIn, "", kNoOutput, NotAllowed("latin1", "--console"), 1},
    {"FieldZero", Args({"--field=0"}), kIn, "", kNoOutput, NotAllowed("0", "--field"), 1},
    {"FieldEndBeforeStart", Args({"--field=3,2"}), kIn, "", kNoOutput, NotAllowed("3,2", "--field"), 1},
    {"FieldWithoutEnd", Args({"--field=2,"}), kIn, "", kNoOutput, NotAllowed("2,", "--field"), 1},
    {"FieldNoNumber", Args({"--field=b"}), kIn, "", kNoOutput, NotAllowed("b", "--field"), 1},
    {"SeparatorOfTwoBytes", Args({"--separator=;;"}), kIn, "", kNoOutput, NotAllowed(";;", "--separator"), 1},
    // The first of two that exclude each other is named first; the second
    // asks no question.
    {"FieldAfterColumn", Args({"-c3,0", "--field=2"}), kIn, "", kNoOutput, Excluded("-c3,0", "--field=2"), 1},
    {"ColumnAfterField", Args({"--field=2", "-c"}), kIn, "", kNoOutput, Excluded("--field=2", "-c"), 1},
    {"DuplicateColumnAfterField", Args({"--field=1,2", "-C2,3"}), kIn, "", kNoOutput,
     Excluded("--field=1,2", "-C2,3"), 1},
    {"PatternAfterField", Args({"--field=2", "-y;"}), kIn, "", kNoOutput, Excluded("--field=2", "-y;"), 1},
    {"RecordsBeforeField", Args({"-Z8,4", "--field=1"}), kIn, "", kNoOutput, Excluded("-Z8,4", "--field=1"), 1},
    // The single letters keep their texts.
    {"LetterWithoutMeaning", Args({"-K"}), kIn, "", kNoOutput, kUndefined + kCheck + kUsage, 1},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Table, NamedUsageErrors, ::testing::ValuesIn(kErrorCases),
                         [](const auto& info) { return info.param.name; });

// The program's own texts of code page 437 as UTF-8.
std::string Utf8(const std::string& cp437) {
  std::string text;
  // The cast matters where char is signed: \x84 would otherwise be a negative number and not 132.
  // That byte becomes the two bytes C3 A4. Use this only on the program's own texts, since text
  // that is already UTF-8 would be converted a second time.
  for (const char c : cp437) text += Cp437AsUtf8(static_cast<unsigned char>(c));
  return text;
}

// These runs go through a shell because they need redirections, pipes and variables set for a
// single command. Rows are filled by position, so the order of the fields must not change.
struct ShellCase {
  std::string name;
  std::string command;  ///< run by /bin/sh beside ./lirk and in.txt ("b", "a")
  // With "-" as the output name the sorted lines arrive here and the reports go to standard error;
  // otherwise the reports go to standard output, which the commands send to log.txt, and this
  // stays empty.
  std::string out;      ///< exact standard output
  std::string log;      ///< what log.txt holds afterwards
  // Rows that expect success leave it out. For a pipeline the shell returns the status of the last
  // command, so in Utf8ThroughAPipe it is that of cat.
  int status = 0;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ShellCase; failures then show the row's name instead of its bytes.
void PrintTo(const ShellCase& row, std::ostream* os) { *os << row.name; }

class ConsoleAndThreads : public ::testing::TestWithParam<ShellCase> {};

TEST_P(ConsoleAndThreads, StandardOutputLogAndStatus) {
  const ShellCase& row = GetParam();
  lirktest::TempDir dir;
  // Lets the commands say ./lirk. A relative target would be looked up from the folder of the
  // link, so LIRK_BINARY has to be an absolute path.
  fs::create_symlink(LIRK_BINARY, dir.At("lirk"));
  // The first line is "ä" in UTF-8. The console code applies to messages only, so this line must
  // come out with the same two bytes whichever code a row chooses.
  dir.Write("in.txt", "\xC3\xA4\nb\na\n");
  const lirktest::ShellRun run = lirktest::RunShell(dir.path(), row.command, "/usr/bin:/bin");
  EXPECT_EQ(Visible(run.console), Visible(row.out));
  EXPECT_EQ(Visible(dir.Read("log.txt")), Visible(row.log));
  // Rows that log with "2>" have sent standard error away already; in the others it must stay
  // silent, so a message on the wrong stream is noticed.
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.status, row.status);
}

// The "ä" comes last because its first byte, C3, is greater than the letters "a" and "b".
const std::string kSorted = "a\nb\n\xC3\xA4\n";
// A run that reports in words with umlauts.
const std::string kReport =
    "\nLirk v2005\n\n? f\x81r Hilfe; ^ zum Abbruch\nDie Datei in.txt wurde geladen. Sie enth\x84lt 3 Zeilen.\n"
    "Moment, ich sortiere...\n" +
    kNothingDeleted + "Schreibe File ...\nDie Datei wurde unter dem Namen - gespeichert.\n";
// All that a successful run with -v reports. Rows expecting UTF-8 wrap it in Utf8; the one setting
// LIRK_CONSOLE=utf8 together with --console=cp437 expects it unconverted, since the option wins.
const std::string kQuiet = kNothingDeleted;

// clang-format off
const ShellCase kShellCases[] = {
    {"Utf8IntoALog", "./lirk --console=utf8 in.txt - 2> log.txt", kSorted, Utf8(kReport)},
    {"Utf8FromTheEnvironment", "LIRK_CONSOLE=utf8 ./lirk -v in.txt - 2> log.txt", kSorted, Utf8(kQuiet)},
    {"OptionWinsOverTheEnvironment", "LIRK_CONSOLE=utf8 ./lirk -v --console=cp437 in.txt - 2> log.txt", kSorted,
     kQuiet},
    {"Cp437ByDefaultIntoALog", "./lirk -v in.txt - 2> log.txt", kSorted, kQuiet},
    {"EmptyVariableChoosesNothing", "LIRK_CONSOLE= ./lirk -v in.txt - 2> log.txt", kSorted, kQuiet},
    {"Utf8ThroughAPipe", "./lirk --console=utf8 -v in.txt out.txt | cat > log.txt", "", Utf8(kQuiet)},
    {"UnknownCodeInTheEnvironment", "LIRK_CONSOLE=latin1 ./lirk -v in.txt out.txt > log.txt", "",
     NotAllowed("latin1", "LIRK_CONSOLE"), 1},
    {"ThreadsFromTheEnvironment", "LIRK_THREADS=1 ./lirk -v in.txt - 2> log.txt", kSorted, kQuiet},
    {"ThreadOptionWinsOverTheEnvironment", "LIRK_THREADS=none ./lirk -v --parallel=3 in.txt - 2> log.txt", kSorted,
     kQuiet},
    {"ThreadsOfNoNumberInTheEnvironment", "LIRK_THREADS=none ./lirk -v in.txt out.txt > log.txt", "",
     NotAllowed("none", "LIRK_THREADS"), 1},
    {"NoThreadsInTheEnvironment", "LIRK_THREADS=0 ./lirk -v in.txt out.txt > log.txt", "",
     NotAllowed("0", "LIRK_THREADS"), 1},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Variables, ConsoleAndThreads, ::testing::ValuesIn(kShellCases),
                         [](const auto& info) { return info.param.name; });

// The help read through a pager: every text as UTF-8, wherever it stands in
// the help.
TEST(ConsoleCode, HelpInUtf8IsTheHelpConverted) {
  lirktest::TempDir dir;
  fs::create_symlink(LIRK_BINARY, dir.At("lirk"));
  const lirktest::ShellRun plain = lirktest::RunShell(dir.path(), "./lirk --help | cat", "/usr/bin:/bin");
  // The console option stands after --help here, so it must take effect even though the help was
  // asked for first.
  const lirktest::ShellRun utf8 = lirktest::RunShell(dir.path(), "./lirk --help --console=utf8 | cat", "/usr/bin:/bin");
  ASSERT_EQ(plain.status, 0);
  // Makes sure that the help holds at least one "ä" in code page 437. Were it plain ASCII, both
  // outputs would be equal and the comparison would prove nothing about the conversion.
  ASSERT_NE(plain.console.find('\x84'), std::string::npos);
  EXPECT_EQ(utf8.status, 0);
  // The expected text is derived from the first run, so the wording of the help can change without
  // a change here.
  EXPECT_EQ(Visible(utf8.console), Visible(Utf8(plain.console)));
}

}  // namespace
