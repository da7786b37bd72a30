// The installation as cmake --install makes it: every file in its place, and
// the installed program, started by its bare name through PATH from a folder
// holding a table of its own, sorting in German order through the table the
// installation put in PREFIX/share/lirk; man finds its page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "support/installation.h"
#include "support/lirk_runner.h"
#include "support/shell_run.h"

namespace {

namespace fs = std::filesystem;
using lirktest::Visible;

std::string Read(const fs::path& path) { return lirktest::ReadBytes(path.string()); }

const fs::path kSource = LIRK_SOURCE_DIR;

class Installed : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(lirktest::InstallInto(prefix_.string(), why)) << why;
    fs::create_directory(work_);
  }

  /// Runs command in the work folder with the installed bin folder first on PATH.
  lirktest::ShellRun Run(const std::string& command, const fs::path& prefix) const {
    return lirktest::RunShell(work_.string(), command, (prefix / "bin").string() + ":/usr/bin:/bin");
  }

  lirktest::TempDir root_;
  const fs::path prefix_ = fs::path(root_.path()) / "prefix";
  const fs::path work_ = fs::path(root_.path()) / "work";
};

TEST_F(Installed, EveryFileInItsPlace) {
  const fs::perms program = fs::status(prefix_ / "bin" / "lirk").permissions();
  EXPECT_NE(program & fs::perms::owner_exec, fs::perms::none) << "bin/lirk cannot be run";
  const std::string page = Read(kSource / "docs" / "lirk.1");
  EXPECT_EQ(Read(prefix_ / "share" / "man" / "man1" / "lirk.1"), page);
  EXPECT_EQ(Read(prefix_ / "share" / "man" / "de" / "man1" / "lirk.1"), page);
  for (const auto& [document, from] : {std::pair{"manual.md", "docs/manual.md"}, std::pair{"README.md", "README.md"}})
    EXPECT_EQ(Read(prefix_ / "share" / "doc" / "lirk" / document), Read(kSource / from)) << document;
  int tables = 0;
  for (const auto& entry : fs::directory_iterator(kSource / "tables")) {
    const fs::path installed = prefix_ / "share" / "lirk" / entry.path().filename();
    EXPECT_EQ(Visible(Read(installed)), Visible(Read(entry.path()))) << installed;
    ++tables;
  }
  EXPECT_EQ(tables, 6);
  EXPECT_EQ(Read(prefix_ / "share" / "lirk" / "lirk.chr"), Read(kSource / "tables" / "de-din2-utf8.chr"));
}

// The working folder's table would count umlauts as their base letters, no
// table would put them behind every plain letter; the installation's counts
// Ä as Ae: the keys Aepfel < Aerger < Apfel.
const std::string kWords = "Äpfel\nApfel\nÄrger\n";
const std::string kGermanOrder = "Äpfel\nÄrger\nApfel\n";
const std::string kWorkTable = "Ä A\n";
const std::string kNothingDeleted = "Es wurden keine Eintr\x84ge gel\x94scht.\n";

TEST_F(Installed, GermanOrderThroughPathNotTheWorkingFoldersTable) {
  std::ofstream(work_ / "woerter.txt", std::ios::binary) << kWords;
  std::ofstream(work_ / "lirk.chr", std::ios::binary) << kWorkTable;
  const lirktest::ShellRun run = Run("lirk -v woerter.txt sortiert.txt", prefix_);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(Visible(run.console), Visible(kNothingDeleted));
  EXPECT_EQ(Read(work_ / "sortiert.txt"), kGermanOrder);
}

TEST_F(Installed, MovedInstallationFindsItsTable) {
  const fs::path moved = fs::path(root_.path()) / "elsewhere" / "lirk";
  fs::create_directories(moved.parent_path());
  fs::rename(prefix_, moved);
  std::ofstream(work_ / "woerter.txt", std::ios::binary) << kWords;
  std::ofstream(work_ / "lirk.chr", std::ios::binary) << kWorkTable;
  const lirktest::ShellRun run = Run("lirk -v woerter.txt sortiert.txt", moved);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(Read(work_ / "sortiert.txt"), kGermanOrder);
}

// The banner names the version the package carries.
TEST_F(Installed, BannerNamesTheProjectVersion) {
  std::ofstream(work_ / "in.txt", std::ios::binary) << "a\n";
  const lirktest::ShellRun run = Run("lirk -x in.txt out.txt", prefix_);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.console.rfind(std::string("\nLirk v") + LIRK_VERSION + "\n\n", 0), 0u) << Visible(run.console);
}

TEST_F(Installed, ManFindsThePage) {
  if (!lirktest::ToolOnPath("man")) GTEST_SKIP() << "man is not installed, so the page cannot be looked up";
  const std::string folder = (prefix_ / "share" / "man").string();
  for (const std::string& command : {"man -M '" + folder + "' lirk", "man -M '" + folder + "' -w lirk"}) {
    const lirktest::ShellRun run = Run(command, prefix_);
    EXPECT_EQ(run.status, 0) << command << "\n" << run.errors;
    EXPECT_EQ(run.errors, "") << command;
    if (command.find(" -w ") != std::string::npos) {
      EXPECT_EQ(run.console, folder + "/man1/lirk.1\n") << command;
    } else {
      EXPECT_NE(run.console.find("lirk - Textdateien zeilenweise sortieren und filtern"), std::string::npos)
          << command << "\n"
          << run.console;
    }
  }
}

}  // namespace
