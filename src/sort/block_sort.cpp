#include "sort/block_sort.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <memory>
#include <new>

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

namespace {

// Without memory for the array the block is merge sorted as a chain; it is
// slower but needs nothing beyond the lines.
LineNode* MergeChain(const RunSettings& settings, LineNode* head, std::size_t n,
                     int (*order)(const RunSettings&, const LineNode*, const LineNode*)) {
  if (n < 2) {
    if (head != nullptr) head->next = nullptr;
    return head;
  }
  LineNode* middle = head;
  for (std::size_t i = 0; i < n / 2; ++i) middle = middle->next;
  LineNode* right = MergeChain(settings, middle, n - n / 2, order);
  LineNode* left = MergeChain(settings, head, n / 2, order);
  LineNode start{};
  LineNode* tail = &start;
  while (left != nullptr && right != nullptr) {
    if (order(settings, right, left) < 0) {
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
void MergeBlock(const RunSettings& settings, BlockPass& pass, LineNode* before, LineNode* end, LineNode* head,
                std::size_t n) {
  LineNode* sorted = MergeChain(settings, head, n, pass.rules.numeric ? NumericOrder : LineOrder);
  LineNode* prev = before;
  for (LineNode* line = sorted; line != nullptr; prev = line, line = line->next) line->prev = prev;
  LinkBetween(*pass.list, before, end, sorted, prev);
  Placed(pass, static_cast<std::int64_t>(n));
}

// Steps over all lines of such a block are shared out in pieces of this many.
constexpr std::size_t ParallelPiece = 65536;
// A part of more than this share of the block is split again among samples:
// it would keep one thread busy long after the others ran out of parts.
constexpr std::size_t SharedParts = 4;

bool SortsInParallel(const BlockPass& pass, std::size_t n) { return n >= pass.parallelFrom && pass.workers > 1; }

// Runs step(from, to) over the lines 0 to n, in pieces on several threads
// for a large block.
template <typename Step>
void OverAllLines(const BlockPass& pass, std::size_t n, const Step& step) {
  if (!SortsInParallel(pass, n)) {
    step(std::size_t{0}, n);
    return;
  }
  RunInParallel(
      pass.workers, (n + ParallelPiece - 1) / ParallelPiece,
      [&step, n](std::size_t piece) { step(piece * ParallelPiece, std::min(n, (piece + 1) * ParallelPiece)); },
      pass.piecesToWorkers);
}

// Links the lines of slots from to to of the n of a to their neighbours in
// a, the first to before and the last to end. A function of its own, so the
// walk keeps its bounds in registers while it writes the links, whatever the
// threads' code around it needs.
template <typename Slot>
[[gnu::noinline]] void RelinkSlots(LineNode* const* blocks, LineNode* before, LineNode* end, const Slot* a,
                                   std::size_t n, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    if (i + NodeAhead < to) Prefetch(N(blocks, a[i + NodeAhead]));
    LineNode* line = N(blocks, a[i]);
    line->prev = i > 0 ? N(blocks, a[i - 1]) : before;
    line->next = i + 1 < n ? N(blocks, a[i + 1]) : end;
  }
}

template <typename Slot>
void Relink(const BlockPass& pass, LineNode* before, LineNode* end, const Slot* a, std::size_t n) {
  OverAllLines(pass, n, [blocks = pass.nodeBlocks, before, end, a, n](std::size_t from, std::size_t to) {
    RelinkSlots(blocks, before, end, a, n, from, to);
  });
  LinkBetween(*pass.list, before, end, N(pass.nodeBlocks, a[0]), N(pass.nodeBlocks, a[n - 1]));
}

template <typename Slot>
void PrepareAll(const RunSettings& settings, const BlockPass& pass, const Slot* a, std::size_t n) {
  OverAllLines(pass, n,
               [&settings, &rules = pass.rules, blocks = pass.nodeBlocks, a](std::size_t from, std::size_t to) {
                 for (std::size_t i = from; i < to; ++i) {
                   if (i + NodeAhead < to) Prefetch(N(blocks, a[i + NodeAhead]));
                   if (i + KeyAhead < to) Prefetch(N(blocks, a[i + KeyAhead])->key);
                   Prepare(settings, rules, N(blocks, a[i]), static_cast<std::uint32_t>(i));
                 }
               });
}

// Sorts the prepared slots. A large block is split once by its first bytes
// that differ; a part that still holds a large share of it is split again
// among sampled lines. The parts, largest first, are sorted on several
// threads, each with a copy of the pass that adds up the lines it places;
// the progress they make is counted on this thread as they go.
template <typename Slot>
void SortSlots(BlockPass& pass, Slot* a, unsigned char* bytes, std::size_t n) {
  if (!SortsInParallel(pass, n)) {
    RadixSort(pass, a, bytes, n, 0);
    return;
  }
  Part split[256];
  const std::size_t count = SplitGroup(pass, a, bytes, n, 0, split, pass.workers);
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
    total +=
        SplitAmongSamples(pass, a + part.start, bytes + part.start, part.size, part.depth, pass.workers, parts + total);
    for (std::size_t p = from; p < total; ++p) parts[p].start += part.start;
  }
  std::sort(parts, parts + total, [](const Part& x, const Part& y) { return x.size > y.size; });
  std::atomic<std::int64_t> placed{0};
  RunInParallel(
      pass.workers, total,
      [&pass, &placed, a, bytes, &parts](std::size_t i) {
        BlockPass shared{pass.rules,           0,         &placed, pass.parallelFrom, pass.workers,
                         pass.piecesToWorkers, pass.list, nullptr, pass.store,        pass.nodeBlocks};
        RadixSort(shared, a + parts[i].start, bytes + parts[i].start, parts[i].size, parts[i].depth);
        if (!OnWorkerThread()) CountPlaced(pass, placed.exchange(0));
      },
      pass.piecesToWorkers);
  CountPlaced(pass, placed.exchange(0));
}

// The radix sort orders numbers by their value held to the 32-bit range, so
// all larger magnitudes share the value at the limit and come out at the ends
// of the block, by their rests. Only those lines are ordered once more, by
// their true values; the order they keep between equal numbers and rests is
// still the block's. Blocks without such numbers cost a look at each end.
template <typename Slot>
void OrderHeldNumbers(const RunSettings& settings, LineNode* const* blocks, Slot* a, std::size_t n) {
  auto held = [blocks, a](std::size_t i, std::int32_t limit) { return PrefixNumber(Prefix(N(blocks, a[i]))) == limit; };
  auto trueOrder = [&settings, blocks](Slot x, Slot y) {
    return NumericOrder(settings, N(blocks, x), N(blocks, y)) < 0;
  };
  std::size_t low = 0;
  while (low < n && held(low, INT32_MIN)) ++low;
  if (low > 1) std::stable_sort(a, a + low, trueOrder);
  std::size_t high = n;
  while (high > low && held(high - 1, INT32_MAX)) --high;
  if (n - high > 1) std::stable_sort(a + high, a + n, trueOrder);
}

inline LineNode* SlotOf(LineStore& /*store*/, LineNode* line, LineNode*) { return line; }
inline std::uint32_t SlotOf(LineStore& store, LineNode* line, std::uint32_t) { return NodeNumber(store, line); }
inline bool Named(LineNode*) { return true; }
inline BlockOrder OrderOf(LineNode** a, std::size_t n, LineNode* const* /*blocks*/) { return BlockOrder(a, n); }
inline BlockOrder OrderOf(std::uint32_t* a, std::size_t n, LineNode* const* blocks) { return BlockOrder(a, n, blocks); }
inline bool Named(std::uint32_t slot) { return slot != NoNodeNumber; }

// Sorts the n lines from head on through an array of slots: one slot and one
// byte a line, the order and the byte each line is distributed by at the
// current position.
// The slots of the block in list order, from the stretches its loader
// recorded: no node is visited. False when a node has no number.
template <typename Slot>
bool TakeLoadedSlots(LineStore& store, Slot* a, const LoadedOrder& loaded) {
  std::size_t taken = 0;
  for (std::size_t s = 0; s < loaded.stretchCount; ++s) {
    LineNode* const first = loaded.stretches[s].first;
    const std::size_t count = loaded.stretches[s].count;
    for (std::size_t i = 0; i < count; ++i) {
      const Slot slot = SlotOf(store, first + i, Slot{});
      if (!Named(slot)) return false;
      a[taken++] = slot;
    }
  }
  return true;
}

// The first slot of a stretch whose slots follow from it, one more a node:
// a node address always, a node number where the stretch lies in one node
// block. False for any other.
inline bool StretchSlots(LineStore& /*store*/, const NodeStretch&, LineNode**) { return true; }
inline bool StretchSlots(LineStore& store, const NodeStretch& stretch, std::uint32_t* first) {
  *first = NodeNumber(store, stretch.first);
  const std::uint32_t inBlock = *first & ((std::uint32_t{1} << NodeBlockBits) - 1);
  return *first != NoNodeNumber && inBlock + stretch.count <= (std::size_t{1} << NodeBlockBits);
}
inline LineNode* SlotAfter(const NodeStretch& stretch, LineNode*, std::size_t i) { return stretch.first + i; }
inline std::uint32_t SlotAfter(const NodeStretch&, std::uint32_t first, std::size_t i) {
  return first + static_cast<std::uint32_t>(i);
}

// TakeLoadedSlots on several threads, a stretch at a time; false, and the
// slots left to TakeLoadedSlots, where a stretch's slots do not follow from
// its first or memory for the stretches' places is out.
template <typename Slot>
bool TakeLoadedSlotsInParallel(LineStore& store, Slot* a, const LoadedOrder& loaded, unsigned workers,
                               bool piecesToWorkers) {
  struct Place {
    std::size_t at;  ///< the slot of the stretch's first line
    Slot first;
  };
  std::unique_ptr<Place[]> places(new (std::nothrow) Place[loaded.stretchCount]);
  if (!places) return false;
  std::size_t taken = 0;
  for (std::size_t s = 0; s < loaded.stretchCount; ++s) {
    Slot first{};
    if (!StretchSlots(store, loaded.stretches[s], &first)) return false;
    places[s] = Place{taken, first};
    taken += loaded.stretches[s].count;
  }
  RunInParallel(
      workers, loaded.stretchCount,
      [&](std::size_t s) {
        const NodeStretch& stretch = loaded.stretches[s];
        Slot* to = a + places[s].at;
        for (std::size_t i = 0; i < stretch.count; ++i) to[i] = SlotAfter(stretch, places[s].first, i);
      },
      piecesToWorkers);
  return true;
}

template <typename Slot>
BlockOrder SortArray(const RunSettings& settings, BlockPass& pass, LineNode* before, LineNode* end, LineNode* head,
                     std::size_t n, const LoadedOrder* loaded) {
  // A slot is a node's address or its number.
  auto* a = static_cast<Slot*>(AllocateScratch(*pass.store, n * sizeof(Slot)));  // NOLINT(bugprone-sizeof-expression)
  auto* bytes = a != nullptr ? static_cast<unsigned char*>(AllocateScratch(*pass.store, n)) : nullptr;
  if (bytes == nullptr) {
    FreeScratch(a);
    MergeBlock(settings, pass, before, end, head, n);
    return BlockOrder{};
  }
  std::size_t taken = 0;
  bool named = true;
  if (loaded != nullptr) {
    named = (SortsInParallel(pass, n) &&
             TakeLoadedSlotsInParallel(*pass.store, a, *loaded, pass.workers, pass.piecesToWorkers)) ||
            TakeLoadedSlots(*pass.store, a, *loaded);
    taken = n;
  } else {
    for (LineNode* line = head; taken < n && line != end; ++taken, line = line->next) {
      const Slot slot = SlotOf(*pass.store, line, Slot{});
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
    MergeBlock(settings, pass, before, end, head, n);
    return BlockOrder{};
  }
  n = taken;
  if (n > 0) {
    PrepareAll(settings, pass, a, n);
    SortSlots(pass, a, bytes, n);
    if (pass.rules.numeric) OrderHeldNumbers(settings, pass.nodeBlocks, a, n);
    Relink(pass, before, end, a, n);
  }
  FreeScratch(bytes);
  // The walks after the sort visit the lines in this order; the array lets
  // them fetch the lines ahead.
  return OrderOf(a, n, pass.nodeBlocks);
}

// The insertion pass counts one line for every line after the first. A
// block that is the list as loaded takes its count and its array from the
// loader's record.
BlockOrder SortBlock(const RunSettings& settings, BlockPass& pass, const SortTuning& tuning, LineNode* before,
                     LineNode* end, std::size_t n, bool counted, const LoadedOrder* loaded) {
  LineNode* head = before != nullptr ? before->next : pass.list->first;
  pass.toCount = 0;
  if (loaded != nullptr) n = loaded->lines;
  if (n < 2 || head == end || head == nullptr) return BlockOrder{};
  // A block already in order costs one comparison a line, one in descending
  // order little more; neither needs the array. Progress reported while the
  // block is checked is counted once its length is known.
  pass.toCount = counted ? INT64_MAX : 0;
  std::size_t walked = 0;
  bool equalSeen = false;
  const Presorted shape = CheckPresorted(settings, pass, head, end, n, &walked, &equalSeen);
  const std::int64_t reported = counted ? INT64_MAX - pass.toCount : 0;
  if (shape != Presorted::Mixed) n = walked;
  // After a distribution the lines lie all over memory: a walk only to
  // count them would cost a cache miss a line.
  if (n == UncountedBlock) {
    n = 0;
    for (LineNode* line = head; line != end; line = line->next) ++n;
  }
  pass.toCount = counted && n > 1 ? static_cast<std::int64_t>(n) - 1 - reported : 0;
  if (shape != Presorted::Mixed) {
    if (shape == Presorted::Descending) {
      if (equalSeen) {
        ReverseKeepingTies(settings, pass.rules, *pass.list, before, end, head);
      } else {
        ReverseBlock(*pass.list, before, end, head);
      }
    }
    Placed(pass, static_cast<std::int64_t>(n));
    return BlockOrder{};
  }
  if (n > tuning.numberedSortFrom) return SortArray<std::uint32_t>(settings, pass, before, end, head, n, loaded);
  return SortArray<LineNode*>(settings, pass, before, end, head, n, loaded);
}

// The pass of text order: the rules every comparison of the block reads.
BlockPass TextBlockPass(const RunSettings& settings, const SortTuning& tuning, RunData& run) {
  const bool whole = settings.Has(WholeLineKey);
  PassRules rules{};
  rules.fold = settings.Has(IgnoreCase);
  rules.records = settings.Has(FixedRecords);
  rules.numeric = false;
  rules.header = 0;
  rules.limit = whole ? NoLimit : LimitedLength(settings);
  rules.tie = whole ? 0 : TieLength(settings);
  rules.words = !rules.records && std::endian::native == std::endian::little;
  rules.plain = rules.words;
  rules.recordLength = settings.recordLength > 0 ? static_cast<std::size_t>(settings.recordLength) : 0;
  return BlockPass{rules,
                   0,
                   nullptr,
                   tuning.parallelSortFrom,
                   settings.workers,
                   settings.piecesToWorkers,
                   &run.lines,
                   &run.counters,
                   &run.store,
                   run.store.nodeBlocks.blocks};
}

// The pass of the numeric block: the number, then the rest of the key.
BlockPass NumericBlockPass(const RunSettings& settings, const SortTuning& tuning, LineStore& store, LineList& list) {
  PassRules rules{};
  rules.fold = settings.Has(IgnoreCase);
  rules.records = settings.Has(FixedRecords);
  rules.numeric = true;
  rules.header = NumberBytes;
  rules.limit = NoLimit;
  rules.tie = 0;
  rules.words = !rules.records && std::endian::native == std::endian::little;
  rules.plain = false;
  rules.recordLength = settings.recordLength > 0 ? static_cast<std::size_t>(settings.recordLength) : 0;
  return BlockPass{rules, 0,       nullptr, tuning.parallelSortFrom, settings.workers, settings.piecesToWorkers,
                   &list, nullptr, &store,  store.nodeBlocks.blocks};
}

// Sorts the n lines of nodes, in the order of their block, and links them
// in between before and end; the progress counts one line less than n.
BlockOrder SortGivenArray(const RunSettings& settings, BlockPass& pass, LineNode* before, LineNode* end,
                          LineNode** nodes, std::size_t n) {
  pass.toCount = n > 1 ? static_cast<std::int64_t>(n) - 1 : 0;
  if (n == 0) {
    LinkBetween(*pass.list, before, end, nullptr, nullptr);
    return BlockOrder{};
  }
  auto* bytes = n > 1 ? static_cast<unsigned char*>(AllocateScratch(*pass.store, n)) : nullptr;
  if (bytes == nullptr) {
    // The list takes the block's order; one line needs no sorting, and
    // without memory for the bytes the block is merge sorted.
    Relink(pass, before, end, nodes, n);
    if (n > 1) MergeBlock(settings, pass, before, end, nodes[0], n);
    return BlockOrder{};
  }
  PrepareAll(settings, pass, nodes, n);
  SortSlots(pass, nodes, bytes, n);
  Relink(pass, before, end, nodes, n);
  FreeScratch(bytes);
  return BlockOrder(nodes, n, false);
}

}  // namespace

BlockOrder SortTextBlock(const RunSettings& settings, const SortTuning& tuning, RunData& run, LineNode* before,
                         LineNode* end, std::size_t lines, const LoadedOrder* loaded) {
  BlockPass pass = TextBlockPass(settings, tuning, run);
  return SortBlock(settings, pass, tuning, before, end, lines, true, loaded);
}

BlockOrder SortNumericBlock(const RunSettings& settings, const SortTuning& tuning, LineStore& store, LineList& list,
                            LineNode* before, LineNode* end, std::size_t lines) {
  BlockPass pass = NumericBlockPass(settings, tuning, store, list);
  return SortBlock(settings, pass, tuning, before, end, lines, false, nullptr);
}

BlockOrder SortTextArray(const RunSettings& settings, const SortTuning& tuning, RunData& run, LineNode* before,
                         LineNode* end, LineNode** nodes, std::size_t n) {
  BlockPass pass = TextBlockPass(settings, tuning, run);
  return SortGivenArray(settings, pass, before, end, nodes, n);
}
