// Owns the rules of one block sort and the key bytes it caches in the nodes
// of the block: the scratch use of next and prev, and the comparisons on them.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "core/line_store.h"
#include "core/settings.h"
#include "sort/line_key.h"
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
static_assert(sizeof(std::uintptr_t) >= 8, "a pointer field holds 64 bits of scratch");

// The bytes of the key kept in the prev field.
constexpr std::size_t PrefixBytes = 8;
// The number in front of a numeric key takes this many prefix bytes.
constexpr std::size_t NumberBytes = 4;
// The passes over a group ask for the node this many lines ahead, and for
// the start of its key half as far: after the first permutation the nodes of a group lie
// all over memory.
constexpr std::size_t NodeAhead = 16;
constexpr std::size_t KeyAhead = 8;

/// The rules of the block sort under way.
struct PassRules {
  bool fold;                 ///< A-Z compare as a-z
  bool records;              ///< fixed-length records: keys end with the record, not at a NUL
  bool numeric;              ///< the key starts with its number
  std::size_t header;        ///< bytes of the number in front of the key bytes
  std::size_t limit;         ///< key bytes compared
  std::size_t tie;           ///< bytes of the texts that decide between equal keys
  bool words;                ///< lines, not records: key bytes may be read eight at a time
  bool plain;                ///< text order of such lines
  std::size_t recordLength;  ///< bytes of a record in fixed-record mode
};

/// One block sort under way: its rules, fixed when it starts, and the
/// progress it still owes the display. Threads that share the sort each
/// work with a copy whose placed lines are only added up.
struct BlockPass {
  PassRules rules;
  std::int64_t toCount;  ///< progress lines still to count; on the program's own thread only
  /// While threads share the sort: where they add the lines they place,
  /// for the program's own thread to count. None: counted at once.
  std::atomic<std::int64_t>* placedShared;
  std::size_t parallelFrom;  ///< blocks of this many lines or more are sorted on several threads
  unsigned workers;          ///< the threads such a block is sorted on
  bool piecesToWorkers;      ///< a test's run: the pieces run on the workers alone
  LineList* list;            ///< the list the block is linked into
  RunCounters* progress;     ///< the counters the placed lines advance; none: no progress
  /// The store the lines lie in, and its node blocks by number, which stay
  /// while the block is sorted: the slots' numbers are turned back into
  /// nodes through them on every thread.
  LineStore* store;
  LineNode* const* nodeBlocks;
};

// Bytes of a record that exist from from on (fixed-record mode).
inline std::size_t RecordRoom(const PassRules& p, const LineNode* n, const char* from) {
  const char* end = n->text + p.recordLength;
  return from < end ? static_cast<std::size_t>(end - from) : 0;
}

// The tie-break of the pass: the first tie bytes of the texts.
inline int PassTieCompare(const PassRules& p, const LineNode* x, const LineNode* y) {
  const std::size_t roomX = p.records ? RecordRoom(p, x, x->text) : NoLimit;
  const std::size_t roomY = p.records ? RecordRoom(p, y, y->text) : NoLimit;
  return CompareBytes(x->text, roomX, y->text, roomY, p.tie, p.fold);
}

// A slot of the sort array names a line: by its node's address, or, in a
// block of more than SortTuning::numberedSortFrom lines, by its 32-bit node number,
// which takes half the memory. N turns a slot into its node, through the
// node blocks of the pass's store.
inline LineNode* N(LineNode* const* /*blocks*/, LineNode* slot) { return slot; }
inline LineNode* N(LineNode* const* blocks, std::uint32_t slot) { return NumberedNode(blocks, slot); }

inline std::uint64_t Prefix(const LineNode* n) { return reinterpret_cast<std::uintptr_t>(n->prev); }
// Eight bytes as a scratch field holds them: never followed as a pointer.
inline LineNode* AsScratch(std::uint64_t bytes) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the field holds bytes, never followed as a pointer.
  return reinterpret_cast<LineNode*>(static_cast<std::uintptr_t>(bytes));
}
inline std::uint32_t Position(const LineNode* n) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(n->next));
}
inline std::size_t HighHalf(const LineNode* n) { return reinterpret_cast<std::uintptr_t>(n->next) >> 32; }
inline const unsigned char* KeyBytes(const PassRules& p, const LineNode* n) {
  return reinterpret_cast<const unsigned char*>(n->key) + (p.numeric ? HighHalf(n) : 0);
}
// The depth of the first cached byte.
inline std::size_t Window(const PassRules& p, const LineNode* n) { return p.numeric ? 0 : HighHalf(n); }

// Byte i of the key (behind the number in numeric order); 0 at its end. In
// line mode the caller knows that bytes 0 to i-1 are not NUL.
inline unsigned KeyByte(const PassRules& p, const LineNode* n, std::size_t i) {
  if (i >= p.limit) return 0;
  const unsigned char* bytes = KeyBytes(p, n);
  if (p.records && i >= RecordRoom(p, n, reinterpret_cast<const char*>(bytes))) return 0;
  return p.fold ? FoldCase(bytes[i]) : bytes[i];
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

// Every byte from A to Z gets bit 0x20, eight bytes at once: a byte is
// picked when its low seven bits are 0x41 or more, not 0x5B or more, and
// its top bit is clear. Bytes are folded alone, whatever the word's order.
inline std::uint64_t FoldWord(std::uint64_t word) {
  constexpr std::uint64_t top = 0x8080808080808080ull;
  const std::uint64_t low = word & ~top;
  const std::uint64_t fromA = low + 0x3F3F3F3F3F3F3F3Full;
  const std::uint64_t pastZ = low + 0x2525252525252525ull;
  return word | ((fromA & ~pastZ & ~word & top) >> 2);
}

// Eight key bytes from p on, folded when the pass folds letters.
inline std::uint64_t KeyLoad(const PassRules& p, const unsigned char* at) {
  const std::uint64_t word = LoadWord(at);
  return p.fold ? FoldWord(word) : word;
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
inline std::uint64_t CachedBytes(const PassRules& p, const LineNode* n, std::size_t from, std::size_t count) {
  if (p.words) {
    const std::uint64_t word = KeyWord(KeyBytes(p, n) + from, p.limit > from ? std::min(count, p.limit - from) : 0);
    return p.fold ? FoldWord(word) : word;
  }
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned byte = KeyByte(p, n, from + i);
    if (byte == 0) break;
    word |= static_cast<std::uint64_t>(byte) << (56 - 8 * i);
  }
  return word;
}

inline unsigned DepthByte(const PassRules& p, const LineNode* n, std::size_t depth) {
  const std::size_t cached = depth - Window(p, n);
  if (cached < PrefixBytes) return static_cast<unsigned>(Prefix(n) >> (56 - 8 * cached)) & 0xFFu;
  return KeyByte(p, n, depth - p.header);
}

// Caches the eight key bytes from depth on (text order only); the lines of
// the group agree in every byte before depth, none of which is NUL. blocks:
// the node blocks the slots' numbers name nodes in.
template <typename Slot>
inline void CacheFrom(const PassRules& p, LineNode* const* blocks, const Slot* a, std::size_t n, std::size_t depth) {
  for (std::size_t k = 0; k < n; ++k) {
    if (k + NodeAhead < n) Prefetch(N(blocks, a[k + NodeAhead]));
    if (k + KeyAhead < n) Prefetch(N(blocks, a[k + KeyAhead])->key);
    LineNode* line = N(blocks, a[k]);
    const std::uint64_t prefix = CachedBytes(p, line, depth, PrefixBytes);
    line->prev = AsScratch(prefix);
    const std::uint64_t position = Position(line);
    line->next = AsScratch(std::uint64_t{depth} << 32 | position);
  }
}

// A number's place in the upper half of a numeric prefix: its sign bit
// turned, so that the prefixes order as the numbers do.
inline std::uint64_t NumberPrefix(std::int32_t value) {
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(value) ^ 0x80000000u) << 32;
}
inline std::int32_t PrefixNumber(std::uint64_t prefix) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(prefix >> 32) ^ 0x80000000u);
}

inline void Prepare(const RunSettings& settings, const PassRules& p, LineNode* n, std::uint32_t position) {
  std::uint64_t prefix = 0;
  std::uint64_t restFrom = 0;
  if (p.numeric) {
    const KeyNumber number = ReadKeyNumber(settings, n);
    prefix = NumberPrefix(number.value);
    restFrom = number.restFrom;
  }
  n->next = AsScratch(restFrom << 32 | position);
  // The first bytes of the key (of the rest, in numeric order) follow the number.
  prefix |= CachedBytes(p, n, 0, PrefixBytes - p.header) >> (8 * p.header);
  n->prev = AsScratch(prefix);
}

// Compares the keys from depth on; both agree in every byte before it.
// This comparison and the two below are always inlined: the inner loops of
// the insertion and comparison sorts would otherwise pay a call for each
// comparison, which the rules they are handed tip the compiler towards.
__attribute__((always_inline)) inline int CompareFrom(const PassRules& p, const LineNode* x, const LineNode* y,
                                                      std::size_t depth) {
  // Lines compared here belong to one group, so they share the cached window.
  const std::size_t window = Window(p, x);
  if (depth < window + PrefixBytes) {
    const std::uint64_t px = Prefix(x);
    const std::uint64_t py = Prefix(y);
    if (px != py) return px < py ? -1 : 1;
    if ((px & 0xFFu) == 0) return 0;
    depth = window + PrefixBytes;
  }
  std::size_t i = depth - p.header;
  if (!p.fold && !p.records) {
    // Plain bytes up to a NUL: the library compares them fastest.
    if (i >= p.limit) return 0;
    const char* kx = reinterpret_cast<const char*>(KeyBytes(p, x)) + i;
    const char* ky = reinterpret_cast<const char*>(KeyBytes(p, y)) + i;
    const int order = p.limit == NoLimit ? std::strcmp(kx, ky) : std::strncmp(kx, ky, p.limit - i);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
  }
  if (p.words) {
    // Folded keys eight bytes at a time: the first byte that differs or
    // ends x decides, unless it lies beyond the limit.
    const unsigned char* kx = KeyBytes(p, x);
    const unsigned char* ky = KeyBytes(p, y);
    for (;; i += PrefixBytes) {
      if (i >= p.limit) return 0;
      const std::uint64_t wx = KeyLoad(p, kx + i);
      const std::uint64_t wy = KeyLoad(p, ky + i);
      const std::uint64_t stops = (wx ^ wy) | ZeroBytes(wx);
      if (stops == 0) continue;
      const unsigned at = static_cast<unsigned>(__builtin_ctzll(stops)) & ~7u;
      if (i + at / 8 >= p.limit) return 0;
      const unsigned bx = static_cast<unsigned>(wx >> at) & 0xFFu;
      const unsigned by = static_cast<unsigned>(wy >> at) & 0xFFu;
      return bx < by ? -1 : (bx > by ? 1 : 0);
    }
  }
  for (;; ++i) {
    if (i >= p.limit) return 0;
    const unsigned bx = KeyByte(p, x, i);
    const unsigned by = KeyByte(p, y, i);
    if (bx != by) return bx < by ? -1 : 1;
    if (bx == 0) return 0;
  }
}

__attribute__((always_inline)) inline int CompareLines(const PassRules& p, const LineNode* x, const LineNode* y,
                                                       std::size_t depth) {
  const int order = CompareFrom(p, x, y, depth);
  if (order != 0 || p.tie == 0) return order;
  return PassTieCompare(p, x, y);
}

__attribute__((always_inline)) inline bool Precedes(const PassRules& p, const LineNode* x, const LineNode* y,
                                                    std::size_t depth) {
  const int order = CompareLines(p, x, y, depth);
  return order != 0 ? order < 0 : Position(x) < Position(y);
}

// CommonLength of plain keys: the cached bytes compared in registers, then
// the texts eight bytes at a time.
inline std::size_t PlainCommonLength(const PassRules& p, const LineNode* x, const LineNode* y, std::size_t depth,
                                     std::size_t most) {
  std::size_t length = 0;
  const std::size_t window = Window(p, x);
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
  if (p.limit != NoLimit) room = std::min(most, length + (p.limit > at ? p.limit - at : 0));
  const unsigned char* kx = KeyBytes(p, x) + depth;
  const unsigned char* ky = KeyBytes(p, y) + depth;
  // Neither key ends before length, so a word from there reads at most seven
  // bytes behind a NUL.
  while (length < room) {
    const std::uint64_t wx = KeyLoad(p, kx + length);
    const std::uint64_t stops = (wx ^ KeyLoad(p, ky + length)) | ZeroBytes(wx);
    if (stops != 0) return std::min(room, length + static_cast<std::size_t>(__builtin_ctzll(stops)) / 8);
    length += PrefixBytes;
  }
  return room;
}

// The number of positions from depth on in which x agrees with y, up to
// most; a key that ends stops the count.
inline std::size_t CommonLength(const PassRules& p, const LineNode* x, const LineNode* y, std::size_t depth,
                                std::size_t most) {
  if (p.plain) return PlainCommonLength(p, x, y, depth, most);
  std::size_t length = 0;
  while (length < most) {
    const std::size_t at = depth + length;
    if (at >= p.header && at - p.header >= p.limit) break;
    const unsigned bx = DepthByte(p, x, at);
    if (bx != DepthByte(p, y, at) || (bx == 0 && at >= p.header)) break;
    ++length;
  }
  return length;
}

/// Counts placed lines towards the progress display, up to the lines still
/// to count; on the program's own thread only.
inline void CountPlaced(BlockPass& pass, std::int64_t lines) {
  if (pass.toCount <= 0) return;
  lines = std::min(lines, pass.toCount);
  pass.toCount -= lines;
  AdvanceProgress(*pass.progress, lines);
}

/// Lines placed by the sort, counted at once or, while threads share the
/// sort, added up for the program's own thread to count.
inline void Placed(BlockPass& pass, std::int64_t lines) {
  if (pass.placedShared != nullptr) {
    pass.placedShared->fetch_add(lines, std::memory_order_relaxed);
    return;
  }
  CountPlaced(pass, lines);
}
