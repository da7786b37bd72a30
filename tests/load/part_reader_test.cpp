// A file read in parts, the next read ahead into a second buffer: every
// byte arrives once and in order, whatever the parts carry over to the next,
// also after a buffer grew for a long line.
#include "load/part_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <new>
#include <string>

#include "core/line_store.h"
#include "core/parallel.h"
#include "support/allocation_failure.h"
#include "support/lirk_runner.h"

namespace {

using lirktest::TempDir;

struct PartCase {
  const char* name;
  std::size_t size;      ///< bytes of the file
  std::size_t capacity;  ///< bytes of a buffer
  std::size_t keep;      ///< bytes a full part carries over to the next
  std::size_t growAt;    ///< the part at which the buffer doubles; 0 never
};

void PrintTo(const PartCase& row, std::ostream* os) { *os << row.name; }

// Reads the file as the loader does, cutting every full part keep bytes
// before its end; returns the bytes of the parts one after the other.
std::string ReadInParts(const std::string& path, const PartCase& row, std::size_t* parts) {
  const int fd = open(path.c_str(), O_RDONLY);
  EXPECT_GE(fd, 0);
  std::string read;
  {
    PartReader reader(fd, row.capacity, WorkersAllowed());
    EXPECT_TRUE(reader.Allocated());
    *parts = 0;
    while (!reader.Ended() || reader.Filled() > 0) {
      if (!reader.Ended()) {
        EXPECT_TRUE(reader.Fill());
      }
      const std::size_t filled = reader.Filled();
      if (filled == 0) break;
      ++*parts;
      if (row.growAt != 0 && *parts == row.growAt && !reader.Ended()) {
        EXPECT_TRUE(reader.Grow(reader.Capacity() * 2));
        EXPECT_TRUE(reader.Fill());
      }
      const std::size_t cut = reader.Ended() ? reader.Filled() : reader.Filled() - std::min(row.keep, filled - 1);
      reader.Cut(cut);
      read.append(reader.Bytes(), cut);
      // The part ends in a NUL and zero slack.
      EXPECT_EQ(std::string(reader.Bytes() + cut, 1 + TextSlack), std::string(1 + TextSlack, '\0'));
      reader.Next();
    }
  }
  close(fd);
  return read;
}

class PartReading : public ::testing::TestWithParam<PartCase> {};

TEST_P(PartReading, EveryByteOnceAndInOrder) {
  const PartCase& row = GetParam();
  TempDir dir;
  std::string bytes;
  for (std::size_t i = 0; i < row.size; ++i) bytes += static_cast<char>('a' + (i * 7 + i / 13) % 26);
  dir.Write("in.txt", bytes);
  std::size_t parts = 0;
  EXPECT_EQ(ReadInParts(dir.At("in.txt"), row, &parts), bytes);
  if (row.size > row.capacity) {
    EXPECT_GT(parts, 1u);
  }
}

const PartCase PartCases[] = {
    {"Empty", 0, 64, 0, 0},
    {"SmallerThanAPart", 40, 64, 5, 0},
    {"ExactlyOnePart", 64, 64, 0, 0},
    {"ExactlyTwoParts", 128, 64, 0, 0},
    {"PartsCarryBytesOver", 1000, 64, 17, 0},
    {"PartsCarryAlmostAll", 1000, 64, 60, 0},
    {"GrownBufferReadsOnAlone", 1000, 64, 9, 3},
    {"LargePartsOnThreads", 20 << 20, 9 << 20, 4096, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, PartReading, ::testing::ValuesIn(PartCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

struct LinesCutCase {
  const char* name;
  std::string bytes;
  std::size_t lines;
  bool emptyApart;
  std::size_t cut;
};

void PrintTo(const LinesCutCase& row, std::ostream* os) { *os << row.name; }

class LinesCut : public ::testing::TestWithParam<LinesCutCase> {};

// A part ends in front of the first line beyond those it may store: LF,
// CR and CR LF end lines, and empty lines count only where they are stored.
TEST_P(LinesCut, EndsInFrontOfTheLineBeyond) {
  const LinesCutCase& row = GetParam();
  std::string bytes = row.bytes;
  bytes.append(64, '\0');
  EXPECT_EQ(CutBehindLines(bytes.data(), row.bytes.size(), row.lines, row.emptyApart, WorkersAllowed()), row.cut);
}

const LinesCutCase LinesCutCases[] = {
    {"FewerLinesThanAllowed", "a\nb\nc\n", 5, false, 6},
    {"ExactlyTheLines", "a\nb\nc\n", 3, false, 6},
    {"CutInFrontOfTheFourth", "a\nb\nc\nd\ne\n", 3, false, 6},
    {"CrLfIsOneLineEnd", "a\r\nb\r\nc\r\n", 2, false, 6},
    {"LoneCrEndsALine", "a\rb\rc\r", 2, false, 4},
    {"LastLineWithoutEnd", "a\nb\nc", 2, false, 4},
    {"EmptyLinesCountWhereStored", "a\n\n\nb\n", 2, false, 3},
    {"EmptyLinesApartDoNotCount", "a\n\n\nb\nc\n", 2, true, 6},
    {"LeadingEmptyLinesApart", "\n\r\n\ra\nb\n", 1, true, 6},
    {"NoLineAllowed", "a\nb\n", 0, false, 0},
    {"LongLineThenShortOnes", std::string(70000, 'x') + "\n" + "a\nb\nc\n", 2, false, 70003},
};

INSTANTIATE_TEST_SUITE_P(Cases, LinesCut, ::testing::ValuesIn(LinesCutCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Many short lines behind a long first one: the lines are counted on
// several threads in pieces, and the cut falls in a later piece.
TEST(LinesCutOnThreads, CountsAcrossPieces) {
  std::string bytes(70000, 'x');
  bytes += '\n';
  for (int i = 0; i < 6000000; ++i) bytes += "a\n";
  const std::size_t size = bytes.size();
  bytes.append(64, '\0');
  EXPECT_EQ(CutBehindLines(bytes.data(), size, 4000001, false, WorkersAllowed()), 70001u + 2u * 4000000u);
  EXPECT_EQ(CutBehindLines(bytes.data(), size, 7000000, false, WorkersAllowed()), size);
}

// Memory that runs out on the thread of the read ahead ends the Fill that
// takes its part, on the reading thread, as a read there would have.
TEST(PartReadAhead, FailureReachesTheFill) {
  TempDir dir;
  dir.Write("in.txt", std::string(4096, 'a'));
  const int fd = open(dir.At("in.txt").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // Two workers, whatever the processors: the next part is read on a thread.
  const unsigned workers = 2;
  bool thrown = false;
  {
    PartReader reader(fd, 1024, workers);
    ASSERT_TRUE(reader.Fill());
    lirktest::FailWorkerNewAfter(0);
    reader.Cut(reader.Filled());
    reader.Next();
    try {
      reader.Fill();
    } catch (const std::bad_alloc&) {
      thrown = true;
    }
    EXPECT_TRUE(lirktest::WorkerMemoryRanOut());
    lirktest::FailWorkerNewAfter(-1);
  }
  close(fd);
  EXPECT_TRUE(thrown);
}
