/*
 * Puts a finished list out in up to four stretches, each a walk of WriteLines from a first node to
 * a stop that is not written. WriteResult picks the stretches and their directions and sets the
 * empty lines, held only as a count, between them. A failed write is not returned from here: the
 * stream remembers it until it is closed, and later walks pass over their lines without writing.
 */
#include "output/line_writer.h"

#include <cstring>

#include "core/console.h"
#include "core/settings.h"
#include "output/output_stream.h"
#include "output/parallel_writer.h"
#include "output/put_text.h"

namespace {

constexpr char MsgRangeAll[] = "Alle Operationen wurden ";
constexpr char MsgRangeFrom[] = "von Zeile %ld";
// The escape \x81 ends here only because h is no hex digit; before a digit or a to f the literal
// would have to be split.
constexpr char MsgRangeTo[] = " bis Zeile %ld ausgef\x81hrt.\n";
constexpr char MsgRangeFromToEnd[] = "von Zeile %ld bis Fileende ausgef\x81hrt.\n";
constexpr char MsgRangeFromStart[] = "vom Fileanfang";

}  // namespace

void PrintRangeReport(const RunFigures& figures) {
  const long first = figures.rangeFirst;
  const long last = figures.rangeLast;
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

void WriteLines(const RunSettings& settings, OutputStream& stream, LineNode* from, const LineNode* stop,
                Direction direction, const SortOrder& order) {
  // Records go out by length, without a line end, so a NUL byte inside one does not cut it short.
  const bool records = settings.Has(FixedRecords);
  const std::size_t recordLength = records ? static_cast<std::size_t>(settings.recordLength) : 0;
  const char* lineEnd = settings.lineEnd;
  const std::size_t lineEndLength = std::strlen(lineEnd);
  const bool forward = direction == Direction::Forward;
  LookAhead ahead(order, direction);
  // The walk keeps the free part of the output buffer in registers and
  // hands it back to the stream before every call into it.
  // A long stretch of sorted lines is copied on several threads first.
  LineNode* const rest = WriteAlongOrder(settings, stream, from, stop, direction, order);
  OutputRoom free = BorrowOutputRoom(stream);
  for (LineNode* node = rest; node != stop && node != nullptr; node = forward ? node->next : node->prev) {
    ahead.At(node);
    const bool put =
        records ? PutBytes(free, node->text, recordLength) : PutText(free, node->text, lineEnd, lineEndLength);
    if (put) continue;
    // The line did not fit. OutputBytes needs the true fill level to flush, and moves it, so the
    // room is handed back before and borrowed anew after.
    ReturnOutputRoom(stream, free);
    OutputBytes(stream, node->text, records ? recordLength : std::strlen(node->text));
    if (!records) OutputBytes(stream, lineEnd, lineEndLength);
    free = BorrowOutputRoom(stream);
  }
  ReturnOutputRoom(stream, free);
}

void WriteLineEnds(const RunSettings& settings, OutputStream& stream, std::int64_t n) {
  const std::size_t lineEndLength = std::strlen(settings.lineEnd);
  for (std::int64_t i = 0; i < n; ++i) OutputBytes(stream, settings.lineEnd, lineEndLength);
}

// The list is always ascending (or in loading order); descending output and
// reversal come from writing the range backward.
void WriteResult(const RunSettings& settings, OutputStream& stream, RunData& run, const SortOrder& order) {
  LineList& lines = run.lines;
  LineNode* start = RangeStart(lines);
  LineNode* end = lines.rangeEnd;
  // Lines in front of the range keep their order even in descending output; the stop is one node
  // on, so that rangeBefore itself is written.
  if (settings.rangeFirst > 0 && lines.rangeBefore != nullptr)
    WriteLines(settings, stream, lines.first, lines.rangeBefore->next, Direction::Forward, order);
  const bool split = settings.Has(NumericSort | NumericDeleteOther) && lines.numericBefore != nullptr;
  const bool rangeHasLines = start != nullptr && start != end;
  if (settings.Has(Ascending)) {
    if (split) {
      WriteLines(settings, stream, start, lines.numericEnd, Direction::Forward, order);
      WriteLineEnds(settings, stream, run.counters.emptyLineCount);
      if (lines.numericEnd != nullptr)
        WriteLines(settings, stream, lines.numericEnd, nullptr, Direction::Forward, order);
    } else {
      WriteLineEnds(settings, stream, run.counters.emptyLineCount);
      // No stop at end: the lines behind the range run forward too, so one walk takes both.
      if (start != nullptr) WriteLines(settings, stream, start, nullptr, Direction::Forward, order);
    }
  } else {
    LineNode* rangeLast = end != nullptr ? end->prev : lines.last;
    if (split) {
      LineNode* blockLast = lines.numericEnd != nullptr ? lines.numericEnd->prev : lines.last;
      // With A before the range, block 1 2, then x y, and Z behind the range, this writes 2 1, the
      // next walk y x, then come the empty lines and Z.
      WriteLines(settings, stream, blockLast, lines.numericBefore, Direction::Backward, order);
      if (lines.numericEnd != nullptr && lines.numericEnd != end)
        WriteLines(settings, stream, rangeLast, lines.numericEnd->prev, Direction::Backward, order);
    } else if (rangeHasLines) {
      // rangeHasLines keeps a null start from being read here; a null start->prev lets the walk
      // run to the list's head.
      WriteLines(settings, stream, rangeLast, start->prev, Direction::Backward, order);
    }
    WriteLineEnds(settings, stream, run.counters.emptyLineCount);
    if (end != nullptr) WriteLines(settings, stream, end, nullptr, Direction::Forward, order);
  }
  if (settings.Has(Verbose)) PrintRangeReport(run.figures);
}
