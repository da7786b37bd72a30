// Every signal that ends a run while it writes over its input leaves the
// input as it was (or wholly replaced) and no temporary file, and the run
// ends as that signal ends a process: killed by it, not with a status.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/lirk_runner.h"

namespace {

namespace fs = std::filesystem;
using lirktest::TempDir;

// Numbered lines in shuffled order, a few megabytes, and the same sorted.
struct Input {
  std::string unsorted;
  std::string sorted;
};

const Input& SomeMegabytes() {
  static const Input input = [] {
    constexpr long kLines = 400000;
    std::vector<std::string> texts;
    for (long i = 0; i < kLines; ++i) texts.push_back("line " + std::to_string((i * 7919) % kLines + 1000000));
    Input made;
    for (const std::string& text : texts) made.unsorted += text + "\n";
    std::sort(texts.begin(), texts.end());
    for (const std::string& text : texts) made.sorted += text + "\n";
    return made;
  }();
  return input;
}

// Waits until the temporary file of the write over the input exists; false
// when the run ended first.
bool WaitForTheTemporaryFile(const TempDir& dir, lirktest::LirkProcess& lirk) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    if (!lirktest::TemporaryFiles(dir).empty()) return true;
    if (!lirk.Running()) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  return false;
}

struct SignalCase {
  const char* name;
  int signal;
};

void PrintTo(const SignalCase& row, std::ostream* os) { *os << row.name; }

class SignalWhileWriting : public ::testing::TestWithParam<SignalCase> {};

// Sent once the temporary file exists, after a few delays: every outcome is
// checked, and at least one signal must have come while the write was under
// way. A run that ended before its signal came has replaced the input whole.
TEST_P(SignalWhileWriting, InputKeptAndNoTemporaryFile) {
  const SignalCase& row = GetParam();
  const Input& input = SomeMegabytes();
  int caught = 0;
  for (const int delayUs : {0, 500, 2000}) {
    TempDir dir;
    dir.Write("in.txt", input.unsorted);
    lirktest::LirkProcess lirk(dir, {"-v", "-o", "in.txt"});
    const bool writing = WaitForTheTemporaryFile(dir, lirk);
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
    lirk.Signal(row.signal);
    const int status = lirk.Wait(60000);
    const std::string after = dir.Read("in.txt");
    EXPECT_TRUE(after == input.unsorted || after == input.sorted)
        << "after " << delayUs << " us: " << after.size() << " of " << input.unsorted.size() << " bytes";
    EXPECT_EQ(lirktest::TemporaryFiles(dir), std::vector<std::string>{}) << "after " << delayUs << " us";
    if (lirk.EndSignal() != 0) {
      EXPECT_EQ(lirk.EndSignal(), row.signal) << "after " << delayUs << " us";
      EXPECT_TRUE(after == input.unsorted) << "after " << delayUs << " us: killed, yet replaced";
      if (writing) ++caught;
    } else {
      EXPECT_EQ(status, 0) << "after " << delayUs << " us";
      EXPECT_TRUE(after == input.sorted) << "after " << delayUs << " us";
    }
  }
  EXPECT_GT(caught, 0);
}

// clang-format off
const SignalCase kSignalCases[] = {
    {"Terminate", SIGTERM},
    {"HangUp", SIGHUP},
    {"FileSizeLimit", SIGXFSZ},
    {"Quit", SIGQUIT},
    {"BrokenPipe", SIGPIPE},
    {"CpuTimeLimit", SIGXCPU},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, SignalWhileWriting, ::testing::ValuesIn(kSignalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A file size limit reached while writing, with the signal it raises left
// as a shell leaves it: the run is killed by it, the input keeps every byte
// and the temporary file is gone.
TEST(LimitWhileWriting, FileSizeLimitReachedKillsTheRun) {
  TempDir dir;
  const Input& input = SomeMegabytes();
  dir.Write("in.txt", input.unsorted);
  lirktest::RunOptions options;
  options.fileSizeLimit = 1 << 20;
  options.fileSizeSignal = true;
  const lirktest::RunResult result = lirktest::RunBinary(dir, {"-v", "-o", "in.txt"}, "", options);
  EXPECT_EQ(result.signal, SIGXFSZ);
  EXPECT_TRUE(dir.Read("in.txt") == input.unsorted) << "the input was changed";
  EXPECT_EQ(lirktest::TemporaryFiles(dir), std::vector<std::string>{});
}

}  // namespace
