// Inputs are read to their end, whatever their size says: files of the
// proc file system, pipes longer than the first buffer, and files that
// cannot be read or do not fit into memory, each with its message.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/parallel.h"
#include "load/file_reader.h"
#include "support/lirk_runner.h"
#include "support/test_settings.h"

namespace {

using lirktest::CliCase;
using lirktest::kAbsent;
using lirktest::TempDir;

const std::string kNotLoaded = " konnte nicht komplett geladen werden.\nBeende Programm.\n";

class ReadRuns : public ::testing::TestWithParam<CliCase> {};

TEST_P(ReadRuns, ConsoleFilesAndStatus) { lirktest::ExpectCase(GetParam()); }

// clang-format off
const CliCase kReadCases[] = {
    // A folder opens but cannot be read: it is not an empty file.
    {"FolderAsInput", {"-v", ".", "out.txt"}, {}, "", {{"out.txt", kAbsent}}, "Die Datei ." + kNotLoaded, 1},
    {"FolderAmongJoinedInputs", {"-v", "-j2", "a.txt", ".", "out.txt"}, {{"a.txt", "b\na\n"}}, "",
     {{"out.txt", kAbsent}}, "Die Datei ." + kNotLoaded, 1},
    // The header count is the number of lines really skipped, however many
    // were asked for: no count is ever negative.
    {"HeaderCountIsLinesSkipped", {"-v", "-j2", "-h1,2147483647", "a.txt", "b.txt", "o.txt"},
     {{"a.txt", "x\nz\ny\n"}, {"b.txt", "p\nq\n"}}, "", {{"o.txt", "y\nz\n"}},
     "Es wurden 3 Zeilen ignoriert.\n", 0},
    {"HeaderCountOfJoinedFiles", {"-j2", "-h1,2147483647", "a.txt", "b.txt", "o.txt"},
     {{"a.txt", "x\ny\n"}, {"b.txt", "p\n"}}, "", {{"o.txt", "y\n"}},
     lirktest::kBanner + "Die Datei a.txt wurde geladen. Sie enth\x84lt 2 Zeilen.\n"
     "Die Datei b.txt wurde geladen. Sie enth\x84lt 1 Zeilen.\nEs wurden 2 Zeilen ignoriert.\n"
     "Die Datei enth\x84lt jetzt insgesamt 1 Zeilen.\nSchreibe File ...\n"
     "Die Datei wurde unter dem Namen o.txt gespeichert.\n", 0},
    {"HeaderLongerThanTheFile", {"-v", "-h5", "a.txt", "o.txt"}, {{"a.txt", "x\ny\n"}}, "",
     {{"o.txt", kAbsent}}, "Es wurden 2 Zeilen ignoriert.\n", 0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, ReadRuns, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return info.param.name; });

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t end = text.find('\n', from);
    lines.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  return lines;
}

// A file of the proc file system claims the size 0 and holds lines.
TEST(ReadInput, FileThatClaimsNoSize) {
  TempDir dir;
  struct stat info {};
  ASSERT_EQ(stat("/proc/self/status", &info), 0);
  ASSERT_EQ(info.st_size, 0) << "the proc file system gives its files a size";
  const lirktest::RunResult result = lirktest::RunBinary(dir, {"-v", "-x", "/proc/self/status", "out.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.console, lirktest::kNotSorted);
  const std::vector<std::string> lines = SplitLines(dir.Read("out.txt"));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "Name:\tlirk");
  EXPECT_TRUE(std::find(lines.begin(), lines.end(), "State:\tR (running)") != lines.end());
}

// A pipe gives no size and many more bytes than the first buffer holds.
TEST(ReadInput, PipeLongerThanTheFirstBuffer) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.At("pipe").c_str(), 0600), 0);
  std::vector<std::string> lines;
  std::string bytes;
  for (long i = 0; i < 300000; ++i) {
    lines.push_back("entry " + std::to_string((i * 7919) % 300000 + 100000));
    bytes += lines.back() + "\n";
  }
  ASSERT_GT(bytes.size(), 3u << 20);
  std::thread writer([&dir, &bytes] {
    std::ofstream pipe(dir.At("pipe"), std::ios::binary);
    pipe.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  });
  const lirktest::RunResult result = lirktest::RunBinary(dir, {"-v", "pipe", "out.txt"});
  writer.join();
  std::sort(lines.begin(), lines.end());
  std::string sorted;
  for (const std::string& line : lines) sorted += line + "\n";
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.console, lirktest::kNothingDeleted);
  EXPECT_TRUE(dir.Read("out.txt") == sorted) << dir.Read("out.txt").size() << " of " << sorted.size() << " bytes";
}

// A named pipe is opened by the loader alone: a reader that opens and
// closes it before takes the writer's bytes with it, and the loader then
// waits for a writer that never comes.
TEST(ReadInput, NamedPipeIsOpenedOnce) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.At("pipe").c_str(), 0600), 0);
  // A writer that meets no reader gets an error, not the signal.
  const auto before = signal(SIGPIPE, SIG_IGN);
  // The writer comes while the run already waits for it, and is gone at
  // once, as a shell's `printf ... > pipe` is.
  std::thread writer([&dir] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int fd = open(dir.At("pipe").c_str(), O_WRONLY);
    if (fd < 0) return;
    const ssize_t written = write(fd, "b\na\n", 4);
    (void)written;
    close(fd);
  });
  lirktest::RunOptions options;
  options.timeoutSeconds = 10;
  const lirktest::RunResult result = lirktest::RunBinary(dir, {"-v", "pipe", "out.txt"}, "", options);
  // Should the run never have opened the pipe, the writer still waits for
  // a reader, which this open gives it.
  const int release = open(dir.At("pipe").c_str(), O_RDONLY | O_NONBLOCK);
  writer.join();
  if (release >= 0) close(release);
  signal(SIGPIPE, before);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(dir.Read("out.txt"), "a\nb\n");
}

// A pipe's bytes land in a buffer that grows from 1 MiB, probed for more
// with 4 KiB whenever it is full: at every size around those bounds, the
// pipe gives exactly what the same bytes give as a file, NUL warning and a
// last line without its end included.
TEST(ReadInput, PipeGivesWhatTheFileGivesAroundTheBufferBounds) {
  constexpr std::size_t MiB = std::size_t{1} << 20;
  for (const std::size_t size :
       {MiB - 1, MiB, MiB + 1, MiB + 4095, MiB + 4096, MiB + 4097, 2 * MiB, 2 * MiB + 1, 4 * MiB + 4096}) {
    std::string bytes;
    for (std::size_t i = 0; bytes.size() < size; ++i) bytes += "line " + std::to_string((i * 7919) % 100003) + "\n";
    bytes.resize(size);
    bytes[size / 2] = '\0';
    TempDir dir;
    dir.Write("in.txt", bytes);
    const lirktest::RunResult fromFile = lirktest::RunBinary(dir, {"-v", "in.txt", "file.txt"});
    ASSERT_EQ(mkfifo(dir.At("pipe").c_str(), 0600), 0);
    std::thread writer([&dir, &bytes] {
      std::ofstream pipe(dir.At("pipe"), std::ios::binary);
      pipe.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    });
    const lirktest::RunResult fromPipe = lirktest::RunBinary(dir, {"-v", "pipe", "pipe.txt"});
    writer.join();
    EXPECT_EQ(fromFile.status, 0) << size << " bytes";
    EXPECT_EQ(fromPipe.status, fromFile.status) << size << " bytes";
    EXPECT_EQ(fromPipe.console, fromFile.console) << size << " bytes";
    EXPECT_TRUE(dir.Read("pipe.txt") == dir.Read("file.txt")) << size << " bytes";
    EXPECT_FALSE(dir.Read("file.txt").empty()) << size << " bytes";
  }
}

// A device that never ends fills all the memory there is: the load fails
// with its message, nothing is written, no abort.
TEST(ReadInput, EndlessDeviceRunsOutOfMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
  TempDir dir;
  lirktest::RunOptions options;
  options.addressSpaceLimit = 300000000;
  const lirktest::RunResult result = lirktest::RunBinary(dir, {"-v", "/dev/zero", "out.txt"}, "", options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.console, "Die Datei /dev/zero" + kNotLoaded);
  EXPECT_EQ(result.errors, "");
  EXPECT_FALSE(dir.Exists("out.txt"));
#endif
}

}  // namespace

namespace {

// Large files are read in parts by several threads: every byte arrives,
// at every size, on one thread and on several.
TEST(ReadWholeFile, PartsOnSeveralThreadsMeetExactly) {
  lirktest::TempDir dir;
  for (const std::size_t size :
       {std::size_t{8} << 20, (std::size_t{8} << 20) + 1, (std::size_t{12} << 20) + 7, (std::size_t{33} << 20) - 1}) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 4093) % 26);
    bytes[size - 1] = '\n';
    dir.Write("big", bytes);
    for (const unsigned threads : {1u, 3u, 8u}) {
      lirktest::TestRunData run;
      RunSettings settings = lirktest::DefaultTestSettings();
      settings.workers = threads;
      const int fd = open(dir.At("big").c_str(), O_RDONLY);
      ASSERT_GE(fd, 0);
      FileContents contents;
      EXPECT_EQ(ReadWholeFile(run.store, fd, settings.workers, false, &contents), ReadOutcome::Read);
      close(fd);
      ASSERT_EQ(contents.size, size) << threads << " threads";
      EXPECT_TRUE(std::memcmp(contents.bytes, bytes.data(), size) == 0) << size << " bytes, " << threads << " threads";
      EXPECT_EQ(contents.bytes[size], '\0');
    }
  }
}

}  // namespace
