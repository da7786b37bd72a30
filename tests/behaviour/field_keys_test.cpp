// Whole runs with keys made of fields (--field, --separator): the order by
// hand for every kind of order and separator, equal keys in input order,
// and the same bytes in runs on disk as in memory.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/input_generator.h"
#include "support/lirk_runner.h"
#include "support/runs_comparison.h"

namespace {

using lirktest::CliCase;
using lirktest::kNothingDeleted;

class FieldKeyRuns : public ::testing::TestWithParam<CliCase> {};

TEST_P(FieldKeyRuns, ConsoleFilesAndStatus) { lirktest::ExpectCase(GetParam()); }

std::vector<std::string> Args(std::vector<std::string> words) {
  words.insert(words.begin(), "-v");
  words.push_back("in.txt");
  words.push_back("out.txt");
  return words;
}

// A CSV whose second field ties for several lines, one line short of fields.
const std::string kCsv = "x;3;b\ny;1;a\nz;2\nw;1;c\nv\nu;10;a\n";
// Blank-separated, with leading blanks, tabs and a line of one field.
const std::string kBlank = "  b 2 x\na  10 y\n c\t1\nd\ne 2 a\n";
// Tab-separated with numbers in the second field.
// Four hundred lines of a few blank-separated fields each.
const std::string kManyBlankLines = [] {
  std::string text;
  for (int i = 0; i < 400; ++i) {
    text += 'w';
    text += static_cast<char>('0' + i % 7);
    text += " x y\n";
  }
  return text;
}();
const std::string kTabs = "r\t10\tx\ns\t9\ty\nt\t-1\tz\nu\tx\tw\nv\t9\ta\n";

// clang-format off
const CliCase kFieldCases[] = {
    // Separated fields: to the line end, one field, several; a line with
    // fewer fields has the empty key; equal keys keep their input order.
    {"CsvFromSecondField", Args({"--field=2", "--separator=;"}), {{"in.txt", kCsv}}, "",
     {{"out.txt", "v\nu;10;a\ny;1;a\nw;1;c\nz;2\nx;3;b\n"}}, kNothingDeleted, 0},
    {"CsvSecondFieldAlone", Args({"--field=2,2", "--separator=;"}), {{"in.txt", kCsv}}, "",
     {{"out.txt", "v\ny;1;a\nw;1;c\nu;10;a\nz;2\nx;3;b\n"}}, kNothingDeleted, 0},
    {"CsvThirdFieldTies", Args({"--field=3", "--separator=;"}), {{"in.txt", kCsv}}, "",
     {{"out.txt", "z;2\nv\ny;1;a\nu;10;a\nx;3;b\nw;1;c\n"}}, kNothingDeleted, 0},
    {"CsvFieldsTwoToThree", Args({"--field=2,3", "--separator=;"}), {{"in.txt", kCsv}}, "",
     {{"out.txt", "v\nu;10;a\ny;1;a\nw;1;c\nz;2\nx;3;b\n"}}, kNothingDeleted, 0},
    {"CsvDescendingWritesTheOrderBackward", Args({"--field=2,2", "--separator=;", "-d"}), {{"in.txt", kCsv}}, "",
     {{"out.txt", "x;3;b\nz;2\nu;10;a\nw;1;c\ny;1;a\nv\n"}}, kNothingDeleted, 0},
    // A number right behind a line without one goes with that line among
    // the text lines, as in every numeric order.
    {"CsvNumbers", Args({"--field=2,2", "--separator=;", "-b"}), {{"in.txt", kCsv}}, "",
     {{"out.txt", "y;1;a\nw;1;c\nz;2\nx;3;b\nv\nu;10;a\n"}}, kNothingDeleted, 0},
    {"CsvNumbersOthersDeleted", Args({"--field=2,2", "--separator=;", "-B"}), {{"in.txt", kCsv}}, "",
     {{"out.txt", "y;1;a\nw;1;c\nz;2\nx;3;b\n"}}, "Die Datei enth\x84lt jetzt noch 4 Zeilen\n", 0},
    // Blanks and tabs split where no separator is given; a field starts with
    // the blanks in front of it, except for numbers.
    {"BlankFields", Args({"--field=2"}), {{"in.txt", kBlank}}, "",
     {{"out.txt", "d\n c\t1\na  10 y\ne 2 a\n  b 2 x\n"}}, kNothingDeleted, 0},
    {"BlankFieldAlone", Args({"--field=2,2"}), {{"in.txt", kBlank}}, "",
     {{"out.txt", "d\n c\t1\na  10 y\n  b 2 x\ne 2 a\n"}}, kNothingDeleted, 0},
    {"BlankThirdField", Args({"--field=3,3"}), {{"in.txt", kBlank}}, "",
     {{"out.txt", " c\t1\nd\ne 2 a\n  b 2 x\na  10 y\n"}}, kNothingDeleted, 0},
    {"BlankNumbers", Args({"--field=2,2", "-b"}), {{"in.txt", kBlank}}, "",
     {{"out.txt", " c\t1\n  b 2 x\na  10 y\nd\ne 2 a\n"}}, kNothingDeleted, 0},
    {"TabSeparated", Args({"--field=2,2", "--separator=\\t"}), {{"in.txt", kTabs}}, "",
     {{"out.txt", "t\t-1\tz\nr\t10\tx\ns\t9\ty\nv\t9\ta\nu\tx\tw\n"}}, kNothingDeleted, 0},
    {"TabSeparatedNumbers", Args({"--field=2,2", "--separator=\\t", "-b"}), {{"in.txt", kTabs}}, "",
     {{"out.txt", "t\t-1\tz\ns\t9\ty\nr\t10\tx\nv\t9\ta\nu\tx\tw\n"}}, kNothingDeleted, 0},
    {"TabByteAsSeparator", Args({"--field=3", "--separator=\t"}), {{"in.txt", kTabs}}, "",
     {{"out.txt", "v\t9\ta\nu\tx\tw\nr\t10\tx\ns\t9\ty\nt\t-1\tz\n"}}, kNothingDeleted, 0},
    // A field far behind every line: each key is empty.
    {"BlankFieldBehindEveryLine", Args({"--field=2147483647"}), {{"in.txt", kManyBlankLines}}, "",
     {{"out.txt", kManyBlankLines}}, kNothingDeleted, 0},
    {"SeparatedFieldBehindEveryLine", Args({"--field=2147483646,2147483647", "--separator=;"}),
     {{"in.txt", kCsv}}, "", {{"out.txt", kCsv}}, kNothingDeleted, 0},
    // Byte order, folded letters and the table; folded keys that are equal
    // keep their input order too.
    {"FoldedTiesInInputOrder", Args({"--field=2", "--separator=,", "-g"}), {{"in.txt", "1,b\n2,B\n3,a\n4,A\n5,b\n"}},
     "", {{"out.txt", "3,a\n4,A\n1,b\n2,B\n5,b\n"}}, kNothingDeleted, 0},
    // Folding joins @ and the grave accent where the distribution looks;
    // the two equal keys still keep their order.
    {"FoldedTiesBehindOtherClasses", Args({"--field=2", "--separator=,", "-g"}),
     {{"in.txt", "1,`a\n2,@x\n3,b\n4,@x\n"}}, "", {{"out.txt", "2,@x\n4,@x\n1,`a\n3,b\n"}}, kNothingDeleted, 0},
    {"ByteOrderKeepsCaseApart", Args({"--field=2", "--separator=,", "-X"}), {{"in.txt", "1,b\n2,B\n3,a\n4,A\n"}},
     "", {{"out.txt", "4,A\n2,B\n3,a\n1,b\n"}}, kNothingDeleted, 0},
    {"TableRewritesTheField", Args({"--field=2", "--separator=,"}), {{"in.txt", "1,Bf\n2,B\x84r\n3,Bad\n"}}, "",
     {{"out.txt", "3,Bad\n2,B\x84r\n1,Bf\n"}}, kNothingDeleted, 0, "\x84 ae\n"},
    {"TableRewritesTheFieldsToAnEnd", Args({"--field=2,2", "--separator=,"}),
     {{"in.txt", "1,B\x84,z\n2,Baf,a\n3,Bad,b\n"}}, "", {{"out.txt", "3,Bad,b\n1,B\x84,z\n2,Baf,a\n"}},
     kNothingDeleted, 0, "\x84 ae\n"},
    // Repeats, strings to ignore, a range, the side file.
    {"RepeatsOfTheWholeLineDeleted", Args({"--field=2,2", "--separator=;", "-E"}),
     {{"in.txt", "a;2\nb;1\na;2\nc;1\n\nb;1\n"}}, "", {{"out.txt", "b;1\nc;1\na;2\n"}},
     "Die Datei enth\x84lt jetzt noch 3 Zeilen\n", 0},
    {"IgnoredAtTheFieldStart", Args({"--field=2", "--separator=;", "-ithe "}),
     {{"in.txt", "1;the zoo\n2;a bar\n3;the cat\n"}}, "", {{"out.txt", "2;a bar\n3;the cat\n1;the zoo\n"}},
     kNothingDeleted, 0},
    {"RangeSortsItsLinesByField", Args({"--field=2", "--separator=;", "-f2", "-l4"}),
     {{"in.txt", "h;9\na;3\nb;1\nc;2\nt;0\n"}}, "", {{"out.txt", "h;9\nb;1\nc;2\na;3\nt;0\n"}}, kNothingDeleted, 0},
    {"SideFileOfPatternLines", Args({"--field=2", "--separator=;", "-Qx"}),
     {{"in.txt", "x;2\nb;3\nx;1\na;1\n"}}, "", {{"out.txt", "a;1\nb;3\n"}, {"out.txt.mit", "x;1\nx;2\n"}},
     "2.file schreiben\nEs wurden 2 Zeilen in das File out.txt.mit geschrieben.\n"
     "Die Datei enth\x84lt jetzt noch 2 Zeilen\n", 0},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Table, FieldKeyRuns, ::testing::ValuesIn(kFieldCases),
                         [](const auto& info) { return info.param.name; });

// Semicolon-separated lines of four fields, some short, with letters of both
// cases, umlauts the table rewrites, numbers and many equal keys.
std::string CsvInput(unsigned seed, int lines) {
  lirktest::LineRules rules;
  rules.rollBelow = 10;
  rules.fixedBelow = 1;
  rules.fixedText = "short";
  rules.repeatBelow = 3;
  rules.fresh = [](lirktest::Dice& dice, unsigned, int index) {
    static const char* const words[] = {"a", "A", "b", "\x84", "ae", " x", "10", "9", "-3", "", "B b"};
    std::string line = std::to_string(index);
    const unsigned fields = 1 + dice.Below(4);
    for (unsigned j = 0; j < fields; ++j) line += std::string(";") + dice.Pick(words) + dice.Pick(words);
    return line;
  };
  return lirktest::GeneratedLines(seed, lines, rules);
}

// Lines split at blanks and tabs, with leading and doubled blanks.
std::string BlankInput(unsigned seed, int lines) {
  lirktest::LineRules rules;
  rules.rollBelow = 8;
  rules.repeatBelow = 2;
  rules.fresh = [](lirktest::Dice& dice, unsigned, int index) {
    static const char* const words[] = {"a", "B", "b", "7", "12", "\x94", "oe"};
    static const char* const gaps[] = {" ", "  ", "\t", " \t"};
    std::string line = dice.Below(3) == 0 ? " " : "";
    line += std::to_string(index % 50);
    const unsigned fields = dice.Below(4);
    for (unsigned j = 0; j < fields; ++j) line += std::string(dice.Pick(gaps)) + dice.Pick(words);
    return line;
  };
  return lirktest::GeneratedLines(seed, lines, rules);
}

struct RunsRow {
  const char* name;
  std::vector<std::string> switches;
  bool blanks = false;  ///< the blank-separated input, else the CSV
};

void PrintTo(const RunsRow& row, std::ostream* os) { *os << row.name; }

class FieldKeysInRuns : public ::testing::TestWithParam<RunsRow> {};

TEST_P(FieldKeysInRuns, SameBytesAsInMemory) {
  const RunsRow& row = GetParam();
  const lirktest::Inputs inputs = {{"in.txt", row.blanks ? BlankInput(5, 4000) : CsvInput(3, 4000)}};
  lirktest::ExpectRunsEqualMemory(row.switches, inputs, "--memory=24K");
}

// clang-format off
const RunsRow kRunsRows[] = {
    {"ToTheLineEnd", {"--field=2", "--separator=;"}},
    {"OneField", {"--field=3,3", "--separator=;"}},
    {"TwoFields", {"--field=2,3", "--separator=;"}},
    {"Descending", {"--field=2,2", "--separator=;", "-d"}},
    {"Folded", {"--field=2", "--separator=;", "-g"}},
    {"FoldedRepeatsDeleted", {"--field=2,2", "--separator=;", "-g", "-E", "-W"}},
    {"ByteOrder", {"--field=2,2", "--separator=;", "-X"}},
    {"ByteOrderRepeatsDeleted", {"--field=2,2", "--separator=;", "-X", "-E"}},
    {"Numbers", {"--field=3,3", "--separator=;", "-b"}},
    {"NumbersOthersDeleted", {"--field=2,2", "--separator=;", "-B"}},
    {"Range", {"--field=2", "--separator=;", "-f100", "-l3000"}},
    {"Blanks", {"--field=2"}, true},
    {"BlankField", {"--field=2,2"}, true},
    {"BlankNumbers", {"--field=2,2", "-b"}, true},
    {"BlankRepeats", {"--field=3", "-E"}, true},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Table, FieldKeysInRuns, ::testing::ValuesIn(kRunsRows),
                         [](const auto& info) { return info.param.name; });

}  // namespace
