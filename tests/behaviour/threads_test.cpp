// Threads change nothing a user can see: a large input gives the same output
// files, console bytes (progress included) and status on all processors as
// on one, for every kind of sort, deletion and output order.
#include <gtest/gtest.h>

#include <sched.h>

#include <string>
#include <vector>

#include "support/lirk_runner.h"

namespace {

// 300,000 lines of 10 MB: words, numbers and repeats, some with trailing
// blanks, in shuffled order; large enough for every stage, from reading to
// writing, to share out.
std::string LargeInput() {
  std::string text;
  const long lines = 300000;
  for (long i = 0; i < lines; ++i) {
    const long k = (i * 7919) % lines;
    if (k % 5 == 0) {
      text += std::to_string(k % 20000) + " item\n";
    } else if (k % 7 == 0) {
      text += "Repeated line " + std::to_string(k % 300) + "  \n";
    } else {
      text += (k % 3 == 0 ? "Word" : "word") + std::to_string(k) + " of a longer line, to fill the file\n";
    }
  }
  return text;
}

std::size_t Processors() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  return sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? static_cast<std::size_t>(CPU_COUNT(&allowed)) : 1;
}

class ThreadsChangeNothing : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(ThreadsChangeNothing, OutputConsoleAndStatus) {
  if (Processors() < 2) GTEST_SKIP() << "one processor only: no threads to compare with";
  static const std::string input = LargeInput();
  ASSERT_GT(input.size(), std::size_t{8} << 20);
  std::vector<std::string> args = GetParam();
  args.push_back("in.txt");
  args.push_back("out.txt");
  lirktest::TempDir all;
  lirktest::TempDir one;
  all.Write("in.txt", input);
  one.Write("in.txt", input);
  lirktest::RunOptions single;
  single.oneProcessor = true;
  const lirktest::RunResult shared = lirktest::RunBinary(all, args);
  const lirktest::RunResult alone = lirktest::RunBinary(one, args, "", single);
  EXPECT_EQ(shared.status, alone.status);
  EXPECT_EQ(lirktest::Visible(shared.console), lirktest::Visible(alone.console));
  for (const char* name : {"out.txt", "out.txt.dbl", "out.txt.mit"}) {
    ASSERT_EQ(all.Exists(name), one.Exists(name)) << name;
    if (all.Exists(name)) {
      EXPECT_TRUE(all.Read(name) == one.Read(name)) << name;
    }
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Switches, ThreadsChangeNothing, ::testing::Values(
    std::vector<std::string>{},
    std::vector<std::string>{"-v"},
    std::vector<std::string>{"-d"},
    std::vector<std::string>{"-g"},
    std::vector<std::string>{"-v", "-c2,3"},
    std::vector<std::string>{"-v", "-b"},
    std::vector<std::string>{"-v", "-E", "-W"},
    std::vector<std::string>{"-v", "-Qitem"},
    std::vector<std::string>{"-v", "-f1000", "-l250000", "-d"},
    std::vector<std::string>{"-v", "-OD", "-t"},
    std::vector<std::string>{"-v", "-x"},
    std::vector<std::string>{"-v", "-r"}));
// clang-format on

}  // namespace

namespace {

// A thread count the user gives changes nothing either: one thread, two and
// more than most machines have give the same files, console and status, in
// memory and in runs on disk.
class ThreadCountChangesNothing : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(ThreadCountChangesNothing, OutputConsoleAndStatus) {
  static const std::string input = LargeInput();
  std::vector<lirktest::RunResult> results;
  std::vector<std::string> outputs;
  for (const char* count : {"--parallel=1", "--parallel=2", "--parallel=16"}) {
    std::vector<std::string> args = GetParam();
    args.insert(args.begin(), count);
    args.push_back("in.txt");
    args.push_back("out.txt");
    lirktest::TempDir dir;
    dir.Write("in.txt", input);
    results.push_back(lirktest::RunBinary(dir, args));
    outputs.push_back(dir.Read("out.txt"));
  }
  EXPECT_EQ(results[0].status, 0) << lirktest::Visible(results[0].console);
  for (std::size_t i = 1; i < results.size(); ++i) {
    EXPECT_EQ(results[i].status, results[0].status) << i;
    EXPECT_EQ(lirktest::Visible(results[i].console), lirktest::Visible(results[0].console)) << i;
    EXPECT_TRUE(outputs[i] == outputs[0]) << i;
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Switches, ThreadCountChangesNothing, ::testing::Values(
    std::vector<std::string>{},
    std::vector<std::string>{"-v", "-g", "-E"},
    std::vector<std::string>{"-v", "-b", "-d"},
    std::vector<std::string>{"-v", "--field=2", "-g"},
    std::vector<std::string>{"-v", "--memory=2M"},
    std::vector<std::string>{"-v", "--memory=2M", "-E", "--field=3"}));
// clang-format on

}  // namespace
