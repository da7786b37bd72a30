// The memory budget whatever the input holds: a file whose first line is
// long and whose other lines are short, lines of a megabyte, millions of
// empty lines; each run under an address-space limit a little above the
// budget, with the same files as the run in memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/lirk_runner.h"
#include "support/runs_comparison.h"

namespace {

using lirktest::Inputs;
using lirktest::OutputNames;
using lirktest::RunBinary;
using lirktest::RunIn;
using lirktest::RunOptions;
using lirktest::TempDir;

constexpr long Mebibyte = 1 << 20;
// The budget of the limited runs, and the room beyond it that the program,
// its threads and its fixed buffers may take.
constexpr long Budget = 8 * Mebibyte;
constexpr long FixedRoom = 64 * Mebibyte;

// Letters that vary, so the sort has work to do.
char Letter(std::size_t i) { return static_cast<char>('a' + (i * 7 + i / 5) % 26); }

// A first line of 70,000 bytes, then three million one-letter lines: the
// first bytes promise long lines.
std::string SkewedInput() {
  std::string bytes(70000, 'x');
  bytes += '\n';
  for (std::size_t i = 0; i < 3000000; ++i) {
    bytes += Letter(i);
    bytes += '\n';
  }
  return bytes;
}

std::string MegabyteLines() {
  std::string bytes;
  for (std::size_t i = 0; i < 20; ++i) {
    bytes.append(Mebibyte, Letter(i));
    bytes += '\n';
  }
  return bytes;
}

struct BudgetRow {
  const char* name;
  std::string (*input)();
};

void PrintTo(const BudgetRow& row, std::ostream* os) { *os << row.name; }

class BudgetHolds : public ::testing::TestWithParam<BudgetRow> {};

TEST_P(BudgetHolds, UnderAnAddressSpaceLimitAsInMemory) {
  const Inputs inputs = {{"in.txt", GetParam().input()}};
  const lirktest::Outcome memory = RunIn({"-v"}, inputs, "");
  ASSERT_EQ(memory.result.status, 0);
  TempDir dir;
  dir.Write("in.txt", inputs[0].second);
  RunOptions options;
  options.closedInput = true;
  // The address sanitizer needs far more address space than the limit
  // leaves: its builds compare the files alone.
#if !defined(__SANITIZE_ADDRESS__)
  options.addressSpaceLimit = Budget + FixedRoom;
#endif
  const lirktest::RunResult limited =
      RunBinary(dir, {"-v", "--memory=" + std::to_string(Budget), "in.txt", "out.txt"}, "", options);
  EXPECT_EQ(limited.status, 0) << limited.console;
  EXPECT_EQ(limited.console, memory.result.console);
  for (std::size_t i = 0; i < memory.files.size(); ++i) {
    const std::string name = OutputNames[i];
    EXPECT_TRUE((dir.Exists(name) ? dir.Read(name) : lirktest::kAbsent) == memory.files[i]) << name << " differs";
  }
}

const BudgetRow BudgetRows[] = {
    {"LongFirstLineThenShortLines", SkewedInput},
    {"LinesOfAMegabyte", MegabyteLines},
    {"TenMillionEmptyLines", [] { return std::string(10000000, '\n'); }},
};

INSTANTIATE_TEST_SUITE_P(Inputs, BudgetHolds, ::testing::ValuesIn(BudgetRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
