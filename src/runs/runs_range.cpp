#include "runs/runs_range.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "core/settings.h"
#include "load/line_ends.h"
#include "runs/gathered_output.h"
#include "sort/line_key.h"

bool RangeParts::Start(std::size_t bufferSize) {
  set_ = settings_.Has(RangeSet);
  // Without a first bound the range starts with the first line.
  open_ = !set_ || settings_.rangeFirst == 0;
  if (!set_) return true;
  return before_.Start(settings_, bufferSize) && after_.Start(settings_, bufferSize);
}

void RangeParts::PutOut(LineNode* from, const LineNode* stop, bool after) {
  GatheredBytes& bytes = after ? after_ : before_;
  for (LineNode* line = from; line != stop; line = line->next) {
    if (after && !hasAfter_) {
      firstAfter_.Hold(settings_, line);
      hasAfter_ = true;
    }
    bytes.PutOutput(line);
    ++(after ? afterLines_ : beforeLines_);
  }
}

void RangeParts::Split() {
  afterInPart_ = nullptr;
  LineNode* start = run_.lines.first;
  if (closed_) {
    PutOut(start, nullptr, true);
    start = nullptr;
  } else if (!open_) {
    if (run_.lines.rangeBefore != nullptr) {
      PutOut(start, run_.lines.rangeBefore->next, false);
      start = run_.lines.rangeBefore->next;
      open_ = true;
    } else if (run_.counters.lineCount >= settings_.rangeFirst) {
      // The first bound was a header line of this or an earlier part, which
      // leaves no line before the range: the range starts with the first
      // line stored, also when that one is set apart already.
      open_ = true;
      setApart_ = beforeLines_ > 0;
    } else {
      PutOut(start, nullptr, false);
      start = nullptr;
    }
  }
  LineNode* end = nullptr;
  if (open_ && !closed_ && run_.lines.rangeEnd != nullptr) end = run_.lines.rangeEnd;
  if (setApart_ && start != nullptr) {
    PutOut(start, end, false);
    start = nullptr;
  }
  if (end != nullptr) {
    closed_ = true;
    afterInPart_ = end;
    PutOut(end, nullptr, true);
  }
  // The list keeps the lines of the range alone.
  LineNode* last = end != nullptr ? end->prev : run_.lines.last;
  run_.lines.rangeBefore = nullptr;
  run_.lines.rangeEnd = nullptr;
  if (start == nullptr || start == end) {
    run_.lines.first = nullptr;
    run_.lines.last = nullptr;
    return;
  }
  start->prev = nullptr;
  last->next = nullptr;
  run_.lines.first = start;
  run_.lines.last = last;
  for (const LineNode* line = start; line != nullptr; line = line->next) ++rangeStored_;
}

RangeBounds RangeParts::Settle() {
  // A file that could not be written ends the program before the output is opened.
  for (GatheredBytes* bytes : {&before_, &after_}) {
    if (set_ && !bytes->Finish()) TempFailed(settings_, RunFailure{true, bytes->Error()});
  }
  const RangeBounds bounds = SettleRangeBounds(settings_, run_);
  // The range now runs to the end, over the lines behind the bound.
  lapsed_ = !bounds.startsBehindLines && run_.counters.lineCount < settings_.rangeLast && afterLines_ > 0;
  return bounds;
}

bool RangeParts::RejoinBefore(std::size_t partBytes, const std::function<void()>& part) {
  beforeRejoined_ = true;
  beforeLines_ = 0;
  return Rejoin(before_, partBytes, part);
}

bool RangeParts::RejoinAfter(std::size_t partBytes, const std::function<void()>& part) {
  afterRejoined_ = true;
  afterLines_ = 0;
  hasAfter_ = false;
  return Rejoin(after_, partBytes, part);
}

bool RangeParts::Rejoin(GatheredBytes& bytes, std::size_t partBytes, const std::function<void()>& part) {
  if (!bytes.Finish()) TempFailed(settings_, RunFailure{true, bytes.Error()});
  const bool records = settings_.Has(FixedRecords);
  const std::size_t unit = records ? static_cast<std::size_t>(settings_.recordLength) : 0;
  // Texts hold no line end: the first byte of one ends the text.
  const std::size_t endLength = records ? 0 : std::strlen(settings_.lineEnd);
  const char endByte = records ? '\0' : settings_.lineEnd[0];
  // A part holds at least one whole line or record.
  const std::size_t capacity = std::max(partBytes, MaxLineLength + endLength + unit);
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[capacity + 1 + TextSlack]);
  if (!buffer) return false;
  const std::uint64_t size = bytes.Size();
  std::uint64_t at = 0;
  std::size_t filled = 0;
  while (at < size || filled > 0) {
    while (filled < capacity && at < size) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(capacity - filled, size - at));
      const ssize_t got = pread(bytes.Fd(), buffer.get() + filled, want, static_cast<off_t>(at));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) TempFailed(settings_, RunFailure{true, got < 0 ? errno : EIO});
      filled += static_cast<std::size_t>(got);
      at += static_cast<std::uint64_t>(got);
    }
    std::size_t cut = filled;
    if (records) {
      cut = filled / unit * unit;
    } else if (at < size) {
      while (cut > 0 && buffer[cut - 1] != settings_.lineEnd[endLength - 1]) --cut;
    }
    const std::string carried(buffer.get() + cut, filled - cut);
    std::memset(buffer.get() + cut, 0, 1 + TextSlack);
    ReleaseLines(run_);
    for (char* p = buffer.get(); p < buffer.get() + cut;) {
      LineNode* node = AllocateNode(run_.store);
      if (node == nullptr) return false;
      node->text = p;
      if (records) {
        p += unit;
      } else {
        char* end = static_cast<char*>(std::memchr(p, endByte, static_cast<std::size_t>(buffer.get() + cut - p)));
        // Every line was written with its line end; the zero behind the
        // part ends a text that would have none.
        if (end == nullptr) end = buffer.get() + cut;
        *end = '\0';
        p = std::min(end + endLength, buffer.get() + cut);
      }
      // A key of its own (a field that ends before the line) needs memory:
      // without it the key would point anywhere.
      if (!SetKey(settings_, run_.figures, run_.store, node, false)) return false;
      AppendNode(run_.lines, node);
      ++rangeStored_;
    }
    part();
    ReleaseLines(run_);
    std::memcpy(buffer.get(), carried.data(), carried.size());
    filled = carried.size();
  }
  return true;
}

void RangeParts::WriteBefore(OutputStream& stream) {
  if (set_ && !beforeRejoined_) OutputGathered(settings_, stream, before_);
}

void RangeParts::WriteAfter(OutputStream& stream) {
  if (set_ && !afterRejoined_) OutputGathered(settings_, stream, after_);
}
