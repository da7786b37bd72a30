// The writer's edge cases, run in-process on real files: empty stretches,
// both directions, bare line ends, and lines longer than the buffer.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/input_files.h"
#include "core/line_store.h"
#include "core/settings.h"
#include "output/line_writer.h"
#include "output/output_stream.h"
#include "support/lirk_runner.h"

namespace {

using lirktest::TempDir;

class LineWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    ResetLineStore();
  }
  void TearDown() override { ReleaseStore(); }

  void Load(const std::string& contents) {
    dir_.Write("in", contents);
    InputFile* entry = AppendInputFile();
    std::snprintf(entry->path, sizeof entry->path, "%s", dir_.At("in").c_str());
    std::fflush(stdout);
    LoadInputFiles();
  }

  TempDir dir_;
};

TEST_F(LineWriter, WritersWriteNothingForEmptyStretches) {
  Load("a\nb\n");
  ASSERT_TRUE(OpenOutputStream(dir_.At("out").c_str(), "wb", 64));
  WriteLines(Lines.first, Lines.first, Direction::Forward, SortOrder{});
  WriteLineEnds(0);
  WriteLineEnds(-2);
  WriteLines(Lines.last, nullptr, Direction::Backward, SortOrder{});
  WriteLineEnds(2);
  ASSERT_TRUE(CloseOutputStream());
  EXPECT_EQ(dir_.Read("out"), "b\na\n\n\n");
}

TEST_F(LineWriter, SmallBufferStillWritesLongLines) {
  std::string longLine(1000, 'q');
  Load(longLine + "\nz\n");
  ASSERT_TRUE(OpenOutputStream(dir_.At("out").c_str(), "wb", 16));
  WriteLines(Lines.first, nullptr, Direction::Forward, SortOrder{});
  ASSERT_TRUE(CloseOutputStream());
  EXPECT_EQ(dir_.Read("out"), longLine + "\nz\n");
}

}  // namespace
