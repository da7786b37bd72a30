// The manual page renders without a single warning, as groff itself and
// through preconv as man reads it, and holds the sections and switches
// that tools and readers look for.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/lirk_runner.h"

namespace {

const std::string kPage = std::string(LIRK_SOURCE_DIR) + "/docs/lirk.1";

bool ToolOnPath(const std::string& tool) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  const std::string all = path;
  std::size_t start = 0;
  while (start <= all.size()) {
    std::size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    const std::string candidate = all.substr(start, end - start) + "/" + tool;
    if (end > start && access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

struct RenderCase {
  const char* name;
  const char* command;  ///< the page's path follows
};

class ManPageRendering : public ::testing::TestWithParam<RenderCase> {};

TEST_P(ManPageRendering, PrintsNoWarning) {
  if (!ToolOnPath("groff")) GTEST_SKIP() << "groff is not installed, so the page cannot be rendered";
  ASSERT_TRUE(std::ifstream(kPage).good()) << kPage << " cannot be read";
  lirktest::TempDir dir;
  const std::string line = std::string(GetParam().command) + " '" + kPage + "' >'" + dir.At("out") + "' 2>'" +
                           dir.At("err") + "' </dev/null";
  const int raw = std::system(line.c_str());
  ASSERT_TRUE(WIFEXITED(raw)) << line;
  EXPECT_EQ(WEXITSTATUS(raw), 0) << line;
  EXPECT_EQ(dir.Read("err"), "") << line;
  EXPECT_EQ(dir.Read("out"), "") << line;
}

const RenderCase kRenderCases[] = {
    {"Groff", "groff -man -Tutf8 -ww -z"},
    {"ThroughPreconv", "groff -k -man -Tutf8 -ww -z"},
};
INSTANTIATE_TEST_SUITE_P(Page, ManPageRendering, ::testing::ValuesIn(kRenderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ManPageContents, StandardSectionsAndEverySwitch) {
  const std::string page = ReadAll(kPage);
  ASSERT_FALSE(page.empty()) << kPage << " cannot be read";
  EXPECT_EQ(page.rfind(".\\\" -*- coding: UTF-8 -*-\n", 0), 0u) << "the first line names the encoding for preconv";
  for (const char* section :
       {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "FILES", "EXIT STATUS", "EXAMPLES", "SEE ALSO"}) {
    const std::string name = section;
    const bool found = page.find("\n.SH " + name + "\n") != std::string::npos ||
                       page.find("\n.SH \"" + name + "\"") != std::string::npos;
    EXPECT_TRUE(found) << "no section " << name;
  }
  // An entry is a .TP paragraph whose tag line starts with the switch or keyword.
  const auto hasEntry = [&page](const std::string& tag) {
    for (const char* macro : {".B ", ".BI ", ".BR ", ".BI \""})
      if (page.find("\n.TP\n" + std::string(macro) + tag) != std::string::npos) return true;
    return false;
  };
  for (char letter : std::string("aAbBcCdeEfghiIjJlmnNoOpPqQrsStuUvVwWxXyYzZ"))
    EXPECT_TRUE(hasEntry(std::string("\\-") + letter)) << "the switch -" << letter << " has no entry of its own";
  for (const char* keyword : {"from", "to", "colstart", "nocase", "numeric"})
    EXPECT_TRUE(hasEntry(keyword)) << "the keyword " << keyword << " has no entry of its own";
}

}  // namespace
