// Where the running program lies: the folder of its real file, found through
// /proc/self/exe, or through the path it was started by and PATH.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/program_folder.h"
#include "support/lirk_runner.h"

namespace {

namespace fs = std::filesystem;

std::string RealFolder(const std::string& path) { return fs::canonical(path).parent_path().string() + "/"; }

TEST(ProgramFolder, OfTheRunningProgramThroughProc) {
  if (!fs::exists("/proc/self/exe")) GTEST_SKIP() << "this system has no /proc/self/exe";
  // The test binary is built beside lirk.
  EXPECT_EQ(RealProgramFolder("anything"), RealFolder(LIRK_BINARY));
  EXPECT_EQ(RealProgramFolder(""), RealFolder(LIRK_BINARY));
}

struct StartCase {
  const char* name;
  std::string started;     ///< the program path as started
  std::string searchPath;  ///< PATH, with @ for the test folder
  std::string folder;      ///< the folder found, with @ for the test folder
};

void PrintTo(const StartCase& row, std::ostream* os) { *os << row.name; }

std::string WithRoot(std::string text, const std::string& root) {
  for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, root);
  return text;
}

class StartedFile : public ::testing::TestWithParam<StartCase> {};

// The test folder holds tools/lirk (a program), links/lirk (a link to it),
// plain/lirk (a file that cannot be run) and work/ (the current folder,
// holding a program too).
TEST_P(StartedFile, FolderOfTheRealFile) {
  const StartCase& row = GetParam();
  lirktest::TempDir dir;
  const std::string root = fs::canonical(dir.path()).string();
  for (const char* folder : {"tools", "links", "plain", "work"}) fs::create_directory(dir.At(folder));
  dir.Write("tools/lirk", "#!/bin/sh\n");
  dir.Write("work/lirk", "#!/bin/sh\n");
  dir.Write("plain/lirk", "#!/bin/sh\n");
  chmod(dir.At("tools/lirk").c_str(), 0755);
  chmod(dir.At("work/lirk").c_str(), 0755);
  chmod(dir.At("plain/lirk").c_str(), 0644);
  fs::create_symlink("../tools/lirk", dir.At("links/lirk"));
  const fs::path before = fs::current_path();
  fs::current_path(dir.At("work"));
  const std::string found =
      FolderOfStartedFile(WithRoot(row.started, root).c_str(), WithRoot(row.searchPath, root).c_str());
  fs::current_path(before);
  EXPECT_EQ(found, WithRoot(row.folder, root));
}

// clang-format off
const StartCase kStartCases[] = {
    {"PathWithSlash", "@/tools/lirk", "", "@/tools/"},
    {"RelativePathWithSlash", "../tools/lirk", "", "@/tools/"},
    {"LinkWithSlashIsResolved", "../links/lirk", "", "@/tools/"},
    {"BareNameInPath", "lirk", "/nonexistent:@/tools", "@/tools/"},
    {"EntryWithTrailingSlash", "lirk", "@/tools/", "@/tools/"},
    {"LinkInPathIsResolved", "lirk", "@/links", "@/tools/"},
    {"FileThatCannotRunIsPassedOver", "lirk", "@/plain:@/tools", "@/tools/"},
    {"FirstEntryWins", "lirk", "@/links:@/work", "@/tools/"},
    {"NeverTheCurrentFolder", "lirk", ":.:work:@/none", ""},
    {"NotFound", "lirk", "@/none", ""},
    {"NoPath", "lirk", "", ""},
    {"NoName", "", "@/tools", ""},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Table, StartedFile, ::testing::ValuesIn(kStartCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProgramFolder, NamedByItsLastComponent) {
  EXPECT_TRUE(FolderIsNamed("/usr/local/bin/", "bin"));
  EXPECT_TRUE(FolderIsNamed("/bin/", "bin"));
  EXPECT_FALSE(FolderIsNamed("/usr/local/sbin/", "bin"));
  EXPECT_FALSE(FolderIsNamed("/usr/local/bin", "bin"));
  EXPECT_FALSE(FolderIsNamed("/usr/bin/build/", "bin"));
  EXPECT_FALSE(FolderIsNamed("bin/", "bin"));
  EXPECT_FALSE(FolderIsNamed("", "bin"));
}

}  // namespace
