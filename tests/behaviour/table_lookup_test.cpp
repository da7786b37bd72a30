// Whole runs that show which lirk.chr a program reads: beside the path it
// was started by, beside its real file when started by its bare name
// through PATH, and, installed in a folder named bin, the installation's
// table in ../share/lirk; never the one in the current folder.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/lirk_runner.h"
#include "support/shell_run.h"

namespace {

namespace fs = std::filesystem;

// Each table puts a, b and c in an order of its own, so the output names
// the table that was read.
const std::string kInput = "a\nb\nc\n";
const std::string kNoTable = "a\nb\nc\n";
const std::string kWorkTable = "c 0\n";  // c first
const std::string kBeside = "b 0\n";     // b first
const std::string kShared = "a z\n";     // a last
const std::string kWorkOrder = "c\na\nb\n";
const std::string kBesideOrder = "b\na\nc\n";
const std::string kSharedOrder = "b\nc\na\n";

enum class Entry { Program, LinkToProgram, LinkToBuilt, Table };

// One thing set up in the test folder: a copy of the built program, a link
// (to a path relative to the link's folder, or to the built program), or a
// table.
struct Placed {
  Entry kind;
  std::string path;  ///< relative to the test folder
  std::string what;  ///< the link's target, or the table's contents
};

struct LookupCase {
  const char* name;
  std::vector<Placed> layout;  ///< work/lirk.chr and work/in.txt are always there
  std::string searchPath;      ///< the first PATH entry, relative to the test folder
  std::string command;         ///< run in work/
  std::string order;           ///< what out.txt holds afterwards
};

void PrintTo(const LookupCase& row, std::ostream* os) { *os << row.name; }

class TableLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(TableLookup, ReadsTheTableOfItsPlace) {
  const LookupCase& row = GetParam();
  lirktest::TempDir dir;
  fs::create_directory(dir.At("work"));
  dir.Write("work/in.txt", kInput);
  dir.Write("work/lirk.chr", kWorkTable);
  for (const Placed& placed : row.layout) {
    fs::create_directories(fs::path(dir.At(placed.path)).parent_path());
    switch (placed.kind) {
      case Entry::Program:
        fs::copy_file(LIRK_BINARY, dir.At(placed.path));
        break;
      case Entry::LinkToProgram:
        fs::create_symlink(placed.what, dir.At(placed.path));
        break;
      case Entry::LinkToBuilt:
        fs::create_symlink(LIRK_BINARY, dir.At(placed.path));
        break;
      case Entry::Table:
        dir.Write(placed.path, placed.what);
        break;
    }
  }
  const std::string path = dir.At(row.searchPath) + ":/usr/bin:/bin";
  const lirktest::ShellRun run = lirktest::RunShell(dir.At("work"), row.command + " -v in.txt out.txt", path);
  EXPECT_EQ(run.status, 0) << run.console;
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(lirktest::Visible(dir.Read("work/out.txt")), lirktest::Visible(row.order));
}

// clang-format off
const LookupCase kLookupCases[] = {
    {"SlashBesideThePath", {{Entry::Program, "tools/lirk", ""}, {Entry::Table, "tools/lirk.chr", kBeside}},
     "none", "../tools/lirk", kBesideOrder},
    {"SlashInTheWorkingFolder", {{Entry::Program, "work/lirk", ""}}, "none", "./lirk", kWorkOrder},
    // As the tests start lirk: through a link, whose folder holds the table.
    {"SlashThroughALinkBesideTheLink", {{Entry::LinkToBuilt, "links/lirk", ""},
     {Entry::Table, "links/lirk.chr", kBeside}}, "none", "../links/lirk", kBesideOrder},
    {"BareNameBesideTheRealFile", {{Entry::Program, "tools/lirk", ""}, {Entry::Table, "tools/lirk.chr", kBeside},
     {Entry::LinkToProgram, "links/lirk", "../tools/lirk"}, {Entry::Table, "links/lirk.chr", kShared}},
     "links", "lirk", kBesideOrder},
    {"BareNameNeverTheWorkingFolder", {{Entry::Program, "tools/lirk", ""}}, "tools", "lirk", kNoTable},
    {"InstalledReadsShare", {{Entry::Program, "prefix/bin/lirk", ""},
     {Entry::Table, "prefix/share/lirk/lirk.chr", kShared}}, "prefix/bin", "lirk", kSharedOrder},
    {"InstalledTableBesideWins", {{Entry::Program, "prefix/bin/lirk", ""},
     {Entry::Table, "prefix/share/lirk/lirk.chr", kShared}, {Entry::Table, "prefix/bin/lirk.chr", kBeside}},
     "prefix/bin", "lirk", kBesideOrder},
    {"InstalledStartedByItsPath", {{Entry::Program, "prefix/bin/lirk", ""},
     {Entry::Table, "prefix/share/lirk/lirk.chr", kShared}}, "none", "../prefix/bin/lirk", kSharedOrder},
    {"InstalledAnywhere", {{Entry::Program, "opt/lirk-2005/bin/lirk", ""},
     {Entry::Table, "opt/lirk-2005/share/lirk/lirk.chr", kShared}}, "opt/lirk-2005/bin", "lirk", kSharedOrder},
    {"InstalledThroughALink", {{Entry::Program, "prefix/bin/lirk", ""},
     {Entry::Table, "prefix/share/lirk/lirk.chr", kShared}, {Entry::LinkToProgram, "links/lirk", "../prefix/bin/lirk"}},
     "links", "lirk", kSharedOrder},
    {"InstalledWithoutItsTable", {{Entry::Program, "prefix/bin/lirk", ""}}, "prefix/bin", "lirk", kNoTable},
    {"ShareOnlyBesideABinFolder", {{Entry::Program, "prefix/tools/lirk", ""},
     {Entry::Table, "prefix/share/lirk/lirk.chr", kShared}}, "prefix/tools", "lirk", kNoTable},
    // The built program is no installation, even started through a link in a bin folder.
    {"BuiltProgramNeverReadsShare", {{Entry::LinkToBuilt, "prefix/bin/lirk", ""},
     {Entry::Table, "prefix/share/lirk/lirk.chr", kShared}}, "none", "../prefix/bin/lirk", kNoTable},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Places, TableLookup, ::testing::ValuesIn(kLookupCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
