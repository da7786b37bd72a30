#include "app/runs_range.h"

#include "cli/help.h"
#include "core/settings.h"
#include "runs/gathered_output.h"

bool RangeParts::Start(std::size_t bufferSize) {
  set_ = HasFlag(RangeSet);
  // Without a first bound the range starts with the first line.
  open_ = !set_ || Settings.rangeFirst == 0;
  if (!set_) return true;
  return before_.Start(bufferSize) && after_.Start(bufferSize);
}

void RangeParts::PutOut(LineNode* from, const LineNode* stop, bool after) {
  GatheredBytes& bytes = after ? after_ : before_;
  for (LineNode* line = from; line != stop; line = line->next) {
    if (after && !hasAfter_) {
      firstAfter_.Hold(line);
      hasAfter_ = true;
    }
    bytes.PutOutput(line);
    ++(after ? afterLines_ : beforeLines_);
  }
}

bool RangeParts::Split() {
  afterInPart_ = nullptr;
  LineNode* start = Lines.first;
  if (closed_) {
    PutOut(start, nullptr, true);
    start = nullptr;
  } else if (!open_) {
    if (Lines.rangeBefore != nullptr) {
      PutOut(start, Lines.rangeBefore->next, false);
      start = Lines.rangeBefore->next;
      open_ = true;
    } else if (Counters.lineCount >= Settings.rangeFirst) {
      // The first bound was a header line of this or an earlier part, which
      // leaves no line before the range: the range starts with the first
      // line stored, and holds the lines already set apart as well.
      if (beforeLines_ > 0) return false;
      open_ = true;
    } else {
      PutOut(start, nullptr, false);
      start = nullptr;
    }
  }
  LineNode* end = nullptr;
  if (open_ && !closed_ && Lines.rangeEnd != nullptr) {
    end = Lines.rangeEnd;
    closed_ = true;
    afterInPart_ = end;
    PutOut(end, nullptr, true);
  }
  // The list keeps the lines of the range alone.
  LineNode* last = end != nullptr ? end->prev : Lines.last;
  Lines.rangeBefore = nullptr;
  Lines.rangeEnd = nullptr;
  if (start == nullptr || start == end) {
    Lines.first = nullptr;
    Lines.last = nullptr;
    return true;
  }
  start->prev = nullptr;
  last->next = nullptr;
  Lines.first = start;
  Lines.last = last;
  for (const LineNode* line = start; line != nullptr; line = line->next) ++rangeStored_;
  return true;
}

bool RangeParts::Settle(std::int32_t* lastInForce) {
  if (Counters.lineCount < Settings.rangeFirst) ReportUsageError(InvalidValues);
  Figures.rangeFirst = Settings.rangeFirst > 0 ? Settings.rangeFirst + 1 : 0;
  *lastInForce = Settings.rangeLast;
  bool kept = true;
  if (Counters.lineCount < Settings.rangeLast) {
    *lastInForce = 0;
    // The lines behind the bound would join the range.
    kept = afterLines_ == 0;
  }
  Figures.rangeLast = *lastInForce > 0 ? *lastInForce - 1 : 0;
  return kept;
}

void RangeParts::WriteBefore() {
  if (set_) OutputGathered(before_);
}

void RangeParts::WriteAfter() {
  if (set_) OutputGathered(after_);
}
