// Ranked runs and the gathering of identical lines in a merged stream: ranks
// come back with their lines, and within each run of ties the lines of one
// text follow each other, the texts in the order they first came.
#include "runs/repeat_gathering.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/temp_files.h"
#include "runs/run_file.h"
#include "sort/line_key.h"
#include "sort/sort_fixture.h"
#include "support/lirk_runner.h"

namespace {

using lirktest::TempDir;

struct Collected : LineSink {
  void Take(const LineNode* line) override {
    texts.emplace_back(line->text, TextLength(line));
    keys.emplace_back(line->key);
  }
  std::vector<std::string> texts;
  std::vector<std::string> keys;
};

TEST(RankedRun, LinesComeBackWithTheirRanks) {
  TempDir dir;
  sorttest::StartClean();
  const std::string longLine(10000, '7');
  sorttest::LoadLines({"12 a", "b", longLine, ""}, 0);
  char copy[] = "rewritten";
  Lines.last->key = copy;
  TempFile file;
  ASSERT_TRUE(file.Create(dir.path().c_str()));
  RunWriter writer(file.Fd(), 16, true);
  const unsigned ranks[] = {2, 66, 2, 0};
  unsigned i = 0;
  for (LineNode* line = Lines.first; line != nullptr; line = line->next) writer.TakeRanked(line, ranks[i++]);
  ASSERT_TRUE(writer.Finish());
  RunReader reader(file.Fd(), 0, writer.Size(), 64, true);
  Collected got;
  std::vector<unsigned> gotRanks;
  while (const LineNode* line = reader.Next()) {
    got.Take(line);
    gotRanks.push_back(RankOf(line));
  }
  EXPECT_FALSE(reader.Failed());
  EXPECT_EQ(got.texts, (std::vector<std::string>{"12 a", "b", longLine, ""}));
  EXPECT_EQ(got.keys, (std::vector<std::string>{"12 a", "b", longLine, "rewritten"}));
  EXPECT_EQ(gotRanks, (std::vector<unsigned>{2, 66, 2, 0}));
}

// Lines tie when their keys start with the same byte.
bool SameFirstByte(const LineNode* a, const LineNode* b) { return a->key[0] == b->key[0]; }

struct TooLarge : std::runtime_error {
  TooLarge() : std::runtime_error("too large") {}
};
[[noreturn]] void Throw() { throw TooLarge(); }

std::vector<std::string> Gathered(const std::vector<std::string>& texts, std::size_t limit = 1 << 20) {
  sorttest::StartClean();
  sorttest::LoadLines(texts, 0);
  Collected got;
  RepeatGathering gathering(got, SameFirstByte, limit, Throw, false);
  for (LineNode* line = Lines.first; line != nullptr; line = line->next) gathering.Take(line);
  gathering.Finish();
  return got.texts;
}

struct GatherCase {
  const char* name;
  std::vector<std::string> in;
  std::vector<std::string> out;
};

class RepeatGatheringOrder : public ::testing::TestWithParam<GatherCase> {};

TEST_P(RepeatGatheringOrder, IdenticalLinesBecomeNeighbours) { EXPECT_EQ(Gathered(GetParam().in), GetParam().out); }

// "k" and the number n.
std::string Named(char letter, int n) {
  std::string text(1, letter);
  text += std::to_string(n);
  return text;
}

// Many texts in one run: looked up in a hash table, still in first order.
std::vector<std::string> ManyTexts(bool gathered) {
  std::vector<std::string> texts;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 40; ++i) texts.push_back(Named('k', gathered ? i : (i * 7 + round) % 40));
  }
  if (!gathered) return texts;
  std::vector<std::string> expected;
  for (int i = 0; i < 40; ++i) {
    const std::string text = Named('k', (i * 7) % 40);
    expected.insert(expected.end(), 3, text);
  }
  return expected;
}

const GatherCase GatherCases[] = {
    {"FirstTextStaysFirst", {"a2", "a1", "a2", "a3", "a1"}, {"a2", "a2", "a1", "a1", "a3"}},
    {"RunsStayApart", {"a1", "b1", "a1", "b1"}, {"a1", "b1", "a1", "b1"}},
    {"SingleLinesPassAsTheyCame", {"a", "b", "c"}, {"a", "b", "c"}},
    {"EmptyTextsAndRepeats", {"", "", "x1", "x2", "x1", ""}, {"", "", "x1", "x1", "x2", ""}},
    {"ManyTextsInOneRun", ManyTexts(false), ManyTexts(true)},
};

INSTANTIATE_TEST_SUITE_P(Cases, RepeatGatheringOrder, ::testing::ValuesIn(GatherCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RepeatGathering, RecordsCompareEveryByte) {
  sorttest::StartClean();
  SettingsRecord.switchFlags |= FixedRecords;
  SettingsRecord.recordLength = 3;
  const std::string first("a\0b", 3);
  const std::string second("a\0c", 3);
  sorttest::LoadLines({first, second, first}, 0);
  Collected got;
  RepeatGathering gathering(got, SameFirstByte, 1 << 20, Throw, false);
  for (LineNode* line = Lines.first; line != nullptr; line = line->next) gathering.Take(line);
  gathering.Finish();
  EXPECT_EQ(got.texts, (std::vector<std::string>{first, first, second}));
}

// The texts of one run beyond the limit end the program instead of growing on.
TEST(RepeatGathering, RunBeyondTheLimitEndsIt) {
  std::vector<std::string> texts;
  for (int i = 0; i < 200; ++i) texts.push_back(Named('a', i));
  EXPECT_THROW(Gathered(texts, 4096), TooLarge);
  EXPECT_EQ(Gathered(texts, 1 << 20).size(), 200u);
}

}  // namespace
