// The deleted-lines file of -W holds the only copy of the deleted lines: a
// file that cannot be made, written or closed ends the run with its name and
// status 1 before the output file is written, so with -o the input stays.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/lirk_runner.h"

namespace {

namespace fs = std::filesystem;
using lirktest::RunOptions;
using lirktest::TempDir;

enum class Obstacle {
  LinkToFullDevice,  ///< the name is a link to /dev/full: every write fails
  Folder,            ///< a folder stands at the name
  ReadOnlyFolder,    ///< the folder of the name cannot be written
  FullDisk,          ///< the disk fills up part way (a file size limit)
};

struct DeletedFileCase {
  const char* name;
  Obstacle obstacle;
  bool overwrite;  ///< -o: the result would replace the input
};

void PrintTo(const DeletedFileCase& row, std::ostream* os) { *os << row.name; }

// Many repeated lines, so the deleted lines pass a small size limit.
std::string ManyRepeats() {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "repeated line " + std::to_string(i / 2) + "\n";
  return text;
}

class DeletedLinesFile : public ::testing::TestWithParam<DeletedFileCase> {};

TEST_P(DeletedLinesFile, FailureEndsTheRunBeforeTheOutput) {
  const DeletedFileCase& row = GetParam();
  TempDir dir;
  ASSERT_EQ(mkdir(dir.At("sub").c_str(), 0755), 0);
  const std::string input = row.obstacle == Obstacle::FullDisk ? ManyRepeats() : "b\na\na\nc\n";
  dir.Write("sub/d.txt", input);
  const std::string output = row.overwrite ? "sub/d.txt" : "sub/out.txt";
  const std::string deleted = output + ".dbl";
  RunOptions options;
  switch (row.obstacle) {
    case Obstacle::LinkToFullDevice:
      fs::create_symlink("/dev/full", dir.At(deleted));
      break;
    case Obstacle::Folder:
      ASSERT_EQ(mkdir(dir.At(deleted).c_str(), 0755), 0);
      break;
    case Obstacle::ReadOnlyFolder:
      // Root may write any folder: the run drops to an ordinary user.
      options.unprivileged = true;
      ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
      ASSERT_EQ(chmod(dir.At("sub").c_str(), 0555), 0);
      break;
    case Obstacle::FullDisk:
      options.fileSizeLimit = 64 << 10;
      break;
  }
  std::vector<std::string> args = {"-v", "-E", "-W"};
  if (row.overwrite) {
    args.insert(args.end(), {"-o", "sub/d.txt"});
  } else {
    args.insert(args.end(), {"sub/d.txt", "sub/out.txt"});
  }
  const lirktest::RunResult result = lirktest::RunBinary(dir, args, "", options);
  chmod(dir.At("sub").c_str(), 0755);
  EXPECT_EQ(result.console, "Die Datei " + deleted + " konnte nicht gespeichert werden.\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(dir.Read("sub/d.txt") == input) << "the input was changed";
  if (!row.overwrite) {
    EXPECT_FALSE(dir.Exists("sub/out.txt"));
  }
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir.At("sub"))) {
    const std::string name = entry.path().filename().string();
    if (name.find(".lirk-") != std::string::npos) left.push_back(name);
  }
  EXPECT_EQ(left, std::vector<std::string>{});
}

// clang-format off
const DeletedFileCase kDeletedFileCases[] = {
    {"LinkToFullDevice", Obstacle::LinkToFullDevice, false},
    {"LinkToFullDeviceOverwritingInput", Obstacle::LinkToFullDevice, true},
    {"Folder", Obstacle::Folder, false},
    {"FolderOverwritingInput", Obstacle::Folder, true},
    {"ReadOnlyFolder", Obstacle::ReadOnlyFolder, false},
    {"ReadOnlyFolderOverwritingInput", Obstacle::ReadOnlyFolder, true},
    {"FullDisk", Obstacle::FullDisk, false},
    {"FullDiskOverwritingInput", Obstacle::FullDisk, true},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, DeletedLinesFile, ::testing::ValuesIn(kDeletedFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A small disk of its own, where one can be mounted, that the deleted
// lines fill: the input on it keeps every byte, and the deleted-lines file,
// which could not be made whole, is not made at all.
TEST(DeletedLinesOnAFullDisk, InputOnTheSameDiskKept) {
  TempDir dir;
  const std::string folder = dir.At("small");
  fs::create_directory(folder);
  if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k") != 0)
    GTEST_SKIP() << "no small file system can be mounted here (needs the right to mount)";
  // Every line four times: three of them deleted, each saved with its
  // successor, more than the disk has left beside the input.
  std::string input;
  for (int i = 0; i < 12000; ++i) input += "line " + std::to_string(100000 + i / 4) + "\n";
  ASSERT_GT(input.size(), 64u << 10);
  dir.Write("small/d.txt", input);
  const lirktest::RunResult result = lirktest::RunBinary(dir, {"-v", "-o", "-E", "-W+", "small/d.txt"});
  const std::string after = dir.Read("small/d.txt");
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename().string());
  umount(folder.c_str());
  EXPECT_EQ(result.console, "Die Datei small/d.txt.dbl konnte nicht gespeichert werden.\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(after == input) << "the input was changed";
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"d.txt"}));
}

// A file that takes every line keeps the run as it was: output written,
// deleted lines saved, the report names the file.
TEST(DeletedLinesSaved, WrittenWholeOnADiskWithRoom) {
  TempDir dir;
  const std::string input = ManyRepeats();
  dir.Write("d.txt", input);
  const lirktest::RunResult result = lirktest::RunBinary(dir, {"-v", "-o", "-x", "-N", "-W", "d.txt"});
  EXPECT_EQ(result.status, 0);
  std::string kept;
  std::string deleted;
  for (int i = 0; i < 20000; i += 2) {
    kept += "repeated line " + std::to_string(i / 2) + "\n";
    deleted += "repeated line " + std::to_string(i / 2) + "\n";
  }
  EXPECT_TRUE(dir.Read("d.txt") == kept);
  EXPECT_TRUE(dir.Read("d.txt.dbl") == deleted);
}

}  // namespace
