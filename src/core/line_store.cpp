#include "core/line_store.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/output_stream.h"
#include "core/settings.h"
#include "sort/collation.h"

LineList Lines;
SideLines SideList;
InputFile* InputFiles = nullptr;
RunCounters Counters;
std::int32_t LoadColumn = 0;

namespace {

// Nodes come from blocks of this many; a block is 2 MiB, so a million lines
// cost sixteen allocations instead of a million.
constexpr std::size_t NodesPerBlock = 65536;
// Sort copies and other small byte buffers come from blocks of this size.
constexpr std::size_t BytesPerBlock = 1 << 20;

// Large blocks are aligned to and advised as huge pages: a million lines
// then cost a few dozen page faults instead of tens of thousands.
constexpr std::size_t HugePage = std::size_t{2} << 20;

struct FreeBlock {
  void operator()(void* block) const { std::free(block); }
};
using Block = std::unique_ptr<char, FreeBlock>;

char* AllocateBlock(std::size_t count) {
  if (count < HugePage) return static_cast<char*>(std::malloc(count));
  std::size_t rounded = (count + HugePage - 1) / HugePage * HugePage;
  void* block = std::aligned_alloc(HugePage, rounded);
  if (block != nullptr) madvise(block, rounded, MADV_HUGEPAGE);
  return static_cast<char*>(block);
}

struct Storage {
  std::vector<Block> nodeBlocks;
  std::size_t nodesLeft = 0;
  LineNode* nextNode = nullptr;
  std::vector<Block> byteBlocks;
  std::size_t bytesLeft = 0;
  char* nextByte = nullptr;
};

Storage& Store() {
  static Storage storage;
  return storage;
}

}  // namespace

void ResetLineStore() {
  Lines = LineList{};
  SideList = SideLines{};
  Counters = RunCounters{};
  LoadColumn = 0;
  ReleaseStore();
}

LineNode* RangeStart() {
  return Lines.rangeBefore != nullptr ? Lines.rangeBefore->next : Lines.first;
}

void SeekRangeStart() { Lines.cursor = RangeStart(); }

std::size_t TextLength(const LineNode* node) {
  if (HasFlag(FixedRecords)) return static_cast<std::size_t>(Settings.RecordLength);
  return std::strlen(node->text);
}

bool SetKeyAtLoad(LineNode* node) {
  char* base = node->text;
  std::size_t length = std::strlen(node->text);
  if (HasFlag2(LexicalOrder) && CollationTableInUse()) {
    std::int32_t surplus = 0;
    bool expands = false;
    for (std::size_t i = 0; i < length; ++i) {
      const CollationEntry& entry = CollationTable[static_cast<unsigned char>(node->text[i])];
      if (entry.count > 0) {
        expands = true;
        surplus += entry.count - 1;
      }
    }
    if (expands) {
      base = RewriteForSort(node->text, length, surplus);
      if (base == nullptr) return false;
      length = std::strlen(base);
    }
  }
  std::size_t column = LoadColumn > 0 ? static_cast<std::size_t>(LoadColumn) : 0;
  node->key = base + std::min(column, length);
  return true;
}

InputFile* AppendInputFile() {
  InputFile* entry = new (std::nothrow) InputFile{};
  if (entry == nullptr) return nullptr;
  InputFile** tail = &InputFiles;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = entry;
  return entry;
}

LineNode* AllocateNode() {
  Storage& store = Store();
  if (store.nodesLeft == 0) {
    Block block(AllocateBlock(NodesPerBlock * sizeof(LineNode)));
    if (!block) return nullptr;
    store.nextNode = reinterpret_cast<LineNode*>(block.get());
    store.nodesLeft = NodesPerBlock;
    store.nodeBlocks.push_back(std::move(block));
  }
  --store.nodesLeft;
  return store.nextNode++;
}

char* AllocateBytes(std::size_t count) {
  Storage& store = Store();
  if (count > BytesPerBlock / 4) return AllocateFileBuffer(count);
  if (store.bytesLeft < count) {
    Block block(AllocateBlock(BytesPerBlock));
    if (!block) return nullptr;
    store.nextByte = block.get();
    store.bytesLeft = BytesPerBlock;
    store.byteBlocks.push_back(std::move(block));
  }
  char* bytes = store.nextByte;
  store.nextByte += count;
  store.bytesLeft -= count;
  return bytes;
}

char* AllocateFileBuffer(std::size_t count) {
  Block block(AllocateBlock(count));
  if (!block) return nullptr;
  char* bytes = block.get();
  Store().byteBlocks.push_back(std::move(block));
  return bytes;
}

void ReleaseStore() {
  Storage& store = Store();
  store.nodeBlocks.clear();
  store.nodeBlocks.shrink_to_fit();
  store.nodesLeft = 0;
  store.nextNode = nullptr;
  store.byteBlocks.clear();
  store.byteBlocks.shrink_to_fit();
  store.bytesLeft = 0;
  store.nextByte = nullptr;
  while (InputFiles != nullptr) {
    InputFile* next = InputFiles->next;
    delete InputFiles;
    InputFiles = next;
  }
  Lines = LineList{};
  SideList = SideLines{};
}

void WriteLines(Direction direction) {
  const bool records = HasFlag(FixedRecords);
  const std::size_t recordLength = records ? static_cast<std::size_t>(Settings.RecordLength) : 0;
  const char* lineEnd = Settings.LineEnd;
  const std::size_t lineEndLength = std::strlen(lineEnd);
  while (Lines.cursor != Lines.stop && Lines.cursor != nullptr) {
    LineNode* node = Lines.cursor;
    if (records) {
      OutputBytes(node->text, recordLength);
    } else {
      OutputBytes(node->text, std::strlen(node->text));
      OutputBytes(lineEnd, lineEndLength);
    }
    Lines.cursor = direction == Direction::Forward ? node->next : node->prev;
  }
  Lines.cursor = Lines.stop;
}

void WriteLineEnds(std::int32_t n) {
  const std::size_t lineEndLength = std::strlen(Settings.LineEnd);
  for (std::int32_t i = 0; i < n; ++i) OutputBytes(Settings.LineEnd, lineEndLength);
}
