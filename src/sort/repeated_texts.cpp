#include "sort/repeated_texts.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include "core/settings.h"
#include "sort/line_key.h"
#include "sort/sort_compare.h"

// A stable sort keeps lines of equal keys in their input order, so where keys
// are equal for different texts (a collation rewrite, folded letters, a
// column, a key behind a pattern, a number written two ways) identical lines
// need not be neighbours. One walk finds the runs of equal keys; a run of
// three or more lines is regrouped by text through a hash table of its own
// size, so each run costs time in proportion to its lines and bytes.

namespace {

// Runs up to this many lines compare each text with the texts seen before it
// in the run; larger ones look them up in a hash table.
constexpr std::size_t ScanLimit = 8;
constexpr std::uint32_t NoGroup = UINT32_MAX;

std::string_view TextOf(const LineNode* line) { return {line->text, TextLength(line)}; }

// Scratch kept between runs: grows to the largest run, never shrinks.
struct Scratch {
  std::vector<LineNode*> lines;
  std::vector<std::uint32_t> groupOf;  // per line: its text's group, numbered by first appearance
  std::vector<std::uint32_t> slots;    // hash table: the first line of each group
  std::vector<std::uint32_t> starts;   // per group: where its lines begin in the new order
  std::vector<LineNode*> ordered;      // the run in its new order
};

// Numbers the texts of the run by their first appearance; returns how many there are.
std::uint32_t NumberTexts(Scratch& s) {
  const std::size_t n = s.lines.size();
  s.groupOf.assign(n, 0);
  std::uint32_t groups = 0;
  if (n <= ScanLimit) {
    std::uint32_t first[ScanLimit];
    for (std::size_t i = 0; i < n; ++i) {
      std::uint32_t g = 0;
      while (g < groups && TextOf(s.lines[first[g]]) != TextOf(s.lines[i])) ++g;
      if (g == groups) first[groups++] = static_cast<std::uint32_t>(i);
      s.groupOf[i] = g;
    }
    return groups;
  }
  std::size_t size = 16;
  while (size < 2 * n) size *= 2;
  s.slots.assign(size, NoGroup);
  const std::hash<std::string_view> hash;
  for (std::size_t i = 0; i < n; ++i) {
    const std::string_view text = TextOf(s.lines[i]);
    std::size_t at = hash(text) & (size - 1);
    while (s.slots[at] != NoGroup && TextOf(s.lines[s.slots[at]]) != text) at = (at + 1) & (size - 1);
    if (s.slots[at] == NoGroup) {
      s.slots[at] = static_cast<std::uint32_t>(i);
      s.groupOf[i] = groups++;
    } else {
      s.groupOf[i] = s.groupOf[s.slots[at]];
    }
  }
  return groups;
}

// Relinks the run held in s.lines, between before and end, grouped by text.
void Regroup(Scratch& s, LineNode* before, LineNode* end) {
  const std::uint32_t groups = NumberTexts(s);
  const std::size_t n = s.lines.size();
  if (groups == n || groups == 1) return;
  // A counting sort by group keeps the order of the lines within each group.
  s.starts.assign(groups + 1, 0);
  for (std::size_t i = 0; i < n; ++i) ++s.starts[s.groupOf[i] + 1];
  for (std::uint32_t g = 0; g < groups; ++g) s.starts[g + 1] += s.starts[g];
  std::vector<LineNode*>& ordered = s.ordered;
  ordered.resize(n);
  for (std::size_t i = 0; i < n; ++i) ordered[s.starts[s.groupOf[i]]++] = s.lines[i];
  for (std::size_t i = 0; i < n; ++i) {
    ordered[i]->prev = i > 0 ? ordered[i - 1] : before;
    ordered[i]->next = i + 1 < n ? ordered[i + 1] : end;
  }
  LinkBetween(before, end, ordered.front(), ordered.back());
}

}  // namespace

void GatherRepeatedTexts(LineNode* before, LineNode* end, LineOrderRule order) {
  LineNode* line = before != nullptr ? before->next : Lines.first;
  if (line == nullptr || line == end) return;
  // Where the key is the whole text as it is, equal keys are equal texts:
  // two such neighbours need no comparison, and a run of them needs nothing.
  const bool plainKeys = HasFlag(WholeLineKey) && !HasFlag(IgnoreCase) && order != NumericOrder;
  auto plain = [plainKeys](const LineNode* node) { return plainKeys && node->key == node->text; };
  Scratch scratch;
  scratch.lines.push_back(line);
  for (LineNode* next = line->next;; next = next->next) {
    const bool ends = next == end || next == nullptr;
    const LineNode* previous = scratch.lines.back();
    // A plain line alone in its run and a plain successor need no comparison:
    // the successor starts the next run, whose first text stays first, so
    // two equal texts stay neighbours.
    const bool alone = !ends && scratch.lines.size() == 1 && plain(previous) && plain(next);
    const bool joins = !ends && !alone && order(previous, next) == 0;
    if (joins) {
      scratch.lines.push_back(next);
      continue;
    }
    if (scratch.lines.size() > 2) {
      LineNode* runBefore = scratch.lines.front()->prev;
      Regroup(scratch, runBefore, next);
    }
    if (ends) return;
    scratch.lines.clear();
    scratch.lines.push_back(next);
  }
}
