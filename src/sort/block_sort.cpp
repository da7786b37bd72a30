#include "sort/block_sort.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/settings.h"
#include "sort/sort_compare.h"
#include "sort/sort_progress.h"

// While a block is sorted its lines are out of the list, so their next and
// prev fields serve as scratch: prev holds eight bytes of the sort key
// (big-endian, folded, zero behind the end), next the line's position in the
// block (low half) and, in numeric order, where the rest of its key begins
// (high half). The key of numeric order is the number, biased to unsigned
// and big-endian, followed by the rest. In text order the high half names
// the key position of the eight cached bytes: a large group that has sorted
// past them caches the next eight, so deeper passes read the node alone,
// not the text as well.
//
// The array holds 32-bit node numbers, not pointers. It is sorted by a
// most-significant-byte radix sort in place: each group is counted by the
// byte at its depth (kept in a byte array beside the numbers, so the
// permutation touches no node) and permuted into its
// buckets; bytes the whole group shares are skipped in one pass, small
// groups and groups that stop splitting are finished by comparisons, and
// lines whose keys are equal are put back in block order by their
// positions. That makes the sort stable and O(n log n) at worst, and a
// block already in order, or in reverse order, is checked on its list and
// needs no array. Scratch: 9 bytes a line beside the nodes, 5 in a block
// sorted through node numbers.
static_assert(sizeof(std::uintptr_t) >= 8, "a pointer field holds 64 bits of scratch");

// Up to this many lines a block is sorted through pointers, which need no
// lookup; beyond it the memory of the array weighs more, and numbers take 4
// bytes a line instead of 8.
std::size_t NumberedSortFrom = std::size_t{1} << 22;

namespace {

// Below this many lines a group is finished by insertion: counting and
// permuting 256 buckets costs more than the comparisons.
constexpr std::size_t InsertionLimit = 24;
// The bytes of the key kept in the prev field.
constexpr std::size_t PrefixBytes = 8;
// The number in front of a numeric key takes this many prefix bytes.
constexpr std::size_t NumberBytes = 4;
// The passes over a group ask for the node this many lines ahead, and for
// the start of its key half as far: after the first permutation the nodes of a group lie
// all over memory.
constexpr std::size_t NodeAhead = 16;
constexpr std::size_t KeyAhead = 8;
// Lines of equal keys up to this many are put back in block order through
// a copy on the stack.
constexpr std::size_t EqualRunLimit = 2048;
// A sorted block reports progress in steps of this many lines while it is checked.
constexpr std::size_t ScanChunk = 4096;
// A group that keeps nearly all its lines in one bucket for this many
// positions in a row (lines that are prefixes of each other, say) is
// finished by comparisons: each further position would cost a pass.
constexpr int SlowPositions = 4;
// A group split around a pivot line is finished by comparisons when this
// many pivots in a row each leave nearly all its lines in one part.
constexpr int PoorSplits = 4;

struct PassRules {
  bool fold;              ///< A-Z compare as a-z
  bool numeric;           ///< the key starts with its number
  std::size_t header;     ///< bytes of the number in front of the key bytes
  std::size_t limit;      ///< key bytes compared
  std::size_t tie;        ///< bytes of the texts that decide between equal keys
  bool words;             ///< unfolded lines: key bytes may be read eight at a time
  bool plain;             ///< text order of such lines
  std::int64_t toCount;   ///< progress lines still to count
};

PassRules rules;

// A slot of the sort array names a line: by its node's address, or, in a
// block of more than NumberedSortFrom lines, by its 32-bit node number,
// which takes half the memory. N turns a slot into its node.
inline LineNode* N(LineNode* slot) { return slot; }
inline LineNode* N(std::uint32_t slot) { return NumberedNode(slot); }

inline std::uint64_t Prefix(const LineNode* n) { return reinterpret_cast<std::uintptr_t>(n->prev); }
inline std::uint32_t Position(const LineNode* n) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(n->next));
}
inline std::size_t HighHalf(const LineNode* n) { return reinterpret_cast<std::uintptr_t>(n->next) >> 32; }
inline const unsigned char* KeyBytes(const LineNode* n) {
  return reinterpret_cast<const unsigned char*>(n->key) + (rules.numeric ? HighHalf(n) : 0);
}
// The depth of the first cached byte.
inline std::size_t Window(const LineNode* n) { return rules.numeric ? 0 : HighHalf(n); }

// Byte i of the key (behind the number in numeric order); 0 at its end. In
// line mode the caller knows that bytes 0 to i-1 are not NUL.
inline unsigned KeyByte(const LineNode* n, std::size_t i) {
  if (i >= rules.limit) return 0;
  const unsigned char* bytes = KeyBytes(n);
  if (HasFlag(FixedRecords) && i >= KeyRoom(n, reinterpret_cast<const char*>(bytes))) return 0;
  return rules.fold ? FoldCase(bytes[i]) : bytes[i];
}

// Plain keys are read eight bytes at a time: every text of line mode, and
// every sort copy, has readable bytes behind its NUL.
inline std::uint64_t LoadWord(const unsigned char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// One flag bit in each byte of a little-endian word that is zero; the lowest
// flag marks the first zero byte exactly.
inline std::uint64_t ZeroBytes(std::uint64_t word) {
  return (word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull;
}

// The eight key bytes from p on as a big-endian word, zero from the key's
// NUL on and from byte room on.
inline std::uint64_t KeyWord(const unsigned char* p, std::size_t room) {
  std::uint64_t word = LoadWord(p);
  const std::uint64_t zeros = ZeroBytes(word);
  std::size_t keep = zeros != 0 ? static_cast<std::size_t>(__builtin_ctzll(zeros)) / 8 : PrefixBytes;
  keep = std::min(keep, room);
  if (keep < PrefixBytes) word &= (std::uint64_t{1} << (8 * keep)) - 1;
  return __builtin_bswap64(word);
}

// Up to count key bytes from position from on (behind the number in numeric
// order), as the top bytes of a big-endian word; zero from the key's end
// on. The key has no NUL before from.
inline std::uint64_t CachedBytes(const LineNode* n, std::size_t from, std::size_t count) {
  if (rules.words) return KeyWord(KeyBytes(n) + from, rules.limit > from ? std::min(count, rules.limit - from) : 0);
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned byte = KeyByte(n, from + i);
    if (byte == 0) break;
    word |= static_cast<std::uint64_t>(byte) << (56 - 8 * i);
  }
  return word;
}

inline unsigned DepthByte(const LineNode* n, std::size_t depth) {
  const std::size_t cached = depth - Window(n);
  if (cached < PrefixBytes) return static_cast<unsigned>(Prefix(n) >> (56 - 8 * cached)) & 0xFFu;
  return KeyByte(n, depth - rules.header);
}

// Caches the eight key bytes from depth on (text order only); the lines of
// the group agree in every byte before depth, none of which is NUL.
template <typename Slot>
void CacheFrom(const Slot* a, std::size_t n, std::size_t depth) {
  for (std::size_t k = 0; k < n; ++k) {
    if (k + NodeAhead < n) Prefetch(N(a[k + NodeAhead]));
    if (k + KeyAhead < n) Prefetch(N(a[k + KeyAhead])->key);
    LineNode* line = N(a[k]);
    const std::uint64_t prefix = CachedBytes(line, depth, PrefixBytes);
    line->prev = reinterpret_cast<LineNode*>(static_cast<std::uintptr_t>(prefix));
    const std::uint64_t position = Position(line);
    line->next = reinterpret_cast<LineNode*>(static_cast<std::uintptr_t>(std::uint64_t{depth} << 32 | position));
  }
}

inline void Prepare(LineNode* n, std::uint32_t position) {
  std::uint64_t prefix = 0;
  std::uint64_t restFrom = 0;
  if (rules.numeric) {
    const KeyNumber number = ReadKeyNumber(n);
    prefix = static_cast<std::uint64_t>(static_cast<std::uint32_t>(number.value) ^ 0x80000000u) << 32;
    restFrom = number.restFrom;
  }
  n->next = reinterpret_cast<LineNode*>(static_cast<std::uintptr_t>(restFrom << 32 | position));
  // The first bytes of the key (of the rest, in numeric order) follow the number.
  prefix |= CachedBytes(n, 0, PrefixBytes - rules.header) >> (8 * rules.header);
  n->prev = reinterpret_cast<LineNode*>(static_cast<std::uintptr_t>(prefix));
}

// Compares the keys from depth on; both agree in every byte before it.
int CompareFrom(const LineNode* x, const LineNode* y, std::size_t depth) {
  // Lines compared here belong to one group, so they share the cached window.
  const std::size_t window = Window(x);
  if (depth < window + PrefixBytes) {
    const std::uint64_t px = Prefix(x);
    const std::uint64_t py = Prefix(y);
    if (px != py) return px < py ? -1 : 1;
    if ((px & 0xFFu) == 0) return 0;
    depth = window + PrefixBytes;
  }
  std::size_t i = depth - rules.header;
  if (!rules.fold && !HasFlag(FixedRecords)) {
    // Plain bytes up to a NUL: the library compares them fastest.
    if (i >= rules.limit) return 0;
    const char* kx = reinterpret_cast<const char*>(KeyBytes(x)) + i;
    const char* ky = reinterpret_cast<const char*>(KeyBytes(y)) + i;
    const int order = rules.limit == NoLimit ? std::strcmp(kx, ky) : std::strncmp(kx, ky, rules.limit - i);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
  }
  for (;; ++i) {
    if (i >= rules.limit) return 0;
    const unsigned bx = KeyByte(x, i);
    const unsigned by = KeyByte(y, i);
    if (bx != by) return bx < by ? -1 : 1;
    if (bx == 0) return 0;
  }
}

int CompareLines(const LineNode* x, const LineNode* y, std::size_t depth) {
  const int order = CompareFrom(x, y, depth);
  if (order != 0 || rules.tie == 0) return order;
  return TieCompare(x, y);
}

bool Precedes(const LineNode* x, const LineNode* y, std::size_t depth) {
  const int order = CompareLines(x, y, depth);
  return order != 0 ? order < 0 : Position(x) < Position(y);
}

void Placed(std::int64_t lines) {
  if (rules.toCount <= 0) return;
  lines = std::min(lines, rules.toCount);
  rules.toCount -= lines;
  AdvanceProgress(lines);
}

template <typename Slot>
void SortEqualKeys(Slot* a, std::size_t n);

template <typename Slot>
void InsertionSort(Slot* a, std::size_t n, std::size_t depth) {
  // Repeated lines: a group whose keys are all equal only needs its block
  // order back, which costs no key comparisons.
  std::size_t equal = 1;
  while (equal < n && CompareFrom(N(a[0]), N(a[equal]), depth) == 0) ++equal;
  if (equal == n) {
    SortEqualKeys(a, n);
    return;
  }
  for (std::size_t i = 1; i < n; ++i) {
    const Slot x = a[i];
    std::size_t j = i;
    while (j > 0 && Precedes(N(x), N(a[j - 1]), depth)) {
      a[j] = a[j - 1];
      --j;
    }
    a[j] = x;
  }
  Placed(static_cast<std::int64_t>(n));
}

// The lines of a group whose keys are equal: by the tie-break, then in block order.
template <typename Slot>
void SortEqualKeys(Slot* a, std::size_t n) {
  if (rules.tie == 0 && n <= EqualRunLimit) {
    // Block positions are read once, then sorted as plain numbers that
    // carry the index of their line.
    std::uint64_t order[EqualRunLimit];
    Slot lines[EqualRunLimit];
    for (std::size_t k = 0; k < n; ++k) {
      order[k] = std::uint64_t{Position(N(a[k]))} << 32 | k;
      lines[k] = a[k];
    }
    std::sort(order, order + n);
    for (std::size_t k = 0; k < n; ++k) a[k] = lines[order[k] & 0xFFFFFFFFu];
    Placed(static_cast<std::int64_t>(n));
    return;
  }
  std::sort(a, a + n, [](Slot sx, Slot sy) {
    const LineNode* x = N(sx);
    const LineNode* y = N(sy);
    if (rules.tie > 0) {
      const int order = TieCompare(x, y);
      if (order != 0) return order < 0;
    }
    return Position(x) < Position(y);
  });
  Placed(static_cast<std::int64_t>(n));
}

// CommonLength of plain keys: the cached bytes compared in registers, then
// the texts eight bytes at a time.
inline std::size_t PlainCommonLength(const LineNode* x, const LineNode* y, std::size_t depth, std::size_t most) {
  std::size_t length = 0;
  const std::size_t window = Window(x);
  if (depth < window + PrefixBytes) {
    // Turned to memory order, the first differing or zero byte is the lowest.
    const std::uint64_t px = __builtin_bswap64(Prefix(x) << (8 * (depth - window)));
    const std::uint64_t py = __builtin_bswap64(Prefix(y) << (8 * (depth - window)));
    const std::size_t cached = std::min(most, window + PrefixBytes - depth);
    const std::uint64_t stops = (px ^ py) | ZeroBytes(px);
    if (stops != 0) {
      const std::size_t first = static_cast<std::size_t>(__builtin_ctzll(stops)) / 8;
      if (first < cached) return first;
    }
    length = cached;
    if (length == most) return length;
  }
  const std::size_t at = depth + length;
  std::size_t room = most;
  if (rules.limit != NoLimit) room = std::min(most, length + (rules.limit > at ? rules.limit - at : 0));
  const unsigned char* kx = KeyBytes(x) + depth;
  const unsigned char* ky = KeyBytes(y) + depth;
  // Neither key ends before length, so a word from there reads at most seven
  // bytes behind a NUL.
  while (length < room) {
    const std::uint64_t wx = LoadWord(kx + length);
    const std::uint64_t stops = (wx ^ LoadWord(ky + length)) | ZeroBytes(wx);
    if (stops != 0) return std::min(room, length + static_cast<std::size_t>(__builtin_ctzll(stops)) / 8);
    length += PrefixBytes;
  }
  return room;
}

// The number of positions from depth on in which x agrees with y, up to
// most; a key that ends stops the count.
inline std::size_t CommonLength(const LineNode* x, const LineNode* y, std::size_t depth, std::size_t most) {
  if (rules.plain) return PlainCommonLength(x, y, depth, most);
  std::size_t length = 0;
  while (length < most) {
    const std::size_t at = depth + length;
    if (at >= rules.header && at - rules.header >= rules.limit) break;
    const unsigned bx = DepthByte(x, at);
    if (bx != DepthByte(y, at) || (bx == 0 && at >= rules.header)) break;
    ++length;
  }
  return length;
}

template <typename Slot>
void ComparisonSort(Slot* a, std::size_t n, std::size_t depth) {
  std::sort(a, a + n, [depth](Slot x, Slot y) { return Precedes(N(x), N(y), depth); });
  Placed(static_cast<std::int64_t>(n));
}

template <typename Slot>
void RadixSort(Slot* a, unsigned char* bytes, std::size_t n, std::size_t depth);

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
struct Part {
  std::size_t start;
  std::size_t size;
  std::size_t depth;
};

template <typename Slot>
void PivotSort(Slot* a, unsigned char* bytes, std::size_t n, std::size_t depth, Part* rest) {
  *rest = Part{0, 0, depth};
  for (int attempt = 0; attempt < PoorSplits; ++attempt) {
    const LineNode* pivot = N(a[(n / 2 + static_cast<std::size_t>(attempt) * (n / PoorSplits)) % n]);
    // Parts in order: agreement 0 to most below the pivot, equal to it, and
    // agreement most down to 0 above it.
    const std::size_t most = CommonLength(pivot, pivot, depth, NoLimit);
    const std::size_t equalPart = most + 1;
    const std::size_t parts = 2 * most + 3;
    auto partOf = [&](const LineNode* x) {
      const std::size_t run = CommonLength(x, pivot, depth, most);
      const unsigned bx = DepthByte(x, depth + run);
      const unsigned bp = DepthByte(pivot, depth + run);
      if (bx == bp) return equalPart;
      return bx < bp ? run : equalPart + 1 + (most - run);
    };
    std::vector<std::size_t> count(parts, 0);
    for (std::size_t k = 0; k < n; ++k) {
      if (k + NodeAhead < n) Prefetch(N(a[k + NodeAhead]));
      if (k + KeyAhead < n) Prefetch(N(a[k + KeyAhead])->key);
      ++count[partOf(N(a[k]))];
    }
    const std::size_t largest = static_cast<std::size_t>(std::max_element(count.begin(), count.end()) - count.begin());
    if (largest != equalPart && count[largest] >= n - n / 16) {
      if (attempt + 1 < PoorSplits) continue;
      ComparisonSort(a, n, depth);
      return;
    }
    std::vector<std::size_t> head(parts);
    std::vector<std::size_t> tail(parts);
    std::size_t offset = 0;
    for (std::size_t p = 0; p < parts; ++p) {
      head[p] = offset;
      offset += count[p];
      tail[p] = offset;
    }
    for (std::size_t p = 0; p < parts; ++p) {
      while (head[p] < tail[p]) {
        Slot x = a[head[p]];
        std::size_t to = partOf(N(x));
        while (to != p) {
          std::swap(x, a[head[to]++]);
          to = partOf(N(x));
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
        SortEqualKeys(a + start, size);
      } else if (size == 1) {
        Placed(1);
      } else if (p == largest) {
        *rest = Part{start, size, depth + agreed};
      } else {
        RadixSort(a + start, bytes + start, size, depth + agreed);
      }
    }
    return;
  }
}

template <typename Slot>
void RadixSort(Slot* a, unsigned char* bytes, std::size_t n, std::size_t depth) {
  int slow = 0;
  for (;;) {
    if (n < InsertionLimit) {
      InsertionSort(a, n, depth);
      return;
    }
    const bool keyBytes = depth >= rules.header;
    if (keyBytes && depth - rules.header >= rules.limit) {
      SortEqualKeys(a, n);
      return;
    }
    if (!rules.numeric && depth >= Window(N(a[0])) + PrefixBytes) CacheFrom(a, n, depth);
    std::size_t count[256] = {};
    // The lines of a group share their cached window: a byte inside it is
    // the same shift of every prefix.
    const std::size_t window = Window(N(a[0]));
    if (depth >= window && depth - window < PrefixBytes) {
      const unsigned shift = static_cast<unsigned>(56 - 8 * (depth - window));
      for (std::size_t i = 0; i < n; ++i) {
        if (i + NodeAhead < n) Prefetch(N(a[i + NodeAhead]));
        const unsigned byte = static_cast<unsigned>(Prefix(N(a[i])) >> shift) & 0xFFu;
        bytes[i] = static_cast<unsigned char>(byte);
        ++count[byte];
      }
    } else {
      for (std::size_t i = 0; i < n; ++i) {
        if (i + NodeAhead < n) Prefetch(N(a[i + NodeAhead]));
        const unsigned byte = DepthByte(N(a[i]), depth);
        bytes[i] = static_cast<unsigned char>(byte);
        ++count[byte];
      }
    }
    const unsigned only = bytes[0];
    if (count[only] == n) {
      // One byte for the whole group: go on with the next position.
      if (only == 0 && keyBytes) {
        SortEqualKeys(a, n);
        return;
      }
      // The whole group shares this byte: skip every position it shares.
      std::size_t common = NoLimit;
      for (std::size_t i = 1; i < n && common > 1; ++i) {
        if (i + KeyAhead < n) Prefetch(N(a[i + KeyAhead])->key);
        common = CommonLength(N(a[i]), N(a[0]), depth, common);
      }
      depth += std::max<std::size_t>(common, 1);
      // Repeated lines end together: when the first key ends where the run
      // does and every other key ends there too, the group is done without
      // caching bytes that do not exist.
      if (rules.plain && depth < rules.limit && KeyBytes(N(a[0]))[depth] == 0) {
        std::size_t ended = 1;
        while (ended < n && KeyBytes(N(a[ended]))[depth] == 0) ++ended;
        if (ended == n) {
          SortEqualKeys(a, n);
          return;
        }
      }
      continue;
    }
    // Only the buckets in use are visited from here on.
    unsigned used[256];
    unsigned usedCount = 0;
    for (unsigned b = 0; b < 256; ++b) {
      used[usedCount] = b;
      usedCount += count[b] != 0 ? 1 : 0;
    }
    std::size_t head[256];
    std::size_t tail[256];
    std::size_t offset = 0;
    for (unsigned k = 0; k < usedCount; ++k) {
      const unsigned b = used[k];
      head[b] = offset;
      offset += count[b];
      tail[b] = offset;
    }
    // The bytes travel with their lines, so the permutation touches no node.
    for (unsigned k = 0; k < usedCount; ++k) {
      const unsigned b = used[k];
      while (head[b] < tail[b]) {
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
    // Every bucket but the largest is sorted by a nested call; the largest
    // continues here, so the nesting stays below log2(n).
    unsigned largest = 256;
    for (unsigned k = 0; k < usedCount; ++k) {
      const unsigned b = used[k];
      if (count[b] < 2 || (b == 0 && keyBytes)) continue;
      if (largest == 256 || count[b] > count[largest]) largest = b;
    }
    for (unsigned k = 0; k < usedCount; ++k) {
      const unsigned b = used[k];
      const std::size_t size = count[b];
      Slot* bucket = a + (tail[b] - size);
      unsigned char* bucketBytes = bytes + (tail[b] - size);
      if (b == largest) continue;
      if (b == 0 && keyBytes) {
        SortEqualKeys(bucket, size);
      } else if (size == 1) {
        Placed(1);
      } else {
        RadixSort(bucket, bucketBytes, size, depth + 1);
      }
    }
    if (largest == 256) return;
    slow = count[largest] >= n - n / 16 ? slow + 1 : 0;
    a += tail[largest] - count[largest];
    bytes += tail[largest] - count[largest];
    n = count[largest];
    ++depth;
    if (slow >= SlowPositions) {
      if (!rules.plain) {
        ComparisonSort(a, n, depth);
        return;
      }
      Part rest;
      PivotSort(a, bytes, n, depth, &rest);
      if (rest.size == 0) return;
      a += rest.start;
      bytes += rest.start;
      n = rest.size;
      depth = rest.depth;
      slow = 0;
    }
  }
}

// The order of two lines read straight from their texts, as the sort orders them.
int TextOrder(const LineNode* x, const LineNode* y) {
  if (rules.numeric) return NumericOrder(x, y);
  if (rules.fold || HasFlag(FixedRecords)) return LineOrder(x, y);
  const int order = rules.limit == NoLimit ? std::strcmp(x->key, y->key) : std::strncmp(x->key, y->key, rules.limit);
  if (order != 0) return order < 0 ? -1 : 1;
  return rules.tie > 0 ? TieCompare(x, y) : 0;
}

enum class Run { Ascending, Descending, Mixed };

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
Run CheckRunBy(const LineNode* head, const LineNode* end, std::size_t most, std::size_t* walked, bool* equalSeen,
               Order order) {
  bool equal = false;
  bool rose = false;  // a line sorted after the one before it
  std::size_t count = 1;
  std::size_t counted = 0;
  const LineNode* line = head;
  Run run = Run::Ascending;
  for (; count < most; ++count) {
    const LineNode* next = line->next;
    if (next == end || next == nullptr) break;
    const int sign = order(line, next);
    if (sign > 0) {
      run = rose ? Run::Mixed : Run::Descending;
      break;
    }
    rose |= sign < 0;
    equal |= sign == 0;
    if (count - counted >= ScanChunk) {
      Placed(static_cast<std::int64_t>(count - counted));
      counted = count;
    }
    line = next;
  }
  if (run == Run::Descending) {
    // Every line so far equalled the first: the block may still descend.
    for (line = line->next, ++count; count < most; ++count) {
      const LineNode* next = line->next;
      if (next == end || next == nullptr) break;
      const int sign = order(line, next);
      if (sign < 0) {
        run = Run::Mixed;
        break;
      }
      equal |= sign == 0;
      line = next;
    }
  }
  *walked = count;
  *equalSeen = equal;
  return run;
}

// equalSeen: two neighbours compared equal.
Run CheckRun(const LineNode* head, const LineNode* end, std::size_t most, std::size_t* walked, bool* equalSeen) {
  // Whole keys of plain bytes, the common case, are compared a word at a
  // time, or by the library where words are not little-endian.
  if (!rules.numeric && !rules.fold && rules.limit == NoLimit && rules.tie == 0 && !HasFlag(FixedRecords)) {
    if (rules.words) return CheckRunBy(head, end, most, walked, equalSeen, WordOrder);
    return CheckRunBy(head, end, most, walked, equalSeen,
                      [](const LineNode* x, const LineNode* y) { return std::strcmp(x->key, y->key); });
  }
  return CheckRunBy(head, end, most, walked, equalSeen, TextOrder);
}

// Turns a block in strictly descending order round: every line swaps its links.
void ReverseBlock(LineNode* before, LineNode* end, LineNode* head) {
  LineNode* last = head;
  for (LineNode* line = head; line != end;) {
    LineNode* following = line->next;
    line->next = line->prev;
    line->prev = following;
    last = line;
    line = following;
  }
  head->next = end;
  last->prev = before;
  LinkBetween(before, end, last, head);
}

// Turns a block in descending order round; the lines of each run of equal
// keys keep their order.
void ReverseRuns(LineNode* before, LineNode* end, LineNode* head) {
  LineNode* reversed = end;
  LineNode* runStart = head;
  for (LineNode* line = head; line != end;) {
    LineNode* following = line->next;
    if (following == end || TextOrder(line, following) != 0) {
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
  LinkBetween(before, end, reversed, prev);
}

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
  LineNode* sorted = MergeChain(head, n, rules.numeric ? NumericOrder : LineOrder);
  LineNode* prev = before;
  for (LineNode* line = sorted; line != nullptr; prev = line, line = line->next) line->prev = prev;
  prev->next = end;
  LinkBetween(before, end, sorted, prev);
  Placed(static_cast<std::int64_t>(n));
}

template <typename Slot>
void Relink(LineNode* before, LineNode* end, const Slot* a, std::size_t n) {
  LineNode* prev = before;
  for (std::size_t i = 0; i < n; ++i) {
    if (i + NodeAhead < n) Prefetch(N(a[i + NodeAhead]));
    LineNode* line = N(a[i]);
    line->prev = prev;
    line->next = i + 1 < n ? N(a[i + 1]) : end;
    prev = line;
  }
  LinkBetween(before, end, N(a[0]), prev);
}

inline LineNode* SlotOf(LineNode* line, LineNode*) { return line; }
inline std::uint32_t SlotOf(LineNode* line, std::uint32_t) { return NodeNumber(line); }
inline bool Named(LineNode*) { return true; }
inline bool Named(std::uint32_t slot) { return slot != NoNodeNumber; }

// Sorts the n lines from head on through an array of slots: one slot and one
// byte a line, the order and the byte each line is distributed by at the
// current position.
template <typename Slot>
BlockOrder SortArray(LineNode* before, LineNode* end, LineNode* head, std::size_t n) {
  auto* a = static_cast<Slot*>(AllocateScratch(n * sizeof(Slot)));
  auto* bytes = a != nullptr ? static_cast<unsigned char*>(AllocateScratch(n)) : nullptr;
  if (bytes == nullptr) {
    FreeScratch(a);
    MergeBlock(before, end, head, n);
    return BlockOrder{};
  }
  LineNode* line = head;
  std::size_t taken = 0;
  for (; taken < n && line != end; ++taken) {
    LineNode* following = line->next;
    const Slot slot = SlotOf(line, Slot{});
    if (!Named(slot)) {
      // Not a node of the store: the lines taken so far get their links
      // back, and the block is merge sorted.
      if (taken > 0) Relink(before, line, a, taken);
      FreeScratch(bytes);
      FreeScratch(a);
      MergeBlock(before, end, head, n);
      return BlockOrder{};
    }
    a[taken] = slot;
    Prepare(line, static_cast<std::uint32_t>(taken));
    line = following;
  }
  n = taken;
  if (n > 0) RadixSort(a, bytes, n, 0);
  if (n > 0) Relink(before, end, a, n);
  FreeScratch(bytes);
  // The walks after the sort visit the lines in this order; the array lets
  // them fetch the lines ahead.
  return BlockOrder(a, n);
}

// The insertion pass counts one line for every line after the first.
BlockOrder SortBlock(LineNode* before, LineNode* end, std::size_t n, bool counted) {
  LineNode* head = before != nullptr ? before->next : Lines.first;
  rules.toCount = 0;
  if (n < 2 || head == end || head == nullptr) return BlockOrder{};
  // A block already in order costs one comparison a line, one in descending
  // order little more; neither needs the array. Progress reported while the
  // block is checked is counted once its length is known.
  rules.toCount = counted ? INT64_MAX : 0;
  std::size_t walked = 0;
  bool equalSeen = false;
  const Run run = CheckRun(head, end, n, &walked, &equalSeen);
  const std::int64_t reported = counted ? INT64_MAX - rules.toCount : 0;
  if (run != Run::Mixed) n = walked;
  // After a distribution the lines lie all over memory: a walk only to
  // count them would cost a cache miss a line.
  if (n == UncountedBlock) {
    n = 0;
    for (LineNode* line = head; line != end; line = line->next) ++n;
  }
  rules.toCount = counted && n > 1 ? static_cast<std::int64_t>(n) - 1 - reported : 0;
  if (run != Run::Mixed) {
    if (run == Run::Descending) {
      if (equalSeen) {
        ReverseRuns(before, end, head);
      } else {
        ReverseBlock(before, end, head);
      }
    }
    Placed(static_cast<std::int64_t>(n));
    return BlockOrder{};
  }
  if (n > NumberedSortFrom) return SortArray<std::uint32_t>(before, end, head, n);
  return SortArray<LineNode*>(before, end, head, n);
}

}  // namespace

BlockOrder SortTextBlock(LineNode* before, LineNode* end, std::size_t lines) {
  const bool whole = HasFlag(WholeLineKey);
  rules.fold = HasFlag(IgnoreCase);
  rules.numeric = false;
  rules.header = 0;
  rules.limit = whole ? NoLimit : LimitedLength();
  rules.tie = whole ? 0 : TieLength();
  rules.words = !rules.fold && !HasFlag(FixedRecords) && std::endian::native == std::endian::little;
  rules.plain = rules.words;
  return SortBlock(before, end, lines, true);
}

BlockOrder SortNumericBlock(LineNode* before, LineNode* end, std::size_t lines) {
  rules.fold = HasFlag(IgnoreCase);
  rules.numeric = true;
  rules.header = NumberBytes;
  rules.limit = NoLimit;
  rules.tie = 0;
  rules.words = !rules.fold && !HasFlag(FixedRecords) && std::endian::native == std::endian::little;
  rules.plain = false;
  return SortBlock(before, end, lines, false);
}
