// Repeated lines on the whole text (-E without -C) leave no line twice, also
// where different texts have equal sort keys: through the collation table,
// folded letters, a column, a key behind a pattern or a number written two
// ways. The texts of a run of equal keys keep their first appearance's order.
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
