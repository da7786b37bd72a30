#include "load/parallel_loader.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "core/line_store.h"
#include "core/loaded_order.h"
#include "core/parallel.h"
#include "load/line_ends.h"

namespace {

// A file of this size or more is loaded on several threads.
constexpr std::size_t ParallelLoadFrom = std::size_t{8} << 20;
// Parts a thread takes on average: more parts even out their lengths.
constexpr unsigned PartsPerThread = 4;
constexpr std::size_t MaxParts = std::size_t{MaxWorkers} * PartsPerThread;
constexpr std::size_t NodesPerBlock = std::size_t{1} << NodeBlockBits;

struct Part {
  char* from;
  char* to;
  std::size_t lines = 0;
  std::size_t firstNode = 0;  // the number of its first line among the lines loaded
  bool plain = true;
  LineNode* first = nullptr;
  LineNode* last = nullptr;
};

// Counts the lines of part as its loop of plain lines would take them, by
// their line feeds alone, sixty-four bytes at a time, so that counting costs
// little beside taking them. False, with nothing counted, where the part
// holds what needs a look at each line: a CR, a NUL, an empty line or one
// that may be too long to be plain.
bool CountPlainLines(Part& part) {
  std::size_t lines = 0;
  const char* lineStart = part.from;
  // Bit 0 of the byte before the piece: set where it is a line feed, and
  // before the part, which begins behind a line end or at the file's start.
  std::uint64_t before = 1;
  for (const char* p = part.from; p < part.to; p += 64) {
    const auto left = static_cast<std::size_t>(part.to - p);
    const std::uint64_t inPart = left >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << left) - 1;
    const std::uint64_t feeds = Mask64(p, [](const char* at) { return EitherMask(at, '\n', '\n'); }) & inPart;
    const std::uint64_t stops = Mask64(p, [](const char* at) { return EitherMask(at, '\r', '\0'); }) & inPart;
    if (stops != 0 || (feeds & (feeds << 1 | before)) != 0) return false;
    if (feeds == 0) {
      if (static_cast<std::size_t>(p + 64 - lineStart) >= MaxLineLength) return false;
      before = 0;
      continue;
    }
    if (static_cast<std::size_t>(p + __builtin_ctzll(feeds) - lineStart) >= MaxLineLength) return false;
    lineStart = p + 64 - __builtin_clzll(feeds);
    lines += static_cast<std::size_t>(__builtin_popcountll(feeds));
    before = feeds >> 63;
  }
  // A last line without a line end, at the end of the file.
  if (lineStart < part.to) {
    if (static_cast<std::size_t>(part.to - lineStart) >= MaxLineLength) return false;
    ++lines;
  }
  part.lines = lines;
  return true;
}

// Counts the lines of part one by one; false at the first that is not plain
// (after trimming, when trim).
bool CountEachLine(Part& part, char* end, bool trim) {
  if (std::memchr(part.from, '\0', static_cast<std::size_t>(part.to - part.from)) != nullptr) return false;
  for (char* p = part.from; p < part.to;) {
    char* lineEnd = FindLineEnd(p, end);
    if (!IsPlainLine(p, TrimmedLength(p, static_cast<std::size_t>(lineEnd - p), trim))) return false;
    ++part.lines;
    p = NextLine(lineEnd, end);
  }
  return true;
}

// The start of the line after the one that p lies in, or end.
char* NextLineStart(char* p, char* end) { return p >= end ? end : NextLine(FindLineEnd(p, end), end); }

// Where the nodes of the lines loaded lie: the rest of the newest node
// block, then blocks of their own.
struct NodePlaces {
  LineNode* rest;
  std::size_t restCount;
  std::unique_ptr<LineNode*[]> blocks;
  std::size_t blockCount = 0;

  LineNode* At(std::size_t i) const {
    if (i < restCount) return rest + i;
    const std::size_t beyond = i - restCount;
    return blocks[beyond >> NodeBlockBits] + (beyond & (NodesPerBlock - 1));
  }
};

// Takes node blocks for count lines; false when memory for them is out.
bool PlaceNodes(LineStore& store, std::size_t count, NodePlaces* places) {
  places->rest = store.freeNodes.next;
  places->restCount = store.freeNodes.left;
  if (count <= places->restCount) return true;
  const std::size_t needed = (count - places->restCount + NodesPerBlock - 1) / NodesPerBlock;
  places->blocks.reset(new (std::nothrow) LineNode*[needed]);
  if (!places->blocks) return false;
  for (; places->blockCount < needed; ++places->blockCount) {
    // AllocateNodeBlock hands out the block's first node and keeps the rest
    // as the supply; the whole block is this load's. The last block, which
    // the load fills only in part, keeps ordinary pages: a huge page is
    // resident whole.
    ExpectNodes(store, count - places->restCount - places->blockCount * NodesPerBlock);
    LineNode* block = AllocateNodeBlock(store);
    if (block == nullptr) return false;
    places->blocks[places->blockCount] = block;
  }
  ExpectNodes(store, UnknownNodeCount);
  return true;
}

// The node supply after count nodes were taken from places.
void TakeNodes(LineStore& store, const NodePlaces& places, std::size_t count) {
  if (count <= places.restCount) {
    store.freeNodes.next = places.rest + count;
    store.freeNodes.left = places.restCount - count;
    return;
  }
  const std::size_t inLast = count - places.restCount - (places.blockCount - 1) * NodesPerBlock;
  store.freeNodes.next = places.blocks[places.blockCount - 1] + inLast;
  store.freeNodes.left = NodesPerBlock - inLast;
}

// Records the order of count lines loaded into places as the list's order
// as loaded: the rest of the newest node block, then whole blocks, each a
// stretch of nodes one after another. The sort then takes its slots from the
// record on all threads instead of walking the list.
void RecordPlacedOrder(RunData& run, const NodePlaces& places, std::size_t count) {
  LoadedOrder& record = run.loaded;
  StartLoadedOrder(record);
  std::size_t left = count;
  const std::size_t inRest = std::min(left, places.restCount);
  bool kept = RecordLoadedStretch(record, places.rest, inRest);
  left -= inRest;
  for (std::size_t b = 0; kept && left > 0; ++b) {
    const std::size_t inBlock = std::min(left, NodesPerBlock);
    kept = RecordLoadedStretch(record, places.blocks[b], inBlock);
    left -= inBlock;
  }
  if (kept) FinishLoadedOrder(record, run.lines);
}

}  // namespace

bool LoadPlainLinesInParallel(RunData& run, unsigned workers, char* bytes, std::size_t size, bool trim,
                              bool piecesToWorkers) {
  const unsigned threads = workers;
  if (threads < 2 || size < ParallelLoadFrom) return false;
  char* const end = bytes + size;
  // Parts begin where lines begin: behind a line end near their share.
  const std::size_t partCount = std::min<std::size_t>(MaxParts, std::size_t{threads} * PartsPerThread);
  Part parts[MaxParts];
  char* from = bytes;
  for (std::size_t i = 0; i < partCount; ++i) {
    char* to = i + 1 == partCount ? end : NextLineStart(bytes + size / partCount * (i + 1), end);
    if (to < from) to = from;
    parts[i].from = from;
    parts[i].to = to;
    from = to;
  }
  // Trimming may leave a line empty: its lines are counted one by one.
  RunInParallel(
      threads, partCount,
      [&parts, end, trim](std::size_t i) {
        Part& part = parts[i];
        part.plain = (!trim && CountPlainLines(part)) || CountEachLine(part, end, trim);
      },
      piecesToWorkers);
  std::size_t total = 0;
  for (std::size_t i = 0; i < partCount; ++i) {
    if (!parts[i].plain) return false;
    parts[i].firstNode = total;
    total += parts[i].lines;
  }
  if (total == 0 || total > static_cast<std::size_t>(INT32_MAX - run.counters.lineCount)) return false;
  NodePlaces places;
  if (!PlaceNodes(run.store, total, &places)) return false;
  RunInParallel(
      threads, partCount,
      [&parts, &places, end, trim](std::size_t i) {
        Part& part = parts[i];
        LineNode* prev = nullptr;
        std::size_t number = part.firstNode;
        for (char* p = part.from; p < part.to; ++number) {
          char* lineEnd = FindLineEnd(p, end);
          char* following = NextLine(lineEnd, end);
          const std::size_t length = TrimmedLength(p, static_cast<std::size_t>(lineEnd - p), trim);
          p[length] = '\0';
          LineNode* node = places.At(number);
          node->text = p;
          node->key = p;  // as SetKey puts it when keys are texts
          node->prev = prev;
          if (prev != nullptr) prev->next = node;
          if (part.first == nullptr) part.first = node;
          prev = node;
          p = following;
        }
        part.last = prev;
        if (prev != nullptr) prev->next = nullptr;
      },
      piecesToWorkers);
  const bool fresh = run.lines.first == nullptr;
  for (std::size_t i = 0; i < partCount; ++i) {
    if (parts[i].first != nullptr) AppendRun(run.lines, parts[i].first, parts[i].last);
  }
  if (fresh) RecordPlacedOrder(run, places, total);
  TakeNodes(run.store, places, total);
  run.counters.lineCount += static_cast<std::int64_t>(total);
  run.counters.fileLineCount += static_cast<std::int64_t>(total);
  return true;
}
