#include "output/line_writer.h"

#include <cstring>

#include "core/byte_scan.h"
#include "core/console.h"
#include "core/settings.h"
#include "output/output_stream.h"

namespace {

constexpr char MsgRangeAll[] = "Alle Operationen wurden ";
constexpr char MsgRangeFrom[] = "von Zeile %ld";
constexpr char MsgRangeTo[] = " bis Zeile %ld ausgef\x81hrt.\n";
constexpr char MsgRangeFromToEnd[] = "von Zeile %ld bis Fileende ausgef\x81hrt.\n";
constexpr char MsgRangeFromStart[] = "vom Fileanfang";

// Copies text up to its NUL into to, sixty-four bytes at a time, and returns
// its length; room or more when the NUL is not among the first room bytes.
// Stores reach at most room bytes; loads reach at most 63 bytes behind the
// NUL.
inline std::size_t CopyText(char* to, const char* text, std::size_t room) {
  for (std::size_t i = 0; i + 64 <= room; i += 64) {
    const std::uint64_t nul = Mask64(text + i, [to, text](const char* at) { return CopyPiece(to + (at - text), at); });
    if (nul != 0) return i + static_cast<std::size_t>(__builtin_ctzll(nul));
  }
  return room;
}

// Writes a text of line mode (with the store's readable slack behind its
// NUL) and its line end, a NUL-terminated string of endLength bytes, into
// free when they fit, and moves free on; false, with nothing written, when
// they do not. The text is copied as it is measured, in whole pieces.
inline bool PutText(OutputRoom& free, const char* text, const char* end, std::size_t endLength) {
  // A line end of one or two bytes is stored as two (the second may be its NUL).
  if ((endLength != 1 && endLength != 2) || free.room <= 2) return false;
  const std::size_t room = free.room - 2;
  const std::size_t length = CopyText(free.at, text, room);
  if (length >= room) return false;
  free.at[length] = end[0];
  free.at[length + 1] = end[1];
  free.at += length + endLength;
  free.room -= length + endLength;
  return true;
}

// Writes count bytes into free when they fit.
inline bool PutBytes(OutputRoom& free, const char* bytes, std::size_t count) {
  if (count > free.room) return false;
  std::memcpy(free.at, bytes, count);
  free.at += count;
  free.room -= count;
  return true;
}

void WriteStretch(LineNode* from, LineNode* stop, Direction direction, const SortOrder& order) {
  Lines.cursor = from;
  Lines.stop = stop;
  WriteLines(direction, order);
}

void PrintRangeReport() {
  const long first = Settings.rangeFirst;
  const long last = Settings.rangeLast;
  if (first > 0 && last > 0) {
    Print(MsgRangeAll);
    Print(MsgRangeFrom, Number(first));
    Print(MsgRangeTo, Number(last));
  } else if (first > 0) {
    Print(MsgRangeAll);
    Print(MsgRangeFromToEnd, Number(first));
  } else if (last > 0) {
    Print(MsgRangeAll);
    Print(MsgRangeFromStart);
    Print(MsgRangeTo, Number(last));
  }
}

}  // namespace

void WriteLines(Direction direction, const SortOrder& order) {
  const bool records = HasFlag(FixedRecords);
  const std::size_t recordLength = records ? static_cast<std::size_t>(Settings.recordLength) : 0;
  const char* lineEnd = Settings.lineEnd;
  const std::size_t lineEndLength = std::strlen(lineEnd);
  const bool forward = direction == Direction::Forward;
  LookAhead ahead(order, direction);
  // The walk keeps the free part of the output buffer in registers and
  // hands it back to the stream before every call into it.
  const LineNode* const stop = Lines.stop;
  OutputRoom free = BorrowOutputRoom();
  for (LineNode* node = Lines.cursor; node != stop && node != nullptr; node = forward ? node->next : node->prev) {
    ahead.At(node);
    const bool put =
        records ? PutBytes(free, node->text, recordLength) : PutText(free, node->text, lineEnd, lineEndLength);
    if (put) continue;
    ReturnOutputRoom(free);
    OutputBytes(node->text, records ? recordLength : std::strlen(node->text));
    if (!records) OutputBytes(lineEnd, lineEndLength);
    free = BorrowOutputRoom();
  }
  ReturnOutputRoom(free);
  Lines.cursor = Lines.stop;
}

void WriteLineEnds(std::int32_t n) {
  const std::size_t lineEndLength = std::strlen(Settings.lineEnd);
  for (std::int32_t i = 0; i < n; ++i) OutputBytes(Settings.lineEnd, lineEndLength);
}

// The list is always ascending (or in loading order); descending output and
// reversal come from writing the range backward.
void WriteResult(const SortOrder& order) {
  LineNode* start = RangeStart();
  LineNode* end = Lines.rangeEnd;
  if (Settings.rangeFirst > 0 && Lines.rangeBefore != nullptr)
    WriteStretch(Lines.first, Lines.rangeBefore->next, Direction::Forward, order);
  const bool split = HasFlag(NumericSort | NumericDeleteOther) && Lines.numericBefore != nullptr;
  const bool rangeHasLines = start != nullptr && start != end;
  if (HasFlag(Ascending)) {
    if (split) {
      WriteStretch(start, Lines.numericEnd, Direction::Forward, order);
      WriteLineEnds(Counters.emptyLineCount);
      if (Lines.numericEnd != nullptr) WriteStretch(Lines.numericEnd, nullptr, Direction::Forward, order);
    } else {
      WriteLineEnds(Counters.emptyLineCount);
      if (start != nullptr) WriteStretch(start, nullptr, Direction::Forward, order);
    }
  } else {
    LineNode* rangeLast = end != nullptr ? end->prev : Lines.last;
    if (split) {
      LineNode* blockLast = Lines.numericEnd != nullptr ? Lines.numericEnd->prev : Lines.last;
      WriteStretch(blockLast, Lines.numericBefore, Direction::Backward, order);
      if (Lines.numericEnd != nullptr && Lines.numericEnd != end)
        WriteStretch(rangeLast, Lines.numericEnd->prev, Direction::Backward, order);
    } else if (rangeHasLines) {
      WriteStretch(rangeLast, start->prev, Direction::Backward, order);
    }
    WriteLineEnds(Counters.emptyLineCount);
    if (end != nullptr) WriteStretch(end, nullptr, Direction::Forward, order);
  }
  if (HasFlag(Verbose)) PrintRangeReport();
}
