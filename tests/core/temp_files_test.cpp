// Temporary files: made private in the chosen folder and gone from it from
// the start, so no end of the program can leave one behind.
#include "core/temp_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/settings.h"
#include "support/lirk_runner.h"
#include "support/test_settings.h"

namespace {

using lirktest::TempDir;

// Counts the entries other than "." and "..". A folder that cannot be opened gives -1, so it
// cannot pass for an empty one where a test expects 0.
int EntriesIn(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return -1;
  int count = 0;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") ++count;
  }
  closedir(dir);
  return count;
}

class TempFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* variable = std::getenv("TMPDIR");
    if (variable != nullptr) saved_ = variable;
    hadVariable_ = variable != nullptr;
  }
  void TearDown() override {
    if (hadVariable_) {
      setenv("TMPDIR", saved_.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

  lirktest::TestSettings settings;
  std::string saved_;
  // Tells an unset TMPDIR from one set to an empty string; saved_ is empty in both cases.
  bool hadVariable_ = false;
};

TEST_F(TempFiles, FolderIsOptionThenVariableThenTmp) {
  TempDir a;
  TempDir b;
  setenv("TMPDIR", b.path().c_str(), 1);
  EXPECT_EQ(std::string(TempFolder(settings)), b.path());
  std::snprintf(settings.tempDir, sizeof settings.tempDir, "%s", a.path().c_str());
  EXPECT_EQ(std::string(TempFolder(settings)), a.path());
  settings.tempDir[0] = '\0';
  setenv("TMPDIR", "", 1);
  EXPECT_EQ(std::string(TempFolder(settings)), "/tmp");
  unsetenv("TMPDIR");
  EXPECT_EQ(std::string(TempFolder(settings)), "/tmp");
}

TEST_F(TempFiles, FileIsPrivateWritableAndLeavesNoName) {
  TempDir dir;
  const std::size_t before = OpenTempFiles();
  {
    // The inner block ends this object's life before the last count, which checks that the
    // destructor releases the file.
    TempFile file;
    ASSERT_TRUE(file.Create(dir.path().c_str()));
    EXPECT_EQ(OpenTempFiles(), before + 1);
    struct stat status {};
    ASSERT_EQ(fstat(file.Fd(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // The link count is read through the descriptor: 0 means that no folder holds a name for the
    // open file.
    EXPECT_EQ(status.st_nlink, 0u);
    EXPECT_EQ(EntriesIn(dir.path()), 0);
    ASSERT_EQ(write(file.Fd(), "abc", 3), 3);
    char back[3] = {};
    // The write moved the file position to 3, so the read names offset 0 itself.
    ASSERT_EQ(pread(file.Fd(), back, 3, 0), 3);
    EXPECT_EQ(std::string(back, 3), "abc");
  }
  EXPECT_EQ(OpenTempFiles(), before);
}

// Where the file system makes files without a name, the file never had
// one: not even a kill at the moment it is made can leave one behind. The
// system shows the file an unnamed one as "#" and its number, one made by
// name and removed as that name.
TEST_F(TempFiles, MadeWithoutAName) {
  TempDir dir;
  const int probe = open(dir.path().c_str(), O_TMPFILE | O_RDWR, 0600);
  if (probe < 0) GTEST_SKIP() << "this file system makes no file without a name";
  close(probe);
  TempFile file;
  ASSERT_TRUE(file.Create(dir.path().c_str()));
  char shown[4096] = {};
  const std::string link = "/proc/self/fd/" + std::to_string(file.Fd());
  ASSERT_GT(readlink(link.c_str(), shown, sizeof shown - 1), 0);
  const std::string name = std::string(shown).substr(dir.path().size());
  EXPECT_EQ(name.rfind("/#", 0), 0u) << shown;
}

TEST_F(TempFiles, MissingFolderFails) {
  TempDir dir;
  TempFile file;
  EXPECT_FALSE(file.Create(dir.At("missing").c_str()));
  EXPECT_FALSE(file.IsOpen());
}

TEST_F(TempFiles, MovedFileKeepsOneOwner) {
  TempDir dir;
  const std::size_t before = OpenTempFiles();
  TempFile first;
  ASSERT_TRUE(first.Create(dir.path().c_str()));
  TempFile second(std::move(first));
  EXPECT_FALSE(first.IsOpen());
  EXPECT_TRUE(second.IsOpen());
  // Assigning an empty object must release the file that second held; the count falls back while
  // both objects still exist.
  second = TempFile{};
  EXPECT_EQ(OpenTempFiles(), before);
}

}  // namespace
