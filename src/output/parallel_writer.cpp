#include "output/parallel_writer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/parallel.h"
#include "core/settings.h"
#include "output/output_stream.h"
#include "output/put_text.h"

namespace {

// A stretch of this many lines or more is written on several threads.
constexpr std::size_t ParallelWriteFrom = 200000;
// Each thread copies about this many bytes at a time into its buffer (two
// buffers a thread), in pieces of this many lines at least and at most.
constexpr std::size_t PieceByteRoom = 128 * 1024;
constexpr std::size_t FewestPieceLines = 64;
constexpr std::size_t MostPieceLines = 32768;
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

}  // namespace

LineNode* WriteAlongOrder(LineNode* from, const LineNode* stop, Direction direction, const SortOrder& order) {
  const unsigned threads = WorkerCount();
  const bool forward = direction == Direction::Forward;
  if (threads < 2 || from == nullptr || from == stop) return from;
  const BlockOrder* block = BlockAt(order, from, forward);
  if (block == nullptr) return from;
  const std::size_t count = block->Count();
  // The i-th line of the walk.
  auto line = [block, count, forward](std::size_t i) { return block->At(forward ? i : count - 1 - i); };
  const bool records = HasFlag(FixedRecords);
  const std::size_t recordLength = records ? static_cast<std::size_t>(Settings.recordLength) : 0;
  const char* lineEnd = Settings.lineEnd;
  const std::size_t lineEndLength = std::strlen(lineEnd);
  const std::size_t needed = records ? recordLength : LineRoom;
  // Lines a piece: as many as fill about PieceByteRoom, going by a sample of
  // lines spread over the block.
  std::size_t sampled = 0;
  if (records) {
    sampled = SampledLines * (recordLength + lineEndLength);
  } else {
    // One line from each of SampledLines stretches, at a scattered place in
    // it, so that no pattern of lengths repeating in the order fools it. A
    // sampled line may have left the list since the sort: its node and text
    // stay in the store until the run ends, so only the guess is off.
    const std::size_t stretch = count / SampledLines;
    for (std::size_t s = 0; s < SampledLines; ++s) {
      sampled += std::strlen(line(s * stretch + (s * 2654435761U) % stretch)->text);
    }
    sampled += SampledLines * lineEndLength;
  }
  const std::size_t pieceLines =
      std::clamp(PieceByteRoom * SampledLines / std::max<std::size_t>(sampled, 1), FewestPieceLines, MostPieceLines);
  // A piece's buffer is made big enough at once, with an eighth to spare
  // for a sample that came out short.
  const std::size_t pieceGuess = pieceLines * sampled / SampledLines;
  const std::size_t pieceRoom = pieceGuess + pieceGuess / 8 + needed;
  // Copies the lines from on into piece, as long as the list still follows
  // the block (lines may have left it since the sort) and the stretch has
  // not reached stop; piece.complete when it got all of them.
  auto copy = [&](Piece& piece, std::size_t from, std::size_t to) {
    piece.used = 0;
    piece.lines = 0;
    piece.complete = false;
    if (!MakeRoom(piece, pieceRoom)) return;
    for (std::size_t i = from; i < to; ++i) {
      // The lines lie all over memory: nodes are asked for well ahead, and
      // texts once their nodes have come.
      if (i + NodeAhead < to) Prefetch(line(i + NodeAhead));
      if (i + TextAhead < to) Prefetch(line(i + TextAhead)->text);
      const LineNode* node = line(i);
      if (node == stop) return;
      if (i > 0) {
        const LineNode* before = line(i - 1);
        if ((forward ? before->next : before->prev) != node) return;
      }
      if (!MakeRoom(piece, needed)) return;
      OutputRoom free{piece.bytes + piece.used, piece.capacity - piece.used};
      const bool put =
          records ? PutBytes(free, node->text, recordLength) : PutText(free, node->text, lineEnd, lineEndLength);
      if (put) {
        piece.used = static_cast<std::size_t>(free.at - piece.bytes);
      } else {
        // An unusual line end: the bytes go as they are.
        const std::size_t length = std::strlen(node->text);
        if (!MakeRoom(piece, length + lineEndLength)) return;
        std::memcpy(piece.bytes + piece.used, node->text, length);
        std::memcpy(piece.bytes + piece.used + length, lineEnd, lineEndLength);
        piece.used += length + lineEndLength;
      }
      ++piece.lines;
    }
    piece.complete = true;
  };
  // Round by round, each thread copies a piece of lines into a buffer of
  // one set, while one of them writes the pieces of the round before from
  // the other set. Pieces are written in their order up to the first that
  // stopped short, which is written as far as it got; the walk that
  // follows writes the rest.
  Piece pieces[2][MaxWorkers];
  std::size_t written = 0;
  bool stopped = false;
  auto write = [&pieces, &written, &stopped](std::size_t set, std::size_t count) {
    for (std::size_t p = 0; p < count && !stopped; ++p) {
      OutputBytes(pieces[set][p].bytes, pieces[set][p].used);
      written += pieces[set][p].lines;
      stopped = !pieces[set][p].complete;
    }
  };
  std::size_t copied = 0;   // lines given to pieces so far
  std::size_t waiting = 0;  // pieces of the round before, not yet written
  for (std::size_t round = 0; copied < count && !stopped; ++round) {
    const std::size_t set = round % 2;
    const std::size_t pieceCount = std::min<std::size_t>(threads, (count - copied + pieceLines - 1) / pieceLines);
    RunInParallel(threads, pieceCount + 1, [&](std::size_t task) {
      if (task == 0) {
        write(1 - set, waiting);
        return;
      }
      const std::size_t from = copied + (task - 1) * pieceLines;
      copy(pieces[set][task - 1], from, std::min(count, from + pieceLines));
    });
    copied = std::min(count, copied + pieceCount * pieceLines);
    waiting = pieceCount;
    if (copied == count) write(set, waiting);
  }
  for (auto& set : pieces) {
    for (Piece& piece : set) std::free(piece.bytes);
  }
  if (written == 0) return from;
  LineNode* last = line(written - 1);
  return forward ? last->next : last->prev;
}
