// The collation table: its file syntax, the path beside the program, the
// sort copies the loader builds through it, and lexical order in whole runs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/input_files.h"
#include "core/line_store.h"
#include "core/program_folder.h"
#include "core/settings.h"
#include "sort/collation.h"
#include "support/lirk_runner.h"
#include "support/test_settings.h"

namespace {

using lirktest::CliCase;

// ReplaceFileName exchanges what stands behind the last separator. Slash and backslash both count,
// so "a\b/c" keeps "a\b/", and a path without a separator becomes the bare file name.
struct PathCase {
  std::string path;
  std::string expected;
};

TEST(CollationPath, ReplaceFileNameKeepsTheFolder) {
  // The folder is 502 characters long (300 + 1 + 200 + 1), so a result cut to a shorter fixed
  // buffer would fail the comparison.
  const std::string longFolder = std::string(300, 'd') + "/" + std::string(200, 'e') + "/";
  // clang-format off
  const PathCase cases[] = {
      {"C:\\tools\\prog.exe", "C:\\tools\\lirk.chr"},
      {"bin/prog", "bin/lirk.chr"},
      {"/prog", "/lirk.chr"},
      {"prog", "lirk.chr"},
      {"", "lirk.chr"},
      {"dir/", "dir/lirk.chr"},
      {"a\\b/c", "a\\b/lirk.chr"},
      {longFolder + "prog", longFolder + "lirk.chr"},
  };
  // clang-format on
  for (const PathCase& row : cases) EXPECT_EQ(ReplaceFileName(row.path, "lirk.chr"), row.expected) << row.path;
}

// The replacement of one byte after loading, as a string.
std::string Entry(const Collation& table, unsigned char byte) {
  // The entry carries its own count, and a zero has to follow the counted bytes: a replacement of
  // three bytes, the longest expected here, therefore needs four bytes of room.
  const CollationEntry& entry = table.Entry(byte);
  EXPECT_EQ(entry.bytes[entry.count], 0) << "entry of " << int(byte) << " is not terminated";
  return std::string(reinterpret_cast<const char*>(entry.bytes), entry.count);
}

// Takes the program's own way to the table: lirk.chr is written, and OpenCollationTable gets the
// path of a program in the same folder. Nothing here creates prog, as the folder part of the path
// is what counts.
void LoadTable(Collation& table, const lirktest::TempDir& dir, const std::string& contents) {
  dir.Write("lirk.chr", contents);
  table.Read(OpenCollationTable(dir.At("prog").c_str()));
}

struct TableCase {
  const char* name;
  std::string contents;
  // Pairs of a byte and the replacement it must have after loading; an empty string demands that
  // the byte has none. Bytes not listed are not checked.
  std::vector<std::pair<unsigned char, std::string>> entries;
};

void PrintTo(const TableCase& row, std::ostream* os) { *os << row.name; }

// Every test starts from an empty table, as the program starts; the
// settings refer to it, as a run's settings refer to the run's table.
class CollationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings.switchFlags &= ~Verbose;
    settings.collation = &table_;
  }

  lirktest::TestSettings settings;
  lirktest::TestRunData run;
  Collation table_;
};

class CollationFile : public ::testing::TestWithParam<TableCase> {
 protected:
  Collation table_;
};

// In LongReplacementPiece 8188 blanks and "z a" make up the 8191 bytes of the first piece, so z
// gets "a"; the rest, "bq", is read as a line of its own and gives b the replacement "q". In
// LongLineInPieces x and 8190 blanks fill the first piece, which leaves x without a replacement.
TEST_P(CollationFile, Entries) {
  const TableCase& row = GetParam();
  lirktest::TempDir dir;
  LoadTable(table_, dir, row.contents);
  for (const auto& [byte, replacement] : row.entries)
    EXPECT_EQ(lirktest::Visible(Entry(table_, byte)), lirktest::Visible(replacement)) << "byte " << int(byte);
}

// clang-format off
const TableCase kTableCases[] = {
    {"TwoBytes", "\x84 ae\n", {{0x84, "ae"}, {'a', ""}}},
    {"OneByte", "\x84 a\n", {{0x84, "a"}}},
    {"ThreeBytes", "\x84 aaa\n", {{0x84, "aaa"}}},
    {"FourthByteIgnored", "\x84 abcd\n", {{0x84, "abc"}, {'d', ""}}},
    {"NoSeparator", "\x84" "ae\n", {{0x84, "ae"}}},
    {"LeadingBlanks", "   \x84   oe\n", {{0x84, "oe"}}},
    {"TabIsAByte", "\x84\tx\n\x94 \t\n", {{0x84, "\tx"}, {0x94, "\t"}}},
    {"BlankEndsReplacement", "\x84 a e\n", {{0x84, "a"}}},
    {"CarriageReturnEndsReplacement", "\x84 ae\r\n\x94 oe\r\n", {{0x84, "ae"}, {0x94, "oe"}}},
    {"LaterLineReplaces", "\x84 ae\n\x84 o\n", {{0x84, "o"}}},
    {"DefinedByteAloneEmpties", "\x84 ae\n\x84\n", {{0x84, ""}}},
    {"DefinedByteWithBlanksEmpties", "\x84 ae\n  \x84   \n", {{0x84, ""}}},
    {"EmptyAndBlankLinesDefineNothing", "\n   \n\x84 e\n\n", {{0x84, "e"}, {' ', ""}}},
    {"LastLineWithoutLineEnd", "\x81 u\n\x84 e", {{0x81, "u"}, {0x84, "e"}}},
    {"SeveralBytes", "\x84 ae\n\x94 oe\n\x81 ue\n\xE1 ss\n",
     {{0x84, "ae"}, {0x94, "oe"}, {0x81, "ue"}, {0xE1, "ss"}}},
    // A line of more than 8191 bytes is read in pieces; each piece is a line.
    {"LongLineInPieces", "x" + std::string(8190, ' ') + "\x84 y\n", {{'x', ""}, {0x84, "y"}}},
    {"LongReplacementPiece", std::string(8188, ' ') + "z abq\n", {{'z', "a"}, {'b', "q"}}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, CollationFile, ::testing::ValuesIn(kTableCases),
                         [](const auto& info) { return std::string(info.param.name); });

// InUse tells whether some byte has a replacement, not whether a file was read: the second table
// is read and still turns it false.
TEST_F(CollationTest, InUseOnlyWithAnEntry) {
  lirktest::TempDir dir;
  LoadTable(table_, dir, "\x84 a\n");
  EXPECT_TRUE(table_.InUse());
  LoadTable(table_, dir, "\x84\n\n");
  EXPECT_FALSE(table_.InUse());
  LoadTable(table_, dir, "\x84 a\n");
  // The folder named missing is not created, so there is no table to open. Read has to accept what
  // OpenCollationTable returns then and keep the entries of the last load.
  table_.Read(OpenCollationTable(dir.At("missing/prog").c_str()));
  EXPECT_TRUE(table_.InUse()) << "a missing file changes nothing";
  EXPECT_EQ(Entry(table_, 0x84), "a");
}

TEST_F(CollationTest, CopiesGrowByTheReplacements) {
  lirktest::TempDir dir;
  struct Case {
    const char* table;
    std::string text;
    std::string copy;
    // True as soon as one byte was replaced, even if the length stays the same: "B\x94r" becomes
    // "Bor", three bytes each, and still counts.
    bool expands;
  };
  // With these runs an entry byte lands at offset 15, the last of the first sixteen-byte piece, or
  // at offset 16, the first of the next one.
  const std::string run15(15, 'r');
  const std::string run16(16, 'r');
  // clang-format off
  const Case cases[] = {
      {"\x84 ae\n\x94 o\n\x81 uex\n", "B\x84r", "Baer", true},
      {"\x84 ae\n\x94 o\n\x81 uex\n", "B\x94r", "Bor", true},
      {"\x84 ae\n\x94 o\n\x81 uex\n", "\x81", "uex", true},
      {"\x84 ae\n\x94 o\n\x81 uex\n", "\x81\x84\x94", "uexaeo", true},
      {"\x84 ae\n\x94 o\n\x81 uex\n", "plain", "plain", false},
      // Replacements on both sides of the sixteen-byte pieces a copy is made in.
      {"\x84 ae\n", run15 + "\x84" + run16 + "\x84", run15 + "ae" + run16 + "ae", true},
      {"\x84 ae\n", run16 + "\x84" + run15, run16 + "ae" + run15, true},
      {"\x84 ae\n", run16 + run16, run16 + run16, false},
      // A byte of 0x80 or more without an entry stays as it is.
      {"\x84 ae\n", "x\xe9y\x84", "x\xe9yae", true},
      {"\x84 ae\n", run16 + "\xe9" + run16, run16 + "\xe9" + run16, false},
      // An entry below 0x80 is found in a run of such bytes too.
      {"a b\n\x84 ae\n", run16 + "a" + run16 + "\x84", run16 + "b" + run16 + "ae", true},
      {"t TT\n", "start" + run16, "sTTarTT" + run16, true},
  };
  // clang-format on
  for (const Case& row : cases) {
    // A table that is found replaces the previous one as a whole, and the last row relies on it:
    // the row before maps a to b, and with that entry still present "start" would become "sTTbrTT"
    // instead of "sTTarTT".
    LoadTable(table_, dir, row.table);
    run.Restart();
    // The room is reserved from the text length alone, before the replacements are known, so
    // SortCopyRoom has to allow for growth such as the single byte \x81 becoming "uex" and a zero.
    char* result = ReserveBytes(run.store, SortCopyRoom(row.text.size()));
    ASSERT_NE(result, nullptr);
    // The filling makes a missing terminator visible: the copy is read as a zero-terminated string
    // below and would run on into the # bytes.
    std::memset(result, '#', SortCopyRoom(row.text.size()));
    // Starts as the opposite of what is expected, so the check passes only if Rewrite sets the
    // flag in both cases.
    bool expands = !row.expands;
    // Stored texts have readable slack behind their end; so has this one.
    const std::string stored = row.text + std::string(TextSlack + 1, '\0');
    // The length handed over leaves out the slack, and the one returned leaves out the terminating
    // zero: "\x81\x84\x94" has three bytes and returns 3 + 2 + 1 = 6.
    EXPECT_EQ(table_.Rewrite(stored.data(), row.text.size(), result, &expands), row.copy.size()) << row.text;
    EXPECT_EQ(lirktest::Visible(result), lirktest::Visible(row.copy));
    EXPECT_EQ(expands, row.expands) << lirktest::Visible(row.text);
  }
  run.Restart();
}

// Loads the lines of input through the loader with the table of contents,
// and returns each stored line's text and key.
std::vector<std::pair<std::string, std::string>> LoadWithTable(const RunSettings& settings, RunData& run,
                                                               Collation& collation, const std::string& table,
                                                               const std::string& input) {
  lirktest::TempDir dir;
  // The table has to be read before the input, because the loader makes the copies and sets the
  // keys while it loads. It reaches the table through settings.collation, so collation must be the
  // object this points to.
  LoadTable(collation, dir, table);
  dir.Write("in.txt", input);
  std::snprintf(AppendInputFile(run)->path, sizeof(InputFile::path), "%s", dir.At("in.txt").c_str());
  HeldInputs held;
  LoadInputFiles(settings, run, held);
  std::vector<std::pair<std::string, std::string>> lines;
  for (LineNode* node = run.lines.first; node != nullptr; node = node->next) lines.emplace_back(node->text, node->key);
  return lines;
}

using CollationLoad = CollationTest;

using Lines2 = std::vector<std::pair<std::string, std::string>>;

TEST_F(CollationLoad, KeyStartsInTheCopyTextStays) {
  EXPECT_EQ(LoadWithTable(settings, run, table_, "\x84 ae\n", "B\x84r\nBad\n"),
            (Lines2{{"B\x84r", "Baer"}, {"Bad", "Bad"}}));
}

TEST_F(CollationLoad, SortColumnCountsBytesOfTheCopy) {
  // The column counts from 0. "a\x84a" is copied to "azza", which gives the key "za", where the
  // text itself would give "a"; "abb" gives "b", and "x" is too short and gets an empty key.
  settings.sortColumn = 2;
  // The literal is split behind \x84 because a hexadecimal escape takes in the hexadecimal digits
  // that follow it, and a is one.
  EXPECT_EQ(LoadWithTable(settings, run, table_, "\x84 zz\n",
                          "a\x84"
                          "a\nabb\nx\n"),
            (Lines2{{"a\x84"
                     "a",
                     "za"},
                    {"abb", "b"},
                    {"x", ""}}));
}

TEST_F(CollationLoad, ByteOrderSwitchLeavesKeysInTheText) {
  settings.keyAndFilterFlags &= ~LexicalOrder;
  EXPECT_EQ(LoadWithTable(settings, run, table_, "\x84 ae\n", "B\x84r\n"), (Lines2{{"B\x84r", "B\x84r"}}));
}

TEST_F(CollationLoad, LinesOutsideTheRangeAreNotRewritten) {
  // Lines 2 and 3 are in range: line 1 lies before it, line 4 after it.
  settings.switchFlags |= RangeSet;
  // The bounds are exclusive line numbers counted from 1, so the pair 1 and 4 spans two lines and
  // not four.
  settings.rangeFirst = 1;
  settings.rangeLast = 4;
  EXPECT_EQ(LoadWithTable(settings, run, table_, "\x84 ae\n",
                          "\x84"
                          "1\n\x84"
                          "2\n\x84"
                          "3\n\x84"
                          "4\n"),
            (Lines2{{"\x84"
                     "1",
                     "\x84"
                     "1"},
                    {"\x84"
                     "2",
                     "ae2"},
                    {"\x84"
                     "3",
                     "ae3"},
                    {"\x84"
                     "4",
                     "\x84"
                     "4"}}));
}

TEST_F(CollationLoad, EmptyTableGivesNoCopies) {
  EXPECT_EQ(LoadWithTable(settings, run, table_, "\x84\n", "B\x84r\n"), (Lines2{{"B\x84r", "B\x84r"}}));
}

// Whole runs: lexical order through the table beside the program.
class CollationRuns : public ::testing::TestWithParam<CliCase> {};

// With "ae" for \x84, "B\x84r" is compared as "Baer" and falls between "Bad" and "Bahn"; with "a"
// it is "Bar", between "Bap" and "Bas"; with "aaa", "B\x84" becomes "Baaa", between "Ba" and
// "Baab". Without a table \x84 is larger than the ASCII letters and its line comes last. The
// output holds the lines as they were read, since the copies serve the comparison alone.
TEST_P(CollationRuns, ConsoleFilesAndStatus) { lirktest::ExpectCase(GetParam()); }

using lirktest::kNothingDeleted;

// clang-format off
const CliCase kRunCases[] = {
    {"NoTableByteOrder", {"-v", "in.txt", "out.txt"}, {{"in.txt", "B\x84r\nBahn\nBad\n"}}, "",
     {{"out.txt", "Bad\nBahn\nB\x84r\n"}}, kNothingDeleted, 0},
    {"ExpandsToTwoBytes", {"-v", "in.txt", "out.txt"}, {{"in.txt", "Bahn\nB\x84r\nBad\n"}}, "",
     {{"out.txt", "Bad\nB\x84r\nBahn\n"}}, kNothingDeleted, 0, "\x84 ae\n"},
    {"ExpandsToOneByte", {"-v", "in.txt", "out.txt"}, {{"in.txt", "Bas\nB\x84r\nBap\n"}}, "",
     {{"out.txt", "Bap\nB\x84r\nBas\n"}}, kNothingDeleted, 0, "\x84 a\n"},
    {"ExpandsToThreeBytes", {"-v", "in.txt", "out.txt"}, {{"in.txt", "Baab\nB\x84\nBa\n"}}, "",
     {{"out.txt", "Ba\nB\x84\nBaab\n"}}, kNothingDeleted, 0, "\x84 aaa\n"},
    {"EmptiedEntryIsByteOrder", {"-v", "in.txt", "out.txt"}, {{"in.txt", "B\x84\nBb\n"}}, "",
     {{"out.txt", "Bb\nB\x84\n"}}, kNothingDeleted, 0, "\x84 a\n\x84\n"},
    {"LeadingBlanksSkipped", {"-v", "in.txt", "out.txt"}, {{"in.txt", "Bb\nB\x84\n"}}, "",
     {{"out.txt", "B\x84\nBb\n"}}, kNothingDeleted, 0, "   \x84 a\n"},
    {"TabReplacement", {"-v", "in.txt", "out.txt"}, {{"in.txt", "B!\nB\x84\n"}}, "",
     {{"out.txt", "B\x84\nB!\n"}}, kNothingDeleted, 0, "\x84\ta\n"},
    {"ByteOrderSwitch", {"-v", "-X", "in.txt", "out.txt"}, {{"in.txt", "Bb\nB\x84\n"}}, "",
     {{"out.txt", "Bb\nB\x84\n"}}, kNothingDeleted, 0, "\x84 a\n"},
    {"ByteOrderSwitchReported", {"-X", "in.txt", "out.txt"}, {{"in.txt", "Bb\nB\x84\n"}}, "",
     {{"out.txt", "Bb\nB\x84\n"}},
     lirktest::kBanner + "Die Datei in.txt wurde geladen. Sie enth\x84lt 2 Zeilen.\n" + "Moment, ich sortiere...\n" +
         "Die Zeilen wurden nach ASCII-Werten (nicht lexigraphisch) sortiert.\n" + kNothingDeleted +
         "Schreibe File ...\n" + "Die Datei wurde unter dem Namen out.txt gespeichert.\n",
     0, "\x84 a\n"},
    // The key column counts bytes of the copy: "a\x84a" is "azza", its key "za".
    {"SortColumnOnTheCopy", {"-v", "-c3,0", "in.txt", "out.txt"}, {{"in.txt", "a\x84" "a\nabb\n"}}, "",
     {{"out.txt", "abb\na\x84" "a\n"}}, kNothingDeleted, 0, "\x84 zz\n"},
    // The key pattern is found in the copy only.
    {"KeyPatternOnTheCopy", {"-v", "-yzz", "in.txt", "out.txt"}, {{"in.txt", "1\x84" "b\n2\x84" "a\n"}}, "",
     {{"out.txt", "2\x84" "a\n1\x84" "b\n"}}, kNothingDeleted, 0, "\x84 zz\n"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, CollationRuns, ::testing::ValuesIn(kRunCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
