/*
 * Parts numeric lines from the others by the rank each carries, and writes the counted empty lines
 * once, at the first line outside the numeric block or at Finish.
 */
#include "runs/numeric_place.h"

#include "core/settings.h"
#include "output/line_writer.h"
#include "runs/gathered_output.h"
#include "sort/numeric_sort.h"

bool NumericBlockApart(const RunSettings& settings, bool sorted, bool linesBefore) {
  return sorted && linesBefore && settings.Has(SortEnabled) && settings.Has(NumericSort | NumericDeleteOther);
}

void BlockApart::Take(const LineNode* line) { (RankOf(line) == NumericClass ? block_ : text_).Take(line); }

void EmptyLinesBehindBlock::Take(const LineNode* line) {
  if (!written_ && RankOf(line) != NumericClass) Finish();
  StreamLines(settings_, stream_).Take(line);
}

void EmptyLinesBehindBlock::Finish() {
  // Take may have come here already, at a text line.
  if (written_) return;
  written_ = true;
  WriteLineEnds(settings_, stream_, counters_.emptyLineCount);
}
