#include "load/parallel_loader.h"

#include <climits>
#include <cstdint>
#include <memory>
#include <new>

#include "core/line_store.h"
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
bool PlaceNodes(std::size_t count, NodePlaces* places) {
  places->rest = FreeNodes.next;
  places->restCount = FreeNodes.left;
  if (count <= places->restCount) return true;
  const std::size_t needed = (count - places->restCount + NodesPerBlock - 1) / NodesPerBlock;
  places->blocks.reset(new (std::nothrow) LineNode*[needed]);
  if (!places->blocks) return false;
  for (; places->blockCount < needed; ++places->blockCount) {
    // AllocateNodeBlock hands out the block's first node and keeps the rest
    // as the supply; the whole block is this load's. The last block, which
    // the load fills only in part, keeps ordinary pages: a huge page is
    // resident whole.
    ExpectNodes(count - places->restCount - places->blockCount * NodesPerBlock);
    LineNode* block = AllocateNodeBlock();
    if (block == nullptr) return false;
    places->blocks[places->blockCount] = block;
  }
  ExpectNodes(UnknownNodeCount);
  return true;
}

// The node supply after count nodes were taken from places.
void TakeNodes(const NodePlaces& places, std::size_t count) {
  if (count <= places.restCount) {
    FreeNodes.next = places.rest + count;
    FreeNodes.left = places.restCount - count;
    return;
  }
  const std::size_t inLast = count - places.restCount - (places.blockCount - 1) * NodesPerBlock;
  FreeNodes.next = places.blocks[places.blockCount - 1] + inLast;
  FreeNodes.left = NodesPerBlock - inLast;
}

}  // namespace

bool LoadPlainLinesInParallel(char* bytes, std::size_t size, bool trim) {
  const unsigned threads = WorkerCount();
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
  RunInParallel(threads, partCount, [&parts, end, trim](std::size_t i) {
    Part& part = parts[i];
    for (char* p = part.from; p < part.to;) {
      char* lineEnd = FindLineEnd(p, end);
      if (!IsPlainLine(p, TrimmedLength(p, static_cast<std::size_t>(lineEnd - p), trim))) {
        part.plain = false;
        return;
      }
      ++part.lines;
      p = NextLine(lineEnd, end);
    }
  });
  std::size_t total = 0;
  for (std::size_t i = 0; i < partCount; ++i) {
    if (!parts[i].plain) return false;
    parts[i].firstNode = total;
    total += parts[i].lines;
  }
  if (total == 0 || total > static_cast<std::size_t>(INT32_MAX - Counters.lineCount)) return false;
  NodePlaces places;
  if (!PlaceNodes(total, &places)) return false;
  RunInParallel(threads, partCount, [&parts, &places, end, trim](std::size_t i) {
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
  });
  for (std::size_t i = 0; i < partCount; ++i) {
    if (parts[i].first != nullptr) AppendRun(Lines, parts[i].first, parts[i].last);
  }
  TakeNodes(places, total);
  Counters.lineCount += static_cast<std::int32_t>(total);
  Counters.fileLineCount += static_cast<std::int32_t>(total);
  return true;
}
