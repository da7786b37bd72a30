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
