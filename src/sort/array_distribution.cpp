#include "sort/array_distribution.h"

#include <algorithm>
#include <cstdint>

#include "core/parallel.h"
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
// once and kept in each line's prev field, which the sort after the
// distribution sets anew. The first level places the lines straight from
// the list into the array, which then is all the memory the range takes:
// 8 bytes a line. A bucket of up to SortTuning::localSplitUpTo lines is
// split in arrays of its own beside it, which hold its keys, so its levels
// touch no node at all; a larger one is split through a spare array of its
// nodes.

namespace {

// Bytes of a key the distribution can look at: one a level.
constexpr int KeyPositions = LevelCount;
static_assert(KeyPositions <= 8, "the positions fit one word");

// The class of every byte, looked up instead of worked out for each line.
struct ClassTable {
  unsigned char of[256];
};

constexpr ClassTable MakeClassTable() {
  ClassTable table{};
  for (unsigned b = 0; b < 256; ++b) table.of[b] = static_cast<unsigned char>(CharClass(static_cast<unsigned char>(b)));
  return table;
}

constexpr ClassTable ByteClasses = MakeClassTable();

struct Arrays {
  LineNode** nodes;
  std::uint64_t* keys;  // bytes 0 to 6 of each key, big-endian, zero from its end on
  LineNode** spareNodes;
  std::uint64_t* spareKeys;
  unsigned char* classes;
  bool fold;
  const unsigned char* classOf;  // the class of each byte
};

inline unsigned ByteAt(std::uint64_t key, int position) {
  return static_cast<unsigned>(key >> (56 - 8 * position)) & 0xFFu;
}

// The key bytes at positions 0 to 6, as the list distribution reads them:
// zero from the first NUL on, and from the end of a record on.
std::uint64_t FirstKeyBytes(const RunSettings& settings, const LineNode* node) {
  const auto* key = reinterpret_cast<const unsigned char*>(node->key);
  const std::size_t room = std::min<std::size_t>(KeyRoom(settings, node, node->key), KeyPositions);
  if (!settings.Has(FixedRecords)) return KeyWord(key, room);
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
    const unsigned char k = a.classOf[c];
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

// Where each class's lines begin when the classes follow each other from from on.
void ClassStarts(const std::size_t sizes[ClassCount], std::size_t from, std::size_t next[ClassCount]) {
  for (int k = 0; k < ClassCount; ++k) {
    next[k] = from;
    from += sizes[k];
  }
}

// Moves the lines of the segment into the order of their classes, keeping
// their order within a class; sizes gets each class's number of lines.
void Partition(Arrays& a, std::size_t from, std::size_t to, std::size_t sizes[ClassCount]) {
  std::fill(sizes, sizes + ClassCount, std::size_t{0});
  for (std::size_t i = from; i < to; ++i) ++sizes[a.classes[i]];
  std::size_t next[ClassCount];
  ClassStarts(sizes, from, next);
  for (std::size_t i = from; i < to; ++i) {
    const std::size_t at = next[a.classes[i]]++;
    a.spareNodes[at] = a.nodes[i];
    a.spareKeys[at] = a.keys[i];
  }
  const std::size_t n = to - from;
  std::copy_n(a.spareNodes + from, n, a.nodes + from);
  std::copy_n(a.spareKeys + from, n, a.keys + from);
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

// The key bytes of a line kept in its prev field while the range is distributed.
inline void KeepKey(LineNode* line, std::uint64_t key) { line->prev = AsScratch(key); }
inline std::uint64_t KeptKey(const LineNode* line) { return reinterpret_cast<std::uintptr_t>(line->prev); }

// The classes of the lines of a segment at one position, line by line in
// its order, as Classify gives them: each run of neighbours takes the class
// of its first line.
class RunClasses {
 public:
  RunClasses(const Arrays& a, int position) : classOf_(a.classOf), fold_(a.fold), position_(position) {}

  unsigned char Next(std::uint64_t key) {
    const unsigned b = ByteAt(key, position_);
    if (started_ && (fold_ ? (b | 0x20u) : b) == runByte_) return runClass_;
    runByte_ = fold_ ? FoldedAtDistribution(b) : b;
    runClass_ = classOf_[runByte_];
    started_ = true;
    return runClass_;
  }

 private:
  const unsigned char* classOf_;
  bool fold_;
  int position_;
  bool started_ = false;
  unsigned runByte_ = 0;
  unsigned char runClass_ = 0;
};

// The scratch of the buckets split after the first level.
struct BucketScratch {
  std::size_t localUpTo;   // a bucket of up to this many lines is split in the local arrays
  Arrays local;            // arrays of up to localUpTo lines, indexed from 0
  LineNode** spareNodes;   // the nodes of a larger bucket in their new order
  unsigned char* classes;  // the classes of a larger bucket
};

void SplitSegment(BucketScratch& s, LineNode** nodes, std::size_t n, int level);

// Splits the buckets of a segment partitioned at level by the next
// position: every bucket of SplitThreshold or more lines but class 0.
void SplitBuckets(BucketScratch& s, LineNode** nodes, const std::size_t sizes[ClassCount], int level) {
  if (level == KeyPositions - 1) return;
  std::size_t at = sizes[0];
  for (int k = 1; k < ClassCount; ++k) {
    if (sizes[k] >= static_cast<std::size_t>(SplitThreshold)) SplitSegment(s, nodes + at, sizes[k], level + 1);
    at += sizes[k];
  }
}

// Distributes the n lines of nodes, whose keys their prev fields keep, by
// key position level and deeper.
void SplitSegment(BucketScratch& s, LineNode** nodes, std::size_t n, int level) {
  if (n <= s.localUpTo) {
    Arrays& a = s.local;
    a.nodes = nodes;
    for (std::size_t i = 0; i < n; ++i) {
      if (i + NodeAhead < n) Prefetch(nodes[i + NodeAhead]);
      a.keys[i] = KeptKey(nodes[i]);
    }
    Split(a, 0, n, level);
    return;
  }
  RunClasses classes(s.local, level);
  std::size_t sizes[ClassCount] = {};
  for (std::size_t i = 0; i < n; ++i) {
    if (i + NodeAhead < n) Prefetch(nodes[i + NodeAhead]);
    const unsigned char k = classes.Next(KeptKey(nodes[i]));
    s.classes[i] = k;
    ++sizes[k];
  }
  std::size_t next[ClassCount];
  ClassStarts(sizes, 0, next);
  for (std::size_t i = 0; i < n; ++i) s.spareNodes[next[s.classes[i]]++] = nodes[i];
  std::copy_n(s.spareNodes, n, nodes);
  SplitBuckets(s, nodes, sizes, level);
}

// The prev links of the range as they were before its keys were kept there.
void RestoreLinks(const ListRange& lines) {
  LineNode* before = lines.before;
  for (LineNode* line = FirstOf(lines); line != lines.end; line = line->next) {
    line->prev = before;
    before = line;
  }
}

}  // namespace

namespace {

// Whether one bucket of a range of buckets is split at all: below
// SplitThreshold lines, and from the last level on, it keeps its order.
bool SpanSplit(const BucketSpan& span) {
  return span.position > 0 && span.position < KeyPositions && span.lines >= static_cast<std::size_t>(SplitThreshold);
}

// The scratch bytes of a bucket split through arrays of local lines and
// spare nodes of large lines at most.
std::size_t ScratchBytes(std::size_t local, std::size_t large) {
  // NOLINTNEXTLINE(bugprone-sizeof-expression): the spare nodes are pointers to lines.
  return std::max(local * (3 * sizeof(std::uint64_t) + 1), large * (sizeof(LineNode*) + 1));
}

// Points the arrays of s into scratch, for buckets of up to local lines in
// the local arrays and of up to large lines through spare nodes.
void PlaceScratch(BucketScratch& s, unsigned char* scratch, std::size_t local, std::size_t large) {
  s.local.keys = reinterpret_cast<std::uint64_t*>(scratch);
  s.local.spareNodes = reinterpret_cast<LineNode**>(s.local.keys + local);
  s.local.spareKeys = reinterpret_cast<std::uint64_t*>(s.local.spareNodes + local);
  s.local.classes = reinterpret_cast<unsigned char*>(s.local.spareKeys + local);
  s.spareNodes = reinterpret_cast<LineNode**>(scratch);
  s.classes = reinterpret_cast<unsigned char*>(s.spareNodes + large);
}

// Splits every bucket of buckets that is split, each alone in its own
// place of nodes (its order depends on its own lines only): the buckets are
// shared out over the threads, largest first to the one with least work,
// and each thread has scratch of its own, taken here before they start.
// False, with nothing split, when the scratch could not be had.
bool SplitSpans(LineStore& store, const BucketScratch& model, LineNode** nodes, const std::vector<BucketSpan>& buckets,
                std::size_t lines, std::size_t parallelFrom, unsigned workers, bool piecesToWorkers) {
  std::vector<std::size_t> starts;
  std::vector<std::size_t> split;
  std::size_t at = 0;
  for (std::size_t i = 0; i < buckets.size(); ++i) {
    starts.push_back(at);
    at += buckets[i].lines;
    if (SpanSplit(buckets[i])) split.push_back(i);
  }
  if (split.empty()) return true;
  const std::size_t threads = lines >= parallelFrom ? std::min<std::size_t>(workers, split.size()) : std::size_t{1};
  std::stable_sort(split.begin(), split.end(),
                   [&buckets](std::size_t a, std::size_t b) { return buckets[a].lines > buckets[b].lines; });
  struct Share {
    std::vector<std::size_t> spans;
    std::size_t lines = 0;
    std::size_t local = 0;
    std::size_t large = 0;
    unsigned char* scratch = nullptr;
  };
  std::vector<Share> shares(threads);
  for (const std::size_t i : split) {
    Share& share = *std::min_element(shares.begin(), shares.end(),
                                     [](const Share& a, const Share& b) { return a.lines < b.lines; });
    const std::size_t count = buckets[i].lines;
    share.spans.push_back(i);
    share.lines += count;
    share.local = std::max(share.local, std::min(count, model.localUpTo));
    if (count > model.localUpTo) share.large = std::max(share.large, count);
  }
  bool held = true;
  for (Share& share : shares) {
    share.scratch = static_cast<unsigned char*>(AllocateScratch(store, ScratchBytes(share.local, share.large)));
    held = held && share.scratch != nullptr;
  }
  if (held) {
    RunInParallel(
        static_cast<unsigned>(threads), threads,
        [&](std::size_t t) {
          Share& share = shares[t];
          BucketScratch s = model;
          PlaceScratch(s, share.scratch, share.local, share.large);
          // Each bucket in list order within the share, so the nodes are met
          // in the order they lie.
          std::sort(share.spans.begin(), share.spans.end());
          for (const std::size_t i : share.spans)
            SplitSegment(s, nodes + starts[i], buckets[i].lines, buckets[i].position);
        },
        piecesToWorkers);
  }
  for (Share& share : shares) FreeScratch(share.scratch);
  return held;
}

}  // namespace

bool DistributeRangeInArrays(const RunSettings& settings, const SortTuning& tuning, LineStore& store,
                             const ListRange& lines, DistributedRange* range, const std::vector<BucketSpan>* buckets) {
  BucketScratch s{};
  s.localUpTo = tuning.localSplitUpTo;
  s.local.fold = settings.Has(IgnoreCase);
  s.local.classOf = ByteClasses.of;
  LineNode* const first = FirstOf(lines);
  // The first level: each line's key bytes are kept in its node, its class
  // at position 0 is counted. A range of buckets of a deeper level is
  // counted as one class whose lines stay in their order.
  std::size_t sizes[ClassCount] = {};
  const bool deeper = buckets != nullptr;
  std::size_t n = 0;
  {
    RunClasses classes(s.local, 0);
    for (LineNode* line = first; line != nullptr && line != lines.end; line = line->next, ++n) {
      if (line->next != nullptr) Prefetch(line->next);
      const std::uint64_t key = FirstKeyBytes(settings, line);
      KeepKey(line, key);
      ++sizes[deeper ? 1 : classes.Next(key)];
    }
  }
  // The largest bucket that is split after the first level: its lines in
  // arrays of their own, or through a spare array of nodes.
  std::size_t local = 0;
  std::size_t large = 0;
  const auto room = [&s, &local, &large](std::size_t count) {
    local = std::max(local, std::min(count, s.localUpTo));
    if (count > s.localUpTo) large = std::max(large, count);
  };
  // A range of buckets takes the scratch of its threads once it is placed.
  for (int k = 1; k < ClassCount && !deeper; ++k) {
    if (sizes[k] >= static_cast<std::size_t>(SplitThreshold)) room(sizes[k]);
  }
  // One block serves both: a bucket is split in its own arrays only after
  // any larger one around it has been split through the spare nodes.
  // NOLINTNEXTLINE(bugprone-sizeof-expression): an array of pointers to lines.
  LineNode** nodes = n >= 2 ? static_cast<LineNode**>(AllocateScratch(store, n * sizeof(LineNode*))) : nullptr;
  const std::size_t scratchBytes = ScratchBytes(local, large);
  auto* scratch = nodes != nullptr && scratchBytes > 0
                      ? static_cast<unsigned char*>(AllocateScratch(store, scratchBytes))
                      : nullptr;
  if (nodes == nullptr || (scratchBytes > 0 && scratch == nullptr)) {
    FreeScratch(nodes);
    RestoreLinks(lines);
    return false;
  }
  std::size_t next[ClassCount];
  ClassStarts(sizes, 0, next);
  {
    RunClasses classes(s.local, 0);
    std::size_t i = 0;
    for (LineNode* line = first; i < n; line = line->next, ++i) {
      if (line->next != nullptr) Prefetch(line->next);
      nodes[next[deeper ? 1 : classes.Next(KeptKey(line))]++] = line;
    }
  }
  if (deeper && !SplitSpans(store, s, nodes, *buckets, n, tuning.parallelBucketsFrom, settings.workers,
                            settings.piecesToWorkers)) {
    FreeScratch(nodes);
    RestoreLinks(lines);
    return false;
  }
  if (scratch != nullptr) {
    PlaceScratch(s, scratch, local, large);
    SplitBuckets(s, nodes, sizes, 0);
    FreeScratch(scratch);
  }
  range->count = n;
  range->nodes = nodes;
  return true;
}

DistributionClasses::DistributionClasses(const RunSettings& settings, int position)
    : settings_(settings),
      classOf_(ByteClasses.of),
      fold_(settings.Has(IgnoreCase)),
      alone_(settings.Has(NumericSort | NumericDeleteOther)),
      position_(position) {}

unsigned char DistributionClasses::Next(const LineNode* line) {
  const unsigned b = ByteAt(FirstKeyBytes(settings_, line), position_);
  if (started_ && !alone_ && (fold_ ? (b | 0x20u) : b) == runByte_) return runClass_;
  runByte_ = fold_ ? FoldedAtDistribution(b) : b;
  runClass_ = classOf_[runByte_];
  started_ = true;
  return runClass_;
}
