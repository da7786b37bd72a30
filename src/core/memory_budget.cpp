/*
 * Settles how many bytes a run may hold: ResolveMemoryBudget passes a given text to
 * ParseMemorySize, or else works out a share from the physical and available figures handed in.
 * PhysicalMemory and AvailableMemory get such figures from the system, with 0 for unknown, which
 * sets no bound on the share.
 */
#include "core/memory_budget.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::uint64_t MaxMemorySize = std::uint64_t{1} << 62;

}  // namespace

std::uint64_t PhysicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

std::uint64_t ParseAvailableMemory(const char* meminfo) {
  static constexpr char Field[] = "MemAvailable";
  constexpr std::size_t FieldLength = sizeof Field - 1;
  for (const char* line = meminfo; line != nullptr && *line != '\0';) {
    // The colon check keeps a longer field name with the same beginning from matching.
    if (std::strncmp(line, Field, FieldLength) == 0 && line[FieldLength] == ':') {
      const char* number = line + FieldLength + 1;
      char* end = nullptr;
      const unsigned long long kibibytes = std::strtoull(number, &end, 10);
      // strtoull skips the padding and stops at the unit; a number too large for it comes back as
      // ULLONG_MAX, which the limit turns into 0. 2048 gives 2097152 bytes.
      if (end == number || kibibytes > (MaxMemorySize >> 10)) return 0;
      return static_cast<std::uint64_t>(kibibytes) << 10;
    }
    line = std::strchr(line, '\n');
    if (line != nullptr) ++line;
  }
  return 0;
}

std::uint64_t AvailableMemory() {
  std::FILE* file = std::fopen("/proc/meminfo", "r");
  if (file == nullptr) return 0;
  // MemAvailable stands in the first few lines of the file.
  char text[4096];
  const std::size_t got = std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  // fread adds no NUL, so one byte of text was kept back for it.
  text[got] = '\0';
  return ParseAvailableMemory(text);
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
      // Comparing with the limit shifted down keeps the shift from losing high bits; for G the
      // largest value is 2^32.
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
      // Dividing first keeps the product no larger than physical, at the cost of rounding down:
      // 50% of 1050 gives 500.
      result = physical / 100 * value;
      break;
    default:
      return false;
  }
  // Nothing may follow the suffix, so "4KB" fails; at the NUL itself text[1] is not read.
  if (*text != '\0' && text[1] != '\0') return false;
  if (result == 0 || result > MaxMemorySize) return false;
  *size = result;
  return true;
}

bool ResolveMemoryBudget(const char* option, const char* environment, std::uint64_t physical, std::uint64_t available,
                         std::uint64_t* budget) {
  // An empty variable counts as unset, as a shell's "LIRK_MEMORY=" means.
  if (environment != nullptr && environment[0] == '\0') environment = nullptr;
  // An option that is present but empty still wins, and then fails to parse.
  const char* given = option != nullptr ? option : environment;
  if (given != nullptr) return ParseMemorySize(given, physical, budget);
  std::uint64_t share = physical == 0 ? MaxMemorySize : physical / 100 * DefaultMemoryPercent;
  // With 16000 physical and 8000 available, half is 8000 and three quarters is 6000, so the share
  // is 6000.
  if (available != 0) share = std::min(share, available / 100 * AvailableMemoryPercent);
  // A budget of nothing would let no part hold a line.
  *budget = std::max<std::uint64_t>(share, 1);
  return true;
}
