// Every worked example of the manual and the README, run as a reader would
// run it: the program installed by cmake --install first on PATH, with its
// table in PREFIX/share/lirk, the example's files in a
// fresh folder, each command through /bin/sh, and the console and the files
// compared byte for byte with what the document shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "docs/doc_examples.h"
#include "support/installation.h"
#include "support/lirk_runner.h"
#include "support/shell_run.h"

namespace {

namespace fs = std::filesystem;
using doctest::Example;

// The documents whose examples are run, and how many each must have.
struct DocumentRule {
  std::string path;  ///< relative to the source tree
  std::size_t minimumExamples;
};

void PrintTo(const DocumentRule& rule, std::ostream* os) { *os << rule.path; }

// clang-format off
const DocumentRule kDocuments[] = {
    {"docs/manual.md", 12},
    {"README.md", 3},
};
// clang-format on

std::optional<std::string> ReadSource(const std::string& path) {
  std::ifstream in(std::string(LIRK_SOURCE_DIR) + "/" + path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

std::vector<Example> AllExamples() {
  std::vector<Example> all;
  for (const DocumentRule& rule : kDocuments) {
    const std::optional<std::string> text = ReadSource(rule.path);
    if (!text) continue;  // DocumentRules reports it
    for (Example& example : doctest::ParseExamples(rule.path, *text).examples) all.push_back(example);
  }
  return all;
}

// The document's file name without its extension, as the front of a test name.
std::string DocumentTag(const std::string& path) { return doctest::SanitizeName(fs::path(path).stem().string()); }

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class DocExample : public ::testing::TestWithParam<Example> {};

TEST_P(DocExample, RunsAsShown) {
  const Example& example = GetParam();
  const std::string where = example.document + ":" + std::to_string(example.line) + " \"" + example.heading + "\"";
  for (const std::string& error : example.errors) ADD_FAILURE() << where << ": " << error;
  if (!example.errors.empty()) return;

  lirktest::TempDir root;
  const fs::path prefix = fs::path(root.path()) / "prefix";
  const fs::path work = fs::path(root.path()) / "work";
  fs::create_directories(work);
  std::string why;
  ASSERT_TRUE(lirktest::InstallInto(prefix.string(), why)) << why;
  for (const doctest::ExampleFile& file : example.files) WriteFile(work / file.name, file.bytes);

  const std::string path = (prefix / "bin").string() + ":/usr/bin:/bin";
  for (const doctest::ExampleCommand& command : example.commands) {
    const lirktest::ShellRun run = lirktest::RunShell(work.string(), command.line, path);
    EXPECT_FALSE(run.timedOut) << where << ": $ " << command.line << "\ndid not end within a minute";
    const std::string console = doctest::Cp437ToUtf8(run.console);
    EXPECT_TRUE(console == command.output) << where << ": console of\n$ " << command.line << "\n"
                                           << doctest::LineDiff(command.output, console);
    EXPECT_EQ(run.errors, "") << where << ": standard error of\n$ " << command.line;
  }
  for (const doctest::ExampleFile& result : example.results) {
    const fs::path file = work / result.name;
    if (!fs::exists(file)) {
      ADD_FAILURE() << where << ": the commands left no file " << result.name;
      continue;
    }
    const std::string bytes = lirktest::ReadBytes(file.string());
    EXPECT_TRUE(bytes == result.bytes) << where << ": file " << result.name << "\n"
                                       << doctest::LineDiff(result.bytes, bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(Documents, DocExample, ::testing::ValuesIn(AllExamples()),
                         [](const ::testing::TestParamInfo<Example>& info) {
                           return DocumentTag(info.param.document) + "_" + info.param.name;
                         });

// Every document is there, its blocks are well formed, and the manual has
// enough examples that this test cannot pass by finding none.
class DocumentRules : public ::testing::TestWithParam<DocumentRule> {};

TEST_P(DocumentRules, ReadableWithEnoughExamples) {
  const DocumentRule& rule = GetParam();
  const std::optional<std::string> text = ReadSource(rule.path);
  ASSERT_TRUE(text.has_value()) << rule.path << " cannot be read from the source tree";
  const doctest::ParsedDocument parsed = doctest::ParseExamples(rule.path, *text);
  for (const std::string& error : parsed.errors) ADD_FAILURE() << rule.path << ": " << error;
  EXPECT_GE(parsed.examples.size(), rule.minimumExamples) << rule.path << " has too few worked examples";
}

INSTANTIATE_TEST_SUITE_P(Documents, DocumentRules, ::testing::ValuesIn(kDocuments),
                         [](const ::testing::TestParamInfo<DocumentRule>& info) {
                           return DocumentTag(info.param.path);
                         });

// Every switch and keyword of the program has a row of its own in the
// manual's tables, so a switch cannot go undocumented.
TEST(ManualContents, EverySwitchAndKeywordHasARow) {
  const std::optional<std::string> manual = ReadSource("docs/manual.md");
  ASSERT_TRUE(manual.has_value()) << "docs/manual.md cannot be read from the source tree";
  for (char letter : std::string("aAbBcCdeEfghiIjJlmnNoOpPqQrsStuUvVwWxXyYzZ")) {
    const std::string row = std::string("\n| `-") + letter;
    const bool found = manual->find(row + "`") != std::string::npos || manual->find(row + "[") != std::string::npos;
    EXPECT_TRUE(found) << "the switch -" << letter << " has no row";
  }
  for (const char* keyword : {"from", "to", "colstart", "nocase", "numeric"})
    EXPECT_NE(manual->find("\n| `" + std::string(keyword)), std::string::npos)
        << "the keyword " << keyword << " has no row";
}

}  // namespace
