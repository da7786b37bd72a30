#include "sort/radix_sort.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

#include "core/parallel.h"
#include "sort/key_cache.h"

namespace {

// Below this many lines a group is finished by insertion: counting and
// permuting 256 buckets costs more than the comparisons.
constexpr std::size_t InsertionLimit = 24;
// Lines of equal keys up to this many are put back in block order through
// a copy on the stack.
constexpr std::size_t EqualRunLimit = 2048;
// A group that keeps nearly all its lines in one bucket for this many
// positions in a row (lines that are prefixes of each other, say) is
// finished by comparisons: each further position would cost a pass.
constexpr int SlowPositions = 4;
// A group split around a pivot line is finished by comparisons when this
// many pivots in a row each leave nearly all its lines in one part.
constexpr int PoorSplits = 4;

template <typename Slot>
void SortEqualKeys(BlockPass& pass, Slot* a, std::size_t n);

template <typename Slot>
[[gnu::always_inline]] inline void InsertionSort(BlockPass& pass, Slot* a, std::size_t n, std::size_t depth) {
  // Repeated lines: a group whose keys are all equal only needs its block
  // order back, which costs no key comparisons.
  std::size_t equal = 1;
  while (equal < n && CompareFrom(pass.rules, N(pass.nodeBlocks, a[0]), N(pass.nodeBlocks, a[equal]), depth) == 0)
    ++equal;
  if (equal == n) {
    SortEqualKeys(pass, a, n);
    return;
  }
  for (std::size_t i = 1; i < n; ++i) {
    const Slot x = a[i];
    std::size_t j = i;
    while (j > 0 && Precedes(pass.rules, N(pass.nodeBlocks, x), N(pass.nodeBlocks, a[j - 1]), depth)) {
      a[j] = a[j - 1];
      --j;
    }
    a[j] = x;
  }
  Placed(pass, static_cast<std::int64_t>(n));
}

// The lines of a group whose keys are equal: by the tie-break, then in block order.
template <typename Slot>
void SortEqualKeys(BlockPass& pass, Slot* a, std::size_t n) {
  if (pass.rules.tie == 0 && n <= EqualRunLimit) {
    // Block positions are read once, then sorted as plain numbers that
    // carry the index of their line.
    std::uint64_t order[EqualRunLimit];
    Slot lines[EqualRunLimit];
    for (std::size_t k = 0; k < n; ++k) {
      order[k] = std::uint64_t{Position(N(pass.nodeBlocks, a[k]))} << 32 | k;
      lines[k] = a[k];
    }
    std::sort(order, order + n);
    for (std::size_t k = 0; k < n; ++k) a[k] = lines[order[k] & 0xFFFFFFFFu];
    Placed(pass, static_cast<std::int64_t>(n));
    return;
  }
  std::sort(a, a + n, [&pass](Slot sx, Slot sy) {
    const LineNode* x = N(pass.nodeBlocks, sx);
    const LineNode* y = N(pass.nodeBlocks, sy);
    if (pass.rules.tie > 0) {
      const int order = PassTieCompare(pass.rules, x, y);
      if (order != 0) return order < 0;
    }
    return Position(x) < Position(y);
  });
  Placed(pass, static_cast<std::int64_t>(n));
}

template <typename Slot>
void ComparisonSort(BlockPass& pass, Slot* a, std::size_t n, std::size_t depth) {
  std::sort(a, a + n, [&pass, depth](Slot x, Slot y) {
    return Precedes(pass.rules, N(pass.nodeBlocks, x), N(pass.nodeBlocks, y), depth);
  });
  Placed(pass, static_cast<std::int64_t>(n));
}

// A group of plain keys that distributes badly (lines that are prefixes of
// each other, say) is split around one of its lines, the pivot: every line
// is compared with it once from depth on. Below the pivot, a line that
// agrees with it longer sorts later; above it, earlier; lines that agree
// with it equally long on the same side are sorted on from where they part
// from it. A shared prefix is so read a few times, where comparisons would
// read it again for every pair. The parts are counted and the lines moved
// into them in place, so the split needs memory only for its counts.
// Every part but the largest is sorted by a nested call; the largest is
// left to the caller (its start, size and depth in *rest), so the nesting
// stays below log2(n). A rest of size 0: nothing is left.
template <typename Slot>
void PivotSort(BlockPass& pass, Slot* a, unsigned char* bytes, std::size_t n, std::size_t depth, Part* rest) {
  *rest = Part{0, 0, depth};
  for (int attempt = 0; attempt < PoorSplits; ++attempt) {
    const LineNode* pivot = N(pass.nodeBlocks, a[(n / 2 + static_cast<std::size_t>(attempt) * (n / PoorSplits)) % n]);
    // Parts in order: agreement 0 to most below the pivot, equal to it, and
    // agreement most down to 0 above it.
    const std::size_t most = CommonLength(pass.rules, pivot, pivot, depth, NoLimit);
    const std::size_t equalPart = most + 1;
    const std::size_t parts = 2 * most + 3;
    auto partOf = [&](const LineNode* x) {
      const std::size_t run = CommonLength(pass.rules, x, pivot, depth, most);
      const unsigned bx = DepthByte(pass.rules, x, depth + run);
      const unsigned bp = DepthByte(pass.rules, pivot, depth + run);
      if (bx == bp) return equalPart;
      return bx < bp ? run : equalPart + 1 + (most - run);
    };
    // Counts, heads and tails of the parts; without memory for them the
    // group is finished by comparisons.
    std::unique_ptr<std::size_t[]> spans(new (std::nothrow) std::size_t[3 * parts]);
    if (!spans) {
      ComparisonSort(pass, a, n, depth);
      return;
    }
    std::size_t* count = spans.get();
    std::size_t* head = count + parts;
    std::size_t* tail = head + parts;
    std::fill(count, count + parts, std::size_t{0});
    for (std::size_t k = 0; k < n; ++k) {
      if (k + NodeAhead < n) Prefetch(N(pass.nodeBlocks, a[k + NodeAhead]));
      if (k + KeyAhead < n) Prefetch(N(pass.nodeBlocks, a[k + KeyAhead])->key);
      ++count[partOf(N(pass.nodeBlocks, a[k]))];
    }
    const std::size_t largest = static_cast<std::size_t>(std::max_element(count, count + parts) - count);
    if (largest != equalPart && count[largest] >= n - n / 16) {
      if (attempt + 1 < PoorSplits) continue;
      ComparisonSort(pass, a, n, depth);
      return;
    }
    std::size_t offset = 0;
    for (std::size_t p = 0; p < parts; ++p) {
      head[p] = offset;
      offset += count[p];
      tail[p] = offset;
    }
    for (std::size_t p = 0; p < parts; ++p) {
      while (head[p] < tail[p]) {
        Slot x = a[head[p]];
        std::size_t to = partOf(N(pass.nodeBlocks, x));
        while (to != p) {
          std::swap(x, a[head[to]++]);
          to = partOf(N(pass.nodeBlocks, x));
        }
        a[head[p]++] = x;
      }
    }
    for (std::size_t p = 0; p < parts; ++p) {
      const std::size_t size = count[p];
      if (size == 0) continue;
      const std::size_t start = tail[p] - size;
      const std::size_t agreed = p < equalPart ? p : most - (p - equalPart - 1);
      if (p == equalPart) {
        SortEqualKeys(pass, a + start, size);
      } else if (size == 1) {
        Placed(pass, 1);
      } else if (p == largest) {
        *rest = Part{start, size, depth + agreed};
      } else {
        RadixSort(pass, a + start, bytes + start, size, depth + agreed);
      }
    }
    return;
  }
}

// Counts the group by its byte at depth and keeps each line's byte beside
// its slot. The lines of a group share their cached window: a byte inside
// it is the same shift of every prefix.
// The split of every group, however small, takes these: a call would add
// to each the cost the sort on one thread does not have.
template <typename Slot>
[[gnu::always_inline]] inline void CountBytes(BlockPass& pass, const Slot* a, unsigned char* bytes, std::size_t n,
                                              std::size_t depth, std::size_t count[256]);

// Lines a thread counts the bytes of at least, and pieces a thread takes:
// fewer lines would not pay for the start of a thread, more pieces even
// out the threads that the machine serves unevenly.
constexpr std::size_t CountPieceFewest = 65536;
constexpr std::size_t CountPiecesPerThread = 4;

constexpr std::size_t MostCountPieces = std::size_t{MaxWorkers} * CountPiecesPerThread;

// The pieces a large group of n lines is shared out in among up to threads
// threads; below 2 it stays on this thread.
std::size_t CountPieces(std::size_t n, unsigned threads) {
  if (threads < 2) return 1;
  return std::min<std::size_t>({std::size_t{threads} * CountPiecesPerThread, n / CountPieceFewest, MostCountPieces});
}

// Runs step(piece, from, to) over the lines of pieces even pieces of a
// group of n lines on up to threads threads.
template <typename Step>
void OverPieces(std::size_t n, std::size_t pieces, unsigned threads, bool piecesToWorkers, const Step& step) {
  RunInParallel(
      threads, pieces, [&](std::size_t piece) { step(piece, n * piece / pieces, n * (piece + 1) / pieces); },
      piecesToWorkers);
}

// CountBytes of a large group in pieces on up to threads threads, each
// piece counted apart and the counts added up; false without memory for
// the counts, and nothing counted.
template <typename Slot>
bool CountBytesInParallel(BlockPass& pass, const Slot* a, unsigned char* bytes, std::size_t n, std::size_t depth,
                          std::size_t count[256], unsigned threads) {
  const std::size_t pieces = CountPieces(n, threads);
  if (pieces < 2) return false;
  std::unique_ptr<std::size_t[]> counts(new (std::nothrow) std::size_t[pieces * 256]());
  if (!counts) return false;
  OverPieces(n, pieces, threads, pass.piecesToWorkers, [&](std::size_t piece, std::size_t from, std::size_t to) {
    CountBytes(pass, a + from, bytes + from, to - from, depth, counts.get() + piece * 256);
  });
  for (std::size_t piece = 0; piece < pieces; ++piece) {
    for (unsigned b = 0; b < 256; ++b) count[b] += counts[piece * 256 + b];
  }
  return true;
}

// CacheFrom on a large group in pieces on up to threads threads.
template <typename Slot>
void CacheGroupFrom(const PassRules& rules, LineNode* const* blocks, const Slot* a, std::size_t n, std::size_t depth,
                    unsigned threads, bool piecesToWorkers) {
  const std::size_t pieces = CountPieces(n, threads);
  if (pieces < 2) {
    CacheFrom(rules, blocks, a, n, depth);
    return;
  }
  OverPieces(n, pieces, threads, piecesToWorkers, [&](std::size_t, std::size_t from, std::size_t to) {
    CacheFrom(rules, blocks, a + from, to - from, depth);
  });
}

// The positions from depth on that the key of every line of the group
// shares with the first one's, up to common; in pieces on up to threads
// threads for a large group.
template <typename Slot>
std::size_t SharedLength(const PassRules& rules, LineNode* const* blocks, const Slot* a, std::size_t n,
                         std::size_t depth, unsigned threads, bool piecesToWorkers) {
  auto shared = [&rules, blocks, a, depth](std::size_t from, std::size_t to) {
    std::size_t common = NoLimit;
    for (std::size_t i = std::max<std::size_t>(from, 1); i < to && common > 1; ++i) {
      if (i + KeyAhead < to) Prefetch(N(blocks, a[i + KeyAhead])->key);
      common = CommonLength(rules, N(blocks, a[i]), N(blocks, a[0]), depth, common);
    }
    return common;
  };
  const std::size_t pieces = CountPieces(n, threads);
  if (pieces < 2) return shared(0, n);
  std::size_t common[MostCountPieces];
  OverPieces(n, pieces, threads, piecesToWorkers,
             [&](std::size_t piece, std::size_t from, std::size_t to) { common[piece] = shared(from, to); });
  return *std::min_element(common, common + pieces);
}

template <typename Slot>
inline void CountBytes(BlockPass& pass, const Slot* a, unsigned char* bytes, std::size_t n, std::size_t depth,
                       std::size_t count[256]) {
  const std::size_t window = Window(pass.rules, N(pass.nodeBlocks, a[0]));
  if (depth >= window && depth - window < PrefixBytes) {
    const unsigned shift = static_cast<unsigned>(56 - 8 * (depth - window));
    for (std::size_t i = 0; i < n; ++i) {
      if (i + NodeAhead < n) Prefetch(N(pass.nodeBlocks, a[i + NodeAhead]));
      const unsigned byte = static_cast<unsigned>(Prefix(N(pass.nodeBlocks, a[i])) >> shift) & 0xFFu;
      bytes[i] = static_cast<unsigned char>(byte);
      ++count[byte];
    }
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (i + NodeAhead < n) Prefetch(N(pass.nodeBlocks, a[i + NodeAhead]));
    const unsigned byte = DepthByte(pass.rules, N(pass.nodeBlocks, a[i]), depth);
    bytes[i] = static_cast<unsigned char>(byte);
    ++count[byte];
  }
}

// The whole group shares its byte at depth, only: moves depth past every
// position the group shares. False when that finished the group (its keys
// are equal).
template <bool Shared, typename Slot>
bool SkipSharedBytes(BlockPass& pass, Slot* a, std::size_t n, unsigned only, bool keyBytes, std::size_t* depth,
                     unsigned threads) {
  if (only == 0 && keyBytes) {
    SortEqualKeys(pass, a, n);
    return false;
  }
  std::size_t common = NoLimit;
  if constexpr (Shared) {
    common = SharedLength(pass.rules, pass.nodeBlocks, a, n, *depth, threads, pass.piecesToWorkers);
  } else {
    for (std::size_t i = 1; i < n && common > 1; ++i) {
      if (i + KeyAhead < n) Prefetch(N(pass.nodeBlocks, a[i + KeyAhead])->key);
      common = CommonLength(pass.rules, N(pass.nodeBlocks, a[i]), N(pass.nodeBlocks, a[0]), *depth, common);
    }
  }
  *depth += std::max<std::size_t>(common, 1);
  // Repeated lines end together: when the first key ends where the run does
  // and every other key ends there too, the group is done without caching
  // bytes that do not exist.
  if (pass.rules.plain && *depth < pass.rules.limit && KeyBytes(pass.rules, N(pass.nodeBlocks, a[0]))[*depth] == 0) {
    std::size_t ended = 1;
    while (ended < n && KeyBytes(pass.rules, N(pass.nodeBlocks, a[ended]))[*depth] == 0) ++ended;
    if (ended == n) {
      SortEqualKeys(pass, a, n);
      return false;
    }
  }
  return true;
}

}  // namespace

template <typename Slot>
void Permute(Slot* a, unsigned char* bytes, const std::size_t count[256], Buckets* buckets) {
  buckets->usedCount = 0;
  for (unsigned b = 0; b < 256; ++b) {
    buckets->used[buckets->usedCount] = b;
    buckets->usedCount += count[b] != 0 ? 1 : 0;
  }
  std::size_t head[256];
  std::size_t offset = 0;
  for (unsigned k = 0; k < buckets->usedCount; ++k) {
    const unsigned b = buckets->used[k];
    head[b] = offset;
    offset += count[b];
    buckets->tail[b] = offset;
  }
  for (unsigned k = 0; k < buckets->usedCount; ++k) {
    const unsigned b = buckets->used[k];
    while (head[b] < buckets->tail[b]) {
      Slot x = a[head[b]];
      unsigned char bx = bytes[head[b]];
      while (bx != b) {
        const std::size_t to = head[bx]++;
        std::swap(x, a[to]);
        std::swap(bx, bytes[to]);
      }
      a[head[b]] = x;
      bytes[head[b]] = bx;
      ++head[b];
    }
  }
}

// SplitGroup on this thread alone, or (Shared) with the passes over all
// lines of the group in pieces on up to threads threads. The group's own
// splits inside the sort are many and small: they take the first, which
// checks for no threads.
template <bool Shared, typename Slot>
std::size_t SplitGroupOn(BlockPass& pass, Slot* a, unsigned char* bytes, std::size_t n, std::size_t depth,
                         Part parts[256], unsigned threads) {
  for (;;) {
    if (n < InsertionLimit) {
      InsertionSort(pass, a, n, depth);
      return 0;
    }
    const bool keyBytes = depth >= pass.rules.header;
    if (keyBytes && depth - pass.rules.header >= pass.rules.limit) {
      SortEqualKeys(pass, a, n);
      return 0;
    }
    if (!pass.rules.numeric && depth >= Window(pass.rules, N(pass.nodeBlocks, a[0])) + PrefixBytes) {
      if constexpr (Shared) {
        CacheGroupFrom(pass.rules, pass.nodeBlocks, a, n, depth, threads, pass.piecesToWorkers);
      } else {
        CacheFrom(pass.rules, pass.nodeBlocks, a, n, depth);
      }
    }
    std::size_t count[256] = {};
    if (!Shared || !CountBytesInParallel(pass, a, bytes, n, depth, count, threads)) {
      CountBytes(pass, a, bytes, n, depth, count);
    }
    if (count[bytes[0]] == n) {
      if (!SkipSharedBytes<Shared>(pass, a, n, bytes[0], keyBytes, &depth, threads)) return 0;
      continue;
    }
    Buckets buckets;
    Permute(a, bytes, count, &buckets);
    // Keys that ended at depth are equal.
    std::size_t found = 0;
    for (unsigned k = 0; k < buckets.usedCount; ++k) {
      const unsigned b = buckets.used[k];
      const std::size_t size = count[b];
      const std::size_t start = buckets.tail[b] - size;
      if (b == 0 && keyBytes) {
        SortEqualKeys(pass, a + start, size);
      } else if (size == 1) {
        Placed(pass, 1);
      } else {
        parts[found++] = Part{start, size, depth + 1};
      }
    }
    return found;
  }
}

template <typename Slot>
std::size_t SplitGroup(BlockPass& pass, Slot* a, unsigned char* bytes, std::size_t n, std::size_t depth,
                       Part parts[256], unsigned threads) {
  if (threads > 1) return SplitGroupOn<true>(pass, a, bytes, n, depth, parts, threads);
  return SplitGroupOn<false>(pass, a, bytes, n, depth, parts, 1);
}

template <typename Slot>
void RadixSort(BlockPass& pass, Slot* a, unsigned char* bytes, std::size_t n, std::size_t depth) {
  int slow = 0;
  for (;;) {
    Part parts[256];
    const std::size_t count = SplitGroupOn<false>(pass, a, bytes, n, depth, parts, 1);
    if (count == 0) return;
    // Every part but the largest is sorted by a nested call; the largest
    // continues here, so the nesting stays below log2(n).
    std::size_t largest = 0;
    for (std::size_t k = 1; k < count; ++k) {
      if (parts[k].size > parts[largest].size) largest = k;
    }
    for (std::size_t k = 0; k < count; ++k) {
      if (k != largest) RadixSort(pass, a + parts[k].start, bytes + parts[k].start, parts[k].size, parts[k].depth);
    }
    const Part next = parts[largest];
    slow = next.size >= n - n / 16 ? slow + 1 : 0;
    a += next.start;
    bytes += next.start;
    n = next.size;
    depth = next.depth;
    if (slow >= SlowPositions) {
      if (!pass.rules.plain) {
        ComparisonSort(pass, a, n, depth);
        return;
      }
      Part rest;
      PivotSort(pass, a, bytes, n, depth, &rest);
      if (rest.size == 0) return;
      a += rest.start;
      bytes += rest.start;
      n = rest.size;
      depth = rest.depth;
      slow = 0;
    }
  }
}

template void RadixSort<LineNode*>(BlockPass& pass, LineNode** a, unsigned char* bytes, std::size_t n,
                                   std::size_t depth);
template void RadixSort<std::uint32_t>(BlockPass& pass, std::uint32_t* a, unsigned char* bytes, std::size_t n,
                                       std::size_t depth);
template void Permute<LineNode*>(LineNode** a, unsigned char* bytes, const std::size_t count[256], Buckets* buckets);
template void Permute<std::uint32_t>(std::uint32_t* a, unsigned char* bytes, const std::size_t count[256],
                                     Buckets* buckets);
template std::size_t SplitGroup<LineNode*>(BlockPass& pass, LineNode** a, unsigned char* bytes, std::size_t n,
                                           std::size_t depth, Part parts[256], unsigned threads);
template std::size_t SplitGroup<std::uint32_t>(BlockPass& pass, std::uint32_t* a, unsigned char* bytes, std::size_t n,
                                               std::size_t depth, Part parts[256], unsigned threads);
