// A large file of plain lines loads on several threads into the same list,
// texts and counters as on one: every kind of line end, trimming, a last
// line without its end, and files with a line that is not plain.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/input_files.h"
#include "core/line_store.h"
#include "core/parallel.h"
#include "core/settings.h"
#include "support/lirk_runner.h"
#include "support/test_settings.h"

namespace {

struct Loaded {
  std::vector<std::string> texts;
  std::int32_t lines = 0;
  std::int32_t emptyLines = 0;
  bool linked = true;
};

Loaded LoadOn(unsigned threads, const std::string& path, bool trim, bool sorted) {
  lirktest::TestRunData run;
  lirktest::TestSettings settings;
  settings.workers = threads;
  settings.switchFlags &= ~Verbose;
  if (trim) settings.switchFlags |= TrimTrailing;
  if (!sorted) settings.switchFlags &= ~SortEnabled;
  InputFile* entry = AppendInputFile(run);
  std::snprintf(entry->path, sizeof entry->path, "%s", path.c_str());
  HeldInputs held;
  LoadInputFiles(settings, run, held);
  Loaded loaded;
  const LineNode* prev = nullptr;
  for (const LineNode* node = run.lines.first; node != nullptr; node = node->next) {
    loaded.texts.emplace_back(node->text);
    loaded.linked = loaded.linked && node->prev == prev && node->key == node->text;
    prev = node;
  }
  loaded.linked = loaded.linked && run.lines.last == prev;
  loaded.lines = run.counters.lineCount;
  loaded.emptyLines = run.counters.emptyLineCount;
  return loaded;
}

struct FileCase {
  const char* name;
  std::vector<std::string> ends;  ///< line ends used in turn
  bool trim;
  std::string last;  ///< what the file ends with after its last full line
  std::string odd;   ///< one line that is not plain, placed in the middle
};

void PrintTo(const FileCase& row, std::ostream* os) { *os << row.name; }

class ParallelLoad : public ::testing::TestWithParam<FileCase> {};

TEST_P(ParallelLoad, SameAsOneThread) {
  const FileCase& row = GetParam();
  std::string bytes;
  const int lines = 800000;
  for (int i = 0; i < lines; ++i) {
    bytes += "line " + std::to_string((i * 7919L) % lines) + (i % 5 == 0 ? " \t" : "");
    if (i == lines / 2 && !row.odd.empty()) bytes += row.ends[0] + row.odd;
    bytes += row.ends[static_cast<std::size_t>(i) % row.ends.size()];
  }
  bytes += row.last;
  ASSERT_GT(bytes.size(), std::size_t{8} << 20);
  lirktest::TempDir dir;
  dir.Write("in.txt", bytes);
  const Loaded one = LoadOn(1, dir.At("in.txt"), row.trim, true);
  const Loaded several = LoadOn(4, dir.At("in.txt"), row.trim, true);
  EXPECT_TRUE(several.linked);
  EXPECT_EQ(several.lines, one.lines);
  EXPECT_EQ(several.emptyLines, one.emptyLines);
  ASSERT_EQ(several.texts.size(), one.texts.size());
  EXPECT_TRUE(several.texts == one.texts);
}

// clang-format off
const FileCase kFileCases[] = {
    {"LineFeeds", {"\n"}, false, "", ""},
    {"CarriageReturnLineFeeds", {"\r\n"}, false, "", ""},
    {"CarriageReturns", {"\r"}, false, "", ""},
    {"MixedEnds", {"\n", "\r\n", "\r", "\r\n", "\n"}, false, "", ""},
    {"Trimmed", {"\n", "\r\n"}, true, "", ""},
    {"LastLineWithoutItsEnd", {"\n"}, false, "last", ""},
    {"EmptyLineInTheMiddle", {"\n"}, false, "", "\n"},
    {"BlanksOnlyTrimmedAway", {"\n"}, true, "", "  \t "},
    {"LineLedByNul", {"\n"}, false, "", std::string("\0x", 2)},
    {"LongLine", {"\n"}, false, "", std::string(9000, 'q')},
    {"LongestPlainLine", {"\n"}, false, "", std::string(8190, 'q')},
    // One line too long, at four places in the sixty-four bytes that the
    // count of line feeds looks at together.
    {"LineJustBeyondThePlain", {"\n"}, false, "", std::string(8192, 'q')},
    {"LineJustBeyondThePlainShifted20", {"\n"}, false, "", std::string(20, 'p') + "\n" + std::string(8192, 'q')},
    {"LineJustBeyondThePlainShifted41", {"\n"}, false, "", std::string(41, 'p') + "\n" + std::string(8191, 'q')},
    {"LineJustBeyondThePlainShifted62", {"\n"}, false, "", std::string(62, 'p') + "\n" + std::string(8192, 'q')},
    {"LongLastLineWithoutItsEnd", {"\n"}, false, std::string(8192, 'z'), ""},
    {"LongestLastLineWithoutItsEnd", {"\n"}, false, std::string(8190, 'z'), ""},
    {"NulInsideALine", {"\n"}, false, "", std::string("ab\0cd", 5)},
    {"OneCarriageReturnAmongLineFeeds", {"\n"}, false, "", "cr\r"},
    {"TwoEmptyLines", {"\n"}, false, "", "\n\n"},
    {"EmptyLastLine", {"\n"}, false, "\n", ""},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Files, ParallelLoad, ::testing::ValuesIn(kFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An input sorted in runs on disk can hold more than two billion lines: the
// counts go on past the largest 32-bit number, on one thread and on several.
TEST(LineCounts, GoOnPastTwoBillion) {
  std::string bytes;
  const int lines = 800000;
  for (int i = 0; i < lines; ++i) bytes += (i % 1000 == 0 ? std::string() : "line " + std::to_string(i)) + "\n";
  lirktest::TempDir dir;
  dir.Write("in.txt", bytes);
  const std::int64_t before = std::int64_t{INT32_MAX} - 10;
  for (const unsigned threads : {1U, 4U}) {
    lirktest::TestRunData run;
    lirktest::TestSettings settings;
    settings.workers = threads;
    settings.switchFlags &= ~Verbose;
    run.counters.lineCount = before;
    run.counters.fileLineCount = before;
    run.counters.emptyLineCount = before;
    InputFile* entry = AppendInputFile(run);
    std::snprintf(entry->path, sizeof entry->path, "%s", dir.At("in.txt").c_str());
    HeldInputs held;
    LoadInputFiles(settings, run, held);
    EXPECT_EQ(run.counters.lineCount, before + lines) << threads << " threads";
    EXPECT_EQ(run.counters.emptyLineCount, before + lines / 1000) << threads << " threads";
  }
}

}  // namespace
