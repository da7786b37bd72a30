// Whole runs of the program: loading, output order, reports and exit statuses.
#include <gtest/gtest.h>

#include "support/lirk_runner.h"

namespace {

using lirktest::CliCase;
using lirktest::kAbsent;
using lirktest::kBanner;

// The bytes are code page 437: \x84 is ä and \x94 is ö. Each escape ends by itself because the
// letter after it is no hex digit.
const std::string kNothingDeleted = "Es wurden keine Eintr\x84ge gel\x94scht.\n";

class DriverRuns : public ::testing::TestWithParam<CliCase> {};

TEST_P(DriverRuns, ConsoleFilesAndStatus) { lirktest::ExpectCase(GetParam()); }

// In MixedLineEnds a CR LF pair, a lone CR and a lone LF each end one line, so three lines come
// out.
const CliCase kDriverCases[] = {
    {"QuietRunWritesLines", {"-v", "in.txt", "out.txt"}, {{"in.txt", "a\nb\nc\n"}}, "",
     {{"out.txt", "a\nb\nc\n"}}, kNothingDeleted, 0},
    {"MixedLineEnds", {"-v", "in.txt", "out.txt"}, {{"in.txt", "a\r\nb\rc\n"}}, "",
     {{"out.txt", "a\nb\nc\n"}}, kNothingDeleted, 0},
    {"MissingSingleInput", {"-v", "nope.txt", "out.txt"}, {}, "", {{"out.txt", kAbsent}},
     "\nDie Datei nope.txt konnte nicht gefunden werden.\n", 1},
};

// The row name becomes part of the test name, so it must be unique and hold no blanks or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Table, DriverRuns, ::testing::ValuesIn(kDriverCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
