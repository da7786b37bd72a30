/*
 * Turns the text behind a switch into numbers, pairs and bounded copies without reporting errors:
 * bad or oversized input becomes 0, a saturated number or a cut text.
 */
#include "cli/switch_values.h"

#include <cstdio>
#include <cstring>
#include <limits>

#include "core/settings.h"

std::int32_t ReadNumber(const char* text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  const bool negative = *p == '-';
  // Only one sign is skipped, so "+-5" stops at the minus and gives 0.
  if (*p == '-' || *p == '+') ++p;
  // Digits past the 32-bit range no longer change the saturated value.
  constexpr std::int64_t Limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t magnitude = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    // The check comes before the multiplication, so magnitude stays below ten times Limit and
    // cannot overflow 64 bits.
    if (magnitude < Limit) magnitude = magnitude * 10 + (*p - '0');
  }
  if (negative) return static_cast<std::int32_t>(-(magnitude < Limit ? magnitude : Limit));
  return static_cast<std::int32_t>(magnitude < Limit ? magnitude : Limit - 1);
}

ValuePair SplitValuePair(const char* value) {
  ValuePair pair;
  const char* comma = std::strchr(value, ',');
  const std::size_t firstLength = comma != nullptr ? static_cast<std::size_t>(comma - value) : std::strlen(value);
  const std::size_t kept = firstLength < PairFieldCapacity - 1 ? firstLength : PairFieldCapacity - 1;
  std::memcpy(pair.first, value, kept);
  pair.first[kept] = '\0';
  // Later commas stay in the second field: "1,2,3" gives "1" and "2,3", which ReadNumber reads as
  // 2.
  CopyCut(pair.second, PairFieldCapacity, comma != nullptr ? comma + 1 : "");
  return pair;
}

void CopyCut(char* buffer, int capacity, const char* text) {
  // The "%s" keeps percent signs in text literal; the result ends in NUL for any capacity of at
  // least 1.
  std::snprintf(buffer, static_cast<std::size_t>(capacity), "%s", text);
}

bool SwitchesAreOpen(const RunSettings& settings) { return settings.Has(SwitchesOpen); }
