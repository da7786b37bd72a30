// The cut of a file into pieces at line ends, and the bounds a step is given.
#include "runs/cluster_pieces.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/lirk_runner.h"

namespace {

using lirktest::TempDir;

// Where each line of bytes starts, by the loading rules: at 0, and behind
// LF, CR and CR LF.
std::vector<std::uint64_t> LineStarts(const std::string& bytes) {
  std::vector<std::uint64_t> starts;
  // No step in the loop header: the body moves i behind the line just noted, by at least one byte.
  for (std::size_t i = 0; i < bytes.size();) {
    starts.push_back(i);
    while (i < bytes.size() && bytes[i] != '\n' && bytes[i] != '\r') ++i;
    // Steps onto the LF of a CR LF, so that the next line passes the pair as one end. In
    // "a\r\n\rb" the starts are 0, 3 and 4: the pair ends the first line, the lone CR an empty
    // one.
    if (i < bytes.size() && bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    // A last line without an end leaves i at the size already.
    if (i < bytes.size()) ++i;
  }
  return starts;
}

struct CutCase {
  const char* name;
  std::string bytes;
};

void PrintTo(const CutCase& row, std::ostream* os) { *os << row.name; }

class PieceCut : public ::testing::TestWithParam<CutCase> {};

// From every byte on, the next line start is the first true one at or
// behind it: pieces cut at any bytes hold every line once, in order.
TEST_P(PieceCut, EveryByteFindsTheNextLineStart) {
  const CutCase& c = GetParam();
  TempDir dir;
  dir.Write("in", c.bytes);
  const int fd = open(dir.At("in").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  const std::vector<std::uint64_t> starts = LineStarts(c.bytes);
  const std::uint64_t size = c.bytes.size();
  // The size itself is asked for too: a piece may begin at the end of the file.
  for (std::uint64_t at = 0; at <= size; ++at) {
    // Holds when no line starts at or behind the byte, as for "abcdef" from byte 1 on, where the
    // answer is 6.
    std::uint64_t expected = size;
    for (const std::uint64_t start : starts) {
      // The starts ascend, so the first match is the nearest. For "ab\r\ncd" byte 3, the LF of the
      // pair, must give 4; an answer of 3 would make an extra empty line.
      if (start >= at) {
        expected = start;
        break;
      }
    }
    std::uint64_t start = 0;
    ASSERT_TRUE(LineStartFrom(fd, at, size, &start));
    EXPECT_EQ(start, expected) << "from byte " << at;
  }
  close(fd);
}

// The long line case has starts at 0 and 70002 and 140003 bytes, so most of its searches run far
// before they meet a line end.
INSTANTIATE_TEST_SUITE_P(
    Cases, PieceCut,
    ::testing::Values(CutCase{"Lf", "ab\ncd\n\nef\n"}, CutCase{"Cr", "ab\rcd\r\ref"},
                      CutCase{"CrLf", "ab\r\ncd\r\n\r\nef\r\n"}, CutCase{"Mixed", "a\r\n\rb\n\r\r\nc"},
                      CutCase{"NoEnd", "abcdef"}, CutCase{"OnlyEnds", "\n\r\n\r\r\n\n"},
                      CutCase{"LongLine", std::string(70000, 'x') + "\r\n" + std::string(70000, 'y') + "\n"}),
    [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

TEST(PieceBoundsText, TakesFileFromAndTo) {
  struct Row {
    const char* text;
    bool valid;
    std::int32_t file;
    std::uint64_t from;
    std::uint64_t to;
  };
  // Equal bounds are a valid, empty piece, while an end before its start is refused. The largest
  // 64-bit number must still be read; a missing, extra, negative or non-numeric part is not taken.
  const Row rows[] = {
      {"0:0:10", true, 0, 0, 10}, {"2:4096:8192", true, 2, 4096, 8192},
      {"0:5:5", true, 0, 5, 5},   {"0:18446744073709551615:18446744073709551615", true, 0, UINT64_MAX, UINT64_MAX},
      {"0:6:5", false, 0, 0, 0},  {"0:0", false, 0, 0, 0},
      {"0:0:1:", false, 0, 0, 0}, {"-1:0:1", false, 0, 0, 0},
      {"a:0:1", false, 0, 0, 0},  {"0::1", false, 0, 0, 0},
      {"", false, 0, 0, 0},
  };
  for (const Row& row : rows) {
    // Fresh for each row, so values from the row before cannot satisfy the checks.
    PieceBounds bounds;
    EXPECT_EQ(ReadPieceBounds(row.text, &bounds), row.valid) << row.text;
    // What a refused text leaves in the bounds is not checked.
    if (!row.valid) continue;
    EXPECT_EQ(bounds.file, row.file) << row.text;
    EXPECT_EQ(bounds.from, row.from) << row.text;
    EXPECT_EQ(bounds.to, row.to) << row.text;
  }
}

TEST(StepCountsFile, SumsWhatStepsLeft) {
  TempDir dir;
  // The values stand in the order lines, headers, empty, stored, deleted, moved, and the sums
  // below follow it: 10 + 5 = 15 lines, 7 + 4 = 11 stored.
  StepCounts one{10, 2, 3, 7, 1, 4};
  StepCounts two{5, 0, 1, 4, 2, 0};
  ASSERT_TRUE(WriteStepCounts(dir.At("one"), one));
  ASSERT_TRUE(WriteStepCounts(dir.At("two"), two));
  // The exact totals below hold only if a new StepCounts starts at zero.
  StepCounts sum;
  ASSERT_TRUE(AddStepCounts(dir.At("one"), &sum));
  ASSERT_TRUE(AddStepCounts(dir.At("two"), &sum));
  EXPECT_EQ(sum.lines, 15);
  EXPECT_EQ(sum.headers, 2);
  EXPECT_EQ(sum.empty, 4);
  EXPECT_EQ(sum.stored, 11);
  EXPECT_EQ(sum.deleted, 3);
  EXPECT_EQ(sum.moved, 4);
  // Two of the six counts: a file that breaks off must be refused, not taken as zeros for the
  // rest.
  dir.Write("cut", "lines 3\nheaders 1\n");
  EXPECT_FALSE(AddStepCounts(dir.At("cut"), &sum));
  EXPECT_FALSE(AddStepCounts(dir.At("missing"), &sum));
}

}  // namespace
