// The manual's account of the shipped collation tables against the files of
// tables/: how many lines each character set's tables hold, and how the
// UTF-8 table of variant 2 begins.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/lirk_runner.h"

namespace {

const std::string kTables = std::string(LIRK_SOURCE_DIR) + "/tables/";

std::string Manual() { return lirktest::ReadBytes(std::string(LIRK_SOURCE_DIR) + "/docs/manual.md"); }

std::size_t LineCount(const std::string& bytes) {
  return static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
}

struct TableRow {
  const char* charset;  // the first column of the manual's table
  const char* suffix;   // the end of the file names of that character set
};

TEST(ManualTables, LineCountsMatchTheFiles) {
  const std::string manual = Manual();
  const TableRow rows[] = {{"UTF-8", "utf8"}, {"ISO 8859-1", "latin1"}, {"Codepage 437", "cp437"}};
  for (const TableRow& row : rows) {
    const std::size_t din1 = LineCount(lirktest::ReadBytes(kTables + "de-din1-" + row.suffix + ".chr"));
    const std::size_t din2 = LineCount(lirktest::ReadBytes(kTables + "de-din2-" + row.suffix + ".chr"));
    EXPECT_EQ(din1, din2) << row.suffix;
    const std::size_t at = manual.find(std::string("\n| ") + row.charset + " | ");
    ASSERT_NE(at, std::string::npos) << row.charset;
    const std::size_t end = manual.find('\n', at + 1);
    const std::string line = manual.substr(at + 1, end - at - 1);
    EXPECT_NE(line.find("| " + std::to_string(din2) + " |"), std::string::npos) << line;
  }
}

TEST(ManualTables, ShownBeginningIsTheFilesBeginning) {
  const std::string manual = Manual();
  const std::string intro = "UTF-8-Tabelle der Variante 2 beginnt so:\n\n```text\n";
  const std::size_t at = manual.find(intro);
  ASSERT_NE(at, std::string::npos);
  const std::size_t from = at + intro.size();
  const std::string shown = manual.substr(from, manual.find("```", from) - from);
  const std::string file = lirktest::ReadBytes(kTables + "de-din2-utf8.chr");
  EXPECT_EQ(file.compare(0, shown.size(), shown), 0) << shown;
}

}  // namespace
