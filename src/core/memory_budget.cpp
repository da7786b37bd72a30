/*
 * Works out how many bytes a run may hold. ResolveMemoryBudget picks the text that decides, and
 * ParseMemorySize turns it into bytes, writing its result only on success. Without a text, the
 * physical size passed in sets the budget.
 */
#include "core/memory_budget.h"

#include <unistd.h>

namespace {

constexpr std::uint64_t MaxMemorySize = std::uint64_t{1} << 62;

}  // namespace

std::uint64_t PhysicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

bool ParseMemorySize(const char* text, std::uint64_t physical, std::uint64_t* size) {
  if (text == nullptr || *text < '0' || *text > '9') return false;
  std::uint64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + static_cast<std::uint64_t>(*text - '0');
    if (value > MaxMemorySize) return false;
  }
  std::uint64_t result = value;
  switch (*text) {
    case '\0':
      break;
    case 'k':
    case 'K':
      // The limit is shifted instead of the value, so no bits are lost: 2^52 with K gives exactly
      // 2^62 and still passes.
      if (value > (MaxMemorySize >> 10)) return false;
      result = value << 10;
      break;
    case 'm':
    case 'M':
      if (value > (MaxMemorySize >> 20)) return false;
      result = value << 20;
      break;
    case 'g':
    case 'G':
      if (value > (MaxMemorySize >> 30)) return false;
      result = value << 30;
      break;
    case '%':
      if (value > 100 || physical == 0) return false;
      // Dividing first keeps the product from overflowing but rounds down: 50% of 1050 gives 500,
      // and below 100 bytes the result is 0, refused further down.
      result = physical / 100 * value;
      break;
    default:
      return false;
  }
  // Refuses anything behind the suffix, such as "4KB".
  if (*text != '\0' && text[1] != '\0') return false;
  if (result == 0 || result > MaxMemorySize) return false;
  *size = result;
  return true;
}

bool ResolveMemoryBudget(const char* option, const char* environment, std::uint64_t physical, std::uint64_t* budget) {
  // An empty variable counts as unset, as a shell's "LIRK_MEMORY=" means.
  if (environment != nullptr && environment[0] == '\0') environment = nullptr;
  const char* given = option != nullptr ? option : environment;
  // A malformed option fails here; the environment is not tried instead.
  if (given != nullptr) return ParseMemorySize(given, physical, budget);
  *budget = physical == 0 ? MaxMemorySize : physical / 100 * DefaultMemoryPercent;
  return true;
}
