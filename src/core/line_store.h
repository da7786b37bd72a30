// Owns the run's data (line list with its anchors, side list, input files,
// counters, figures, side-file names) and the memory it lives in; no sort order.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/settings.h"

/// One line or fixed-length record. Text bytes stay where the loader read them.
struct LineNode {
  LineNode* next;  ///< the following node, or none
  LineNode* prev;  ///< the preceding node, or none
  char* text;      ///< the bytes that are written; NUL-terminated in line mode
  char* key;       ///< where the sort key starts, in text or in the sort copy
};
static_assert(sizeof(LineNode) == 32, "a node without sort copy carries four pointers");

struct LineList {
  LineNode* first;          ///< first node; none while nothing is loaded
  LineNode* last;           ///< last node
  LineNode* rangeBefore;    ///< line just before the processing range, or none
  LineNode* rangeEnd;       ///< first line after the processing range, or none
  LineNode* numericBefore;  ///< line before the numeric block, or none
  LineNode* numericEnd;     ///< line after the numeric block, or none
};

/// Lines moved out by the side-pattern pass, in the order they were moved.
struct SideLines {
  LineNode* first;
  LineNode* last;
};

/// A file name keeps at most this many characters. Every name the system
/// takes is shorter and fits whole; a longer one is refused by the system
/// however it is cut here, so no shorter name is ever opened in its place.
constexpr std::size_t FileNameLimit = PATH_MAX;

/// One input file, in reading order.
struct InputFile {
  InputFile* next;               ///< the following entry, or none
  char path[FileNameLimit + 1];  ///< file name, at most FileNameLimit characters
  std::int32_t size;             ///< byte size; filled in fixed-record mode only
};

/// Counts of lines and characters: 64 bits wide, since an input sorted in
/// runs on disk can hold more than two billion lines.
struct RunCounters {
  std::int64_t lineCount;         ///< lines read over all files
  std::int64_t fileLineCount;     ///< lines read from the current file; sort progress
  std::int64_t progressStep;      ///< lines between two progress figures of a sort pass; 0: none shown
  std::int64_t emptyLineCount;    ///< empty lines set aside while loading
  std::int64_t missingFileCount;  ///< failed attempts to open an input file
  std::int64_t deletedCount;      ///< lines taken out and freed
  std::int64_t movedCount;        ///< lines moved to the side list
  std::int64_t replacedCount;     ///< characters removed or replaced
};

/// What the run works out from the settings as it goes; the settings
/// themselves stay as the parser left them.
struct RunFigures {
  std::int64_t headerTotal;  ///< header lines skipped over all files
  std::int32_t rangeFirst;   ///< first line of the range as reported; 0: from the start
  std::int32_t rangeLast;    ///< last line of the range as reported; 0: to the end
  bool keysRewritten;        ///< a line loaded has got a sort copy, at load or after an edit
  /// The lines that bound the range were stored: kept apart from the
  /// anchors, which a run in parts empties with every part's list.
  bool rangeOpened;
  bool rangeClosed;
};

/// An output name with any suffix behind it fits whole: nothing is cut.
constexpr std::size_t SideNameCapacity = sizeof(RunSettings::outputName) + sizeof(RunSettings::sideSuffix);

/// The name of the output file the run writes, settled before loading and
/// asked again at write time when the file cannot be opened, and the names
/// of the files written beside it, built from it.
struct OutputNames {
  /// The output file: the name given (held as the settings hold it), the
  /// default name (an input name and ".lirk", kept whole), or an answer.
  char output[sizeof(RunSettings::outputName)];
  char deletedLines[SideNameCapacity];  ///< output followed by ".dbl": where -W saves the deleted lines
  char sideFile[SideNameCapacity];      ///< output followed by sideSuffix: where -q/-Q write the moved lines
};

/// count nodes from first on, one after another in memory and in the list.
struct NodeStretch {
  LineNode* first;
  std::size_t count;
};

/// The whole list as its loader left it, built up stretch by stretch
/// (core/loaded_order.h), and the state of its building.
struct LoadedOrder {
  NodeStretch* stretches = nullptr;
  std::size_t stretchCount = 0;
  std::size_t lines = 0;
  LineNode* first = nullptr;  ///< first line of the list when it was recorded
  LineNode* last = nullptr;   ///< last line of the list when it was recorded
  std::size_t capacity = 0;   ///< stretches the memory at stretches holds
  bool recording = false;     ///< the record is being built
  bool finished = false;      ///< the record holds the list as it was loaded
  /// The node after the last one recorded, when it continues its stretch.
  LineNode* following = nullptr;
};

/// The unused nodes of the newest node block.
struct NodeSupply {
  LineNode* next;
  std::size_t left;
};

/// How many more nodes the loader expects (UnknownNodeCount: no estimate). A
/// new block of a large store takes huge pages only when it is expected to
/// fill: a huge page is resident whole as soon as it is touched.
constexpr std::size_t UnknownNodeCount = SIZE_MAX;

/// Every node of the store has a 32-bit number: its block (blocks numbered
/// in the order they were taken) and its place in the block. A sort array of
/// numbers takes half the memory of one of pointers.
constexpr unsigned NodeBlockBits = 16;
constexpr std::uint32_t NoNodeNumber = UINT32_MAX;
struct NodeBlockTable {
  LineNode* const* blocks;  ///< first node of each block
  std::size_t count;
};

/// The blocks the store holds, known to the store alone; the record of a
/// run needs no more than their name.
struct StoreBlocks;
struct DropStoreBlocks {
  void operator()(StoreBlocks* blocks) const;
};

/// The memory the lines of a run live in: node blocks, byte blocks, file
/// buffers, released together (ReleaseLines).
struct LineStore {
  NodeSupply freeNodes{};        ///< the loaders take nodes from here in bulk
  NodeBlockTable nodeBlocks{};   ///< the node blocks by number; the table stays where it is while the store lives
  std::size_t storedBytes = 0;   ///< bytes taken so far, which decide on huge pages
  bool largeStoreAhead = false;  ///< the store is expected to grow large before storedBytes says so
  std::size_t expectedNodes = UnknownNodeCount;          ///< nodes the loader expects still
  std::unique_ptr<StoreBlocks, DropStoreBlocks> blocks;  ///< made with the first block
};

/// The data of one run. The app makes an empty one for each run and hands
/// it, or the part a stage works on, down by reference, so a second run in
/// the same process starts clean.
struct RunData {
  LineList lines;
  SideLines side;
  InputFile* inputFiles;
  RunCounters counters;
  RunFigures figures;
  OutputNames names;
  /// The list's order as loaded; it goes with the store the list lies in.
  LoadedOrder loaded;
  LineStore store;  ///< the memory the lines live in
};

enum class Direction { Forward, Backward };

/// A stretch of a list between two lines that are not part of it: the
/// line before it (none: from the list's start) and the line after it
/// (none: to the list's end).
struct ListRange {
  LineNode* before;
  LineNode* end;
  LineList* list;  ///< the list it is a stretch of
};

/// The processing range of lines, between the anchors the loader set.
ListRange ProcessingRange(LineList& lines);

/// First line of the processing range of lines, or none.
LineNode* RangeStart(LineList& lines);

/// The first line of range, or none.
LineNode* FirstOf(const ListRange& range);

/// Links the run from runFirst to runLast, whose inner links are set, behind
/// the last node of ends: any record with first and last nodes (the list,
/// the side list, a bucket, a chain being built).
template <typename Ends>
inline void AppendRun(Ends& ends, LineNode* runFirst, LineNode* runLast) {
  runFirst->prev = ends.last;
  if (ends.last != nullptr) {
    ends.last->next = runFirst;
  } else {
    ends.first = runFirst;
  }
  ends.last = runLast;
  runLast->next = nullptr;
}

/// Links node behind the last line of lines.
inline void AppendNode(LineList& lines, LineNode* node) { AppendRun(lines, node, node); }

/// Links the chain from first to last, whose inner links are set, in between
/// before and end of lines (none: the list's own ends). An empty chain (first
/// none) makes before and end neighbours.
inline void LinkBetween(LineList& lines, LineNode* before, LineNode* end, LineNode* first, LineNode* last) {
  if (first == nullptr) {
    first = end;
    last = before;
  } else {
    first->prev = before;
    last->next = end;
  }
  if (before != nullptr) {
    before->next = first;
  } else {
    lines.first = first;
  }
  if (end != nullptr) {
    end->prev = last;
  } else {
    lines.last = last;
  }
}

/// Appends a new empty entry to the input files of run; none when memory is out.
InputFile* AppendInputFile(RunData& run);

/// Every text of line mode has at least this many readable bytes behind its
/// NUL (the next lines, or padding), so it may be read in whole pieces of
/// up to this many bytes.
constexpr std::size_t TextSlack = 64;

/// Starts a new node block of store and takes its first node; none when
/// memory is out.
LineNode* AllocateNodeBlock(LineStore& store);

/// How many more nodes the loader expects of store (UnknownNodeCount).
void ExpectNodes(LineStore& store, std::size_t count);

/// The node of number in the node blocks of a store (NodeBlockTable::blocks).
inline LineNode* NumberedNode(LineNode* const* blocks, std::uint32_t number) {
  return blocks[number >> NodeBlockBits] + (number & ((std::uint32_t{1} << NodeBlockBits) - 1));
}

/// The number of a node of store; NoNodeNumber for any other address.
std::uint32_t NodeNumber(LineStore& store, const LineNode* node);

/// Node and byte storage: large blocks, released together at the end.
inline LineNode* AllocateNode(LineStore& store) {
  NodeSupply& free = store.freeNodes;
  if (free.left == 0) return AllocateNodeBlock(store);
  --free.left;
  return free.next++;
}
char* AllocateBytes(LineStore& store, std::size_t count);
/// Room for up to count bytes at the end of the byte storage, taken only by
/// KeepBytes; none when count is too large for a block or memory is out.
char* ReserveBytes(LineStore& store, std::size_t count);
/// Takes the first count bytes of the last reservation.
void KeepBytes(LineStore& store, std::size_t count);
/// Keeps a whole-file buffer alive until ReleaseStore; it has exactly count
/// bytes, the caller adds TextSlack where texts of line mode will lie.
char* AllocateFileBuffer(LineStore& store, std::size_t count);
/// The same in steps, for a buffer that may grow while it is filled: a
/// buffer of count bytes (huge pages for every whole 2 MiB), grown to count
/// bytes keeping its first used bytes (none on failure: the old one stays valid),
/// then kept by the store (count: its size), or dropped. KeepFileBuffer
/// frees the buffer and returns false when it cannot be kept.
char* StartFileBuffer(std::size_t count);
char* GrowFileBuffer(char* bytes, std::size_t used, std::size_t count);
bool KeepFileBuffer(LineStore& store, char* bytes, std::size_t count);
void DropFileBuffer(char* bytes);
/// A buffer that never moves while it fills, for a file of unknown size:
/// count bytes of address space (huge pages advised), whose pages are had
/// only as they are written; none when the space cannot be reserved. Kept
/// by the store with its first used bytes (the rest of the space is given
/// back), or dropped; count is the count it was reserved with.
char* ReserveFileBuffer(std::size_t count);
bool KeepReservedFileBuffer(LineStore& store, char* bytes, std::size_t count, std::size_t used);
void DropReservedFileBuffer(char* bytes, std::size_t count);
/// Has the pages of the count bytes at bytes (in a reserved buffer) ahead
/// of their writing, changing no byte; where the system cannot, they come
/// as they are written.
void HavePages(char* bytes, std::size_t count);
/// The store is expected to grow large (a file still arrives after its
/// first mebibytes): a block expected to fill takes huge pages from now on,
/// as in a large store.
void ExpectLargeStore(LineStore& store);

/// For tests: after count more allocations of the store, every further one
/// fails, as when memory runs out; a negative count lets all succeed.
void FailStoreAllocationsAfter(long count);
/// For tests: true when an allocation failed since the countdown was set.
bool StoreAllocationsRanOut();
/// Frees every node, text, sort copy, file buffer and input-file entry of run.
void ReleaseStore(RunData& run);
/// Frees every node, text, sort copy and file buffer and empties the list,
/// the side list and the record of the loaded order of run; the input files
/// and the counters stay.
void ReleaseLines(RunData& run);

/// Scratch memory for a sort, filled whole at once; freed with FreeScratch.
void* AllocateScratch(std::size_t count);
void FreeScratch(void* block);

/// Asks the cache for the memory at address, ahead of its use. Written as an
/// instruction of its own: the compiler's prefetch built-in is dropped as
/// dead code in the writer's walk.
inline void Prefetch(const void* address) {
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(address)));
#else
  __builtin_prefetch(address);
#endif
}
