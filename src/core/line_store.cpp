#include "core/line_store.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "core/settings.h"

namespace {

// Nodes come from blocks of this many; a block is 2 MiB, so a million lines
// cost sixteen allocations instead of a million.
constexpr std::size_t NodesPerBlock = std::size_t{1} << NodeBlockBits;
// Sort copies and other small byte buffers come from blocks of this size.
constexpr std::size_t BytesPerBlock = std::size_t{2} << 20;

// Large blocks of a large store are aligned to and advised as huge pages: a
// million lines then cost a few dozen page faults instead of tens of
// thousands. A small store keeps ordinary pages, so a partly used block
// holds only the pages it touches.
constexpr std::size_t HugePage = std::size_t{2} << 20;
constexpr std::size_t HugeStoreFrom = std::size_t{32} << 20;

struct FreeBlock {
  void operator()(void* block) const { std::free(block); }
};
using Block = std::unique_ptr<char, FreeBlock>;

// Allocations the store makes before one fails; negative: none fails. A test
// arms it before a run that RunLirk makes, whose state it cannot reach.
long AllocationsBeforeFailure = -1;
bool AllocationsRanOut = false;

// Every block of the store comes through these, so a test can make any of
// them fail.
bool AllocationRefused() {
  if (AllocationsBeforeFailure < 0) return false;
  if (AllocationsBeforeFailure == 0) {
    AllocationsRanOut = true;
    return true;
  }
  --AllocationsBeforeFailure;
  return false;
}

void* StoreMalloc(std::size_t count) { return AllocationRefused() ? nullptr : std::malloc(count); }

void* StoreAlignedAlloc(std::size_t alignment, std::size_t count) {
  return AllocationRefused() ? nullptr : std::aligned_alloc(alignment, count);
}

// A buffer that is filled whole at once (a file, a sort order) takes huge
// pages for every whole 2 MiB it spans, whatever the size of the store:
// reading a 32 MB file into ordinary pages costs eight thousand page faults.
// Its tail, less than a huge page, keeps ordinary pages, so nothing beyond
// its size is ever touched.
char* AllocateFilledBlock(std::size_t count) {
  if (count < HugePage) return static_cast<char*>(StoreMalloc(count));
  std::size_t rounded = (count + HugePage - 1) / HugePage * HugePage;
  void* block = StoreAlignedAlloc(HugePage, rounded);
  if (block != nullptr) madvise(block, count / HugePage * HugePage, MADV_HUGEPAGE);
  return static_cast<char*>(block);
}

// A block of the node or byte storage, which may stay partly used: huge
// pages only in a large store and when it is expected to fill.
char* AllocateBlock(LineStore& store, std::size_t count, bool fills = true) {
  store.storedBytes += count;
  if ((store.storedBytes < HugeStoreFrom && !store.largeStoreAhead) || !fills)
    return static_cast<char*>(StoreMalloc(count));
  return AllocateFilledBlock(count);
}

}  // namespace

struct StoreBlocks {
  std::vector<Block> nodeBlocks;
  std::vector<LineNode*> nodeBases;  // the blocks' first nodes, by number
  // The blocks by address, with their numbers, for NodeNumber.
  std::vector<std::pair<const LineNode*, std::uint32_t>> blocksByAddress;
  std::size_t lastBlock = 0;  // where NodeNumber looks first
  std::vector<Block> byteBlocks;
  // Kept reserved buffers: their starts and the bytes still mapped.
  std::vector<std::pair<char*, std::size_t>> mappings;
  std::size_t bytesLeft = 0;
  char* nextByte = nullptr;
};

void DropStoreBlocks::operator()(StoreBlocks* blocks) const {
  for (const auto& [bytes, count] : blocks->mappings) munmap(bytes, count);
  delete blocks;
}

namespace {

// The blocks of store, made with its first block; none when memory is out.
StoreBlocks* Blocks(LineStore& store) {
  if (!store.blocks) store.blocks.reset(new (std::nothrow) StoreBlocks);
  return store.blocks.get();
}

// Hands a block to the byte storage, which frees it at the end; false, with
// the block freed, when even the list of blocks cannot grow.
bool KeepBlock(LineStore& store, Block block) {
  StoreBlocks* blocks = Blocks(store);
  if (blocks == nullptr) return false;
  try {
    blocks->byteBlocks.push_back(std::move(block));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace

ListRange ProcessingRange(LineList& lines) { return ListRange{lines.rangeBefore, lines.rangeEnd, &lines}; }

LineNode* FirstOf(const ListRange& range) { return range.before != nullptr ? range.before->next : range.list->first; }

LineNode* RangeStart(LineList& lines) { return FirstOf(ProcessingRange(lines)); }

InputFile* AppendInputFile(RunData& run) {
  InputFile* entry = new (std::nothrow) InputFile{};
  if (entry == nullptr) return nullptr;
  InputFile** tail = &run.inputFiles;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = entry;
  return entry;
}

void ExpectNodes(LineStore& store, std::size_t count) { store.expectedNodes = count; }

LineNode* AllocateNodeBlock(LineStore& line) {
  StoreBlocks* found = Blocks(line);
  if (found == nullptr) return nullptr;
  StoreBlocks& store = *found;
  Block block(AllocateBlock(line, NodesPerBlock * sizeof(LineNode), line.expectedNodes >= NodesPerBlock));
  if (!block) return nullptr;
  auto* nodes = reinterpret_cast<LineNode*>(block.get());
  // Numbers are 32 bits: a store holds at most 2^32 nodes.
  constexpr std::size_t MostBlocks = std::size_t{1} << (32 - NodeBlockBits);
  if (store.nodeBases.size() >= MostBlocks) return nullptr;
  try {
    // The table has room for every block a store can take from the start,
    // so it never moves while the store lives: an order of node numbers
    // keeps its address for as long as the lines it names.
    if (store.nodeBases.empty()) store.nodeBases.reserve(MostBlocks);
    store.nodeBases.push_back(nodes);
    store.nodeBlocks.push_back(std::move(block));
  } catch (const std::bad_alloc&) {
    if (!store.nodeBases.empty() && store.nodeBases.back() == nodes) store.nodeBases.pop_back();
    return nullptr;
  }
  line.nodeBlocks = NodeBlockTable{store.nodeBases.data(), store.nodeBases.size()};
  line.freeNodes.next = nodes + 1;
  line.freeNodes.left = NodesPerBlock - 1;
  return nodes;
}

char* AllocateBytes(LineStore& store, std::size_t count) {
  if (count > BytesPerBlock / 4) {
    char* bytes = AllocateFileBuffer(store, count + TextSlack);
    if (bytes != nullptr) std::memset(bytes + count, 0, TextSlack);
    return bytes;
  }
  char* bytes = ReserveBytes(store, count);
  if (bytes != nullptr) KeepBytes(store, count);
  return bytes;
}

char* ReserveBytes(LineStore& store, std::size_t count) {
  if (count > BytesPerBlock / 4) return nullptr;
  StoreBlocks* blocks = Blocks(store);
  if (blocks == nullptr) return nullptr;
  // The last TextSlack bytes of a block are never handed out.
  if (blocks->bytesLeft < count + TextSlack) {
    Block block(AllocateBlock(store, BytesPerBlock));
    if (!block) return nullptr;
    std::memset(block.get() + BytesPerBlock - TextSlack, 0, TextSlack);
    char* bytes = block.get();
    if (!KeepBlock(store, std::move(block))) return nullptr;
    blocks->nextByte = bytes;
    blocks->bytesLeft = BytesPerBlock;
  }
  return blocks->nextByte;
}

void KeepBytes(LineStore& store, std::size_t count) {
  StoreBlocks& blocks = *store.blocks;
  blocks.nextByte += count;
  blocks.bytesLeft -= count;
}

char* AllocateFileBuffer(LineStore& store, std::size_t count) {
  char* bytes = StartFileBuffer(count);
  if (bytes == nullptr || !KeepFileBuffer(store, bytes, count)) return nullptr;
  return bytes;
}

char* StartFileBuffer(std::size_t count) { return AllocateFilledBlock(count); }

char* GrowFileBuffer(char* bytes, std::size_t used, std::size_t count) {
  if (AllocationRefused()) return nullptr;
  // The larger buffer takes huge pages as the first did; a copy of what is
  // in costs less than the page faults of a buffer grown in place.
  char* larger = AllocateFilledBlock(count);
  if (larger == nullptr) return nullptr;
  std::memcpy(larger, bytes, used);
  std::free(bytes);
  return larger;
}

bool KeepFileBuffer(LineStore& store, char* bytes, std::size_t count) {
  // The buffer counts towards the store's size, which decides on huge pages
  // for later blocks.
  store.storedBytes += count;
  return KeepBlock(store, Block(bytes));
}

void DropFileBuffer(char* bytes) { std::free(bytes); }

namespace {

// The address space of a reservation of count bytes: whole huge pages.
std::size_t ReservedSpace(std::size_t count) { return (count + HugePage - 1) / HugePage * HugePage; }

}  // namespace

char* ReserveFileBuffer(std::size_t count) {
  if (AllocationRefused()) return nullptr;
  const std::size_t space = ReservedSpace(count);
  // One huge page more, so the buffer can start on a huge page's bound.
  void* mapped =
      mmap(nullptr, space + HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const auto at = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t start = (at + HugePage - 1) / HugePage * HugePage;
  if (start > at) munmap(mapped, start - at);
  // The bytes are reached from the mapping, never from the number.
  char* bytes = static_cast<char*>(mapped) + (start - at);
  munmap(bytes + space, at + HugePage - start);
  madvise(bytes, space, MADV_HUGEPAGE);
  return bytes;
}

bool KeepReservedFileBuffer(LineStore& store, char* bytes, std::size_t count, std::size_t used) {
  // The space behind the used bytes goes back: a later block may need it
  // where the address space is limited.
  const std::size_t space = ReservedSpace(count);
  const std::size_t kept = std::min(space, ReservedSpace(used));
  if (kept < space) munmap(bytes + kept, space - kept);
  store.storedBytes += used;
  StoreBlocks* blocks = Blocks(store);
  try {
    if (blocks == nullptr) throw std::bad_alloc();
    blocks->mappings.emplace_back(bytes, kept);
  } catch (const std::bad_alloc&) {
    munmap(bytes, kept);
    return false;
  }
  return true;
}

void DropReservedFileBuffer(char* bytes, std::size_t count) { munmap(bytes, ReservedSpace(count)); }

void HavePages(char* bytes, std::size_t count) {
#ifdef MADV_POPULATE_WRITE
  madvise(bytes, count, MADV_POPULATE_WRITE);
#else
  (void)bytes;
  (void)count;
#endif
}

void ExpectLargeStore(LineStore& store) { store.largeStoreAhead = true; }

void FailStoreAllocationsAfter(long count) {
  AllocationsBeforeFailure = count;
  AllocationsRanOut = false;
}

bool StoreAllocationsRanOut() { return AllocationsRanOut; }

std::uint32_t NodeNumber(LineStore& line, const LineNode* node) {
  if (!line.blocks) return NoNodeNumber;
  StoreBlocks& store = *line.blocks;
  const std::size_t blocks = store.nodeBases.size();
  auto inBlock = [node](const LineNode* first) {
    return !std::less<const LineNode*>()(node, first) && std::less<const LineNode*>()(node, first + NodesPerBlock);
  };
  auto numbered = [&store, node](std::size_t block) {
    return static_cast<std::uint32_t>(block << NodeBlockBits | static_cast<std::size_t>(node - store.nodeBases[block]));
  };
  if (store.lastBlock < blocks && inBlock(store.nodeBases[store.lastBlock])) return numbered(store.lastBlock);
  if (store.blocksByAddress.size() != blocks) {
    try {
      store.blocksByAddress.clear();
      for (std::size_t i = 0; i < blocks; ++i)
        store.blocksByAddress.emplace_back(store.nodeBases[i], static_cast<std::uint32_t>(i));
      std::sort(store.blocksByAddress.begin(), store.blocksByAddress.end(),
                [](const auto& x, const auto& y) { return std::less<const LineNode*>()(x.first, y.first); });
    } catch (const std::bad_alloc&) {
      store.blocksByAddress.clear();
      return NoNodeNumber;
    }
  }
  // The last block that starts at or before the node.
  auto after = std::upper_bound(
      store.blocksByAddress.begin(), store.blocksByAddress.end(), node,
      [](const LineNode* at, const auto& entry) { return std::less<const LineNode*>()(at, entry.first); });
  if (after == store.blocksByAddress.begin() || !inBlock(std::prev(after)->first)) return NoNodeNumber;
  store.lastBlock = std::prev(after)->second;
  return numbered(store.lastBlock);
}

void* AllocateScratch(std::size_t count) { return AllocateFilledBlock(count); }

void FreeScratch(void* block) { std::free(block); }

void ReleaseStore(RunData& run) {
  ReleaseLines(run);
  while (run.inputFiles != nullptr) {
    InputFile* next = run.inputFiles->next;
    delete run.inputFiles;
    run.inputFiles = next;
  }
}

void ReleaseLines(RunData& run) {
  LineStore& store = run.store;
  store = LineStore{};
  run.lines = LineList{};
  run.side = SideLines{};
  // A list recorded as loaded goes with the store it lies in.
  std::free(run.loaded.stretches);
  run.loaded = LoadedOrder{};
}
