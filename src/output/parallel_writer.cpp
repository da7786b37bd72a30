#include "output/parallel_writer.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/parallel.h"
#include "core/settings.h"
#include "output/output_stream.h"
#include "output/put_text.h"

namespace {

// A stretch of this many lines or more is written on several threads.
constexpr std::size_t ParallelWriteFrom = 200000;
// The pieces are copied into a buffer a thread and this many more, each of
// about PieceByteRoom bytes, in pieces of this many lines at least and at
// most. A piece is large enough that its write carries many pages (each
// call costs the writer about as much as copying a few pages), and small
// enough that the buffers take a few mebibytes beside the lines.
constexpr std::size_t SpareBuffers = 2;
constexpr std::size_t Buffers = MaxWorkers + SpareBuffers;
constexpr std::size_t PieceByteRoom = std::size_t{256} * 1024;
constexpr std::size_t FewestPieceLines = 64;
constexpr std::size_t MostPieceLines = 262144;
// Lines looked at to guess the length of the average one.
constexpr std::size_t SampledLines = 1024;
// How far ahead the copy asks for nodes and for their texts.
constexpr std::size_t NodeAhead = 32;
constexpr std::size_t TextAhead = 16;
// A buffer grows to hold the longest line behind its last one.
constexpr std::size_t LineRoom = 8192 + 64;

struct Piece {
  char* bytes = nullptr;
  std::size_t capacity = 0;
  std::size_t used = 0;
  std::size_t lines = 0;  ///< lines copied
  bool complete = false;  ///< every line given was copied
};

// Room for one more line behind what piece holds; false when memory is out.
bool MakeRoom(Piece& piece, std::size_t needed) {
  if (piece.capacity - piece.used >= needed) return true;
  const std::size_t capacity = std::max(piece.capacity + piece.capacity / 4, piece.used + needed);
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

// How the lines of a block are cut into pieces: the lines of a piece and
// the room of its buffer.
struct PieceSize {
  std::size_t lines;
  std::size_t room;
};

// Lines a piece: as many as fill about PieceByteRoom, going by a sample of
// lines spread over the block of count lines (line(i) the i-th of the walk);
// needed is the room one line may take.
template <typename LineAt>
PieceSize SizePieces(const LineAt& line, std::size_t count, bool records, std::size_t recordLength,
                     std::size_t lineEndLength, std::size_t needed) {
  std::size_t sampled = 0;
  if (records) {
    sampled = SampledLines * (recordLength + lineEndLength);
  } else {
    // One line from each of SampledLines stretches, at a scattered place in
    // it, so that no pattern of lengths repeating in the order fools it. A
    // sampled line may have left the list since the sort: its node and text
    // stay in the store until the program ends, so only the guess is off.
    const std::size_t stretch = count / SampledLines;
    for (std::size_t s = 0; s < SampledLines; ++s) {
      sampled += std::strlen(line(s * stretch + (s * 2654435761U) % stretch)->text);
    }
    sampled += SampledLines * lineEndLength;
  }
  const std::size_t lines =
      std::clamp(PieceByteRoom * SampledLines / std::max<std::size_t>(sampled, 1), FewestPieceLines, MostPieceLines);
  // A piece's buffer is made big enough at once, with an eighth to spare
  // for a sample that came out short.
  const std::size_t guess = lines * sampled / SampledLines;
  return PieceSize{lines, guess + guess / 8 + needed};
}

// The lines of a block in the order of a walk, read from the block's slots
// and the table of node blocks held as values of its own: a walk that
// stores bytes would otherwise read them from memory again for every line.
struct WalkOrder {
  const void* slots;
  LineNode* const* nodeBlocks;
  std::size_t count;
  bool numbered;
  bool forward;

  LineNode* operator()(std::size_t i) const {
    const std::size_t at = forward ? i : count - 1 - i;
    if (!numbered) return static_cast<LineNode* const*>(slots)[at];
    return NumberedNode(nodeBlocks, static_cast<const std::uint32_t*>(slots)[at]);
  }
};

// How the lines of a piece are copied: the lines go as long as the list
// still follows the block (lines may have left it since the sort) and the
// stretch has not reached stop; piece.complete when it got all of them.
struct PieceCopy {
  WalkOrder line;
  const LineNode* stop;
  const char* lineEnd;
  std::size_t lineEndLength;
  bool records;
  std::size_t recordLength;
  std::size_t needed;     ///< the room one line may take
  std::size_t pieceRoom;  ///< the room a piece's buffer starts with
};

// Copies the lines from on into piece by the rules of copy, which is a
// value of its own: the bytes stored cannot change it, so its fields stay in
// registers.
void CopyLines(const PieceCopy copy, Piece& piece, std::size_t from, std::size_t to) {
  const WalkOrder line = copy.line;
  const LineNode* const stop = copy.stop;
  const char* const lineEnd = copy.lineEnd;
  const std::size_t lineEndLength = copy.lineEndLength;
  const bool records = copy.records;
  const std::size_t recordLength = copy.recordLength;
  const std::size_t needed = copy.needed;
  piece.used = 0;
  piece.lines = 0;
  piece.complete = false;
  if (!MakeRoom(piece, copy.pieceRoom)) return;
  // The free part of the buffer stays in registers, and goes back into
  // the piece where the buffer has to grow and at the end.
  OutputRoom free{piece.bytes, piece.capacity};
  std::size_t lines = 0;
  auto grow = [&piece, &free](std::size_t bytes) {
    piece.used = static_cast<std::size_t>(free.at - piece.bytes);
    if (!MakeRoom(piece, bytes)) return false;
    free = OutputRoom{piece.bytes + piece.used, piece.capacity - piece.used};
    return true;
  };
  const LineNode* before = from > 0 ? line(from - 1) : nullptr;
  std::size_t i = from;
  for (; i < to; ++i) {
    // The lines lie all over memory: nodes are asked for well ahead, and
    // texts once their nodes have come.
    if (i + NodeAhead < to) Prefetch(line(i + NodeAhead));
    if (i + TextAhead < to) Prefetch(line(i + TextAhead)->text);
    const LineNode* node = line(i);
    if (node == stop) break;
    if (before != nullptr && (line.forward ? before->next : before->prev) != node) break;
    before = node;
    if (free.room < needed && !grow(needed)) break;
    const bool put =
        records ? PutBytes(free, node->text, recordLength) : PutText(free, node->text, lineEnd, lineEndLength);
    if (!put) {
      // An unusual line end: the bytes go as they are.
      const std::size_t length = std::strlen(node->text);
      if (free.room < length + lineEndLength && !grow(length + lineEndLength)) break;
      std::memcpy(free.at, node->text, length);
      std::memcpy(free.at + length, lineEnd, lineEndLength);
      free.at += length + lineEndLength;
      free.room -= length + lineEndLength;
    }
    ++lines;
  }
  piece.used = static_cast<std::size_t>(free.at - piece.bytes);
  piece.lines = lines;
  piece.complete = i == to;
}

}  // namespace

LineNode* WriteAlongOrder(const RunSettings& settings, OutputStream& stream, LineNode* from, const LineNode* stop,
                          Direction direction, const SortOrder& order) {
  const unsigned threads = settings.workers;
  const bool forward = direction == Direction::Forward;
  if (threads < 2 || from == nullptr || from == stop) return from;
  const BlockOrder* block = BlockAt(order, from, forward);
  if (block == nullptr) return from;
  const std::size_t count = block->Count();
  // The i-th line of the walk.
  const WalkOrder line{block->Slots(), block->Blocks(), count, block->Numbered(), forward};
  const bool records = settings.Has(FixedRecords);
  const std::size_t recordLength = records ? static_cast<std::size_t>(settings.recordLength) : 0;
  const char* lineEnd = settings.lineEnd;
  const std::size_t lineEndLength = std::strlen(lineEnd);
  const std::size_t needed = records ? recordLength : LineRoom;
  const PieceSize size = SizePieces(line, count, records, recordLength, lineEndLength, needed);
  const std::size_t pieceLines = size.lines;
  const std::size_t pieceRoom = size.room;
  const PieceCopy copy{line, stop, lineEnd, lineEndLength, records, recordLength, needed, pieceRoom};
  // The lines are cut into pieces, handed out in their order. One thread
  // writes the pieces in their order as they are complete, those complete
  // together in one write, while the others copy the pieces ahead, each into
  // a buffer of its own: the buffer of a piece is free again once the piece
  // as many places before it is written. While the next piece to write is
  // not complete, the writer copies pieces too, so one thread alone writes
  // all and two share the copying evenly. Pieces are written up to
  // the first that stopped short, which is written as far as it got; the
  // walk that follows writes the rest.
  const std::size_t pieceCount = (count + pieceLines - 1) / pieceLines;
  const std::size_t bufferCount = std::min<std::size_t>(threads + SpareBuffers, pieceCount);
  Piece buffers[Buffers];
  std::atomic<std::size_t> done[Buffers];  // 1 + the number of the piece complete in each buffer
  for (auto& d : done) d.store(0, std::memory_order_relaxed);
  std::atomic<std::size_t> taken{0};  // pieces handed out
  std::atomic<std::size_t> freed{0};  // pieces written, or all of them once the writing stopped
  auto copyPiece = [&](std::size_t p) {
    Piece& piece = buffers[p % bufferCount];
    const std::size_t first = p * pieceLines;
    CopyLines(copy, piece, first, std::min(count, first + pieceLines));
    done[p % bufferCount].store(p + 1, std::memory_order_release);
    done[p % bufferCount].notify_one();
  };
  std::size_t written = 0;
  auto writeAll = [&] {
    for (std::size_t p = 0; p < pieceCount; ++p) {
      std::atomic<std::size_t>& complete = done[p % bufferCount];
      // Until the piece is complete the writer copies pieces itself, this
      // one when no other thread has taken it, else the next one whose
      // buffer is free: waiting, it would leave a processor idle.
      for (std::size_t now; (now = complete.load(std::memory_order_acquire)) != p + 1;) {
        std::size_t next = taken.load();
        if (next < pieceCount && next < p + bufferCount) {
          if (taken.compare_exchange_strong(next, next + 1)) copyPiece(next);
          continue;
        }
        complete.wait(now);
      }
      // Every piece complete behind it goes out in the same write.
      OutputStretch ready[Buffers];
      std::size_t last = p;
      for (;;) {
        const Piece& piece = buffers[last % bufferCount];
        ready[last - p] = OutputStretch{piece.bytes, piece.used};
        written += piece.lines;
        if (!piece.complete) break;
        const std::size_t after = last + 1;
        if (after == pieceCount || after - p == bufferCount ||
            done[after % bufferCount].load(std::memory_order_acquire) != after + 1) {
          break;
        }
        last = after;
      }
      OutputStretches(stream, ready, last - p + 1);
      if (!buffers[last % bufferCount].complete) break;
      p = last;
      freed.store(p + 1, std::memory_order_release);
      freed.notify_all();
    }
    freed.store(SIZE_MAX, std::memory_order_release);
    freed.notify_all();
  };
  auto copyAhead = [&] {
    for (;;) {
      std::size_t p = taken.load();
      do {
        if (p >= pieceCount) return;
      } while (!taken.compare_exchange_weak(p, p + 1));
      // The buffer is free once the piece before in it is written.
      if (p >= bufferCount) {
        for (std::size_t now; (now = freed.load(std::memory_order_acquire)) <= p - bufferCount;) freed.wait(now);
      }
      if (freed.load(std::memory_order_acquire) == SIZE_MAX) return;
      copyPiece(p);
    }
  };
  RunInParallel(
      threads, threads,
      [&](std::size_t task) {
        if (task == 0) {
          writeAll();
        } else {
          copyAhead();
        }
      },
      settings.piecesToWorkers);
  for (Piece& piece : buffers) std::free(piece.bytes);
  if (written == 0) return from;
  LineNode* last = line(written - 1);
  return forward ? last->next : last->prev;
}
