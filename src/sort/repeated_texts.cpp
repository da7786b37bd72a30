#include "sort/repeated_texts.h"

#include <algorithm>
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
// column, a key behind a pattern, a number written two ways) repeated lines
// need not be neighbours. One walk finds the runs of equal keys; a run of
// three or more lines is regrouped by the repeat test through a hash table
// of its own size, so each run costs time in proportion to its lines and
// bytes. With folded letters, lines that differ only in the case of A to Z
// are repeats and go together, whatever lies between them in the run.

namespace {

// Runs up to this many lines compare each text with the texts seen before it
// in the run; larger ones look them up in a hash table.
constexpr std::size_t ScanLimit = 8;
constexpr std::uint32_t NoGroup = UINT32_MAX;

std::string_view TextOf(const RunSettings& settings, const LineNode* line) {
  return {line->text, TextLength(settings, line)};
}

// Neighbours are compared as texts without measuring them first.
bool SameText(const RunSettings& settings, const LineNode* a, const LineNode* b) {
  if (settings.Has(FixedRecords)) return std::memcmp(a->text, b->text, TextLength(settings, a)) == 0;
  return std::strcmp(a->text, b->text) == 0;
}

// Scratch kept between runs: grows to the largest run, never shrinks.
struct Scratch {
  std::vector<LineNode*> lines;
  std::vector<std::uint32_t> groupOf;  // per line: its text's group, numbered by first appearance
  std::vector<std::uint32_t> slots;    // hash table: the first line of each group
  std::vector<std::uint32_t> starts;   // per group: where its lines begin in the new order
  std::vector<LineNode*> ordered;      // the run in its new order
};

// Numbers the texts of the run by their first appearance; returns how many there are.
std::uint32_t NumberTexts(const RunSettings& settings, Scratch& s) {
  const std::size_t n = s.lines.size();
  s.groupOf.assign(n, 0);
  std::uint32_t groups = 0;
  if (n <= ScanLimit) {
    std::uint32_t first[ScanLimit];
    for (std::size_t i = 0; i < n; ++i) {
      std::uint32_t g = 0;
      while (g < groups && !TextsRepeat(settings, TextOf(settings, s.lines[first[g]]), TextOf(settings, s.lines[i])))
        ++g;
      if (g == groups) first[groups++] = static_cast<std::uint32_t>(i);
      s.groupOf[i] = g;
    }
    return groups;
  }
  std::size_t size = 16;
  while (size < 2 * n) size *= 2;
  s.slots.assign(size, NoGroup);
  for (std::size_t i = 0; i < n; ++i) {
    const std::string_view text = TextOf(settings, s.lines[i]);
    std::size_t at = RepeatTextHash(settings, text) & (size - 1);
    while (s.slots[at] != NoGroup && !TextsRepeat(settings, TextOf(settings, s.lines[s.slots[at]]), text))
      at = (at + 1) & (size - 1);
    if (s.slots[at] == NoGroup) {
      s.slots[at] = static_cast<std::uint32_t>(i);
      s.groupOf[i] = groups++;
    } else {
      s.groupOf[i] = s.groupOf[s.slots[at]];
    }
  }
  return groups;
}

// Relinks the run held in s.lines, between before and end, grouped by text;
// the block's slots from first on take the new order when it describes the list.
void Regroup(const RunSettings& settings, RunData& run, Scratch& s, LineNode* before, LineNode* end, BlockOrder* block,
             std::size_t first) {
  const std::uint32_t groups = NumberTexts(settings, s);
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
  LinkBetween(run.lines, before, end, ordered.front(), ordered.back());
  if (block != nullptr) {
    for (std::size_t i = 0; i < n; ++i) block->Put(run.store, first + i, ordered[i]);
  }
}

// Walks the list alongside the block's order while the two agree, asking for
// nodes and keys ahead: a sorted list lies all over memory.
constexpr std::size_t NodeAhead = 16;
constexpr std::size_t KeyAhead = 8;

struct Follower {
  BlockOrder* block;
  std::size_t position = 0;

  // Called with the k-th line of the walk; false once the order no longer describes the list.
  void At(const LineNode* line) {
    if (block == nullptr) return;
    if (position >= block->Count() || block->At(position) != line) {
      block = nullptr;
      return;
    }
    if (position + NodeAhead < block->Count()) Prefetch(block->At(position + NodeAhead));
    if (position + KeyAhead < block->Count()) Prefetch(block->At(position + KeyAhead)->key);
    ++position;
  }
};

}  // namespace

bool TextsRepeat(const RunSettings& settings, std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (!settings.Has(IgnoreCase)) return a == b;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(static_cast<unsigned char>(a[i])) != FoldCase(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

int RepeatTextOrder(const RunSettings& settings, std::string_view a, std::string_view b) {
  if (!settings.Has(IgnoreCase)) return a.compare(b);
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const unsigned x = FoldCase(static_cast<unsigned char>(a[i]));
    const unsigned y = FoldCase(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// Folded texts are hashed byte by byte (FNV-1a); the others as they stand.
constexpr std::uint64_t FoldedHashStart = 14695981039346656037ull;
constexpr std::uint64_t FoldedHashFactor = 1099511628211ull;

std::size_t RepeatTextHash(const RunSettings& settings, std::string_view text) {
  if (!settings.Has(IgnoreCase)) return std::hash<std::string_view>()(text);
  std::uint64_t hash = FoldedHashStart;
  for (const char byte : text) hash = (hash ^ FoldCase(static_cast<unsigned char>(byte))) * FoldedHashFactor;
  return static_cast<std::size_t>(hash);
}

// Where every key is its whole text (no sort copy, no column, no moved
// key), equal keys are texts that the repeat test takes as equal, folded or
// not: they are deleted as they stand, and nothing needs gathering.
bool TextTiesAreRepeats(const RunSettings& settings, const RunFigures& figures) {
  return settings.Has(WholeLineKey) && KeysStayTexts(settings, figures) && !settings.HasKeyOrFilter(PatternKeyFirst) &&
         !settings.Has(IgnoreStringsFirst);
}

void GatherRepeatedTexts(const RunSettings& settings, RunData& run, LineNode* before, LineNode* end,
                         LineOrderRule order, BlockOrder& block) {
  LineNode* line = before != nullptr ? before->next : run.lines.first;
  if (line == nullptr || line == end) return;
  Follower follow{block.Count() > 0 ? &block : nullptr};
  follow.At(line);
  // Where a key is the whole text as it is, keys are equal only for equal
  // texts: two such neighbours are compared as texts alone. In numeric order
  // this holds for texts that begin with a digit other than 0, whose digits
  // are the number's only spelling.
  const bool numeric = order == NumericOrder;
  const bool plainKeys = (numeric || settings.Has(WholeLineKey)) && !settings.Has(IgnoreCase);
  if (!numeric && TextTiesAreRepeats(settings, run.figures)) return;
  auto plain = [plainKeys, numeric](const LineNode* node) {
    return plainKeys && node->key == node->text && (!numeric || (node->key[0] >= '1' && node->key[0] <= '9'));
  };
  Scratch scratch;
  scratch.lines.push_back(line);
  for (LineNode* next = line->next;; next = next->next) {
    const bool ends = next == end || next == nullptr;
    if (!ends) follow.At(next);
    const LineNode* previous = scratch.lines.back();
    const bool plainPair = !ends && plain(previous) && plain(next);
    // A plain line alone in its run and a plain successor need no comparison:
    // the successor starts the next run, whose first text stays first, so
    // two equal texts stay neighbours. Otherwise identical texts have equal
    // keys, and different ones are compared unless both are plain.
    const bool alone = plainPair && scratch.lines.size() == 1;
    const bool joins =
        !ends && !alone && (SameText(settings, previous, next) || (!plainPair && order(settings, previous, next) == 0));
    if (joins) {
      scratch.lines.push_back(next);
      continue;
    }
    if (scratch.lines.size() > 2) {
      LineNode* runBefore = scratch.lines.front()->prev;
      // The run ends where the walk stands: before next, which the follower has passed.
      const std::size_t passed = follow.position - (ends ? 0 : 1);
      Regroup(settings, run, scratch, runBefore, next, follow.block, passed - scratch.lines.size());
    }
    if (ends) return;
    scratch.lines.clear();
    scratch.lines.push_back(next);
  }
}
