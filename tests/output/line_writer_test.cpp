// The writer's edge cases, run in-process on real files: empty stretches,
// both directions, bare line ends, lines longer than the buffer, and
// stretches gathered outside the buffer.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/input_files.h"
#include "core/line_store.h"
#include "core/settings.h"
#include "output/line_writer.h"
#include "output/output_stream.h"
#include "support/lirk_runner.h"
#include "support/test_settings.h"

namespace {

using lirktest::TempDir;

class LineWriter : public ::testing::Test {
 protected:
  void Load(const std::string& contents) {
    dir_.Write("in", contents);
    InputFile* entry = AppendInputFile(run);
    std::snprintf(entry->path, sizeof entry->path, "%s", dir_.At("in").c_str());
    std::fflush(stdout);
    HeldInputs held;
    LoadInputFiles(settings, run, held);
  }

  TempDir dir_;
  lirktest::TestSettings settings;
  lirktest::TestRunData run;
};

TEST_F(LineWriter, WritersWriteNothingForEmptyStretches) {
  Load("a\nb\n");
  OutputStream stream;
  ASSERT_TRUE(OpenOutputStream(stream, dir_.At("out").c_str(), "wb", 64));
  WriteLines(settings, stream, run.lines.first, run.lines.first, Direction::Forward, SortOrder{});
  WriteLineEnds(settings, stream, 0);
  WriteLineEnds(settings, stream, -2);
  WriteLines(settings, stream, run.lines.last, nullptr, Direction::Backward, SortOrder{});
  WriteLineEnds(settings, stream, 2);
  ASSERT_TRUE(CloseOutputStream(stream));
  EXPECT_EQ(dir_.Read("out"), "b\na\n\n\n");
}

TEST_F(LineWriter, SmallBufferStillWritesLongLines) {
  std::string longLine(1000, 'q');
  Load(longLine + "\nz\n");
  OutputStream stream;
  ASSERT_TRUE(OpenOutputStream(stream, dir_.At("out").c_str(), "wb", 16));
  WriteLines(settings, stream, run.lines.first, nullptr, Direction::Forward, SortOrder{});
  ASSERT_TRUE(CloseOutputStream(stream));
  EXPECT_EQ(dir_.Read("out"), longLine + "\nz\n");
}

// Stretches of every length, more than one write takes, behind bytes the
// buffer holds and before bytes it takes again.
std::vector<std::string> ManyStretches() {
  std::vector<std::string> texts;
  for (int i = 0; i < 150; ++i)
    texts.push_back(std::string(static_cast<std::size_t>(i % 7 == 0 ? 0 : i * 13), 'a' + i % 26));
  return texts;
}

std::vector<OutputStretch> StretchesOf(const std::vector<std::string>& texts) {
  std::vector<OutputStretch> stretches;
  for (const std::string& text : texts) stretches.push_back(OutputStretch{text.data(), text.size()});
  return stretches;
}

TEST_F(LineWriter, StretchesFollowTheBufferInTheirOrder) {
  const std::vector<std::string> texts = ManyStretches();
  const std::vector<OutputStretch> stretches = StretchesOf(texts);
  OutputStream stream;
  ASSERT_TRUE(OpenOutputStream(stream, dir_.At("out").c_str(), "wb", 64));
  OutputBytes(stream, "head\n", 5);
  OutputStretches(stream, stretches.data(), stretches.size());
  OutputBytes(stream, "tail\n", 5);
  ASSERT_TRUE(CloseOutputStream(stream));
  std::string expected = "head\n";
  for (const std::string& text : texts) expected += text;
  EXPECT_EQ(dir_.Read("out"), expected + "tail\n");
}

// A file that may not grow past a limit takes the stretches up to it in a
// short write, then refuses the rest: the failure is reported at the close.
// The file has a second name, so it is written in place and shows what
// reached it.
TEST_F(LineWriter, StretchesCutShortByAFullFileFail) {
  const std::vector<std::string> texts = ManyStretches();
  const std::vector<OutputStretch> stretches = StretchesOf(texts);
  rlimit kept{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &kept), 0);
  dir_.Write("out", "");
  ASSERT_EQ(link(dir_.At("out").c_str(), dir_.At("out.link").c_str()), 0);
  OutputStream stream;
  ASSERT_TRUE(OpenOutputStream(stream, dir_.At("out").c_str(), "wb", 64));
  void (*signalKept)(int) = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = kept;
  limited.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  OutputStretches(stream, stretches.data(), stretches.size());
  const bool closed = CloseOutputStream(stream);
  setrlimit(RLIMIT_FSIZE, &kept);
  std::signal(SIGXFSZ, signalKept);
  EXPECT_FALSE(closed);
  std::string expected;
  for (const std::string& text : texts) expected += text;
  EXPECT_EQ(dir_.Read("out"), expected.substr(0, 1000));
}

// A stream that goes before it is closed leaves its target as it was, and
// no temporary file beside it.
TEST_F(LineWriter, StreamGoneUnfinishedLeavesTheTargetAsItWas) {
  struct Row {
    const char* name;
    bool exists;
  };
  const Row rows[] = {{"new", false}, {"old", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.exists) dir_.Write(row.name, "kept\n");
    {
      OutputStream stream;
      ASSERT_TRUE(OpenOutputStream(stream, dir_.At(row.name).c_str(), "wb", 16));
      ASSERT_NE(OutputTemporaryName(stream), nullptr);
      OutputBytes(stream, "written but never closed\n", 26);
    }
    EXPECT_EQ(dir_.Exists(row.name), row.exists);
    if (row.exists) {
      EXPECT_EQ(dir_.Read(row.name), "kept\n");
    }
  }
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_.path())) ++entries;
  EXPECT_EQ(entries, 1U);
}

}  // namespace
