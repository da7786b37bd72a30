#include "sort/presorted.h"

#include <cstring>

#include "sort/key_cache.h"

namespace {

// A sorted block reports progress in steps of this many lines while it is checked.
constexpr std::size_t ScanChunk = 4096;

}  // namespace

int TextOrder(const RunSettings& settings, const PassRules& rules, const LineNode* x, const LineNode* y) {
  if (rules.numeric) return NumericOrder(settings, x, y);
  if (rules.fold || rules.records) return LineOrder(settings, x, y);
  const int order = rules.limit == NoLimit ? std::strcmp(x->key, y->key) : std::strncmp(x->key, y->key, rules.limit);
  if (order != 0) return order < 0 ? -1 : 1;
  return rules.tie > 0 ? PassTieCompare(rules, x, y) : 0;
}

namespace {

// The sign of strcmp of two whole plain keys, read eight bytes at a time:
// the first byte that differs or ends x decides.
inline int WordOrder(const LineNode* x, const LineNode* y) {
  const auto* kx = reinterpret_cast<const unsigned char*>(x->key);
  const auto* ky = reinterpret_cast<const unsigned char*>(y->key);
  for (std::size_t at = 0;; at += PrefixBytes) {
    const std::uint64_t wx = LoadWord(kx + at);
    const std::uint64_t wy = LoadWord(ky + at);
    const std::uint64_t stops = (wx ^ wy) | ZeroBytes(wx);
    if (stops != 0) {
      const unsigned shift = static_cast<unsigned>(__builtin_ctzll(stops)) & ~7u;
      return static_cast<int>((wx >> shift) & 0xff) - static_cast<int>((wy >> shift) & 0xff);
    }
  }
}

// Walks the block from head while it keeps one direction, one comparison a
// line, and counts the lines it passes (at most most). A block in ascending
// order reports its progress as it is walked.
template <typename Order>
Presorted CheckPresortedBy(BlockPass& pass, const LineNode* head, const LineNode* end, std::size_t most,
                           std::size_t* walked, bool* equalSeen, Order order) {
  bool equal = false;
  bool rose = false;  // a line sorted after the one before it
  std::size_t count = 1;
  std::size_t counted = 0;
  const LineNode* line = head;
  Presorted shape = Presorted::Ascending;
  for (; count < most; ++count) {
    const LineNode* next = line->next;
    if (next == end || next == nullptr) break;
    const int sign = order(line, next);
    if (sign > 0) {
      shape = rose ? Presorted::Mixed : Presorted::Descending;
      break;
    }
    rose |= sign < 0;
    equal |= sign == 0;
    if (count - counted >= ScanChunk) {
      Placed(pass, static_cast<std::int64_t>(count - counted));
      counted = count;
    }
    line = next;
  }
  if (shape == Presorted::Descending) {
    // Every line so far equalled the first: the block may still descend.
    for (line = line->next, ++count; count < most; ++count) {
      const LineNode* next = line->next;
      if (next == end || next == nullptr) break;
      const int sign = order(line, next);
      if (sign < 0) {
        shape = Presorted::Mixed;
        break;
      }
      equal |= sign == 0;
      line = next;
    }
  }
  *walked = count;
  *equalSeen = equal;
  return shape;
}

}  // namespace

Presorted CheckPresorted(const RunSettings& settings, BlockPass& pass, const LineNode* head, const LineNode* end,
                         std::size_t most, std::size_t* walked, bool* equalSeen) {
  // Whole keys of plain bytes, the common case, are compared a word at a
  // time, or by the library where words are not little-endian.
  const PassRules& rules = pass.rules;
  if (!rules.numeric && !rules.fold && rules.limit == NoLimit && rules.tie == 0 && !rules.records) {
    if (rules.words) return CheckPresortedBy(pass, head, end, most, walked, equalSeen, WordOrder);
    return CheckPresortedBy(pass, head, end, most, walked, equalSeen,
                            [](const LineNode* x, const LineNode* y) { return std::strcmp(x->key, y->key); });
  }
  return CheckPresortedBy(
      pass, head, end, most, walked, equalSeen,
      [&settings, &rules](const LineNode* x, const LineNode* y) { return TextOrder(settings, rules, x, y); });
}

void ReverseBlock(LineList& list, LineNode* before, LineNode* end, LineNode* head) {
  LineNode* last = head;
  for (LineNode* line = head; line != end;) {
    LineNode* following = line->next;
    line->next = line->prev;
    line->prev = following;
    last = line;
    line = following;
  }
  LinkBetween(list, before, end, last, head);
}

void ReverseKeepingTies(const RunSettings& settings, const PassRules& rules, LineList& list, LineNode* before,
                        LineNode* end, LineNode* head) {
  LineNode* reversed = end;
  LineNode* runStart = head;
  for (LineNode* line = head; line != end;) {
    LineNode* following = line->next;
    if (following == end || TextOrder(settings, rules, line, following) != 0) {
      // The run from runStart to line goes in front of the runs after it.
      line->next = reversed;
      reversed = runStart;
      runStart = following;
    }
    line = following;
  }
  LineNode* prev = before;
  for (LineNode* line = reversed; line != end; line = line->next) {
    line->prev = prev;
    prev = line;
  }
  LinkBetween(list, before, end, reversed, prev);
}
