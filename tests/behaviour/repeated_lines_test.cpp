// Repeated lines on the whole text (-E without -C) leave no line twice, also
// where different texts have equal sort keys: through the collation table,
// folded letters, a column, a key behind a pattern or a number written two
// ways. The texts of a run of equal keys keep their first appearance's order.
// With -g, lines that differ only in the case of A to Z are repeats wherever
// they stand among equal keys, in memory and in runs on disk.
#include <gtest/gtest.h>

#include <string>

#include "support/lirk_runner.h"

namespace {

using lirktest::CliCase;

std::string Remaining(int n) { return "Die Datei enth\x84lt jetzt noch " + std::to_string(n) + " Zeilen\n"; }

// ä ö ü ß as two letters each, in UTF-8.
const std::string kTable = "\xC3\xA4 ae\n\xC3\xB6 oe\n\xC3\xBC ue\n\xC3\x9F ss\n\xC3\x96 Oe\n";
const std::string kMueller = "M\xC3\xBCller";
const std::string kStrasse =
    "Stra\xC3\x9F"
    "e";
const std::string kOel = "\xC3\x96l";

// The umlaut and the spelling the table gives it, in UTF-8.
const std::string kBaer = "xBaer";
const std::string kBaerUmlaut = "xB\xC3\xA4r";

// Many lines of one number, spelled two ways and in both cases: the runs of
// a small memory hold some hundred of them, so the equal keys reach over
// several runs. Its lines repeated and deleted under -g -W, by hand.
const int kCopies = 200;
std::string NumbersInCases() {
  std::string lines;
  for (int i = 0; i < kCopies; ++i) lines += "5a\n05A\n5A\n";
  return lines;
}
std::string NumbersInCasesDeleted() {
  std::string lines;
  for (int i = 0; i < kCopies - 1; ++i) lines += "5a\n5A\n";
  lines += "5a\n";
  for (int i = 0; i < kCopies - 1; ++i) lines += "05A\n";
  return lines;
}

// count lines i:k for i = 0, 1, ... taken modulo texts: equal keys behind ':'.
std::string Repeating(int count, int texts) {
  std::string lines;
  for (int i = 0; i < count; ++i) lines += std::to_string(i % texts) + ":k\n";
  return lines;
}

class RepeatedLines : public ::testing::TestWithParam<CliCase> {};

TEST_P(RepeatedLines, ConsoleFilesAndStatus) { lirktest::ExpectCase(GetParam()); }

// clang-format off
const CliCase kCases[] = {
    {"EqualThroughTheTable", {"-v", "-E", "in.txt", "out.txt"},
     {{"in.txt", kStrasse + "\nStrasse\n" + kStrasse + "\nStrasse\n" + kMueller + "\nMueller\n" + kMueller + "\n"}}, "",
     {{"out.txt", kMueller + "\nMueller\n" + kStrasse + "\nStrasse\n"}}, Remaining(4), 0, kTable},
    // The deleted lines and the counts follow the gathered order.
    {"EqualThroughTheTableSaved", {"-E", "-W", "in.txt", "out.txt"},
     {{"in.txt", kStrasse + "\nStrasse\n" + kStrasse + "\nStrasse\n" + kMueller + "\nMueller\n" + kMueller + "\n"}}, "",
     {{"out.txt", kMueller + "\nMueller\n" + kStrasse + "\nStrasse\n"},
      {"out.txt.dbl", kMueller + "\n" + kStrasse + "\nStrasse\n"}},
     lirktest::kBanner + "Die Datei in.txt wurde geladen. Sie enth\x84lt 7 Zeilen.\n" + lirktest::kSorting +
         "Es wurden 3 Leerzeilen oder doppelte Eintr\x84ge gel\x94scht.\n"
         "Die gel\x94schten Zeilen wurden im File out.txt.dbl gespeichert.\n" + Remaining(4) + lirktest::kWriting +
         "Die Datei wurde unter dem Namen out.txt gespeichert.\n", 0, kTable},
    // Folded letters and the table together: Öl and oel have equal keys, and
    // are no repeat of each other, as Ä and ä are not.
    {"EqualIgnoringCase", {"-v", "-g", "-E", "in.txt", "out.txt"},
     {{"in.txt", kOel + "\noel\n" + kOel + "\nOEL\n"}}, "", {{"out.txt", kOel + "\nOEL\n"}}, Remaining(2), 0, kTable},
    {"EqualLimitedColumnKeys", {"-v", "-c2,2", "-E", "in.txt", "out.txt"},
     {{"in.txt", "xabQ\nxabR\nxabQ\nxabR\nxabQ\n"}}, "", {{"out.txt", "xabQ\nxabR\n"}}, Remaining(2), 0},
    {"EqualKeysBehindAPattern", {"-v", "-y:", "-E", "in.txt", "out.txt"},
     {{"in.txt", "a:k\nb:k\na:k\nc:j\nb:k\n"}}, "", {{"out.txt", "c:j\na:k\nb:k\n"}}, Remaining(3), 0},
    {"EqualNumbers", {"-v", "-b", "-E", "in.txt", "out.txt"},
     {{"in.txt", "5\n05\n5\n2\n05\n"}}, "", {{"out.txt", "2\n5\n05\n"}}, Remaining(3), 0},
    {"EqualNumbersDeletingText", {"-v", "-B", "-E", "in.txt", "out.txt"},
     {{"in.txt", "5\n05\n5\nx\n"}}, "", {{"out.txt", "5\n05\n"}}, Remaining(2), 0},
    {"OnlyInsideTheRange", {"-v", "-f2", "-E", "in.txt", "out.txt"},
     {{"in.txt", "5\nxabQ\nxabR\nxabQ\n"}}, "", {{"out.txt", "5\nxabQ\nxabR\n"}}, Remaining(3), 0},
    // Many lines of one key: gathered in one pass, texts in order of appearance.
    {"LargeRunOfEqualKeys", {"-v", "-y:", "-E", "in.txt", "out.txt"}, {{"in.txt", Repeating(300, 37)}}, "",
     {{"out.txt", Repeating(37, 37)}}, Remaining(37), 0},
    // Case variants with equal keys between them.
    {"CaseVariantsOfAColumnKey", {"-v", "-g", "-c2,0", "-E", "in.txt", "out.txt"},
     {{"in.txt", "xa\nya\nXa\n"}}, "", {{"out.txt", "Xa\nya\n"}}, Remaining(2), 0},
    {"CaseVariantsOfAPatternKey", {"-v", "-g", "-y:", "-E", "in.txt", "out.txt"},
     {{"in.txt", "x:k\ny:K\nX:k\nY:k\n"}}, "", {{"out.txt", "X:k\nY:k\n"}}, Remaining(2), 0},
    {"CaseVariantsBehindAnIgnoredString", {"-v", "-g", "-ix", "-E", "in.txt", "out.txt"},
     {{"in.txt", "xa\na\nxA\n"}}, "", {{"out.txt", "xA\na\n"}}, Remaining(2), 0},
    // The table makes the umlaut equal to its spelling; only the case of A
    // to Z makes a repeat.
    {"CaseVariantsThroughTheTable", {"-v", "-g", "-E", "in.txt", "out.txt"},
     {{"in.txt", kBaer + "\n" + kBaerUmlaut + "\nxBAER\n"}}, "", {{"out.txt", "xBAER\n" + kBaerUmlaut + "\n"}},
     Remaining(2), 0, kTable},
    {"CaseVariantsOfAColumnKeyThroughTheTable", {"-v", "-g", "-c2,0", "-E", "in.txt", "out.txt"},
     {{"in.txt", "xBaer\nyB\xC3\xA4r\nxBAER\n"}}, "", {{"out.txt", "xBAER\nyB\xC3\xA4r\n"}}, Remaining(2), 0,
     kTable},
    // -C with the table compares the rewritten keys: every line is a repeat.
    {"KeyRepeatsThroughTheTableIgnoringCase", {"-v", "-g", "-C2,0", "-E", "in.txt", "out.txt"},
     {{"in.txt", "xBaer\nyB\xC3\xA4r\nxBAER\n"}}, "", {{"out.txt", "xBAER\n"}}, Remaining(1), 0, kTable},
    {"CaseVariantsOfNumbersSaved", {"-v", "-g", "-b", "-E", "-W", "in.txt", "out.txt"},
     {{"in.txt", NumbersInCases()}}, "", {{"out.txt", "5A\n05A\n"}, {"out.txt.dbl", NumbersInCasesDeleted()}},
     Remaining(2), 0},
    {"CaseVariantsOfNumbersInRuns", {"-v", "-g", "-b", "-E", "-W", "--memory=1K", "in.txt", "out.txt"},
     {{"in.txt", NumbersInCases()}}, "", {{"out.txt", "5A\n05A\n"}, {"out.txt.dbl", NumbersInCasesDeleted()}},
     Remaining(2), 0},
    // -C compares keys, and -N does not sort: both stay as they are.
    {"KeyRepeatsUnchanged", {"-v", "-E", "-C2,2", "in.txt", "out.txt"},
     {{"in.txt", "xabQ\nxabR\nxabQ\n"}}, "", {{"out.txt", "xabQ\n"}}, Remaining(1), 0},
    {"UnsortedRepeatsUnchanged", {"-v", "-N", "in.txt", "out.txt"},
     {{"in.txt", "b\na\nb\n"}}, "", {{"out.txt", "b\na\nb\n"}}, "Die Datei wurde nicht sortiert.\n", 0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, RepeatedLines, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
