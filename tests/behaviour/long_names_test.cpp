// File names are kept whole whatever their length, wherever they come from:
// arguments, -o, the keyword to, answers to questions, and the names of the
// side files built from them. A file at the name cut to 127 characters is
// never read or written in place of the named one; a name the system
// refuses is refused, never shortened.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "support/lirk_runner.h"

namespace {

using lirktest::FileSpec;
using lirktest::kAbsent;
using lirktest::TempDir;

// A folder name of 113 characters: with its slash, names in it pass 127
// characters after their first thirteen.
const std::string kFolder = std::string(113, 'd');
const std::string kIn = kFolder + "/input-file-name.txt";
const std::string kOut = kFolder + "/results-sorted.txt";
// kIn and kOut cut to 127 characters, and the side files of kOut cut.
const std::string kInCut = kFolder + "/input-file-na";
const std::string kOutCut = kFolder + "/results-sorte";
const std::string kCutMarker = "the file at the cut name\n";
const std::string kUnsorted = "b\na\na\nc\n";

struct LongNameCase {
  const char* name;
  std::vector<std::string> args;
  std::string input;             ///< answers on standard input
  std::vector<FileSpec> files;   ///< written beside the files at the cut names
  std::vector<FileSpec> expect;  ///< kAbsent: must not exist
  int status;
};

void PrintTo(const LongNameCase& row, std::ostream* os) { *os << row.name; }

class LongNames : public ::testing::TestWithParam<LongNameCase> {};

TEST_P(LongNames, TheNamedFileAndNoOther) {
  const LongNameCase& row = GetParam();
  TempDir dir;
  ASSERT_EQ(mkdir(dir.At(kFolder).c_str(), 0755), 0);
  ASSERT_EQ(kInCut.size(), 127u);
  ASSERT_EQ(kOutCut.size(), 127u);
  const std::vector<std::string> cutNames = {kInCut, kOutCut, kOutCut + ".dbl", kOutCut + ".ohne"};
  for (const std::string& cut : cutNames) dir.Write(cut, kCutMarker);
  for (const FileSpec& file : row.files) dir.Write(file.name, file.bytes);
  const lirktest::RunResult result = lirktest::RunBinary(dir, row.args, row.input);
  EXPECT_EQ(result.status, row.status) << lirktest::Visible(result.console);
  for (const std::string& cut : cutNames) EXPECT_EQ(dir.Read(cut), kCutMarker) << cut.substr(114) << " was touched";
  for (const FileSpec& file : row.expect) {
    if (file.bytes == kAbsent) {
      EXPECT_FALSE(dir.Exists(file.name)) << file.name << " must not exist";
    } else {
      EXPECT_EQ(lirktest::Visible(dir.Read(file.name)), lirktest::Visible(file.bytes)) << file.name;
    }
  }
}

// clang-format off
const LongNameCase kLongNameCases[] = {
    {"InputName", {"-v", kIn, "out.txt"}, "", {{kIn, kUnsorted}}, {{"out.txt", "a\na\nb\nc\n"}}, 0},
    {"OutputName", {"-v", "in.txt", kOut}, "", {{"in.txt", kUnsorted}}, {{kOut, "a\na\nb\nc\n"}}, 0},
    {"OverwriteInput", {"-v", "-o", kOut}, "", {{kOut, kUnsorted}}, {{kOut, "a\na\nb\nc\n"}}, 0},
    {"KeywordTo", {"-v", "in.txt", "to", kOut}, "", {{"in.txt", kUnsorted}}, {{kOut, "a\na\nb\nc\n"}}, 0},
    {"AnsweredOutputName", {"in.txt"}, kOut + "\n", {{"in.txt", kUnsorted}}, {{kOut, "a\na\nb\nc\n"}}, 0},
    {"AnsweredInputName", {}, kIn + "\nout.txt\n", {{kIn, kUnsorted}}, {{"out.txt", "a\na\nb\nc\n"}}, 0},
    {"AnsweredNameOfAMissingFile", {"-j2", "in.txt", "gone.txt", "out.txt"}, "n\n" + kIn + "\n",
     {{"in.txt", "d\n"}, {kIn, kUnsorted}}, {{"out.txt", "a\na\nb\nc\nd\n"}}, 0},
    {"DefaultOutputName", {kIn}, "\n", {{kIn, kUnsorted}}, {{kIn + ".lirk", "a\na\nb\nc\n"}}, 0},
    {"DeletedLinesName", {"-v", "-E", "-W", "in.txt", kOut}, "", {{"in.txt", kUnsorted}},
     {{kOut, "a\nb\nc\n"}, {kOut + ".dbl", "a\n"}}, 0},
    {"SideFileName", {"-v", "-qa", "in.txt", kOut}, "", {{"in.txt", kUnsorted}},
     {{kOut, "a\na\n"}, {kOut + ".ohne", "b\nc\n"}}, 0},
    // Names the system refuses: the input is missing, the output cannot be made.
    {"InputNameTooLong", {"-v", std::string(PATH_MAX + 10, 'i'), "out.txt"}, "", {}, {{"out.txt", kAbsent}}, 1},
    {"OutputNameTooLong", {"-v", "in.txt", kFolder + "/" + std::string(PATH_MAX, 'o')}, "",
     {{"in.txt", kUnsorted}}, {}, 1},
    {"OutputNameWithTooLongAPart", {"-v", "in.txt", kFolder + "/" + std::string(300, 'o')}, "",
     {{"in.txt", kUnsorted}}, {}, 1},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, LongNames, ::testing::ValuesIn(kLongNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The message about a name the system refuses names it whole as far as the
// system could take it.
TEST(LongNames, RefusedInputNameIsReported) {
  TempDir dir;
  const std::string name = kFolder + "/" + std::string(300, 'i');
  ASSERT_EQ(mkdir(dir.At(kFolder).c_str(), 0755), 0);
  const lirktest::RunResult result = lirktest::RunBinary(dir, {"-v", name, "out.txt"});
  EXPECT_EQ(result.console, "\nDie Datei " + name + " konnte nicht gefunden werden.\n");
  EXPECT_EQ(result.status, 1);
}

// A name that leaves no room in its folder for the temporary file's suffix
// still goes through a temporary file, which keeps the name's start: a write
// that fails leaves the input as it was.
TEST(LongNames, OverwrittenInputWithTheLongestNameKeptOnAFailedWrite) {
  TempDir dir;
  const std::string name = std::string(NAME_MAX - 5, 'n') + ".txt";
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "line " + std::to_string((i * 7919) % 20000 + 100000) + "\n";
  dir.Write(name, text);
  lirktest::RunOptions options;
  options.fileSizeLimit = 64 << 10;
  const lirktest::RunResult result = lirktest::RunBinary(dir, {"-v", "-o", name}, "", options);
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(dir.Read(name) == text) << "the input was changed";
  EXPECT_EQ(lirktest::TemporaryFiles(dir), std::vector<std::string>{});
}

}  // namespace
