#include "sort/block_sort.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "core/loaded_order.h"
#include "core/parallel.h"
#include "core/settings.h"
#include "sort/key_cache.h"
#include "sort/presorted.h"
#include "sort/radix_sort.h"
#include "sort/sample_split.h"
#include "sort/sort_compare.h"

// A block is sorted through an array of its lines, which a stable radix sort
// orders in place by the key bytes cached in the lines' own next and prev
// fields; the lines are then relinked in its order, and the array is the
// sort's result for the walks after it. A block already in order, or in
// reverse order, is checked on its list and needs no array; without memory
// for the array the block is merge sorted as a chain. Scratch: 9 bytes a
// line beside the nodes, 5 in a block sorted through node numbers.

// Up to this many lines a block is sorted through pointers, which need no
// lookup; beyond it the memory of the array weighs more, and numbers take 4
// bytes a line instead of 8.
std::size_t NumberedSortFrom = std::size_t{1} << 22;

namespace {

// Without memory for the array the block is merge sorted as a chain; it is
// slower but needs nothing beyond the lines.
LineNode* MergeChain(LineNode* head, std::size_t n, int (*order)(const LineNode*, const LineNode*)) {
  if (n < 2) {
    if (head != nullptr) head->next = nullptr;
    return head;
  }
  LineNode* middle = head;
  for (std::size_t i = 0; i < n / 2; ++i) middle = middle->next;
  LineNode* right = MergeChain(middle, n - n / 2, order);
  LineNode* left = MergeChain(head, n / 2, order);
  LineNode start{};
  LineNode* tail = &start;
  while (left != nullptr && right != nullptr) {
    if (order(right, left) < 0) {
      tail->next = right;
      right = right->next;
    } else {
      tail->next = left;
      left = left->next;
    }
    tail = tail->next;
  }
  tail->next = left != nullptr ? left : right;
  return start.next;
}

// The block merge sorted as a chain, linked in between before and end.
void MergeBlock(LineNode* before, LineNode* end, LineNode* head, std::size_t n) {
  LineNode* sorted = MergeChain(head, n, Pass.numeric ? NumericOrder : LineOrder);
  LineNode* prev = before;
  for (LineNode* line = sorted; line != nullptr; prev = line, line = line->next) line->prev = prev;
  LinkBetween(before, end, sorted, prev);
  Placed(static_cast<std::int64_t>(n));
}

}  // namespace

std::size_t ParallelSortFrom = 150000;

namespace {
// Steps over all lines of such a block are shared out in pieces of this many.
constexpr std::size_t ParallelPiece = 65536;
// A part of more than this share of the block is split again among samples:
// it would keep one thread busy long after the others ran out of parts.
constexpr std::size_t SharedParts = 4;

bool SortsInParallel(std::size_t n) { return n >= ParallelSortFrom && WorkerCount() > 1; }

// Runs step(from, to) over the lines 0 to n, in pieces on several threads
// for a large block.
template <typename Step>
void OverAllLines(std::size_t n, const Step& step) {
  if (!SortsInParallel(n)) {
    step(std::size_t{0}, n);
    return;
  }
  RunInParallel(WorkerCount(), (n + ParallelPiece - 1) / ParallelPiece, [&step, n](std::size_t piece) {
    step(piece * ParallelPiece, std::min(n, (piece + 1) * ParallelPiece));
  });
}

template <typename Slot>
void Relink(LineNode* before, LineNode* end, const Slot* a, std::size_t n) {
  OverAllLines(n, [before, end, a, n](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      if (i + NodeAhead < to) Prefetch(N(a[i + NodeAhead]));
      LineNode* line = N(a[i]);
      line->prev = i > 0 ? N(a[i - 1]) : before;
      line->next = i + 1 < n ? N(a[i + 1]) : end;
    }
  });
  LinkBetween(before, end, N(a[0]), N(a[n - 1]));
}

template <typename Slot>
void PrepareAll(const Slot* a, std::size_t n) {
  OverAllLines(n, [a](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      if (i + NodeAhead < to) Prefetch(N(a[i + NodeAhead]));
      if (i + KeyAhead < to) Prefetch(N(a[i + KeyAhead])->key);
      Prepare(N(a[i]), static_cast<std::uint32_t>(i));
    }
  });
}

// Sorts the prepared slots. A large block is split once by its first bytes
// that differ; a part that still holds a large share of it is split again
// among sampled lines. The parts, largest first, are sorted on several
// threads; the progress they make is counted on this thread as they go.
template <typename Slot>
void SortSlots(Slot* a, unsigned char* bytes, std::size_t n) {
  if (!SortsInParallel(n)) {
    RadixSort(a, bytes, n, 0);
    return;
  }
  Part split[256];
  const std::size_t count = SplitGroup(a, bytes, n, 0, split);
  Part parts[256 + SharedParts * SampleParts];
  std::size_t total = 0;
  std::size_t resplit = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const Part& part = split[k];
    if (part.size <= n / SharedParts || resplit == SharedParts) {
      parts[total++] = part;
      continue;
    }
    ++resplit;
    const std::size_t from = total;
    total += SplitAmongSamples(a + part.start, bytes + part.start, part.size, part.depth, WorkerCount(), parts + total);
    for (std::size_t p = from; p < total; ++p) parts[p].start += part.start;
  }
  std::sort(parts, parts + total, [](const Part& x, const Part& y) { return x.size > y.size; });
  Pass.shared = true;
  RunInParallel(WorkerCount(), total, [a, bytes, &parts](std::size_t i) {
    RadixSort(a + parts[i].start, bytes + parts[i].start, parts[i].size, parts[i].depth);
    if (!OnWorkerThread()) CountPlaced(PlacedInParallel.exchange(0));
  });
  Pass.shared = false;
  CountPlaced(PlacedInParallel.exchange(0));
}

// The radix sort orders numbers by their value held to the 32-bit range, so
// all larger magnitudes share the value at the limit and come out at the ends
// of the block, by their rests. Only those lines are ordered once more, by
// their true values; the order they keep between equal numbers and rests is
// still the block's. Blocks without such numbers cost a look at each end.
template <typename Slot>
void OrderHeldNumbers(Slot* a, std::size_t n) {
  auto held = [a](std::size_t i, std::int32_t limit) { return PrefixNumber(Prefix(N(a[i]))) == limit; };
  auto trueOrder = [](Slot x, Slot y) { return NumericOrder(N(x), N(y)) < 0; };
  std::size_t low = 0;
  while (low < n && held(low, INT32_MIN)) ++low;
  if (low > 1) std::stable_sort(a, a + low, trueOrder);
  std::size_t high = n;
  while (high > low && held(high - 1, INT32_MAX)) --high;
  if (n - high > 1) std::stable_sort(a + high, a + n, trueOrder);
}

inline LineNode* SlotOf(LineNode* line, LineNode*) { return line; }
inline std::uint32_t SlotOf(LineNode* line, std::uint32_t) { return NodeNumber(line); }
inline bool Named(LineNode*) { return true; }
inline bool Named(std::uint32_t slot) { return slot != NoNodeNumber; }

// Sorts the n lines from head on through an array of slots: one slot and one
// byte a line, the order and the byte each line is distributed by at the
// current position.
// The slots of the block in list order, from the stretches its loader
// recorded: no node is visited. False when a node has no number.
template <typename Slot>
bool TakeLoadedSlots(Slot* a, const LoadedOrder& loaded) {
  std::size_t taken = 0;
  for (std::size_t s = 0; s < loaded.stretchCount; ++s) {
    LineNode* const first = loaded.stretches[s].first;
    const std::size_t count = loaded.stretches[s].count;
    for (std::size_t i = 0; i < count; ++i) {
      const Slot slot = SlotOf(first + i, Slot{});
      if (!Named(slot)) return false;
      a[taken++] = slot;
    }
  }
  return true;
}

template <typename Slot>
BlockOrder SortArray(LineNode* before, LineNode* end, LineNode* head, std::size_t n, const LoadedOrder* loaded) {
  // A slot is a node's address or its number.
  auto* a = static_cast<Slot*>(AllocateScratch(n * sizeof(Slot)));  // NOLINT(bugprone-sizeof-expression)
  auto* bytes = a != nullptr ? static_cast<unsigned char*>(AllocateScratch(n)) : nullptr;
  if (bytes == nullptr) {
    FreeScratch(a);
    MergeBlock(before, end, head, n);
    return BlockOrder{};
  }
  std::size_t taken = 0;
  bool named = true;
  if (loaded != nullptr) {
    named = TakeLoadedSlots(a, *loaded);
    taken = n;
  } else {
    for (LineNode* line = head; taken < n && line != end; ++taken, line = line->next) {
      const Slot slot = SlotOf(line, Slot{});
      if (!Named(slot)) {
        named = false;
        break;
      }
      a[taken] = slot;
    }
  }
  if (!named) {
    // Not a node of the store: the block is merge sorted.
    FreeScratch(bytes);
    FreeScratch(a);
    MergeBlock(before, end, head, n);
    return BlockOrder{};
  }
  n = taken;
  if (n > 0) {
    PrepareAll(a, n);
    SortSlots(a, bytes, n);
    if (Pass.numeric) OrderHeldNumbers(a, n);
    Relink(before, end, a, n);
  }
  FreeScratch(bytes);
  // The walks after the sort visit the lines in this order; the array lets
  // them fetch the lines ahead.
  return BlockOrder(a, n);
}

// The insertion pass counts one line for every line after the first. A
// block that is the list as loaded takes its count and its array from the
// loader's record.
BlockOrder SortBlock(LineNode* before, LineNode* end, std::size_t n, bool counted, const LoadedOrder* loaded) {
  LineNode* head = before != nullptr ? before->next : Lines.first;
  Pass.toCount = 0;
  if (loaded != nullptr) n = loaded->lines;
  if (n < 2 || head == end || head == nullptr) return BlockOrder{};
  // A block already in order costs one comparison a line, one in descending
  // order little more; neither needs the array. Progress reported while the
  // block is checked is counted once its length is known.
  Pass.toCount = counted ? INT64_MAX : 0;
  std::size_t walked = 0;
  bool equalSeen = false;
  const Presorted shape = CheckPresorted(head, end, n, &walked, &equalSeen);
  const std::int64_t reported = counted ? INT64_MAX - Pass.toCount : 0;
  if (shape != Presorted::Mixed) n = walked;
  // After a distribution the lines lie all over memory: a walk only to
  // count them would cost a cache miss a line.
  if (n == UncountedBlock) {
    n = 0;
    for (LineNode* line = head; line != end; line = line->next) ++n;
  }
  Pass.toCount = counted && n > 1 ? static_cast<std::int64_t>(n) - 1 - reported : 0;
  if (shape != Presorted::Mixed) {
    if (shape == Presorted::Descending) {
      if (equalSeen) {
        ReverseKeepingTies(before, end, head);
      } else {
        ReverseBlock(before, end, head);
      }
    }
    Placed(static_cast<std::int64_t>(n));
    return BlockOrder{};
  }
  if (n > NumberedSortFrom) return SortArray<std::uint32_t>(before, end, head, n, loaded);
  return SortArray<LineNode*>(before, end, head, n, loaded);
}

void SetTextRules() {
  const bool whole = HasFlag(WholeLineKey);
  Pass.fold = HasFlag(IgnoreCase);
  Pass.records = HasFlag(FixedRecords);
  Pass.numeric = false;
  Pass.header = 0;
  Pass.limit = whole ? NoLimit : LimitedLength();
  Pass.tie = whole ? 0 : TieLength();
  Pass.words = !Pass.records && std::endian::native == std::endian::little;
  Pass.plain = Pass.words;
}

void SetNumericRules() {
  Pass.fold = HasFlag(IgnoreCase);
  Pass.records = HasFlag(FixedRecords);
  Pass.numeric = true;
  Pass.header = NumberBytes;
  Pass.limit = NoLimit;
  Pass.tie = 0;
  Pass.words = !Pass.records && std::endian::native == std::endian::little;
  Pass.plain = false;
}

// Sorts the n lines of nodes, in the order of their block, and links them
// in between before and end; the progress counts one line less than n.
BlockOrder SortGivenArray(LineNode* before, LineNode* end, LineNode** nodes, std::size_t n) {
  Pass.toCount = n > 1 ? static_cast<std::int64_t>(n) - 1 : 0;
  if (n == 0) {
    LinkBetween(before, end, nullptr, nullptr);
    return BlockOrder{};
  }
  auto* bytes = n > 1 ? static_cast<unsigned char*>(AllocateScratch(n)) : nullptr;
  if (bytes == nullptr) {
    // The list takes the block's order; one line needs no sorting, and
    // without memory for the bytes the block is merge sorted.
    Relink(before, end, nodes, n);
    if (n > 1) MergeBlock(before, end, nodes[0], n);
    return BlockOrder{};
  }
  PrepareAll(nodes, n);
  SortSlots(nodes, bytes, n);
  Relink(before, end, nodes, n);
  FreeScratch(bytes);
  return BlockOrder(nodes, n, false);
}

}  // namespace

BlockOrder SortTextBlock(LineNode* before, LineNode* end, std::size_t lines, const LoadedOrder* loaded) {
  SetTextRules();
  return SortBlock(before, end, lines, true, loaded);
}

BlockOrder SortNumericBlock(LineNode* before, LineNode* end, std::size_t lines) {
  SetNumericRules();
  return SortBlock(before, end, lines, false, nullptr);
}

BlockOrder SortTextArray(LineNode* before, LineNode* end, LineNode** nodes, std::size_t n) {
  SetTextRules();
  return SortGivenArray(before, end, nodes, n);
}
