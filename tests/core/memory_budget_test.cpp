// The memory budget: the size texts, the option winning over the
// environment, and the default share of the memory free at start.
#include "core/memory_budget.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr std::uint64_t Physical = std::uint64_t{8} << 30;
// Memory free at start on a machine that others use too.
constexpr std::uint64_t Available = std::uint64_t{4} << 30;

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
  ASSERT_TRUE(ResolveMemoryBudget("1M", "2M", Physical, Available, &budget));
  EXPECT_EQ(budget, std::uint64_t{1} << 20);
  ASSERT_TRUE(ResolveMemoryBudget(nullptr, "2M", Physical, Available, &budget));
  EXPECT_EQ(budget, std::uint64_t{2} << 20);
  ASSERT_TRUE(ResolveMemoryBudget(nullptr, nullptr, Physical, Available, &budget));
  EXPECT_EQ(budget, Available / 100 * AvailableMemoryPercent);
  ASSERT_TRUE(ResolveMemoryBudget(nullptr, "", Physical, Available, &budget));
  EXPECT_EQ(budget, Available / 100 * AvailableMemoryPercent);
}

struct DefaultCase {
  std::uint64_t physical;
  std::uint64_t available;
  std::uint64_t budget;
};

// Three quarters of what is free at start, never more than half of the
// machine; what cannot be told leaves the other bound alone.
TEST(MemoryBudget, DefaultTakesTheFreeMemoryIntoAccount) {
  constexpr std::uint64_t G = std::uint64_t{1} << 30;
  constexpr std::uint64_t M = std::uint64_t{1} << 20;
  const auto half = [](std::uint64_t bytes) { return bytes / 100 * 50; };
  const auto threeQuarters = [](std::uint64_t bytes) { return bytes / 100 * 75; };
  const DefaultCase cases[] = {
      {8 * G, 8 * G, half(8 * G)},               // an idle machine: half of it
      {8 * G, 6 * G, half(8 * G)},               // three quarters of 6 G lie above half
      {8 * G, 4 * G, threeQuarters(4 * G)},      // others hold half of it
      {8 * G, 400 * M, threeQuarters(400 * M)},  // almost nothing is free
      {8 * G, 0, half(8 * G)},                   // no MemAvailable: half of the machine
      {0, 4 * G, threeQuarters(4 * G)},          // no physical size: the free memory alone
  };
  for (const DefaultCase& c : cases) {
    std::uint64_t budget = 0;
    ASSERT_TRUE(ResolveMemoryBudget(nullptr, nullptr, c.physical, c.available, &budget));
    EXPECT_EQ(budget, c.budget) << c.physical << " " << c.available;
  }
  std::uint64_t budget = 0;
  ASSERT_TRUE(ResolveMemoryBudget(nullptr, nullptr, 0, 0, &budget));
  EXPECT_GT(budget, std::uint64_t{1} << 60);
}

TEST(MemoryBudget, ReadsAvailableMemoryFromMeminfo) {
  EXPECT_EQ(ParseAvailableMemory("MemTotal:       16318440 kB\nMemFree:         1000000 kB\n"
                                 "MemAvailable:    8000000 kB\nBuffers:           1 kB\n"),
            std::uint64_t{8000000} << 10);
  EXPECT_EQ(ParseAvailableMemory("MemTotal:       16318440 kB\nMemFree:         1000000 kB\n"), 0u);
  EXPECT_EQ(ParseAvailableMemory("MemAvailable:   lots\n"), 0u);
  EXPECT_EQ(ParseAvailableMemory(""), 0u);
  EXPECT_GT(AvailableMemory(), 0u);
}

TEST(MemoryBudget, InvalidTextThatDecidesIsRefused) {
  std::uint64_t budget = 5;
  EXPECT_FALSE(ResolveMemoryBudget("lots", "2M", Physical, Available, &budget));
  EXPECT_FALSE(ResolveMemoryBudget(nullptr, "lots", Physical, Available, &budget));
  EXPECT_EQ(budget, 5u);
  // A valid option makes a bad environment harmless.
  EXPECT_TRUE(ResolveMemoryBudget("1M", "lots", Physical, Available, &budget));
}

TEST(MemoryBudget, PhysicalMemoryIsKnownHere) { EXPECT_GT(PhysicalMemory(), 0u); }

}  // namespace
