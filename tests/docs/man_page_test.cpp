// The manual page, written in UTF-8, renders without a single warning
// through preconv, by groff and as man shows it, and holds the sections and
// switches that tools and readers look for.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "support/lirk_runner.h"
#include "support/shell_run.h"

namespace {

const std::string kPage = std::string(LIRK_SOURCE_DIR) + "/docs/lirk.1";

struct RenderCase {
  const char* name;
  const char* tool;     ///< the program the command needs
  const char* command;  ///< the page's path follows
  const char* shows;    ///< a line the rendered page shows; none when it prints nothing
};

void PrintTo(const RenderCase& row, std::ostream* os) { *os << row.name; }

class ManPageRendering : public ::testing::TestWithParam<RenderCase> {};

TEST_P(ManPageRendering, PrintsNoWarning) {
  const RenderCase& row = GetParam();
  if (!lirktest::ToolOnPath(row.tool))
    GTEST_SKIP() << row.tool << " is not installed, so the page cannot be rendered this way";
  ASSERT_TRUE(std::ifstream(kPage).good()) << kPage << " cannot be read";
  lirktest::TempDir dir;
  const std::string line =
      std::string(row.command) + " '" + kPage + "' >'" + dir.At("out") + "' 2>'" + dir.At("err") + "' </dev/null";
  const int raw = std::system(line.c_str());
  ASSERT_TRUE(WIFEXITED(raw)) << line;
  EXPECT_EQ(WEXITSTATUS(raw), 0) << line;
  EXPECT_EQ(dir.Read("err"), "") << line;
  if (row.shows == nullptr) {
    EXPECT_EQ(dir.Read("out"), "") << line;
  } else {
    EXPECT_NE(dir.Read("out").find(row.shows), std::string::npos) << line;
  }
}

// The page is UTF-8, read through preconv as man reads it: groff alone would
// take its bytes for Latin-1. man runs in the C locale, so that no locale of
// this machine adds a warning of its own.
const RenderCase kRenderCases[] = {
    {"ThroughPreconv", "groff", "groff -k -man -Tutf8 -ww -z", nullptr},
    {"AsManShowsIt", "man", "env -i PATH=\"$PATH\" man --warnings=w -l",
     "lirk - Textdateien zeilenweise sortieren und filtern"},
};
INSTANTIATE_TEST_SUITE_P(Page, ManPageRendering, ::testing::ValuesIn(kRenderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Real letters, not escapes: the page reads the same in its source.
TEST(ManPageContents, GermanLettersAsUtf8) {
  const std::string page = lirktest::ReadBytes(kPage);
  ASSERT_FALSE(page.empty()) << kPage << " cannot be read";
  for (const char* escape : {"\\(ss", "\\(:a", "\\(:o", "\\(:u", "\\(:A", "\\(:O", "\\(:U", "\\[ss]", "\\[:a]",
                             "\\[:o]", "\\[:u]", "\\[:A]", "\\[:O]", "\\[:U]", "\\[u00"})
    EXPECT_EQ(page.find(escape), std::string::npos) << "the page writes " << escape << " instead of the letter";
  for (const char* letter : {"ä", "ö", "ü", "ß", "Ü"})
    EXPECT_NE(page.find(letter), std::string::npos) << "the page has no " << letter;
}

// The footer names the version and the date of the page.
TEST(ManPageContents, FooterNamesVersionAndDate) {
  const std::string page = lirktest::ReadBytes(kPage);
  const std::size_t title = page.find("\n.TH LIRK 1 ");
  ASSERT_NE(title, std::string::npos);
  const std::string line = page.substr(title + 1, page.find('\n', title + 1) - title - 1);
  EXPECT_NE(line.find("\"lirk " LIRK_VERSION "\""), std::string::npos) << line;
  EXPECT_NE(line.find(" 20"), std::string::npos) << "no date in " << line;
}

// The synopsis quotes the question mark, which a shell would expand.
TEST(ManPageContents, HelpRequestQuoted) {
  EXPECT_NE(lirktest::ReadBytes(kPage).find("\n.B lirk \\(aq?\\(aq\n"), std::string::npos);
}

TEST(ManPageContents, StandardSectionsAndEverySwitch) {
  const std::string page = lirktest::ReadBytes(kPage);
  ASSERT_FALSE(page.empty()) << kPage << " cannot be read";
  EXPECT_EQ(page.rfind(".\\\" -*- coding: UTF-8 -*-\n", 0), 0u) << "the first line names the encoding for preconv";
  for (const char* section : {"BEZEICHNUNG", "ÜBERSICHT", "BESCHREIBUNG", "OPTIONEN", "DATEIEN", "EXIT\\-STATUS",
                              "BEISPIELE", "FEHLER", "SIEHE AUCH"}) {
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
