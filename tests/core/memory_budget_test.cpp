// The memory budget: the size texts, the option winning over the
// environment, and the default share of physical memory.
#include "core/memory_budget.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// A fixed 8 GiB keeps the results independent of the machine. The shift is done in 64 bits because
// 2 to the power of 33 does not fit an int.
constexpr std::uint64_t Physical = std::uint64_t{8} << 30;

struct SizeCase {
  const char* text;
  bool valid;
  std::uint64_t size;
};

// Shares divide first and multiply after: 25% is 85899345 * 25 = 2147483625, a little under 2 GiB.
// Of the two long numbers, the first exceeds 64 bits by itself, the second only once G multiplies
// it.
TEST(MemoryBudget, ReadsSizesWithSuffixesAndShares) {
  const SizeCase cases[] = {
      {"1000", true, 1000},
      {"64K", true, 64 << 10},
      {"64k", true, 64 << 10},
      {"256M", true, std::uint64_t{256} << 20},
      {"3G", true, std::uint64_t{3} << 30},
      {"25%", true, Physical / 100 * 25},
      {"100%", true, Physical / 100 * 100},
      {"0", false, 0},
      {"0M", false, 0},
      {"101%", false, 0},
      {"", false, 0},
      {"M", false, 0},
      {"12MB", false, 0},
      {"-5M", false, 0},
      {" 5M", false, 0},
      {"5T", false, 0},
      {"99999999999999999999", false, 0},
      {"99999999999G", false, 0},
  };
  for (const SizeCase& c : cases) {
    // No row expects 7, so a call that returns true without storing a size is noticed.
    std::uint64_t size = 7;
    EXPECT_EQ(ParseMemorySize(c.text, Physical, &size), c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(size, c.size) << c.text;
    }
  }
}

// A physical size of 0 leaves a percentage nothing to be a share of, so it is refused rather than
// read as 0 bytes.
TEST(MemoryBudget, ShareNeedsPhysicalMemory) {
  std::uint64_t size = 0;
  EXPECT_FALSE(ParseMemorySize("10%", 0, &size));
}

TEST(MemoryBudget, OptionWinsOverEnvironmentOverDefault) {
  std::uint64_t budget = 0;
  ASSERT_TRUE(ResolveMemoryBudget("1M", "2M", Physical, &budget));
  EXPECT_EQ(budget, std::uint64_t{1} << 20);
  ASSERT_TRUE(ResolveMemoryBudget(nullptr, "2M", Physical, &budget));
  EXPECT_EQ(budget, std::uint64_t{2} << 20);
  ASSERT_TRUE(ResolveMemoryBudget(nullptr, nullptr, Physical, &budget));
  EXPECT_EQ(budget, Physical / 100 * DefaultMemoryPercent);
  ASSERT_TRUE(ResolveMemoryBudget(nullptr, "", Physical, &budget));
  EXPECT_EQ(budget, Physical / 100 * DefaultMemoryPercent);
}

// A bad option is not passed over in favour of the valid "2M" behind it, and a refusal leaves the
// caller's value, here 5, as it was.
TEST(MemoryBudget, InvalidTextThatDecidesIsRefused) {
  std::uint64_t budget = 5;
  EXPECT_FALSE(ResolveMemoryBudget("lots", "2M", Physical, &budget));
  EXPECT_FALSE(ResolveMemoryBudget(nullptr, "lots", Physical, &budget));
  EXPECT_EQ(budget, 5u);
  // A valid option makes a bad environment harmless.
  EXPECT_TRUE(ResolveMemoryBudget("1M", "lots", Physical, &budget));
}

TEST(MemoryBudget, PhysicalMemoryIsKnownHere) { EXPECT_GT(PhysicalMemory(), 0u); }

}  // namespace
