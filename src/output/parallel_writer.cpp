#include "output/parallel_writer.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "core/parallel.h"
#include "core/settings.h"
#include "output/output_stream.h"
#include "output/put_text.h"

namespace {

// A stretch of this many lines or more is written on several threads.
constexpr std::size_t ParallelWriteFrom = 200000;
// Each thread copies this many lines at a time into its buffer.
constexpr std::size_t PieceLines = 32768;
// How far ahead the copy asks for nodes and for their texts.
constexpr std::size_t NodeAhead = 32;
constexpr std::size_t TextAhead = 16;
// A buffer grows to hold the longest line behind its last one.
constexpr std::size_t LineRoom = 8192 + 64;

struct Piece {
  char* bytes = nullptr;
  std::size_t capacity = 0;
  std::size_t used = 0;
  bool complete = false;
};

// Room for one more line behind what piece holds; false when memory is out.
bool MakeRoom(Piece& piece, std::size_t needed) {
  if (piece.capacity - piece.used >= needed) return true;
  const std::size_t capacity = std::max(piece.capacity * 2, piece.used + needed);
  char* bytes = static_cast<char*>(std::realloc(piece.bytes, capacity));
  if (bytes == nullptr) return false;
  piece.bytes = bytes;
  piece.capacity = capacity;
  return true;
}

// The block of order whose first line (last, walking backward) is at.
const BlockOrder* BlockAt(const SortOrder& order, const LineNode* at, bool forward) {
  for (const BlockOrder& block : order.blocks) {
    if (block.Count() >= ParallelWriteFrom && block.At(forward ? 0 : block.Count() - 1) == at) return &block;
  }
  return nullptr;
}

}  // namespace

void WriteAlongOrder(Direction direction, const SortOrder& order) {
  const unsigned threads = WorkerCount();
  const bool forward = direction == Direction::Forward;
  if (threads < 2 || Lines.cursor == nullptr || Lines.cursor == Lines.stop) return;
  const BlockOrder* block = BlockAt(order, Lines.cursor, forward);
  if (block == nullptr) return;
  const std::size_t count = block->Count();
  // The i-th line of the walk.
  auto line = [block, count, forward](std::size_t i) { return block->At(forward ? i : count - 1 - i); };
  // How far the list follows the block: lines may have left it since the
  // sort, and the stretch ends before stop.
  const LineNode* const stop = Lines.stop;
  std::atomic<std::size_t> follows{count};
  const std::size_t checks = (count + PieceLines - 1) / PieceLines;
  RunInParallel(threads, checks, [&](std::size_t c) {
    const std::size_t to = std::min(count, (c + 1) * PieceLines);
    for (std::size_t i = std::max<std::size_t>(c * PieceLines, 1); i < to; ++i) {
      const LineNode* before = line(i - 1);
      if ((forward ? before->next : before->prev) != line(i) || line(i) == stop) {
        std::size_t known = follows.load();
        while (i < known && !follows.compare_exchange_weak(known, i)) {
        }
        return;
      }
    }
  });
  const std::size_t lines = follows.load();
  if (lines < ParallelWriteFrom) return;
  const bool records = HasFlag(FixedRecords);
  const std::size_t recordLength = records ? static_cast<std::size_t>(Settings.recordLength) : 0;
  const char* lineEnd = Settings.lineEnd;
  const std::size_t lineEndLength = std::strlen(lineEnd);
  const std::size_t needed = records ? recordLength : LineRoom;
  // Round by round, each thread copies a piece of lines into a buffer of
  // one set, while one of them writes the pieces of the round before from
  // the other set, in their order.
  Piece pieces[2][MaxWorkers];
  auto copy = [&](Piece& piece, std::size_t from, std::size_t to) {
    piece.used = 0;
    piece.complete = false;
    for (std::size_t i = from; i < to; ++i) {
      // The lines lie all over memory: nodes are asked for well ahead, and
      // texts once their nodes have come.
      if (i + NodeAhead < to) Prefetch(line(i + NodeAhead));
      if (i + TextAhead < to) Prefetch(line(i + TextAhead)->text);
      if (!MakeRoom(piece, needed)) return;
      OutputRoom free{piece.bytes + piece.used, piece.capacity - piece.used};
      const char* text = line(i)->text;
      const bool put = records ? PutBytes(free, text, recordLength) : PutText(free, text, lineEnd, lineEndLength);
      if (put) {
        piece.used = static_cast<std::size_t>(free.at - piece.bytes);
        continue;
      }
      // An unusual line end: the bytes go as they are.
      const std::size_t length = std::strlen(text);
      if (!MakeRoom(piece, length + lineEndLength)) return;
      std::memcpy(piece.bytes + piece.used, text, length);
      std::memcpy(piece.bytes + piece.used + length, lineEnd, lineEndLength);
      piece.used += length + lineEndLength;
    }
    piece.complete = true;
  };
  // The pieces of a round written, in order, up to the first one that is
  // not complete; returns how many.
  auto write = [&pieces](std::size_t set, std::size_t count) {
    std::size_t done = 0;
    while (done < count && pieces[set][done].complete) {
      OutputBytes(pieces[set][done].bytes, pieces[set][done].used);
      ++done;
    }
    return done;
  };
  std::size_t copied = 0;   // lines copied in the rounds so far
  std::size_t written = 0;  // lines written
  std::size_t waiting = 0;  // pieces of the last round, not yet written
  bool failed = false;
  for (std::size_t round = 0; copied < lines && !failed; ++round) {
    const std::size_t set = round % 2;
    const std::size_t count = std::min<std::size_t>(threads, (lines - copied + PieceLines - 1) / PieceLines);
    std::size_t done = 0;
    RunInParallel(threads, count + 1, [&](std::size_t task) {
      if (task == 0) {
        done = write(1 - set, waiting);
        return;
      }
      const std::size_t from = copied + (task - 1) * PieceLines;
      copy(pieces[set][task - 1], from, std::min(lines, from + PieceLines));
    });
    written += std::min(lines - written, done * PieceLines);
    // Without memory for a piece its lines, and those behind, are left to the walk.
    failed = done < waiting;
    copied = std::min(lines, copied + count * PieceLines);
    waiting = count;
    if (copied == lines && !failed) {
      const std::size_t last = write(set, waiting);
      written += std::min(lines - written, last * PieceLines);
    }
  }
  for (auto& set : pieces) {
    for (Piece& piece : set) std::free(piece.bytes);
  }
  if (written == 0) return;
  const LineNode* last = line(written - 1);
  Lines.cursor = forward ? last->next : last->prev;
}
