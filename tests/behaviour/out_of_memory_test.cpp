// Memory running out at any allocation of a run: the run ends through its
// own messages and status, no exception leaves the program, and no output
// file is written from a run that did not finish.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/messages.h"
#include "support/in_process.h"
#include "support/open_temp_files.h"

namespace {

using lirktest::FileSpec;
using lirktest::TempDir;

struct MemoryCase {
  const char* name;
  std::vector<FileSpec> files;
  std::vector<std::string> args;
  std::vector<FileSpec> expect;  ///< the files of a run that had memory enough
};

void PrintTo(const MemoryCase& row, std::ostream* os) { *os << row.name; }

std::string Numbered(int lines, int step) {
  std::string text;
  for (int i = 0; i < lines; ++i) text += "line " + std::to_string((i * step) % lines + 10000) + "\n";
  return text;
}

class MemoryRunsOutAt : public ::testing::TestWithParam<MemoryCase> {};

// Every allocation point in turn, first of operator new, then of the
// store's blocks, until a run has memory enough for all.
TEST_P(MemoryRunsOutAt, EveryAllocation) {
  const MemoryCase& row = GetParam();
  std::set<std::string> endings;
  for (const bool store : {false, true}) {
    bool finished = false;
    long failed = 0;
    for (long at = 0; at < 20000 && !finished; ++at) {
      TempDir dir;
      for (const FileSpec& file : row.files) dir.Write(file.name, file.bytes);
      const lirktest::InProcessResult result = lirktest::RunInProcess(dir, row.args, store ? -1 : at, store ? at : -1);
      const std::string where = std::string(store ? "store block " : "new call ") + std::to_string(at);
      ASSERT_EQ(result.escaped, "") << where;
      finished = !result.ranOut;
      if (result.status == 0) {
        // A run that went on without the memory (a look ahead, a pivot
        // split) still writes the right result.
        for (const FileSpec& file : row.expect)
          EXPECT_EQ(lirktest::Visible(dir.Read(file.name)), lirktest::Visible(file.bytes)) << where;
        continue;
      }
      ++failed;
      EXPECT_EQ(result.status, 1) << where << ": " << lirktest::Visible(result.console);
      EXPECT_TRUE(result.ranOut) << where;
      for (const FileSpec& file : row.expect) EXPECT_FALSE(dir.Exists(file.name)) << where << ": " << file.name;
      // A file begun before memory ran out, such as the deleted lines, is
      // dropped with its temporary file.
      EXPECT_EQ(lirktest::TemporaryFiles(dir), std::vector<std::string>{}) << where;
      endings.insert(result.console);
    }
    EXPECT_TRUE(finished) << (store ? "store blocks" : "new calls") << " never had enough";
    // The first allocation of either kind is one the run cannot do without.
    EXPECT_GT(failed, 0) << "no run ran out of " << (store ? "store blocks" : "new calls");
  }
  // Every failed run ends with one of the messages of memory running out.
  for (const std::string& ending : endings) {
    const bool known =
        ending.find("konnte nicht komplett geladen werden.\nBeende Programm.\n") != std::string::npos ||
        ending.find("Der Arbeitsspeicher reicht nicht aus, um die Datei zu laden.\n") != std::string::npos;
    EXPECT_TRUE(known) << lirktest::Visible(ending);
  }
}

const std::string kThousand = Numbered(1000, 7);

// clang-format off
const MemoryCase kMemoryCases[] = {
    {"SortLines", {{"in.txt", kThousand}}, {"-v", "in.txt", "out.txt"}, {}},
    {"JoinDeleteAndSideFiles", {{"a.txt", kThousand}, {"b.txt", "line 10001\nzz\n\nq\n"}},
     {"-v", "-j2", "-E", "-W", "-Qline 1", "a.txt", "b.txt", "out.txt"}, {}},
    {"ColumnThroughATable", {{"lirk.chr", "\x84 ae\n"}, {"in.txt", "xb\x84r\nxbad\nxbahn\n"}},
     {"-v", "-c2,0", "in.txt", "out.txt"}, {{"out.txt", "xbad\nxb\x84r\nxbahn\n"}}},
    {"IgnoreStringsFromAFile", {{"ign.txt", "a\nb\n"}, {"in.txt", "ac\nbb\n"}},
     {"-v", "-i@ign.txt", "in.txt", "out.txt"}, {{"out.txt", "bb\nac\n"}}},
    {"Records", {{"in.bin", std::string("dcbaDCBA\0\0\0\1", 12)}}, {"-v", "-Z4,4", "in.bin", "out.bin"},
     {{"out.bin", std::string("\0\0\0\1DCBAdcba", 12)}}},
    {"OverwriteInput", {{"in.txt", "b\na\n"}}, {"-v", "-o", "in.txt"}, {}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, MemoryRunsOutAt, ::testing::ValuesIn(kMemoryCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

using lirktest::TempDir;

// Memory running out on the worker threads alone, at every allocation they
// make in turn: the run ends as it would had the allocation failed on the
// program's own thread, with the memory message and status 1, the target
// as it was and no temporary file kept; or it goes on without the memory
// and writes what a run with enough writes.
struct WorkerCase {
  const char* name;
  int lines;  ///< of the input, in.txt
  std::vector<std::string> args;
  long tries;  ///< the allocations failed in turn, at most
};

void PrintTo(const WorkerCase& row, std::ostream* os) { *os << row.name; }

class MemoryRunsOutOnWorkers : public ::testing::TestWithParam<WorkerCase> {};

TEST_P(MemoryRunsOutOnWorkers, RunEndsWithTheMemoryMessage) {
  const WorkerCase& row = GetParam();
  const std::string input = Numbered(row.lines, 7);
  const std::string before = "old line\n";
  std::string expected;
  {
    TempDir dir;
    dir.Write("in.txt", input);
    dir.Write("out.txt", before);
    const lirktest::InProcessResult result = lirktest::RunInProcess(dir, row.args);
    ASSERT_EQ(result.status, 0) << lirktest::Visible(result.console);
    expected = dir.Read("out.txt");
  }
  const std::string ending = std::string(MsgOutOfMemory) + MsgEndProgram;
  long failed = 0;
  bool finished = false;
  for (long at = 0; at < row.tries && !finished; ++at) {
    TempDir dir;
    dir.Write("in.txt", input);
    dir.Write("out.txt", before);
    // Every piece of a step on threads runs on a worker: the allocations
    // counted are the same in every run.
    const lirktest::InProcessResult result = lirktest::RunInProcess(dir, row.args, -1, -1, at, true);
    const std::string where = "worker new call " + std::to_string(at);
    ASSERT_EQ(result.escaped, "") << where;
    EXPECT_EQ(lirktest::OpenTempFiles(), 0u) << where;
    EXPECT_EQ(lirktest::TemporaryFiles(dir), std::vector<std::string>{}) << where;
    finished = !result.ranOut;
    if (result.status == 0) {
      EXPECT_TRUE(dir.Read("out.txt") == expected) << where;
      continue;
    }
    ++failed;
    EXPECT_EQ(result.status, 1) << where;
    EXPECT_TRUE(result.ranOut) << where;
    const std::string& console = result.console;
    EXPECT_TRUE(console.size() >= ending.size() &&
                console.compare(console.size() - ending.size(), ending.size(), ending) == 0)
        << where << ": " << lirktest::Visible(console);
    EXPECT_EQ(dir.Read("out.txt"), before) << where;
  }
  EXPECT_GT(failed, 0) << "no run ran out of memory on a worker";
  if (row.tries > 1) {
    EXPECT_TRUE(finished) << "the worker threads never had enough";
  }
}

// clang-format off
const WorkerCase kWorkerCases[] = {
    // Parts of 12,500 lines, each read ahead on a thread while the one
    // before is sorted; two key ranges merged on two threads straight into
    // the output file, or gathered first for an append.
    {"PartsMergedIntoTheTarget", 50000, {"-v", "--parallel=2", "--memory=1M", "in.txt", "out.txt"}, 400},
    {"PartsMergedForAnAppend", 50000, {"-v", "-A", "--parallel=2", "--memory=1M", "in.txt", "out.txt"}, 400},
    // Parts of 200,000 lines, each encoded as a run on two threads.
    {"PartsEncodedOnThreads", 600000, {"-v", "--parallel=2", "--memory=16M", "in.txt", "out.txt"}, 1},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, MemoryRunsOutOnWorkers, ::testing::ValuesIn(kWorkerCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
