// Writing over an input never loses it: the file the name leads to is
// replaced whole with its links, owner, group and mode, or written in place
// where a rename would change what it is; a write that fails or is
// interrupted leaves the input as it was and no temporary file behind.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/lirk_runner.h"

namespace {

namespace fs = std::filesystem;
using lirktest::RunOptions;
using lirktest::TempDir;

const std::string kUnsorted = "c\nb\na\n";
const std::string kSorted = "a\nb\nc\n";
const std::string kNothingDeleted = lirktest::kNothingDeleted;

// Lines a, b, c in shuffled order, large enough that writing them takes a
// while; and the same sorted.
struct LargeInput {
  std::string unsorted;
  std::string sorted;
};

LargeInput MakeLargeInput(long lines) {
  std::vector<std::string> texts;
  for (long i = 0; i < lines; ++i) texts.push_back("line " + std::to_string((i * 7919) % lines + 1000000));
  LargeInput input;
  for (const std::string& text : texts) input.unsorted += text + "\n";
  std::sort(texts.begin(), texts.end());
  for (const std::string& text : texts) input.sorted += text + "\n";
  return input;
}

struct LinkCase {
  const char* name;
  std::vector<std::string> args;
};

void PrintTo(const LinkCase& row, std::ostream* os) { *os << row.name; }

class WriteOverLink : public ::testing::TestWithParam<LinkCase> {};

// The result replaces the content of the file behind the link; the link
// stays a link.
TEST_P(WriteOverLink, SortsTheFileTheLinkLeadsTo) {
  TempDir dir;
  dir.Write("in.txt", kUnsorted);
  fs::create_symlink("in.txt", dir.At("link.txt"));
  const lirktest::RunResult result = lirktest::RunBinary(dir, GetParam().args);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.console, kNothingDeleted);
  EXPECT_TRUE(fs::is_symlink(dir.At("link.txt")));
  EXPECT_EQ(dir.Read("in.txt"), kSorted);
  EXPECT_EQ(lirktest::TemporaryFiles(dir), std::vector<std::string>{});
}

// clang-format off
const LinkCase kLinkCases[] = {
    {"OverwriteInputByLink", {"-v", "-o", "link.txt"}},
    {"LinkAsInputAndOutput", {"-v", "link.txt", "link.txt"}},
    {"LinkToInputAsOutput", {"-v", "in.txt", "link.txt"}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, WriteOverLink, ::testing::ValuesIn(kLinkCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Another name of the file sees the result: the file is written in place.
TEST(WriteOverInput, HardLinkedInputKeepsBothNames) {
  TempDir dir;
  dir.Write("in.txt", kUnsorted);
  fs::create_hard_link(dir.At("in.txt"), dir.At("other.txt"));
  const lirktest::RunResult result = lirktest::RunBinary(dir, {"-v", "-o", "in.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(dir.Read("in.txt"), kSorted);
  EXPECT_EQ(dir.Read("other.txt"), kSorted);
  EXPECT_EQ(fs::hard_link_count(dir.At("in.txt")), 2u);
  EXPECT_EQ(lirktest::TemporaryFiles(dir), std::vector<std::string>{});
}

TEST(WriteOverInput, OwnerGroupAndModeStay) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  TempDir dir;
  dir.Write("in.txt", kUnsorted);
  ASSERT_EQ(chown(dir.At("in.txt").c_str(), 12345, 23456), 0);
  ASSERT_EQ(chmod(dir.At("in.txt").c_str(), 0640), 0);
  const lirktest::RunResult result = lirktest::RunBinary(dir, {"-v", "-o", "in.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(dir.Read("in.txt"), kSorted);
  struct stat info {};
  ASSERT_EQ(stat(dir.At("in.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 12345u);
  EXPECT_EQ(info.st_gid, 23456u);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// A user who may write the file but not its folder can still overwrite it,
// as a plain overwrite could.
TEST(WriteOverInput, WritableFileInAFolderThatIsNot) {
  TempDir dir;
  dir.Write("in.txt", kUnsorted);
  ASSERT_EQ(chmod(dir.At("in.txt").c_str(), 0666), 0);
  RunOptions options;
  options.unprivileged = true;
  // Root may write any folder: the run drops to an ordinary user, for whom
  // the folder is read-only.
  ASSERT_EQ(chmod(dir.path().c_str(), geteuid() == 0 ? 0755 : 0555), 0);
  const lirktest::RunResult result = lirktest::RunBinary(dir, {"-v", "-o", "in.txt"}, "", options);
  chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(result.status, 0) << result.console;
  EXPECT_EQ(dir.Read("in.txt"), kSorted);
  EXPECT_EQ(lirktest::TemporaryFiles(dir), std::vector<std::string>{});
}

// A write that fails part way (the file size limit here, a full disk for a
// user) is reported, and the input keeps every byte.
TEST(WriteOverInput, FailedWriteLeavesTheInputAndNoTemporaryFile) {
  TempDir dir;
  const LargeInput input = MakeLargeInput(20000);
  dir.Write("in.txt", input.unsorted);
  RunOptions options;
  options.fileSizeLimit = 64 << 10;
  const lirktest::RunResult result = lirktest::RunBinary(dir, {"-v", "-o", "in.txt"}, "", options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.console, kNothingDeleted + "Die Datei in.txt konnte nicht gespeichert werden.\n");
  EXPECT_TRUE(dir.Read("in.txt") == input.unsorted) << "the input was changed";
  EXPECT_EQ(lirktest::TemporaryFiles(dir), std::vector<std::string>{});
}

// A full file system of its own, where one can be mounted.
class FullFileSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = dir_.At("small");
    fs::create_directory(folder_);
    if (mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=256k") != 0)
      GTEST_SKIP() << "no small file system can be mounted here (needs the right to mount)";
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) umount(folder_.c_str());
  }

  TempDir dir_;
  std::string folder_;
  bool mounted_ = false;
};

TEST_F(FullFileSystem, OverwriteInputKeepsTheOriginal) {
  const LargeInput input = MakeLargeInput(12000);
  ASSERT_GT(input.unsorted.size(), 128u << 10);
  dir_.Write("small/in.txt", input.unsorted);
  const lirktest::RunResult result = lirktest::RunBinary(dir_, {"-v", "-o", "small/in.txt"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.console, kNothingDeleted + "Die Datei small/in.txt konnte nicht gespeichert werden.\n");
  EXPECT_TRUE(dir_.Read("small/in.txt") == input.unsorted) << "the input was changed";
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder_)) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"in.txt"});
}

// Waits until the write of the result has begun: a temporary file stands
// beside the input, or the input itself changes. False when the run ended
// first.
bool WaitForTheWrite(const TempDir& dir, std::uintmax_t size, lirktest::LirkProcess& lirk) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code ignored;
    if (!lirktest::TemporaryFiles(dir).empty() || fs::file_size(dir.At("in.txt"), ignored) != size) return true;
    if (!lirk.Running()) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return false;
}

// An interrupt at any moment of the write leaves the input as it was or
// wholly replaced, never a part of it, and no temporary file.
TEST(WriteOverInput, InterruptWhileWritingNeverLeavesAPart) {
  const LargeInput input = MakeLargeInput(1000000);
  int caught = 0;
  for (const int delayUs : {0, 200, 500, 1000, 2000, 4000, 8000, 16000}) {
    TempDir dir;
    dir.Write("in.txt", input.unsorted);
    lirktest::LirkProcess lirk(dir, {"-v", "-o", "in.txt"});
    const bool writing = WaitForTheWrite(dir, input.unsorted.size(), lirk);
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
    lirk.Signal(SIGINT);
    const int status = lirk.Wait(60000);
    const std::string after = dir.Read("in.txt");
    EXPECT_TRUE(after == input.unsorted || after == input.sorted)
        << "after " << delayUs << " us: " << after.size() << " of " << input.unsorted.size() << " bytes";
    EXPECT_EQ(lirktest::TemporaryFiles(dir), std::vector<std::string>{}) << "after " << delayUs << " us";
    // The run ended by the interrupt, or had ended before it came.
    EXPECT_TRUE(status == 2 || status == 0) << "after " << delayUs << " us: status " << status;
    if (writing && status == 2) ++caught;
  }
  // Some of the interrupts must have come while the write was under way.
  EXPECT_GT(caught, 0);
}

}  // namespace
