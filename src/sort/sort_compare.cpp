#include "sort/sort_compare.h"

#include <climits>
#include <cstring>

#include "core/line_store.h"
#include "core/settings.h"

std::size_t LimitedLength(const RunSettings& settings) {
  return settings.sortLength < 0 ? NoLimit : static_cast<std::size_t>(settings.sortLength);
}

int CompareBytes(const char* a, std::size_t roomA, const char* b, std::size_t roomB, std::size_t limit, bool fold) {
  const auto* x = reinterpret_cast<const unsigned char*>(a);
  const auto* y = reinterpret_cast<const unsigned char*>(b);
  for (std::size_t i = 0; i < limit; ++i) {
    unsigned cx = i < roomA ? x[i] : 0;
    unsigned cy = i < roomB ? y[i] : 0;
    if (fold) {
      cx = FoldCase(cx);
      cy = FoldCase(cy);
    }
    if (cx != cy) return cx < cy ? -1 : 1;
    if (cx == 0) return 0;
  }
  return 0;
}

namespace {

int CompareKeys(const RunSettings& settings, const LineNode* a, const LineNode* b, std::size_t limit) {
  // Whole keys of lines, compared as bytes, are what strcmp compares: its
  // own loop is many times faster than one of bytes.
  if (limit == NoLimit && !settings.Has(IgnoreCase | FixedRecords)) {
    const int order = std::strcmp(a->key, b->key);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
  }
  return CompareBytes(a->key, KeyRoom(settings, a, a->key), b->key, KeyRoom(settings, b, b->key), limit,
                      settings.Has(IgnoreCase));
}

}  // namespace

int LimitedCompare(const RunSettings& settings, const LineNode* a, const LineNode* b) {
  return CompareKeys(settings, a, b, LimitedLength(settings));
}

int WholeCompare(const RunSettings& settings, const LineNode* a, const LineNode* b) {
  return CompareKeys(settings, a, b, NoLimit);
}

int TieCompare(const RunSettings& settings, const LineNode* a, const LineNode* b) {
  return CompareBytes(a->text, KeyRoom(settings, a, a->text), b->text, KeyRoom(settings, b, b->text),
                      TieLength(settings), settings.Has(IgnoreCase));
}

int LimitedLineOrder(const RunSettings& settings, const LineNode* a, const LineNode* b) {
  const int order = LimitedCompare(settings, a, b);
  if (order != 0 || TieLength(settings) == 0) return order;
  return TieCompare(settings, a, b);
}

namespace {

// The number at the start of key; at(i) gives byte i of the key, 0 behind it.
template <typename At>
KeyNumber ParseKeyNumber(At at) {
  std::size_t i = 0;
  while (at(i) == ' ' || (at(i) >= '\t' && at(i) <= '\r')) ++i;
  bool negative = false;
  if (at(i) == '+' || at(i) == '-') {
    negative = at(i) == '-';
    ++i;
  }
  const std::size_t digitsFrom = i;
  // The magnitude stops growing once it is past the 32-bit range: the value
  // is held there, however many digits follow.
  std::uint64_t magnitude = 0;
  while (at(i) >= '0' && at(i) <= '9') {
    if (magnitude <= UINT32_MAX) magnitude = magnitude * 10 + (at(i) - '0');
    ++i;
  }
  KeyNumber number{0, digitsFrom, 0, false};
  if (i == digitsFrom) return number;
  if (negative) {
    number.value =
        magnitude > 2147483648ull ? INT32_MIN : static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude));
  } else {
    number.value = magnitude > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(magnitude);
  }
  number.restFrom = i;
  number.holdsNumber = number.value != 0 || at(0) == '0';
  return number;
}

}  // namespace

KeyNumber ReadKeyNumber(const RunSettings& settings, const LineNode* node) {
  const auto* key = reinterpret_cast<const unsigned char*>(node->key);
  // A key of line mode ends at its NUL, which no rule reads past.
  if (!settings.Has(FixedRecords)) return ParseKeyNumber([key](std::size_t i) -> unsigned { return key[i]; });
  const std::size_t room = KeyRoom(settings, node, node->key);
  return ParseKeyNumber([key, room](std::size_t i) -> unsigned { return i < room ? key[i] : 0u; });
}

int CompareHeldNumbers(const LineNode* a, const KeyNumber& x, const LineNode* b, const KeyNumber& y) {
  // Both have the same sign here: leading zeros aside, more digits make the
  // greater magnitude, and digits of the same count compare as bytes.
  auto significant = [](const LineNode* node, const KeyNumber& number) {
    std::size_t from = number.digitsFrom;
    while (from + 1 < number.restFrom && node->key[from] == '0') ++from;
    return from;
  };
  const std::size_t fromA = significant(a, x);
  const std::size_t fromB = significant(b, y);
  const std::size_t digitsA = x.restFrom - fromA;
  const std::size_t digitsB = y.restFrom - fromB;
  int order = 0;
  if (digitsA != digitsB) {
    order = digitsA < digitsB ? -1 : 1;
  } else {
    order = std::memcmp(a->key + fromA, b->key + fromB, digitsA);
    order = order < 0 ? -1 : (order > 0 ? 1 : 0);
  }
  return x.value < 0 ? -order : order;
}

int NumericOrder(const RunSettings& settings, const LineNode* a, const LineNode* b) {
  const KeyNumber x = ReadKeyNumber(settings, a);
  const KeyNumber y = ReadKeyNumber(settings, b);
  // Holding a number at a limit keeps the order of different values.
  if (x.value != y.value) return x.value < y.value ? -1 : 1;
  if (HeldAtLimit(x.value)) {
    const int order = CompareHeldNumbers(a, x, b, y);
    if (order != 0) return order;
  }
  const char* restA = a->key + x.restFrom;
  const char* restB = b->key + y.restFrom;
  return CompareBytes(restA, KeyRoom(settings, a, restA), restB, KeyRoom(settings, b, restB), NoLimit,
                      settings.Has(IgnoreCase));
}
