// Whole runs that sort: order, case, stability, limited keys, numeric order,
// the output order around the numeric block, and the progress display.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "support/lirk_runner.h"

namespace {

using lirktest::CliCase;
using lirktest::kBanner;

using lirktest::kNothingDeleted;
const std::string kTwoLeft = "Die Datei enth\x84lt jetzt noch 2 Zeilen\n";

CliCase Row(const std::string& name, std::vector<std::string> switches, const std::string& in, const std::string& out,
            const std::string& console = kNothingDeleted) {
  std::vector<std::string> args = {"-v"};
  args.insert(args.end(), switches.begin(), switches.end());
  args.push_back("in.txt");
  args.push_back("out.txt");
  return CliCase{name, args, {{"in.txt", in}}, "", {{"out.txt", out}}, console, 0};
}

// Lines that fold to the same key keep the order the distribution leaves
// them in: below every bucket of 40 lines their input order; in a bucket
// split at the key's end, a key that ends behind a line with a blank there
// joins that line's run and class, after the equal key that ends alone.
std::string NewtLines(bool sorted) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 40; ++i) lines.push_back("newt" + std::to_string(i));
  if (sorted) std::sort(lines.begin(), lines.end());
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Lines of prefix followed by 00, 01... count of them, in that order.
std::string Numbered(const std::string& prefix, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += prefix + (i < 10 ? "0" : "") + std::to_string(i) + "\n";
  return text;
}

class SortRuns : public ::testing::TestWithParam<CliCase> {};
TEST_P(SortRuns, ConsoleFilesAndStatus) { lirktest::ExpectCase(GetParam()); }

// clang-format off
const CliCase kSortCases[] = {
    Row("AscendingEmptyLinesFirst", {}, "b\n\na\nc\n\n", "\n\na\nb\nc\n"),
    Row("ByteOrderUpperFirst", {}, "b\nB\na\nA\n", "A\nB\na\nb\n"),
    Row("HighBytesAfterAscii", {}, "\x84\nz\n~\n", "z\n~\n\x84\n"),
    Row("EqualLineStays", {}, "a\na\nb\n", "a\na\nb\n"),
    Row("CommonPrefixes", {}, "http://b\nhttp://a/x\nhttp://a\n", "http://a\nhttp://a/x\nhttp://b\n"),
    // With switches of the command line.
    Row("DescendingEmptyLinesLast", {"-d"}, "b\n\na\nc\n\n", "c\nb\na\n\n\n"),
    Row("RangeAscendingEmptyLines", {"-f2"}, "z\nb\n\na\n", "z\n\na\nb\n"),
    Row("RangeDescendingEmptyLines", {"-f2", "-d"}, "z\nb\n\na\n", "z\nb\na\n\n"),
    Row("IgnoreCaseLowerFirst", {"-g"}, "B\na\n", "a\nB\n"),
    Row("IgnoreCaseKeepsInputOrder", {"-g"}, "b\nB\na\nA\n", "a\nA\nb\nB\n"),
    Row("IgnoreCaseStable", {"-g"}, "Ab\naB\nAB\nab\n", "Ab\naB\nAB\nab\n"),
    Row("IgnoreCaseTiesInSmallBucketsKeepInputOrder", {"-g"}, "new york\nNew\nnewark\nnew\n",
        "New\nnew\nnew york\nnewark\n"),
    Row("IgnoreCaseTiesInASplitBucketFollowTheRuns", {"-g"}, "new york\nNew\nnewark\nnew\n" + NewtLines(false),
        "new\nNew\nnew york\nnewark\n" + NewtLines(true)),
    // What decides between equal keys lies anywhere in their bucket, far
    // from them in key order. The line before a bracket in its bucket opens
    // a run of braces, behind every letter line: the bracket takes the class
    // of the brace, and the equal key in the class of brackets goes first.
    Row("IgnoreCaseBracketJoinsTheBracesBehindTheLetters", {"-g"}, "x{\nX[\n" + Numbered("xm", 40) + "x[\n",
        "x[\nX[\n" + Numbered("xm", 40) + "x{\n"),
    Row("IgnoreCaseBracketAfterALetterKeepsInputOrder", {"-g"}, "x{\n" + Numbered("xm", 40) + "X[\nx[\n",
        "X[\nx[\n" + Numbered("xm", 40) + "x{\n"),
    // A key that ends behind the blank of a line 60 lines further on in key
    // order joins its run; behind another line it keeps its class.
    Row("IgnoreCaseKeyEndJoinsABlankFarOn", {"-g"}, "new york\nNew\nnewark\nnew\n" + Numbered("new a", 60),
        "new\nNew\n" + Numbered("new a", 60) + "new york\nnewark\n"),
    Row("IgnoreCaseKeyEndBehindALetterKeepsInputOrder", {"-g"},
        "new york\nnewark\nNew\nnew\n" + Numbered("new a", 60),
        "New\nnew\n" + Numbered("new a", 60) + "new york\nnewark\n"),
    // A control byte of a folded key joins the run of the digit it becomes
    // with bit 0x20, behind the line of that digit.
    Row("IgnoreCaseControlByteJoinsTheDigitRun", {"-g"}, "k1\nK\x11\n" + Numbered("km", 40) + "k\x11\n",
        "k\x11\nK\x11\nk1\n" + Numbered("km", 40)),
    // A tab and a blank share their class, and lines of control bytes sort
    // between them: the bucket of the tab's key counts the blank's lines
    // behind those. 2 + 38 lines split it by the byte past the key.
    Row("LimitedKeyBucketCountsBlanksBehindControlBytes", {"-c1,2"},
        "a\tz\na\t0\n" + Numbered("a\x0B", 3) + Numbered("a x", 38),
        "a\t0\na\tz\n" + Numbered("a\x0B", 3) + Numbered("a x", 38)),
    Row("LimitedKeyBucketOfThirtyNineKeepsInputOrder", {"-c1,2"},
        "a\tz\na\t0\n" + Numbered("a\x0B", 3) + Numbered("a x", 37),
        "a\tz\na\t0\n" + Numbered("a\x0B", 3) + Numbered("a x", 37)),
    // Seven positions have a level: the bucket of 41 lines is split by the
    // byte past the six compared, the bucket of 40 behind it by none.
    Row("LimitedKeySplitAtTheLastLevelOnly", {"-c1,6"}, "abcdefzb\n" + Numbered("abcdefza", 39) + "abcdefy\n",
        "abcdefy\nabcdefzb\n" + Numbered("abcdefza", 39)),
    Row("LimitedKeyTieOnText", {"-c5,3"}, "qqqqabcX\nppppabcY\nxxxxaaa\n", "xxxxaaa\nppppabcY\nqqqqabcX\n"),
    Row("LimitedKeyColumnTwoKeepsOrder", {"-c2,3"}, "qabcX\npabcY\nxaaa\n", "xaaa\nqabcX\npabcY\n"),
    Row("NumericByValue", {"-b"}, "10\n9\n100\n", "9\n10\n100\n"),
    Row("NumericRest", {"-b"}, "5b\n5a\n", "5a\n5b\n"),
    Row("NumericRestFolded", {"-b", "-g"}, "5B\n5a\n", "5a\n5B\n"),
    Row("NumericSharedBucket", {"-b"}, "9\n1\n5\n", "1\n5\n9\n"),
    Row("NumericTextAfterBlock", {"-b"}, "2\n1\nx\nabc\n", "1\n2\nabc\nx\n"),
    Row("NumericTextDeleted", {"-B"}, "2\n1\nx\nabc\n", "1\n2\n", kTwoLeft),
    Row("NumericZeros", {"-b"}, "007\n0\n", "0\n007\n"),
    // Without a numeric block every line of the range is deleted and counted.
    Row("DeleteOtherWithoutBlock", {"-f2", "-B"}, "h\nx\ny\n", "h\n", "Die Datei enth\x84lt jetzt noch 1 Zeilen\n"),
    Row("MinusSevenAtStartIsText", {"-b"}, "-7\n3\n+1\n", "+1\n-7\n3\n"),
    Row("MinusSevenAfterThreeIsNumber", {"-b"}, "3\n-7\n+1\n", "-7\n+1\n3\n"),
    Row("TextFirstMakesAllText", {"-b"}, "x\n10\n9\n", "10\n9\nx\n"),
    Row("NumericOuterBuckets", {"-b"}, "2000000\n-5000000\n1000001\n-1000000\n-2000000\n",
        "-5000000\n-2000000\n-1000000\n1000001\n2000000\n"),
    Row("NumericBlockToTheEnd", {"-b"}, "3\n1\n2\n", "1\n2\n3\n"),
    Row("NumericRangeFromLineFive", {"-f5", "-b"}, "9\n8\n7\n6\n5\n3\n4\n", "9\n8\n7\n6\n3\n4\n5\n"),
    Row("NumericRangeAscending", {"-f2", "-b"}, "h\n2\n1\n\nb\na\n", "h\n1\n2\n\na\nb\n"),
    Row("NumericAscending", {"-b"}, "2\n1\n\nb\na\n", "\n1\n2\na\nb\n"),
    Row("NumericRangeDescending", {"-f2", "-b", "-d"}, "h\n2\n1\n\nb\na\n", "h\n2\n1\nb\na\n\n"),
    Row("NumericDescending", {"-b", "-d"}, "2\n1\n\nb\na\n", "b\na\n2\n1\n\n"),
    // "1" goes with "b" among the text lines and sorts in front of "a", the
    // first text line after the distribution: it is still written as text.
    Row("NumericRangeDescendingTextSortsFirst", {"-f2", "-b", "-d"}, "h\n5\nb\n1\na\n", "h\n5\nb\na\n1\n"),
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, SortRuns, ::testing::ValuesIn(kSortCases),
                         [](const auto& info) { return info.param.name; });

std::string Lines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\n";
  return bytes;
}

// The console between the start message and the report after the sort.
std::string ProgressOf(const std::string& console) {
  const std::string start = "Moment, ich sortiere...\n";
  const std::size_t from = console.find(start);
  if (from == std::string::npos) return "<no sort message>";
  const std::size_t begin = from + start.size();
  return console.substr(begin, console.find("Es wurden", begin) - begin);
}

std::string ExpectedProgress(int lines, int step) {
  std::string expected;
  char buffer[16];
  for (int counter = 1; counter < lines; ++counter) {
    if (counter % step == 0) {
      std::snprintf(buffer, sizeof buffer, "%3d%%\r", counter * 100 / lines);
      expected += buffer;
    }
  }
  return expected;
}

TEST(SortProgress, ShownAboveThousandLines) {
  std::mt19937 random(3);
  for (int count : {1000, 1001, 2600}) {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) lines.push_back("line" + std::to_string(random() % 100000));
    lirktest::TempDir dir;
    dir.Write("in.txt", Lines(lines));
    const lirktest::RunResult run = lirktest::RunBinary(dir, {"in.txt", "out.txt"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console.rfind(kBanner, 0), 0u);
    const int step = count < 1000 ? 1000 : count / 25;
    EXPECT_EQ(lirktest::Visible(ProgressOf(run.console)),
              lirktest::Visible(count > 1000 ? ExpectedProgress(count, step) : ""))
        << count;
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(dir.Read("out.txt"), Lines(lines));
  }
}

TEST(SortProgress, CountsFromTheSetAsideEmptyLines) {
  // The counter starts at the number of empty lines set aside.
  std::vector<std::string> lines;
  for (int i = 0; i < 1100; ++i) lines.push_back(i < 60 ? std::string() : std::to_string(i) + "x");
  lirktest::TempDir dir;
  dir.Write("in.txt", Lines(lines));
  const lirktest::RunResult run = lirktest::RunBinary(dir, {"in.txt", "out.txt"});
  std::string expected;
  char buffer[16];
  for (int counter = 61; counter <= 60 + 1039; ++counter) {
    if (counter % 44 == 0) {
      std::snprintf(buffer, sizeof buffer, "%3d%%\r", counter * 100 / 1100);
      expected += buffer;
    }
  }
  EXPECT_EQ(lirktest::Visible(ProgressOf(run.console)), lirktest::Visible(expected));
}

TEST(SortShapes, LargeInputsInByteOrder) {
  std::mt19937 random(11);
  std::vector<std::string> random5000;
  for (int i = 0; i < 5000; ++i) {
    std::string line = i % 3 == 0 ? "http://www.example.org/" : "";
    for (int k = static_cast<int>(random() % 20); k >= 0; --k) line += static_cast<char>(' ' + random() % 95);
    random5000.push_back(line);
  }
  std::vector<std::string> sorted = random5000;
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::string> reversed(sorted.rbegin(), sorted.rend());
  std::vector<std::string> chain;
  for (int i = 1; i <= 3000; ++i) chain.push_back(std::string(static_cast<std::size_t>(i % 700 + 1), 'q'));
  std::vector<std::string> chainSorted = chain;
  std::sort(chainSorted.begin(), chainSorted.end());
  const std::vector<std::string>* inputs[][2] = {
      {&random5000, &sorted}, {&sorted, &sorted}, {&reversed, &sorted}, {&chain, &chainSorted}};
  for (const auto& pair : inputs) {
    lirktest::TempDir dir;
    dir.Write("in.txt", Lines(*pair[0]));
    const lirktest::RunResult run = lirktest::RunBinary(dir, {"-v", "in.txt", "out.txt"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(dir.Read("out.txt") == Lines(*pair[1]));
  }
}

}  // namespace
