// Ranked runs: every line comes back with its text, its key and the rank
// it was written with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/temp_files.h"
#include "runs/run_file.h"
#include "sort/line_key.h"
#include "support/lirk_runner.h"
#include "support/sort_fixture.h"
#include "support/test_settings.h"

namespace {

class RankedRun : public sorttest::SortFixture {};

using lirktest::TempDir;

TEST_F(RankedRun, LinesComeBackWithTheirRanks) {
  TempDir dir;
  StartClean();
  const std::string longLine(10000, '7');
  LoadLines({"12 a", "b", longLine, ""}, 0);
  // The last line is empty, but its key gets this text from an array outside the line, so the key
  // comes back right only if it is stored apart from the text.
  char copy[] = "rewritten";
  run.lines.last->key = copy;
  TempFile file;
  ASSERT_TRUE(file.Create(dir.path().c_str()));
  RunWriter writer(settings, file.Fd(), 16, true);
  // Two lines share rank 2 and the ranks follow no order, so they have to come from the file and
  // cannot be derived from the place of a line.
  const unsigned ranks[] = {2, 66, 2, 0};
  unsigned i = 0;
  for (LineNode* line = run.lines.first; line != nullptr; line = line->next) writer.TakeRanked(line, ranks[i++]);
  ASSERT_TRUE(writer.Finish());
  RunReader reader(file.Fd(), 0, writer.Size(), 64, true);
  std::vector<std::string> texts;
  std::vector<std::string> keys;
  std::vector<unsigned> gotRanks;
  while (const LineNode* line = reader.Next()) {
    texts.emplace_back(line->text, TextLength(settings, line));
    keys.emplace_back(line->key);
    gotRanks.push_back(RankOf(line));
  }
  // Next returns null after a failed read as well as at the end of the run, so the loop alone does
  // not prove that the whole run was read.
  EXPECT_FALSE(reader.Failed());
  EXPECT_EQ(texts, (std::vector<std::string>{"12 a", "b", longLine, ""}));
  EXPECT_EQ(keys, (std::vector<std::string>{"12 a", "b", longLine, "rewritten"}));
  EXPECT_EQ(gotRanks, (std::vector<unsigned>{2, 66, 2, 0}));
}

}  // namespace
