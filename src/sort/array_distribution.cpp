#include "sort/array_distribution.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/settings.h"
#include "sort/bucket_sort.h"
#include "sort/key_cache.h"
#include "sort/line_key.h"

// The distribution on the list moves runs of lines into buckets and splits
// every bucket of 40 or more lines by the next key position, depth first.
// Here the range is an array, and a level is a stable partition of a
// segment of it by class: runs are found by comparing neighbours in the
// segment, as on the chain of a bucket, and each line takes the class of
// the first line of its run. The key bytes of positions 0 to 6 are read
// once into an array beside the nodes, so the levels touch no node at all.

namespace {

// Bytes of a key the distribution can look at: one a level.
constexpr int KeyPositions = LevelCount;
static_assert(KeyPositions <= 8, "the positions fit one word");

struct Arrays {
  LineNode** nodes;
  std::uint64_t* keys;  // bytes 0 to 6 of each key, big-endian, zero from its end on
  LineNode** spareNodes;
  std::uint64_t* spareKeys;
  unsigned char* classes;
  bool fold;
};

inline unsigned ByteAt(std::uint64_t key, int position) {
  return static_cast<unsigned>(key >> (56 - 8 * position)) & 0xFFu;
}

// The key bytes at positions 0 to 6, as the list distribution reads them:
// zero from the first NUL on, and from the end of a record on.
std::uint64_t FirstKeyBytes(const LineNode* node) {
  const auto* key = reinterpret_cast<const unsigned char*>(node->key);
  const std::size_t room = std::min<std::size_t>(KeyRoom(node, node->key), KeyPositions);
  if (!HasFlag(FixedRecords)) return KeyWord(key, room);
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < room && key[i] != 0; ++i) word |= std::uint64_t{key[i]} << (56 - 8 * i);
  return word;
}

inline unsigned FoldedAtDistribution(unsigned byte) {
  return (byte - 'A' < 26u || byte == 196 || byte == 214 || byte == 220) ? (byte | 0x20u) : byte;
}

// The class of every line of the segment at position: each run of
// neighbours takes the class of its first line.
void Classify(Arrays& a, std::size_t from, std::size_t to, int position) {
  for (std::size_t i = from; i < to;) {
    unsigned c = ByteAt(a.keys[i], position);
    if (a.fold) c = FoldedAtDistribution(c);
    const auto k = static_cast<unsigned char>(CharClass(static_cast<unsigned char>(c)));
    a.classes[i] = k;
    std::size_t j = i + 1;
    // With folding every byte gets bit 0x20, letter or not.
    while (j < to) {
      const unsigned b = ByteAt(a.keys[j], position);
      if ((a.fold ? (b | 0x20u) : b) != c) break;
      a.classes[j++] = k;
    }
    i = j;
  }
}

// Moves the lines of the segment into the order of their classes, keeping
// their order within a class; sizes gets each class's number of lines.
void Partition(Arrays& a, std::size_t from, std::size_t to, std::size_t sizes[ClassCount]) {
  std::fill(sizes, sizes + ClassCount, std::size_t{0});
  for (std::size_t i = from; i < to; ++i) ++sizes[a.classes[i]];
  std::size_t next[ClassCount];
  std::size_t offset = from;
  for (int k = 0; k < ClassCount; ++k) {
    next[k] = offset;
    offset += sizes[k];
  }
  for (std::size_t i = from; i < to; ++i) {
    const std::size_t at = next[a.classes[i]]++;
    a.spareNodes[at] = a.nodes[i];
    a.spareKeys[at] = a.keys[i];
  }
  const std::size_t n = to - from;
  std::memcpy(a.nodes + from, a.spareNodes + from, n * sizeof *a.nodes);
  std::memcpy(a.keys + from, a.spareKeys + from, n * sizeof *a.keys);
}

void Split(Arrays& a, std::size_t from, std::size_t to, int level);

// Distributes the segment by key position level and, depth first, every
// bucket of SplitThreshold or more lines but class 0 by the next position;
// buckets of the last level stay as they are.
void Split(Arrays& a, std::size_t from, std::size_t to, int level) {
  Classify(a, from, to, level);
  std::size_t sizes[ClassCount];
  Partition(a, from, to, sizes);
  if (level == KeyPositions - 1) return;
  std::size_t at = from + sizes[0];
  for (int k = 1; k < ClassCount; ++k) {
    if (sizes[k] >= static_cast<std::size_t>(SplitThreshold)) Split(a, at, at + sizes[k], level + 1);
    at += sizes[k];
  }
}

template <typename T>
T* Scratch(std::size_t n) {
  return static_cast<T*>(AllocateScratch(n * sizeof(T)));
}

}  // namespace

bool DistributeRangeInArrays(const ListRange& lines, DistributedRange* range) {
  std::size_t n = 0;
  for (LineNode* line = FirstOf(lines); line != nullptr && line != lines.end; line = line->next) ++n;
  if (n < 2) return false;
  Arrays a{};
  a.fold = HasFlag(IgnoreCase);
  a.nodes = Scratch<LineNode*>(n);
  a.keys = Scratch<std::uint64_t>(n);
  a.spareNodes = Scratch<LineNode*>(n);
  a.spareKeys = Scratch<std::uint64_t>(n);
  a.classes = Scratch<unsigned char>(n);
  const bool ok = a.nodes != nullptr && a.keys != nullptr && a.spareNodes != nullptr && a.spareKeys != nullptr &&
                  a.classes != nullptr;
  auto release = [&a] {
    FreeScratch(a.keys);
    FreeScratch(a.spareNodes);
    FreeScratch(a.spareKeys);
    FreeScratch(a.classes);
  };
  if (!ok) {
    release();
    FreeScratch(a.nodes);
    return false;
  }
  std::size_t i = 0;
  for (LineNode* line = FirstOf(lines); i < n; line = line->next, ++i) {
    if (i + KeyAhead < n) Prefetch(line->next);
    a.nodes[i] = line;
    a.keys[i] = FirstKeyBytes(line);
  }
  Split(a, 0, n, 0);
  range->count = n;
  release();
  range->nodes = a.nodes;
  return true;
}
