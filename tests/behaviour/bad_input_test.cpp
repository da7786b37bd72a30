// Bad input of every kind, run as a user would: each row with its console,
// exit status and the files afterwards. Nothing crashes, hangs or writes a
// part of a result.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/expected_help.h"
#include "support/lirk_runner.h"

namespace {

using lirktest::CliCase;
using lirktest::FileSpec;
using lirktest::kAbsent;
using lirktest::kBanner;
using lirktest::kEnd;
using lirktest::kNothingDeleted;

// Out of order on purpose, so an output equal to kTwoSorted proves that a sort took place and an
// output equal to kTwo that the file was left alone.
const std::string kTwo = "b\na\n";
const std::string kTwoSorted = "a\nb\n";
// The literal is split after \x81 because a hex escape takes in every hex digit that follows: the
// f of "fen" would become part of the number. The same split stands wherever the next letter is
// one of a to f. Umlauts are single bytes here, not UTF-8.
const std::string kUsage =
    "Bitte pr\x81"
    "fen Sie die Kommandozeile und wiederholen Sie den Aufruf.\n" +
    clitest::kUsage;
// Built from kUsage, so it must stay below it: strings of one source file are constructed in the
// order they are defined.
const std::string kInvalid = "\nEs wurden unzul\x84ssige Werte f\x81r Schalter angegeben.\n" + kUsage;
// Holds for in.txt with the content of kTwo only; the name and the line count are part of the
// text.
const std::string kLoadedTwo = "Die Datei in.txt wurde geladen. Sie enth\x84lt 2 Zeilen.\n";
// Also serves as a marker: LongValueCase looks for this text at the start of a row's console to
// decide whether the run gets an Enter as input. A row that prints something before the question
// would get no answer.
const std::string kAskKeyLength = "\nWieviel Zeichen sollen zum Sortieren verwendet werden: ";
const std::string kAskOtherName =
    "M\x94"
    "chten Sie den (N)amen \x84ndern, (I)gnorieren oder (A)bbrechen? ";
// Goes with kAbsent in the rows of kLongValues that use it: once no line is left, out.txt is not
// created.
const std::string kNoneLeft = "Die Datei enth\x84lt jetzt noch 0 Zeilen\n";

// Each row becomes a test of its own, named by the row's name. GoogleTest demands names that are
// unique within the suite and made of letters, digits and underscores.
class BadInput : public ::testing::TestWithParam<CliCase> {};

TEST_P(BadInput, ConsoleFilesAndStatus) { lirktest::ExpectCase(GetParam()); }

// clang-format off
const CliCase kFileCases[] = {
    {"EmptyFile", {"-v", "e.txt", "out.txt"}, {{"e.txt", ""}}, "", {{"out.txt", kAbsent}}, "Datei e.txt ist leer.\n", 0},
    {"EmptyFileVerbose", {"e.txt", "out.txt"}, {{"e.txt", ""}}, "", {{"out.txt", kAbsent}},
     kBanner + "Datei e.txt ist leer.\nDie Datei out.txt wurde nicht gespeichert.\n", 0},
    // A line that starts with NUL is empty; the text of a line ends at its
    // first NUL, and the bytes lost so are reported.
    {"NulBytesOnly", {"-v", "n.txt", "out.txt"}, {{"n.txt", std::string(1000, '\0')}}, "", {{"out.txt", kAbsent}},
     "Zeile 0 enth\x84lt ein Nullbyte.\nEs wurden 1000 Zeichen abgeschnitten.\n", 0},
    {"NulBytesInLines", {"-v", "-x", "n.txt", "out.txt"}, {{"n.txt", std::string("\0a\nb\0c\n\0\0\n", 10)}}, "",
     {{"out.txt", "\nb\n\n"}},
     "Zeile 0 enth\x84lt ein Nullbyte.\nEs wurden 2 Zeichen abgeschnitten.\n"
     "Zeile 1 enth\x84lt ein Nullbyte.\nEs wurden 2 Zeichen abgeschnitten.\n"
     "Zeile 2 enth\x84lt ein Nullbyte.\nEs wurden 2 Zeichen abgeschnitten.\n" + lirktest::kNotSorted, 0},
    {"CarriageReturnsOnly", {"-v", "c.txt", "out.txt"}, {{"c.txt", "c\rb\ra\r"}}, "", {{"out.txt", "a\nb\nc\n"}},
     kNothingDeleted, 0},
    {"CarriageReturnLineFeedMixed", {"-v", "c.txt", "out.txt"}, {{"c.txt", "c\r\nb\ra\n\r\n"}}, "",
     {{"out.txt", "\na\nb\nc\n"}}, kNothingDeleted, 0},
    // Empty lines set aside while sorting leave no stored line: nothing to write.
    {"HundredThousandEmptyLines", {"-v", "e.txt", "out.txt"}, {{"e.txt", std::string(100000, '\n')}}, "",
     {{"out.txt", kAbsent}}, "", 0},
    {"HundredThousandEmptyLinesUnsorted", {"-v", "-x", "e.txt", "out.txt"}, {{"e.txt", std::string(100000, '\n')}},
     "", {{"out.txt", std::string(100000, '\n')}}, lirktest::kNotSorted, 0},
    {"FolderAsOutputQuiet", {"-v", "in.txt", "."}, {{"in.txt", kTwo}}, "", {{"in.txt", kTwo}},
     kNothingDeleted + "Die Datei . konnte nicht gespeichert werden.\n", 1},
    {"FolderAsOutputAsked", {"in.txt", "."}, {{"in.txt", kTwo}}, "y\n", {{"in.txt", kTwo}},
     kBanner + "Die Datei . existiert bereits.\nM\x94" "chten Sie die Datei \x81" "berschreiben (Y = Ja) ? " +
         kLoadedTwo + lirktest::kSorting + kNothingDeleted + "Die Datei . konnte nicht gespeichert werden.\n" +
         kAskOtherName + lirktest::NoAnswer(" nach einem anderen Namen f\x81r ."), 1},
    {"OutputInAMissingFolderQuiet", {"-v", "in.txt", "none/out.txt"}, {{"in.txt", kTwo}}, "", {{"none", kAbsent}},
     kNothingDeleted + "Die Datei none/out.txt konnte nicht gespeichert werden.\n", 1},
    {"OutputInAMissingFolder", {"in.txt", "none/out.txt"}, {{"in.txt", kTwo}}, "I\n", {{"none", kAbsent}},
     kBanner + kLoadedTwo + lirktest::kSorting + kNothingDeleted +
         "Die Datei none/out.txt konnte nicht gespeichert werden.\n" + kAskOtherName, 0},
    {"FullDisk", {"-v", "in.txt", "/dev/full"}, {{"in.txt", kTwo}}, "", {{"in.txt", kTwo}},
     kNothingDeleted + "Die Datei /dev/full konnte nicht gespeichert werden.\n", 1},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Files, BadInput, ::testing::ValuesIn(kFileCases),
                         [](const auto& info) { return info.param.name; });

// Standard input ended before the first answer, at every question there is:
// where no answer can be had the run ends with status 1 before anything is
// written; a list of strings ends as with an empty line.
// clang-format off
const CliCase kClosedInputCases[] = {
    {"InputName", {}, {{"in.txt", kTwo}}, "", {},
     kBanner + "Defaultwerte: aufsteigend, kein L\x94schen von Zeilen\n\nBitte den Namen des zu\n"
               "sortierenden Files angeben: " + lirktest::kInputEnded, 1},
    {"OutputName", {"in.txt"}, {{"in.txt", kTwo}}, "", {{"in.txt.lirk", kAbsent}},
     kBanner + "\nBitte den Namen des auszugebenden Files\nangeben (Enter -> in.txt.lirk): " +
         lirktest::NoAnswer(" nach dem Namen der Ausgabedatei"), 1},
    {"Overwrite", {"in.txt", "out.txt"}, {{"in.txt", kTwo}, {"out.txt", "old\n"}}, "", {{"out.txt", "old\n"}},
     kBanner + "Die Datei out.txt existiert bereits.\nM\x94" "chten Sie die Datei \x81" "berschreiben (Y = Ja) ? " +
         lirktest::NoAnswer(", ob out.txt \x81" "berschrieben werden soll"), 1},
    {"MissingInput", {"-j2", "in.txt", "none.txt", "out.txt"}, {{"in.txt", kTwo}}, "", {{"out.txt", kAbsent}},
     kBanner + kLoadedTwo + "\nDie Datei none.txt konnte nicht gefunden werden.\n" + kAskOtherName +
         lirktest::NoAnswer(" nach der fehlenden Datei none.txt"), 1},
    {"RenameDialogue", {"in.txt", "none/x"}, {{"in.txt", kTwo}}, "", {{"none", kAbsent}},
     kBanner + kLoadedTwo + lirktest::kSorting + kNothingDeleted +
         "Die Datei none/x konnte nicht gespeichert werden.\n" + kAskOtherName +
         lirktest::NoAnswer(" nach einem anderen Namen f\x81r none/x"), 1},
    {"Column", {"-v", "-c", "in.txt", "out.txt"}, {{"in.txt", kTwo}}, "", {{"out.txt", kAbsent}},
     "\nBitte geben Sie die Spalte ein,\nnach der sortiert werden soll: " + lirktest::NoAnswer(" nach dem Wert von -c"),
     1},
    {"RangeFirst", {"-v", "-f", "in.txt", "out.txt"}, {{"in.txt", kTwo}}, "", {{"out.txt", kAbsent}},
     "Bitte die erste Zeilennummer\ndes zu sortierenden Bereichs angeben: " +
         lirktest::NoAnswer(" nach dem Wert von -f"), 1},
    {"RangeLast", {"-v", "-l", "in.txt", "out.txt"}, {{"in.txt", kTwo}}, "", {{"out.txt", kAbsent}},
     "Bitte die letzte Zeilennummer\ndes zu sortierenden Bereichs angeben: " +
         lirktest::NoAnswer(" nach dem Wert von -l"), 1},
    {"IgnoreStrings", {"-v", "-i", "in.txt", "out.txt"}, {{"in.txt", kTwo}}, "", {{"out.txt", kTwoSorted}},
     "Bitte den zu ignorierenden String angeben: " + kNothingDeleted, 0},
    {"JoinCount", {"-v", "-j", "in.txt", "out.txt"}, {{"in.txt", kTwo}}, "", {{"out.txt", kAbsent}},
     "Bitte die Anzahl der zu joinenden Files angeben: " + lirktest::kInputEnded, 1},
    {"LineEnd", {"-v", "-O", "in.txt", "out.txt"}, {{"in.txt", kTwo}}, "", {{"out.txt", kAbsent}},
     "\nGeben Sie (M)ac (U)nix (D)os f\x81r\ndas Format der Ausgabedatei ein (Standard: U): " +
         lirktest::NoAnswer(" nach dem Wert von -O"), 1},
    {"Pattern", {"-v", "-p", "in.txt", "out.txt"}, {{"in.txt", kTwo}}, "", {{"out.txt", kAbsent}},
     "Bitte das Suchmuster angeben: " + lirktest::NoAnswer(" nach dem Wert von -p"), 1},
    {"CharacterToRemove", {"-v", "-s", "in.txt", "out.txt"}, {{"in.txt", kTwo}}, "", {{"out.txt", kAbsent}},
     "Bitte das zu entfernende Zeichen angeben: " + lirktest::NoAnswer(" nach dem Wert von -s"), 1},
    {"CharacterToInsert", {"-v", "-Sa", "in.txt", "out.txt"}, {{"in.txt", kTwo}}, "", {{"out.txt", kAbsent}},
     "Bitte das einzusetzende Zeichen angeben: " + lirktest::NoAnswer(" nach dem Wert von -S"), 1},
    {"RecordLines", {"-v", "-z", "in.txt", "out.txt"}, {{"in.txt", kTwo}}, "", {{"out.txt", kAbsent}},
     "Bitte die Anzahl der Zeilen pro Datensatz angeben: " + lirktest::NoAnswer(" nach dem Wert von -z"), 1},
    {"RecordLength", {"-v", "-Z", "in.txt", "out.txt"}, {{"in.txt", kTwo}}, "", {{"out.txt", kAbsent}},
     "Bitte die L\x84nge der Datens\x84tze angeben: " + lirktest::kInputEnded, 1},
    {"LineLength", {"-v", "-U", "in.txt", "out.txt"}, {{"in.txt", kTwo}}, "", {{"out.txt", kAbsent}},
     "Geben Sie die minimale Zeilenl\x84nge an:" + lirktest::kInputEnded, 1},
};
// clang-format on

std::vector<CliCase> ClosedInput() {
  // Copies the array, so the rows are handed to ValuesIn as a container of their own.
  std::vector<CliCase> rows(std::begin(kClosedInputCases), std::end(kClosedInputCases));
  return rows;
}

// Separate from BadInput because its rows need run options: here standard input is closed, which
// differs from an input text that happens to be empty.
class ClosedInputAt : public ::testing::TestWithParam<CliCase> {};

// Writes the row's files into a fresh folder, runs the program there with closed input, then
// compares console, exit status and the listed files.
TEST_P(ClosedInputAt, EveryQuestion) {
  const CliCase& row = GetParam();
  lirktest::TempDir dir;
  for (const FileSpec& file : row.files) dir.Write(file.name, file.bytes);
  lirktest::RunOptions options;
  // With this set, a question meets the end of input at once. The input text passed to RunBinary
  // below is therefore empty for every row, whatever the row holds in that place.
  options.closedInput = true;
  // A program that overlooks the end of input could ask the same question forever; the limit is
  // there for such a run.
  options.timeoutSeconds = 20;
  const lirktest::RunResult result = lirktest::RunBinary(dir, row.args, "", options);
  EXPECT_EQ(lirktest::Visible(result.console), lirktest::Visible(row.console));
  EXPECT_EQ(result.status, row.status);
  // Only files named in the row are checked. A row with an empty list, such as InputName, tests
  // the console and the status alone.
  for (const FileSpec& file : row.expect) {
    // kAbsent is a marker and not a content, so it has to be sorted out before the bytes are
    // compared.
    if (file.bytes == kAbsent) {
      EXPECT_FALSE(dir.Exists(file.name)) << file.name;
    } else {
      EXPECT_EQ(lirktest::Visible(dir.Read(file.name)), lirktest::Visible(file.bytes)) << file.name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ClosedInputAt, ::testing::ValuesIn(ClosedInput()),
                         [](const auto& info) { return info.param.name; });

// A value of 100,000 characters for every switch that takes one: numbers
// are held to 32 bits, texts cut to their buffers.
struct LongValue {
  // Upper and lower case are different switches, so the case counts here and in the test name.
  char letter;
  char fill;            ///< '9' for numbers, 'x' for texts
  std::string console;  ///< what the run prints
  // Expected exit status. It can be 0 although out.txt is absent, as for h, where both lines are
  // ignored.
  int status;
  std::string out;  ///< out.txt afterwards, or kAbsent
};

// clang-format off
const LongValue kLongValues[] = {
    {'c', '9', kAskKeyLength + kNothingDeleted, 0, kTwoSorted},
    {'C', '9', kAskKeyLength + kNothingDeleted, 0, kTwoSorted},
    {'f', '9', kInvalid, 1, kAbsent},
    {'h', '9', "Es wurden 2 Zeilen ignoriert.\n", 0, kAbsent},
    {'i', 'x', kNothingDeleted, 0, kTwoSorted},
    {'I', 'x', "Pointer setzen\n" + kNothingDeleted, 0, kTwoSorted},
    {'j', '9', "\nBitte den Namen des 3. zu\nsortierenden Files angeben: " + lirktest::kInputEnded, 1, kAbsent},
    {'J', '9', "\nBitte den Namen des 3. zu\nsortierenden Files angeben: " + lirktest::kInputEnded, 1, kAbsent},
    {'l', '9', kNothingDeleted, 0, kTwoSorted},
    {'O', 'x', kNothingDeleted, 0, kTwoSorted},
    {'p', 'x', kNoneLeft, 0, kAbsent},
    {'P', 'x', kNothingDeleted, 0, kTwoSorted},
    {'q', 'x', "2.file schreiben\nEs wurden 2 Zeilen in das File out.txt.ohne geschrieben.\n" + kNoneLeft, 0, kAbsent},
    {'Q', 'x', kNothingDeleted, 0, kTwoSorted},
    {'s', 'x', kNothingDeleted, 0, kTwoSorted},
    {'S', 'x', kNothingDeleted, 0, kTwoSorted},
    {'U', '9', kNoneLeft, 0, kAbsent},
    {'V', '9', kNothingDeleted, 0, kTwoSorted},
    {'w', 'x', kNothingDeleted, 0, kTwoSorted},
    {'W', 'x', kNothingDeleted, 0, kTwoSorted},
    {'y', 'x', kNothingDeleted, 0, kTwoSorted},
    {'Y', 'x', "Pointer setzen\n" + kNothingDeleted, 0, kTwoSorted},
    {'z', '9', kNothingDeleted, 0, kTwoSorted},
    {'Z', '9', kAskKeyLength + "Achtung! Satzl\x84nge wahrscheinlich falsch.\n", 0, kAbsent},
};
// clang-format on

void PrintTo(const LongValue& value, std::ostream* os) { *os << value.letter; }

// The run of one long value: its argument of 100,000 characters is built
// by the test that runs it, never when the rows are registered.
CliCase LongValueCase(const LongValue& value) {
  // The value is attached to its switch, as in -c999..., which makes one argument of 100,002
  // characters. Linux limits a single argument to 128 KiB on common systems, so a much larger
  // count could keep the program from starting at all.
  std::string argument(1, '-');
  argument += value.letter;
  argument.append(100000, value.fill);
  // The rfind with position 0 is a test for a prefix: it can match only at the start. The rows c,
  // C and Z begin with the key length question and get a line feed as input; j and J begin with
  // another question and get nothing, so they end with kInputEnded and status 1.
  return CliCase{std::string("Switch") + value.letter,
                 {"-v", argument, "in.txt", "out.txt"},
                 {{"in.txt", kTwo}},
                 // The key length a long column leaves open is answered with Enter.
                 value.console.rfind(kAskKeyLength, 0) == 0 ? "\n" : "",
                 {{"out.txt", value.out}},
                 value.console,
                 value.status};
}

// Takes LongValue and not a finished CliCase, so the registered parameters stay small and the long
// argument exists only while its test runs.
class LongSwitchValue : public ::testing::TestWithParam<LongValue> {};

TEST_P(LongSwitchValue, ConsoleFilesAndStatus) { lirktest::ExpectCase(LongValueCase(GetParam())); }

// Names are built from the letter because LongValue has no name of its own.
INSTANTIATE_TEST_SUITE_P(LongValues, LongSwitchValue, ::testing::ValuesIn(kLongValues), [](const auto& info) {
  std::string name = "Switch";
  name += info.param.letter;
  // In ASCII the capitals come before 'a', so C gives SwitchCUpper and c gives SwitchcLower. The
  // suffix keeps the two apart even where case is ignored.
  name += info.param.letter < 'a' ? "Upper" : "Lower";
  return name;
});

// One line of 50 MB is cut to the longest a line may be.
TEST(BadInputFiles, LineOfFiftyMegabytes) {
  lirktest::TempDir dir;
  // 50 << 20 is 52,428,800 characters; with the line feed the line has 52,428,801, the length the
  // run reports.
  dir.Write("l.txt", std::string(50 << 20, 'x') + "\n");
  const lirktest::RunResult result = lirktest::RunBinary(dir, {"-v", "l.txt", "out.txt"});
  EXPECT_EQ(result.status, 0);
  // The reported length counts the line feed too. Of 52,428,801 characters 52,420,609 are cut,
  // which leaves 8192: 8191 of text and the line feed. A change of the longest line changes this
  // number and the length expected in out.txt together.
  EXPECT_EQ(result.console, "Zeile 0 ist 52428801 Zeichen lang.\nEs wurden 52420609 Zeichen abgeschnitten.\n" +
                                lirktest::kNothingDeleted);
  // Compared with EXPECT_TRUE, so a failure does not print the two long strings.
  EXPECT_TRUE(dir.Read("out.txt") == std::string(8191, 'x') + "\n");
}

// Any byte values: lines end at LF, CR or CR LF, a text at its first NUL,
// and a line that starts with NUL is empty; the rest sorts by byte value.
TEST(BadInputFiles, BinaryFile) {
  // 40 rounds of 256 bytes, 10,240 in all. Round 0 counts from 0 to 255, round 1 goes 0, 2, 4 and
  // so on, each later round in a wider step modulo 256. Every round starts with NUL, so a text
  // ends there at the latest and stays far below the longest line.
  std::string bytes;
  for (int round = 0; round < 40; ++round)
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>((b * (round + 1)) & 0xFF));
  std::vector<std::string> lines;
  // Empty lines are counted instead of stored, since they are all alike and come first in the
  // output.
  std::size_t empties = 0;
  // Splits the bytes the way the program is expected to. The header has no step: the last
  // statement of the body moves past the line end.
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t end = at;
    while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') ++end;
    const std::string piece = bytes.substr(at, end - at);
    // Without a NUL, find returns npos and substr keeps the whole piece. The first piece is bytes
    // 0 to 9 and starts with NUL, so its text is empty; the second is bytes 11 and 12, up to the
    // CR at 13, and is kept whole.
    const std::string text = piece.substr(0, piece.find('\0'));
    if (text.empty()) {
      ++empties;
    } else {
      lines.push_back(text);
    }
    at = end;
    // The last piece has no line end, so at already equals the size and the loop stops. CR LF
    // counts as one line end; taken as two it would add an empty line.
    if (at < bytes.size()) at += (bytes[at] == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n') ? 2 : 1;
  }
  // The cast matters where char is signed: byte 0x80 would be -128 there and sort before the
  // letters. If one text is the start of another, the shorter comes first.
  std::sort(lines.begin(), lines.end(), [](const std::string& x, const std::string& y) {
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), [](char a, char b) {
      return static_cast<unsigned char>(a) < static_cast<unsigned char>(b);
    });
  });
  // One line feed for each empty line, ahead of the texts, because an empty line sorts before any
  // other.
  std::string expected(empties, '\n');
  // Each text gets a line feed, also the last one, which had none in the input.
  for (const std::string& line : lines) expected += line + "\n";
  lirktest::TempDir dir;
  dir.Write("b.bin", bytes);
  // The console is not compared in this test; exit status, error output and the file decide.
  const lirktest::RunResult result = lirktest::RunBinary(dir, {"-v", "-X", "b.bin", "out.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(lirktest::Visible(dir.Read("out.txt")), lirktest::Visible(expected));
}

// A thousand files joined, every seventh missing: each missing one is
// reported and skipped, the rest are sorted together.
TEST(BadInputFiles, ThousandJoinedFilesSomeMissing) {
  lirktest::TempDir dir;
  // The count is attached to -j and must equal the number of names added in the loop, so that the
  // name after them is taken as the output file.
  std::vector<std::string> args{"-v", "-j1000"};
  std::string console;
  std::vector<std::string> lines;
  for (int i = 0; i < 1000; ++i) {
    std::string name(1, 'f');
    name += std::to_string(i);
    // Added before the check for missing files: a missing file still counts as one of the thousand
    // names.
    args.push_back(name);
    // Hits 3, 10, 17 and so on up to 997, which makes 143 missing files and leaves 857 to join.
    if (i % 7 == 3) {
      // Collected in the order of the arguments, the order in which the reports are expected. With
      // -v no question follows a report, unlike in the MissingInput row, which runs without it.
      console += "\nDie Datei " + name + " konnte nicht gefunden werden.\n";
      continue;
    }
    // 389 and 1000 have no common factor, so no number occurs twice: file 0 gets 1000, file 1 gets
    // 1389, file 2 gets 1778, file 4 gets 1556. Adding 1000 gives every number four digits, so the
    // order as text is also the order as numbers, and the files do not arrive sorted.
    const std::string line = "line " + std::to_string((i * 389) % 1000 + 1000);
    dir.Write(name, line + "\n");
    lines.push_back(line);
  }
  args.push_back("out.txt");
  std::sort(lines.begin(), lines.end());
  std::string expected;
  for (const std::string& line : lines) expected += line + "\n";
  const lirktest::RunResult result = lirktest::RunBinary(dir, args);
  EXPECT_EQ(result.status, 0);
  // The reports of missing files come first, and the message about deleted lines follows once.
  EXPECT_EQ(lirktest::Visible(result.console), lirktest::Visible(console + kNothingDeleted));
  EXPECT_EQ(dir.Read("out.txt"), expected);
}

}  // namespace
