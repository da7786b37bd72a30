// The settings each switch and keyword leaves behind, checked by calling the
// parser on a command line with the answers to its questions.
#include "cli/command_line.h"
#include "cli/arguments.h"
#include "cli/console_input.h"
#include "cli/switch_values.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "cli/help.h"
#include "core/line_store.h"
#include "core/settings.h"
#include "core/terminate.h"
#include "support/allocation_failure.h"
#include "support/expected_help.h"
#include "support/lirk_runner.h"
#include "support/test_settings.h"

namespace {

// The tables write the expected flags as changes to this value, so a row shows just what its
// switches set or clear.
constexpr std::uint32_t Defaults = DefaultSwitchFlags;
constexpr std::int32_t MaxInt = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t MinInt = std::numeric_limits<std::int32_t>::min();

// Copies the list's texts in order, so a test can compare them in one step. A null list gives an
// empty vector.
std::vector<std::string> IgnoreTexts(const RunSettings& settings) {
  std::vector<std::string> texts;
  for (const IgnoreString* entry = settings.ignoreList; entry != nullptr; entry = entry->next) {
    // Each use of this helper thus also checks that the stored length fits the text of its entry.
    EXPECT_EQ(entry->length, static_cast<std::int32_t>(std::strlen(entry->text)));
    texts.emplace_back(entry->text);
  }
  return texts;
}

// Runs the parser on args with answers as the console input; keeps the
// settings it leaves, the arguments left for file names and the answers no
// question took.
class Parser {
 public:
  // The answer source goes back to stdin before the file is closed, so no pointer to a closed file
  // is left behind. This also runs when Run is left by an exception, and a null answers_ means Run
  // was never called.
  ~Parser() {
    SetAnswerSource(stdin);
    if (answers_ != nullptr) std::fclose(answers_);
  }

  // Meant for one call per object, since a second one would replace answers_ without closing the
  // first file. newCalls is the number of allocations that succeed before memory runs out, and -1
  // sets no limit.
  void Run(const std::vector<std::string>& args, const std::string& answers, long newCalls = -1) {
    answers_ = std::tmpfile();
    std::fwrite(answers.data(), 1, answers.size(), answers_);
    // C requires a repositioning between writing to a stream and reading from it, and the answers
    // have to be read from their start.
    std::rewind(answers_);
    SetAnswerSource(answers_);
    std::vector<const char*> argv{"lirk"};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    // Read before the memory limit below begins, so the allocations for the record are not counted
    // against newCalls.
    arguments_ = ReadArguments(static_cast<int>(argv.size()), argv.data());
    // The limit lasts as long as this object, that is, to the end of Run. It covers
    // ParseCommandLine alone and is lifted when an exception leaves the function too.
    const lirktest::MemoryRunsOut memory(newCalls, -1);
    ParseCommandLine(settings, arguments_);
  }

  // The free names in the order they were typed, with the switches and the name behind "to"
  // already taken out.
  std::vector<std::string> Left() const {
    std::vector<std::string> left;
    for (const FreeName& name : arguments_.names) left.push_back(name.text);
    return left;
  }

  lirktest::TestSettings settings;  ///< what the parser leaves

  // Reads on where the parser's last question stopped, so call it after Run. It uses the answers
  // up: a second call returns "".
  std::string Unread() const {
    std::string rest;
    // An int, because EOF must differ from each possible character.
    int c;
    while ((c = std::fgetc(answers_)) != EOF) rest.push_back(static_cast<char>(c));
    return rest;
  }

 private:
  std::FILE* answers_ = nullptr;
  TypedArguments arguments_;
};

// One command line with its answers and the state it should leave. The last three fields have
// defaults, so a row names them only if it has something to say there.
struct ParseCase {
  std::string name;
  std::vector<std::string> args;
  std::string answers;                                                        ///< console input for the questions
  std::uint32_t flags;                                                        ///< SwitchFlags afterwards
  std::uint32_t flags2;                                                       ///< keyAndFilterFlags afterwards
  std::function<void(const RunSettings&)> check = [](const RunSettings&) {};  ///< further fields
  // By default a row expects that all its answers were used up.
  std::string unread = "";                                                    ///< answers no question took
  std::vector<std::string> left = {};                                         ///< arguments left as file names
};

void PrintTo(const ParseCase& row, std::ostream* os) { *os << row.name; }

class ParseSettings : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseSettings, FlagsFieldsAndArguments) {
  const ParseCase& row = GetParam();
  Parser parser;
  parser.Run(row.args, row.answers);
  // Flags are printed in hexadecimal on a failure, where single bits are easier to tell apart.
  EXPECT_EQ(parser.settings.switchFlags, row.flags) << std::hex << parser.settings.switchFlags;
  EXPECT_EQ(parser.settings.keyAndFilterFlags, row.flags2) << std::hex << parser.settings.keyAndFilterFlags;
  row.check(parser.settings);
  // Shows which questions were asked. For -c5,0 the answer 7 must still be there, since a length
  // of 0 asks nothing, while -c5 has to take it.
  EXPECT_EQ(parser.Unread(), row.unread);
  EXPECT_EQ(parser.Left(), row.left);
}

constexpr std::uint32_t F2 = DefaultKeyAndFilterFlags;
// Longer than both limits checked below, 63 characters for a pattern and 15 for an ignore text. It
// must stand before the tables that use it, because globals of one file are initialised in the
// order they are written.
const std::string kLongText(100, 'x');

// Switches that set, clear or keep flag bits; -r closes the gate for later ones.
// clang-format off
const ParseCase kFlagCases[] = {
    {"NoSwitches", {"in.txt"}, "", Defaults, F2, [](const RunSettings& settings) {
       // The length without any column switch. A -c that reaches to the end of the line sets 2048
       // instead, as the column table shows.
       EXPECT_EQ(settings.sortLength, 8192);
       EXPECT_STREQ(settings.lineEnd, "\n");
     }, "", {"in.txt"}},
    // "-" alone names standard input or output.
    {"DashAloneStaysAName", {"-", "-e", "-"}, "", Defaults | DeleteEmpty, F2, [](const RunSettings&) {}, "", {"-", "-"}},
    {"ReverseKeepsVerboseAndOverwrite", {"-o", "-e", "-g", "-r"}, "", Verbose | OverwriteInput | Reverse, F2},
    {"ReverseThenIgnoreCaseStaysClear", {"-r", "-g"}, "", Verbose | Reverse, F2},
    {"ReverseThenOverwrite", {"-r", "-o"}, "", Verbose | Reverse | OverwriteInput, F2},
    {"ReverseThenAppend", {"-r", "-A"}, "", Verbose | Reverse, F2,
     [](const RunSettings& settings) { EXPECT_STREQ(settings.outputMode, "ab"); }},
    {"ReverseClosesTheGate", {"-r", "-t", "-u", "-x", "-X", "-w", "-W", "-j3", "-Sab", "-pz", "-qz", "-ix"}, "",
     Verbose | Reverse, F2, [](const RunSettings& settings) {
       // The closed gate holds back flags, not all values: the join count, the two characters and
       // the ignore list are stored although their flags stay clear. The pattern of -p is not even
       // stored.
       EXPECT_EQ(settings.joinCount, 3);
       EXPECT_EQ(settings.removedChar, 'a');
       EXPECT_EQ(settings.replacementChar, 'b');
       EXPECT_STREQ(settings.deletePattern, "");
       EXPECT_EQ(IgnoreTexts(settings), std::vector<std::string>{"x"});
     }},
    {"AscendingThenNoSort", {"-a", "-x"}, "", Defaults & ~SortEnabled, F2},
    {"DescendingNumeric", {"-d", "-b", "-B"}, "", (Defaults & ~Ascending) | NumericSort | NumericDeleteOther, F2},
    {"EmptyAndDuplicates", {"-e", "-E"}, "", Defaults | DeleteEmpty | DeleteDuplicates | TrimTrailing, F2},
    {"NoSortWithEmptyDeletion", {"-n"}, "", (Defaults & ~SortEnabled) | DeleteEmpty, F2},
    {"NoSortWithDuplicates", {"-N"}, "",
     (Defaults & ~SortEnabled) | DeleteEmpty | DeleteDuplicates | TrimTrailing, F2},
    {"TrimContainedByteOrder", {"-t", "-u", "-X"}, "", Defaults | TrimTrailing | DeleteContained,
     F2 & ~LexicalOrder},
    {"ValueBehindNoneSwitchIgnored", {"-axyz"}, "", Defaults, F2},
    {"ShowDeletedWithNext", {"-w+"}, "", Defaults | ShowDeleted, F2 | AlsoNextLine},
    {"SaveDeleted", {"-W"}, "", Defaults | SaveDeleted, F2},
    {"ShowAfterReverseOnlyNextLine", {"-r", "-w+"}, "", Verbose | Reverse, F2 | AlsoNextLine},
    {"NotProgrammedChangesNothing", {"-m"}, "", Defaults, F2},
    {"RecordLinesOnly", {"-z7"}, "", Defaults, F2, [](const RunSettings& settings) { EXPECT_EQ(settings.recordLines, 7); }},
    {"RecordLinesAsked", {"-z"}, "4\n", Defaults, F2, [](const RunSettings& settings) { EXPECT_EQ(settings.recordLines, 4); }},
    {"HeadersBoth", {"-h2,1"}, "", Defaults | SkipHeadFirst | SkipHeadOthers, F2, [](const RunSettings& settings) {
       // The two numbers belong to the first file and to the others, and each has a flag of its
       // own. With -h0,3 the first number is 0, so only the flag for the others is set.
       EXPECT_EQ(settings.skipFirst, 2);
       EXPECT_EQ(settings.skipOthers, 1);
     }},
    {"HeadersOthersOnly", {"-h0,3"}, "", Defaults | SkipHeadOthers, F2, [](const RunSettings& settings) {
       EXPECT_EQ(settings.skipFirst, 0);
       EXPECT_EQ(settings.skipOthers, 3);
     }},
    {"MinLengthNegativeNoQuestion", {"-U-3"}, "9\n", Defaults, F2, [](const RunSettings& settings) { EXPECT_EQ(settings.minLineLength, -3); },
     "9\n"},
    {"MinLengthAskedUntilNotEmpty", {"-U"}, "\n\n12\n", Defaults, F2 | MinLengthFilter,
     [](const RunSettings& settings) { EXPECT_EQ(settings.minLineLength, 12); }},
    {"MaxLength", {"-V30"}, "", Defaults, F2 | MaxLengthFilter, [](const RunSettings& settings) { EXPECT_EQ(settings.maxLineLength, 30); }},
    {"NumbersSaturate", {"-j99999999999", "-U-99999999999", "-V 2147483647"}, "", Defaults | JoinFiles,
     F2 | MaxLengthFilter, [](const RunSettings& settings) {
       // Values beyond 32 bits stop at the nearest limit instead of wrapping around, and the blank
       // in front of the number for -V is skipped.
       EXPECT_EQ(settings.joinCount, MaxInt);
       EXPECT_EQ(settings.minLineLength, MinInt);
       EXPECT_EQ(settings.maxLineLength, MaxInt);
     }},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Flags, ParseSettings, ::testing::ValuesIn(kFlagCases),
                         [](const auto& info) { return info.param.name; });

// Sort column and key length, by switch and keyword.
// clang-format off
const ParseCase kColumnCases[] = {
    {"ColumnAsksKeyLength", {"-c5"}, "7\n", Defaults & ~WholeLineKey, F2, [](const RunSettings& settings) {
       // Columns are typed from 1 and stored from 0, so 5 becomes 4. The length is missing, so it
       // is asked for and the answer 7 is taken.
       EXPECT_EQ(settings.sortColumn, 4);
       EXPECT_EQ(settings.sortLength, 7);
     }},
    {"ColumnToLineEndAsksNothing", {"-c5,0"}, "7\n", Defaults & ~WholeLineKey, F2, [](const RunSettings& settings) {
       // A length of 0 means up to the end of the line. It is stored as 2048, and no question is
       // asked.
       EXPECT_EQ(settings.sortColumn, 4);
       EXPECT_EQ(settings.sortLength, 2048);
     }, "7\n"},
    {"FirstColumnWholeLine", {"-c1,0"}, "", Defaults, F2, [](const RunSettings& settings) {
       // Column 1 up to the end of the line is the whole line, so the WholeLineKey flag stays set
       // here, unlike for column 5.
       EXPECT_EQ(settings.sortColumn, 0);
       EXPECT_EQ(settings.sortLength, 2048);
     }},
    {"ZeroColumnAsked", {"-c0,10"}, "3\n", Defaults & ~WholeLineKey, F2, [](const RunSettings& settings) {
       // Column 0 does not exist, so only the column is asked for. The length 10 was given and
       // stays.
       EXPECT_EQ(settings.sortColumn, 2);
       EXPECT_EQ(settings.sortLength, 10);
     }},
    {"BothAsked", {"-c"}, "3\n12\n", Defaults & ~WholeLineKey, F2, [](const RunSettings& settings) {
       // The column is asked for first and the length second, so the answers must come in that
       // order.
       EXPECT_EQ(settings.sortColumn, 2);
       EXPECT_EQ(settings.sortLength, 12);
     }},
    {"AskedColumnOutOfRange", {"-c,4"}, "2048\n", Defaults & ~WholeLineKey, F2,
     [](const RunSettings& settings) { EXPECT_EQ(settings.sortColumn, 0); }},
    {"NegativeTypedLengthToLineEnd", {"-c5"}, "-4\n", Defaults & ~WholeLineKey, F2,
     [](const RunSettings& settings) { EXPECT_EQ(settings.sortLength, 2048); }},
    {"LongLengthCut", {"-c5,3000"}, "", Defaults & ~WholeLineKey, F2, [](const RunSettings& settings) { EXPECT_EQ(settings.sortLength, 2048); }},
    {"KeyDuplicates", {"-C3,4"}, "", (Defaults & ~WholeLineKey) | KeyDuplicates, F2},
    {"OverlongPairFieldIsCut", {"-c0000000000000000000005,3"}, "6\n", Defaults & ~WholeLineKey, F2,
     [](const RunSettings& settings) { EXPECT_EQ(settings.sortColumn, 5); }},
    {"ColstartNextArgument", {"colstart", "12", "in.txt"}, "", Defaults & ~WholeLineKey, F2, [](const RunSettings& settings) {
       // The keyword has no length of its own: the key runs to the end of the line without a
       // question, and the argument 12 is used up and not left as a file name.
       EXPECT_EQ(settings.sortColumn, 11);
       EXPECT_EQ(settings.sortLength, 2048);
     }, "", {"in.txt"}},
    {"ColstartZeroAsksAndKeepsArgument", {"COLSTART", "0"}, "4\n", Defaults & ~WholeLineKey, F2,
     [](const RunSettings& settings) { EXPECT_EQ(settings.sortColumn, 3); }, "", {"0"}},
    {"ColstartAtTheEnd", {"colstart"}, "2\n", Defaults & ~WholeLineKey, F2,
     [](const RunSettings& settings) { EXPECT_EQ(settings.sortColumn, 1); }},
    {"ColstartBeyondRange", {"colstart", "10000"}, "1\n", Defaults, F2, [](const RunSettings& settings) { EXPECT_EQ(settings.sortColumn, 0); },
     "", {"10000"}},
    {"NumericAndNocaseKeywords", {"NUMERIC", "NoCase"}, "", Defaults | NumericSort | IgnoreCase, F2},
    {"KeyPatternFirst", {"-ykey"}, "", Defaults, F2 | PatternKeyFirst,
     [](const RunSettings& settings) { EXPECT_STREQ(settings.keyPattern, "key"); }},
    {"KeyPatternAfterColumn", {"-c3,0", "-ykey"}, "", Defaults & ~WholeLineKey, F2},
    {"KeyPatternSecondAsked", {"-Y"}, "=\n", Defaults | DeleteEmpty | DeleteDuplicates | TrimTrailing,
     F2 | PatternKeySecond, [](const RunSettings& settings) { EXPECT_STREQ(settings.keyPattern, "="); }},
    {"ColumnAfterSecondPattern", {"-Ykey", "-c3,0"}, "", (Defaults & ~WholeLineKey) | DeleteEmpty |
     DeleteDuplicates | TrimTrailing, F2 | PatternKeySecond},
    {"RecordsWithKey", {"-Z80,10"}, "", (Defaults & ~WholeLineKey) | FixedRecords, F2, [](const RunSettings& settings) {
       // With -Z the first number is the length of a record and the second the length of its key.
       EXPECT_EQ(settings.recordLength, 80);
       EXPECT_EQ(settings.sortLength, 10);
     }},
    {"RecordsResetColumn", {"-c5,0", "-Z80"}, "0\n", (Defaults & ~WholeLineKey) | FixedRecords, F2, [](const RunSettings& settings) {
       // Records start their key at the first column again, so the column from -c5 is lost. The
       // answer 0 for the key length takes the whole record of 80.
       EXPECT_EQ(settings.sortColumn, 0);
       EXPECT_EQ(settings.sortLength, 80);
     }},
    {"RecordLengthAskedUntilInRange", {"-Z"}, "0\n3000\nx\n64\n\n", (Defaults & ~WholeLineKey) | FixedRecords, F2,
     [](const RunSettings& settings) {
       // The answers 0, 3000 and x are turned down and 64 is accepted. The empty answer after it
       // belongs to the key length and takes the whole record.
       EXPECT_EQ(settings.recordLength, 64);
       EXPECT_EQ(settings.sortLength, 64);
     }},
    {"RecordKeyZeroAsksNothing", {"-Z80,0"}, "5\n", (Defaults & ~WholeLineKey) | FixedRecords, F2,
     [](const RunSettings& settings) { EXPECT_EQ(settings.sortLength, 80); }, "5\n"},
    {"RecordKeyLongerThanRecord", {"-Z10,20"}, "", (Defaults & ~WholeLineKey) | FixedRecords, F2,
     [](const RunSettings& settings) { EXPECT_EQ(settings.sortLength, 10); }},
    {"RecordLengthOverLimitStored", {"-Z4000,1"}, "", (Defaults & ~WholeLineKey) | FixedRecords, F2,
     [](const RunSettings& settings) { EXPECT_EQ(settings.recordLength, 4000); }},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Columns, ParseSettings, ::testing::ValuesIn(kColumnCases),
                         [](const auto& info) { return info.param.name; });

// Range, join count, line ends, output name.
// clang-format off
const ParseCase kRangeCases[] = {
    {"FirstLineOneSetsNoRange", {"-f1"}, "", Defaults, F2, [](const RunSettings& settings) { EXPECT_EQ(settings.rangeFirst, 0); }},
    {"FirstAndLast", {"-f3", "-l5"}, "", (Defaults & ~WholeLineKey) | RangeSet, F2, [](const RunSettings& settings) {
       // Both bounds are stored one line outwards: the first line less one, the last line plus
       // one. So 3 and 5 become 2 and 6.
       EXPECT_EQ(settings.rangeFirst, 2);
       EXPECT_EQ(settings.rangeLast, 6);
     }},
    {"LastThenFirstExchanged", {"-l5", "-f10"}, "", (Defaults & ~WholeLineKey) | RangeSet, F2, [](const RunSettings& settings) {
       EXPECT_EQ(settings.rangeFirst, 4);
       EXPECT_EQ(settings.rangeLast, 11);
     }},
    // A start two lines behind the end makes both bounds name one line: exchanged too.
    {"LastThenFirstTwoBehindExchanged", {"-l5", "-f7"}, "", (Defaults & ~WholeLineKey) | RangeSet, F2, [](const RunSettings& settings) {
       EXPECT_EQ(settings.rangeFirst, 4);
       EXPECT_EQ(settings.rangeLast, 8);
     }},
    {"LastOneThenFirstThreeExchanged", {"-l1", "-f3"}, "", (Defaults & ~WholeLineKey) | RangeSet, F2, [](const RunSettings& settings) {
       EXPECT_EQ(settings.rangeFirst, 0);
       EXPECT_EQ(settings.rangeLast, 4);
     }},
    {"FirstThenEarlierLastDropped", {"-f10", "-l5"}, "", (Defaults & ~WholeLineKey) | RangeSet, F2, [](const RunSettings& settings) {
       // The order of the switches matters. An end that comes second and lies before the start is
       // not exchanged but dropped, and 0 then stands for no end.
       EXPECT_EQ(settings.rangeFirst, 9);
       EXPECT_EQ(settings.rangeLast, 0);
     }},
    {"FirstAsked", {"-f"}, "4\n", (Defaults & ~WholeLineKey) | RangeSet, F2,
     [](const RunSettings& settings) { EXPECT_EQ(settings.rangeFirst, 3); }},
    {"LastAtTheLimit", {"-l2147483647"}, "", (Defaults & ~WholeLineKey) | RangeSet, F2,
     [](const RunSettings& settings) { EXPECT_EQ(settings.rangeLast, MaxInt); }},
    {"JoinAskedUntilNotZero", {"-j"}, "0\nabc\n3\n", Defaults | JoinFiles, F2,
     [](const RunSettings& settings) { EXPECT_EQ(settings.joinCount, 3); }},
    {"JoinOneFile", {"-j1"}, "", Defaults, F2, [](const RunSettings& settings) { EXPECT_EQ(settings.joinCount, 1); }},
    {"JoinNegativeReadsOne", {"-j-2"}, "", Defaults, F2, [](const RunSettings& settings) { EXPECT_EQ(settings.joinCount, 1); }},
    {"JoinWithoutSort", {"-J2"}, "", (Defaults & ~SortEnabled) | JoinFiles, F2},
    {"LineEndOtherLetterUnchanged", {"-Oq"}, "", Defaults, F2, [](const RunSettings& settings) { EXPECT_STREQ(settings.lineEnd, "\n"); }},
    {"LineEndDos", {"-Od"}, "", Defaults, F2, [](const RunSettings& settings) { EXPECT_STREQ(settings.lineEnd, "\r\n"); }},
    {"LineEndMacThenUnix", {"-OMac", "-Ou"}, "", Defaults, F2, [](const RunSettings& settings) { EXPECT_STREQ(settings.lineEnd, "\n"); }},
    {"LineEndMac", {"-Om"}, "", Defaults, F2, [](const RunSettings& settings) { EXPECT_STREQ(settings.lineEnd, "\r"); }},
    {"LineEndAsked", {"-O"}, "D\n", Defaults, F2, [](const RunSettings& settings) { EXPECT_STREQ(settings.lineEnd, "\r\n"); }},
    {"LineEndAskedEmpty", {"-Od", "-O"}, "\n", Defaults, F2, [](const RunSettings& settings) { EXPECT_STREQ(settings.lineEnd, "\r\n"); }},
    {"ToTakesOutputName", {"in.txt", "to", "out.txt"}, "", Defaults, F2,
     [](const RunSettings& settings) { EXPECT_STREQ(settings.outputName, "out.txt"); }, "", {"in.txt"}},
    {"ToBeforeSwitch", {"to", "-x", "in.txt"}, "", Defaults & ~SortEnabled, F2,
     [](const RunSettings& settings) { EXPECT_STREQ(settings.outputName, ""); }, "", {"in.txt"}},
    {"ToBeforeFrom", {"TO", "from", "in.txt"}, "", Defaults, F2, [](const RunSettings& settings) { EXPECT_STREQ(settings.outputName, ""); }, "",
     {"in.txt"}},
    {"ToBeforeCapitalFrom", {"to", "From"}, "", Defaults, F2, [](const RunSettings& settings) { EXPECT_STREQ(settings.outputName, "From"); }},
    {"ToAtTheEnd", {"in.txt", "to"}, "", Defaults, F2, [](const RunSettings& settings) { EXPECT_STREQ(settings.outputName, ""); }, "",
     {"in.txt"}},
    {"ToNameKeptWhole", {"to", std::string(200, 'n')}, "", Defaults, F2,
     [](const RunSettings& settings) { EXPECT_EQ(std::string(settings.outputName), std::string(200, 'n')); }},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Ranges, ParseSettings, ::testing::ValuesIn(kRangeCases),
                         [](const auto& info) { return info.param.name; });

// Patterns, characters and ignore strings.
// clang-format off
const ParseCase kTextCases[] = {
    {"DeleteWithoutPattern", {"-pabc"}, "", Defaults | DeleteWithoutPattern, F2,
     [](const RunSettings& settings) { EXPECT_STREQ(settings.deletePattern, "abc"); }},
    {"DeleteWithPatternAsked", {"-P"}, "x y\n", Defaults | DeleteWithPattern, F2,
     [](const RunSettings& settings) { EXPECT_STREQ(settings.deletePattern, "x y"); }},
    {"EmptyPatternSetsNothing", {"-p"}, "\n", Defaults, F2},
    {"PatternCut", {"-p" + kLongText}, "", Defaults | DeleteWithoutPattern, F2,
     [](const RunSettings& settings) { EXPECT_EQ(std::string(settings.deletePattern), std::string(63, 'x')); }},
    {"SidePatternsLastWins", {"-qa", "-Qb", "-Qc", "-qd"}, "", Defaults | WriteWithoutPattern | WriteWithPattern,
     F2, [](const RunSettings& settings) {
       // -q and -Q share one pattern and one suffix, so the last switch decides both, while the
       // flags of both stay set.
       EXPECT_STREQ(settings.sidePattern, "d");
       EXPECT_STREQ(settings.sideSuffix, ".ohne");
     }},
    {"SideWithPattern", {"-Qb"}, "", Defaults | WriteWithPattern, F2,
     [](const RunSettings& settings) { EXPECT_STREQ(settings.sideSuffix, ".mit"); }},
    {"RemoveCharacter", {"-sx"}, "", Defaults | RemoveChar, F2, [](const RunSettings& settings) { EXPECT_EQ(settings.removedChar, 'x'); }},
    {"ReplaceThenRemoveKeepsReplacement", {"-Sab", "-sc"}, "", Defaults | ReplaceChar, F2, [](const RunSettings& settings) {
       // -s changes only the removed character. The replacement and the ReplaceChar flag from the
       // earlier -S stay as they were.
       EXPECT_EQ(settings.removedChar, 'c');
       EXPECT_EQ(settings.replacementChar, 'b');
     }},
    {"ReplaceAskedBoth", {"-S"}, "a\nb\n", Defaults | ReplaceChar, F2, [](const RunSettings& settings) {
       // Without a value both characters are asked for, the one to remove first. If that answer is
       // empty, the second question is not asked, as a later row checks.
       EXPECT_EQ(settings.removedChar, 'a');
       EXPECT_EQ(settings.replacementChar, 'b');
     }},
    {"ReplaceAskedInsertEmpty", {"-Sa"}, "\n", Defaults | RemoveChar, F2,
     [](const RunSettings& settings) { EXPECT_EQ(settings.replacementChar, '\0'); }},
    {"ReplaceNothingToRemove", {"-S"}, "\nb\n", Defaults, F2, [](const RunSettings& settings) { EXPECT_EQ(settings.removedChar, '\0'); },
     "b\n"},
    {"NoCharacterDropsEarlierReplacement", {"-Sab", "-s"}, "\n", Defaults, F2,
     [](const RunSettings& settings) { EXPECT_EQ(settings.removedChar, '\0'); }},
    {"IgnoreText", {"-ider"}, "", Defaults | IgnoreStringsFirst, F2,
     [](const RunSettings& settings) { EXPECT_EQ(IgnoreTexts(settings), std::vector<std::string>{"der"}); }},
    {"IgnoreTextCut", {"-i" + kLongText}, "", Defaults | IgnoreStringsFirst, F2,
     [](const RunSettings& settings) { EXPECT_EQ(IgnoreTexts(settings), std::vector<std::string>{std::string(15, 'x')}); }},
    {"IgnoreAskedUntilEmpty", {"-I"}, "der\ndie\r\n\nrest\n",
     Defaults | IgnoreStringsSecond | TrimTrailing | DeleteDuplicates | DeleteEmpty, F2,
     [](const RunSettings& settings) { EXPECT_EQ(IgnoreTexts(settings), (std::vector<std::string>{"der", "die"})); }, "rest\n"},
    {"IgnoreAskedAtEndOfInput", {"-i@"}, "das", Defaults | IgnoreStringsFirst, F2,
     [](const RunSettings& settings) { EXPECT_EQ(IgnoreTexts(settings), std::vector<std::string>{"das"}); }},
    {"IgnoreNoneAsked", {"-i"}, "\n", Defaults, F2, [](const RunSettings& settings) { EXPECT_EQ(settings.ignoreList, nullptr); }},
    {"LaterIgnoreReplacesList", {"-ia", "-Ib"}, "",
     Defaults | IgnoreStringsFirst | IgnoreStringsSecond | TrimTrailing | DeleteDuplicates | DeleteEmpty, F2,
     [](const RunSettings& settings) { EXPECT_EQ(IgnoreTexts(settings), std::vector<std::string>{"b"}); }},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Texts, ParseSettings, ::testing::ValuesIn(kTextCases),
                         [](const auto& info) { return info.param.name; });

// Covers four rules of the file at once: \r\n ends a line like \n, long texts are cut to 15
// characters, the first empty line ends the list, and what follows it is not read.
TEST(IgnoreFile, ReadsUpToTheFirstEmptyLine) {
  lirktest::TempDir dir;
  dir.Write("strings.txt", "der\ndie\r\n" + kLongText + "\n\nspaeter\n");
  Parser parser;
  parser.Run({"-i@" + dir.At("strings.txt")}, "console\n");
  EXPECT_EQ(IgnoreTexts(parser.settings), (std::vector<std::string>{"der", "die", std::string(15, 'x')}));
  EXPECT_EQ(parser.settings.switchFlags, Defaults | IgnoreStringsFirst);
  // A file that could be read replaces the questions, so the console answer must be left over.
  EXPECT_EQ(parser.Unread(), "console\n");
}

// Patterns are cut to 63 characters and ignore texts to 15, but the file name behind @ must not be
// cut at all.
TEST(IgnoreFile, LongNameIsReadWhole) {
  lirktest::TempDir dir;
  const std::string path = dir.At(std::string(100, 'n') + ".txt");
  // A file at the name cut to 63 characters must not be read instead.
  dir.Write(path.substr(dir.At("").size(), 63 - dir.At("").size()), "cut\n");
  dir.Write(std::string(100, 'n') + ".txt", "whole\n");
  Parser parser;
  parser.Run({"-i@" + path}, "");
  EXPECT_EQ(IgnoreTexts(parser.settings), std::vector<std::string>{"whole"});
}

// A file that starts with an empty line is like an empty first answer: there is no list, and none
// of the flags that -I would otherwise set changes.
TEST(IgnoreFile, EmptyFirstLineBuildsNoList) {
  lirktest::TempDir dir;
  dir.Write("strings.txt", "\nder\n");
  Parser parser;
  parser.Run({"-I@" + dir.At("strings.txt")}, "");
  EXPECT_EQ(parser.settings.ignoreList, nullptr);
  EXPECT_EQ(parser.settings.switchFlags, Defaults);
}

// A file that cannot be opened is no error here. The texts are then asked for as if no name had
// been given, up to the empty answer.
TEST(IgnoreFile, MissingFileAsksAtTheConsole) {
  lirktest::TempDir dir;
  Parser parser;
  parser.Run({"-i@" + dir.At("none.txt")}, "die\n\n");
  EXPECT_EQ(IgnoreTexts(parser.settings), std::vector<std::string>{"die"});
}

// Switches the parser refuses, with the kind of usage error each one is:
// the message, the request to check the command line and the usage lines,
// then status 1.
struct Refusal {
  std::vector<std::string> args;
  UsageErrorKind kind;
};

// Goes through Visible because one row has a byte outside ASCII in its argument.
void PrintTo(const Refusal& row, std::ostream* os) {
  for (const std::string& arg : row.args) *os << lirktest::Visible(arg) << ' ';
}

// What the parser prints on standard output while it runs, and how it ends.
struct ParseEnd {
  std::string console;
  // The value must be one that no tested exit uses, so that an accepted command line cannot pass
  // for a refusal.
  int status = -1;  ///< -1: the command line was accepted
};

// newCalls: the allocations that succeed before memory runs out (negative: all).
ParseEnd RunCapturingConsole(const std::vector<std::string>& args, long newCalls = -1) {
  // Text already waiting in the buffer must go to the real output now, or it would end up in the
  // capture.
  std::fflush(stdout);
  std::FILE* captured = std::tmpfile();
  // Keeps the real standard output reachable, since the next call puts the temporary file in its
  // place. The exchange is made on the descriptor, so everything written through stdout is caught.
  const int saved = dup(STDOUT_FILENO);
  dup2(fileno(captured), STDOUT_FILENO);
  ParseEnd end;
  {
    // The block ends the parser, and with it its answer file, while the output is still captured.
    Parser parser;
    try {
      // There are no answers, so a question would meet the end of input at once instead of waiting
      // for the keyboard.
      parser.Run(args, "", newCalls);
    } catch (const ProgramExit& exit) {
      // The parser ends a run by throwing, so the test program lives on and can look at the
      // status.
      end.status = exit.status;
    }
  }
  // This flush has to come before the descriptor is put back, or the parser's last text would
  // appear on the real output and be missing from the capture.
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  // The copied descriptor shares its position with this stream, so after the parser's output it
  // stands at the end of the file.
  std::rewind(captured);
  int c;
  while ((c = std::fgetc(captured)) != EOF) end.console.push_back(static_cast<char>(c));
  std::fclose(captured);
  return end;
}

class ParseRefused : public ::testing::TestWithParam<Refusal> {};

// Compares the whole console text, so anything printed before the message or after the usage lines
// fails the test as well.
TEST_P(ParseRefused, NamesTheKindAndEndsWithStatusOne) {
  const Refusal& row = GetParam();
  const ParseEnd end = RunCapturingConsole(row.args);
  EXPECT_EQ(end.status, 1);
  const std::string message = row.kind == Contradictory ? "\nEs wurden Schalter gesetzt, die sich widersprechen.\n"
                                                        : "\nEs wurden Schalter gesetzt, die nicht definiert sind.\n";
  // The literal is split behind \x81 because the f that follows would otherwise be read as another
  // digit of the escape.
  EXPECT_EQ(lirktest::Visible(end.console),
            lirktest::Visible(message +
                              "Bitte pr\x81"
                              "fen Sie die Kommandozeile und wiederholen Sie den Aufruf.\n" +
                              clitest::kUsage));
}

// clang-format off
const Refusal kRefusals[] = {
    {{"-x", "-a"}, Contradictory},
    {{"-r", "-a"}, Contradictory},
    {{"-r", "-d"}, Contradictory},
    {{"-x", "-b"}, Contradictory},
    {{"-J2", "-B"}, Contradictory},
    {{"-n", "-e"}, Contradictory},
    {{"-N", "-E"}, Contradictory},
    {{"-r", "-n"}, Contradictory},
    {{"-r", "-N"}, Contradictory},
    {{"-pa", "-pb"}, Contradictory},
    {{"-Pa", "-pb"}, Contradictory},
    {{"-ykey", "-c3,0"}, Contradictory},
    {{"-ykey", "-I"}, Contradictory},
    {{"-Ykey", "-ia"}, Contradictory},
    {{"-Ia", "-ykey"}, Contradictory},
    {{"-ia", "-Ykey"}, Contradictory},
    {{"-C1,3", "-ykey"}, Contradictory},
    {{"-x", "-Ykey"}, Contradictory},
    {{"-r", "-ykey"}, Contradictory},
    {{"-5"}, UndefinedSwitch},
    {{"-?"}, UndefinedSwitch},
    {{"-D"}, UndefinedSwitch},
    {{"-k"}, UndefinedSwitch},
    {{"-["}, UndefinedSwitch},
    {{"-`"}, UndefinedSwitch},
    {{"-{"}, UndefinedSwitch},
    {{"-\x84"}, UndefinedSwitch},
    {{"in.txt", "-T"}, UndefinedSwitch},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, ParseRefused, ::testing::ValuesIn(kRefusals));

// Only the first comma separates, so "12,34,56" leaves "34,56" as the second field. A missing
// field is an empty text and not a null pointer.
TEST(SplitValuePair, FieldsAroundTheFirstComma) {
  ValuePair pair = SplitValuePair("12,34,56");
  EXPECT_STREQ(pair.first, "12");
  EXPECT_STREQ(pair.second, "34,56");
  pair = SplitValuePair("7");
  EXPECT_STREQ(pair.first, "7");
  EXPECT_STREQ(pair.second, "");
  pair = SplitValuePair(",3");
  EXPECT_STREQ(pair.first, "");
  EXPECT_STREQ(pair.second, "3");
  pair = SplitValuePair("12345678901234567890,12345678901234567890");
  // Each field holds at most 15 characters and the rest is dropped. This is why -c with a 5 behind
  // 21 zeros reads as column 0 in the column table and asks for the column.
  EXPECT_STREQ(pair.first, "123456789012345");
  EXPECT_STREQ(pair.second, "123456789012345");
}

// Leading blanks and tabs are skipped, one sign is allowed, and reading stops at the first
// character that is no digit: "  -17x" gives -17. A text without a number there gives 0, and so
// does "- 5", where a blank follows the sign.
TEST(ReadNumber, DecimalWithSignAndSaturation) {
  const std::pair<const char*, std::int32_t> rows[] = {
      {"42", 42},
      {"  -17x", -17},
      {"+5", 5},
      {"abc", 0},
      {"", 0},
      {"\t 9", 9},
      {"2147483647", MaxInt},
      {"2147483648", MaxInt},
      {"-2147483648", MinInt},
      {"-99999999999999999999", MinInt},
      {"- 5", 0},
      {"0012", 12},
  };
  // The text is added to the message because the loop would not show which row failed.
  for (const auto& [text, number] : rows) EXPECT_EQ(ReadNumber(text), number) << text;
}

TEST(IgnoreFile, MemoryRunningOut) {
  lirktest::TempDir dir;
  dir.Write("ign.txt", "ab\ncd\n");
  // The first allocation of the parse is the first entry of the list.
  const ParseEnd end = RunCapturingConsole({"-i@" + dir.At("ign.txt")}, 0);
  EXPECT_EQ(end.status, 1);
  // The message stands alone: running out of memory is no usage error, so no usage lines follow,
  // although the status is 1 as well.
  EXPECT_EQ(end.console, "Der Arbeitsspeicher reicht nicht aus, um die Datei zu laden.\n");
  // The exception has unwound the parser by now, so its destructor must have put the answer source
  // back.
  EXPECT_EQ(CurrentAnswerSource(), stdin);
}

}  // namespace
