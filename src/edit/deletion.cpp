#include "edit/deletion.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "core/interrupt.h"
#include "core/line_store.h"
#include "core/messages.h"
#include "core/settings.h"
#include "core/standard_streams.h"
#include "core/terminate.h"
#include "output/target_file.h"
#include "sort/line_key.h"
#include "sort/sort_compare.h"

namespace {

constexpr char MsgLinesDeleted[] = "Es wurden %ld Zeilen gel\x94scht.\n";
constexpr char MsgRepeatsDeleted[] = "Es wurden %ld Leerzeilen oder doppelte Eintr\x84ge gel\x94scht.\n";
constexpr char MsgDeletedSavedIn[] = "Die gel\x94schten Zeilen wurden im File %s gespeichert.\n";
constexpr char MsgEmptyDeleted[] = "Es wurden %ld Leerzeilen gel\x94scht.\n";
constexpr char MsgRemaining[] = "Die Datei enth\x84lt jetzt noch %ld Zeilen\n";
constexpr char MsgNothingDeleted[] = "Es wurden keine Eintr\x84ge gel\x94scht.\n";
constexpr char MsgLineEnd[] = "\n";

// Standard output is written where it stands, through a descriptor of its
// own, after the console's texts so far.
std::FILE* OpenStandardOutput() {
  FlushConsole();
  const int fd = dup(STDOUT_FILENO);
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) close(fd);
  return file;
}

void ShowOrSave(const RunSettings& settings, const RemovalTarget& removal, const LineNode* line,
                const LineNode* successor) {
  const bool show = settings.Has(ShowDeleted);
  if (removal.redirect != nullptr) {
    if (show || settings.Has(SaveDeleted))
      removal.redirect->Take(line, settings.HasKeyOrFilter(AlsoNextLine) ? successor : nullptr);
    return;
  }
  if (!show && !(settings.Has(SaveDeleted) && removal.deleted.Saves())) return;
  removal.deleted.Put(settings, line, show);
  if (settings.HasKeyOrFilter(AlsoNextLine) && successor != nullptr) removal.deleted.Put(settings, successor, show);
}

bool SameBytes(const RunSettings& settings, const char* a, const char* b, std::size_t n) {
  if (!settings.Has(IgnoreCase)) return std::memcmp(a, b, n) == 0;
  for (std::size_t i = 0; i < n; ++i) {
    // Only the letters A to Z fold, as in the comparisons of the sort.
    if (FoldCase(static_cast<unsigned char>(a[i])) != FoldCase(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// The compared part of a line: its whole text, or its key under KeyDuplicates.
struct Part {
  const char* begin;
  std::size_t length;
};

Part ComparedPart(const RunSettings& settings, const LineNode* line) {
  if (settings.Has(KeyDuplicates)) return {line->key, static_cast<std::size_t>(KeyEnd(settings, line) - line->key)};
  return {line->text, TextLength(settings, line)};
}

// The walks never take out the line behind their range: its end stays.
bool AtEnd(const LineNode* line, const ListRange& range) { return line == nullptr || line == range.end; }

// Visits every line of range and takes out each line that the rule
// selects: to the side list with move, else freed.
template <typename Rule>
void RemovalWalk(const RunSettings& settings, const RemovalTarget& removal, const ListRange& range,
                 const SortOrder& order, bool move, Rule selects) {
  LookAhead ahead(order, Direction::Forward);
  for (LineNode* line = FirstOf(range); !AtEnd(line, range);) {
    ahead.At(line);
    LineNode* successor = line->next;
    if (selects(line)) RemoveLine(settings, removal, line, successor, move);
    line = successor;
  }
}

void PatternWalk(const RunSettings& settings, const RemovalTarget& removal, const ListRange& range,
                 const SortOrder& order, bool move) {
  const char* pattern = move ? settings.sidePattern : settings.deletePattern;
  const std::size_t patternLength = std::strlen(pattern);
  const bool without = settings.Has(move ? WriteWithoutPattern : DeleteWithoutPattern);
  const bool with = settings.Has(move ? WriteWithPattern : DeleteWithPattern);
  RemovalWalk(settings, removal, range, order, move, [=](const LineNode* line) {
    const bool found = LineHasPattern(settings, line, pattern, patternLength);
    return (found && with) || (!found && without);
  });
}

// Only neighbours are compared, so a sorted range brings the repeats together.
// Keys compare over sortLength characters; a key that ends earlier is equal
// only when the other ends there too. A sortLength below 1 compares the
// whole keys.
bool PartsRepeat(const RunSettings& settings, const Part& a, const Part& b) {
  std::size_t la = a.length;
  std::size_t lb = b.length;
  if (settings.Has(KeyDuplicates) && settings.sortLength > 0) {
    const std::size_t limit = static_cast<std::size_t>(settings.sortLength);
    if (la > limit) la = limit;
    if (lb > limit) lb = limit;
  }
  return la == lb && SameBytes(settings, a.begin, b.begin, la);
}

bool PartContained(const RunSettings& settings, const Part& a, const Part& b) {
  return b.length >= a.length && SameBytes(settings, a.begin, b.begin, a.length);
}

// Whether or not a line goes, its successor is the next line compared, so
// the compared part of each line is measured once.
void NeighbourWalk(const RunSettings& settings, const RemovalTarget& removal, const ListRange& range,
                   const SortOrder& order, bool (*test)(const RunSettings&, const Part&, const Part&)) {
  LineNode* line = FirstOf(range);
  if (AtEnd(line, range)) return;
  LookAhead ahead(order, Direction::Forward);
  Part part = ComparedPart(settings, line);
  while (!AtEnd(line->next, range)) {
    ahead.At(line);
    LineNode* successor = line->next;
    const Part next = ComparedPart(settings, successor);
    if (test(settings, part, next)) RemoveLine(settings, removal, line, successor, false);
    line = successor;
    part = next;
  }
}

void LengthWalk(const RunSettings& settings, const RemovalTarget& removal, const ListRange& range,
                const SortOrder& order) {
  const bool minimum = settings.HasKeyOrFilter(MinLengthFilter) && settings.minLineLength > 0;
  const bool maximum = settings.HasKeyOrFilter(MaxLengthFilter) && settings.maxLineLength > 0;
  if (!minimum && !maximum) return;
  const std::size_t atMost = minimum ? static_cast<std::size_t>(settings.minLineLength) : 0;
  const std::size_t moreThan = maximum ? static_cast<std::size_t>(settings.maxLineLength) : 0;
  RemovalWalk(settings, removal, range, order, false, [=](const LineNode* line) {
    const std::size_t n = TextLength(settings, line);
    return (minimum && n <= atMost) || (maximum && n > moreThan);
  });
}

}  // namespace

void AccountEmptyLines(const RunSettings& settings, RunCounters& counters) {
  if (settings.Has(DeleteEmpty | DeleteWithoutPattern | NumericDeleteOther)) {
    counters.deletedCount = counters.emptyLineCount;
    counters.emptyLineCount = 0;
  }
}

bool LinesRepeat(const RunSettings& settings, const LineNode* line, const LineNode* successor) {
  return PartsRepeat(settings, ComparedPart(settings, line), ComparedPart(settings, successor));
}

bool LineContained(const RunSettings& settings, const LineNode* line, const LineNode* successor) {
  return PartContained(settings, ComparedPart(settings, line), ComparedPart(settings, successor));
}

void RunDeletionPass(const RunSettings& settings, const RemovalTarget& removal, PassKind kind, const ListRange& range,
                     const SortOrder& order) {
  removal.run.side = SideLines{};
  if (removal.redirect == nullptr) removal.deleted.Open(settings);
  switch (kind) {
    case PatternDeletion:
      PatternWalk(settings, removal, range, order, false);
      break;
    case PatternMove:
      PatternWalk(settings, removal, range, order, true);
      break;
    case DuplicateDeletion:
      NeighbourWalk(settings, removal, range, order, PartsRepeat);
      break;
    case ContainedDeletion:
      NeighbourWalk(settings, removal, range, order, PartContained);
      break;
    case LengthDeletion:
      LengthWalk(settings, removal, range, order);
      break;
  }
}

void RemoveLine(const RunSettings& settings, const RemovalTarget& removal, LineNode* line, LineNode* successor,
                bool move) {
  ShowOrSave(settings, removal, line, successor);
  LineNode* before = line->prev;
  LineNode* after = line->next;
  // The neighbours now follow each other.
  RunData& run = removal.run;
  LineList& lines = run.lines;
  LinkBetween(lines, before, after, nullptr, nullptr);
  // Anchors on the removed line pass to its neighbour on the same side, so the
  // range and the numeric block keep their bounds.
  if (lines.rangeEnd == line) lines.rangeEnd = after;
  if (lines.rangeBefore == line) lines.rangeBefore = before;
  if (lines.numericEnd == line) lines.numericEnd = after;
  if (lines.numericBefore == line) lines.numericBefore = before;
  if (move) {
    AppendRun(run.side, line, line);
    ++run.counters.movedCount;
  } else {
    // The node's memory stays with the store until the end of the run.
    line->next = nullptr;
    line->prev = nullptr;
    ++run.counters.deletedCount;
  }
}

bool LineHasPattern(const RunSettings& settings, const LineNode* line, const char* pattern, std::size_t length) {
  return memmem(line->text, TextLength(settings, line), pattern, length) != nullptr;
}

DeletedLines::~DeletedLines() { Close(); }

void DeletedLines::Open(const RunSettings& settings) {
  if (!settings.Has(SaveDeleted) || opened_) return;
  opened_ = true;
  toStandardOutput_ = NamesStandardOutput(name_);
  file_ = toStandardOutput_ ? OpenStandardOutput() : OpenReplacing(name_);
  if (file_ == nullptr) Lost();
  std::setvbuf(file_, buffer_, _IOFBF, sizeof buffer_);
}

void DeletedLines::Put(const RunSettings& settings, const LineNode* line, bool show) {
  if (show) {
    linesShown_ = true;
    PrintData(line->text, TextLength(settings, line));
    Print(MsgLineEnd);
    return;
  }
  std::fwrite(line->text, 1, TextLength(settings, line), file_);
  std::fputc('\n', file_);
  EndIfPipeClosed();
}

void DeletedLines::PutBytes(const RunSettings& settings, const char* bytes, std::size_t count) {
  // The file that -W names is made as the passes make it, also when the
  // lines are shown on the console instead.
  Open(settings);
  if (settings.Has(ShowDeleted)) {
    if (count == 0) return;
    linesShown_ = true;
    PrintData(bytes, count);
    return;
  }
  if (file_ == nullptr || count == 0) return;
  std::fwrite(bytes, 1, count, file_);
  EndIfPipeClosed();
}

void DeletedLines::Close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  CloseTarget(&target_, false);
  opened_ = false;
  toStandardOutput_ = false;
  linesShown_ = false;
}

void DeletedLines::Finish() {
  opened_ = false;
  // Shown lines are the only copy of what was deleted: a console that lost
  // them ends the run as a lost file does.
  if (linesShown_ && ConsoleFailed()) {
    Close();
    ReportConsoleFailure();
    Terminate(ExitError);
  }
  if (file_ == nullptr) return;
  // A write that failed on the way (a full disk, /dev/full) left its mark on the stream.
  const bool written = std::fflush(file_) == 0 && std::ferror(file_) == 0;
  if (!written && toStandardOutput_ && errno == EPIPE) EndAtClosedPipe();
  toStandardOutput_ = false;
  std::FILE* file = file_;
  file_ = nullptr;
  const bool closed = std::fclose(file) == 0;
  if (!CloseTarget(&target_, closed && written)) Lost();
}

std::FILE* DeletedLines::OpenReplacing(const char* name) {
  if (!OpenTarget(name, false, &target_)) return nullptr;
  const int fd = dup(target_.fd);
  std::FILE* file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (file == nullptr) {
    if (fd >= 0) close(fd);
    CloseTarget(&target_, false);
  }
  return file;
}

void DeletedLines::EndIfPipeClosed() {
  if (toStandardOutput_ && std::ferror(file_) && errno == EPIPE) EndAtClosedPipe();
}

void DeletedLines::Lost() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  CloseTarget(&target_, false);
  PrintReport(MsgFileName, Data(name_));
  PrintReport(MsgCouldNot, Own(MsgSaved));
  Terminate(ExitError);
}

void PrintDeletionReport(const RunSettings& settings, const RunData& run) {
  if (run.counters.deletedCount == 0) return;
  const long count = run.counters.deletedCount;
  if (settings.Has(NumericDeleteOther | DeleteWithPattern | DeleteWithoutPattern)) {
    Print(MsgLinesDeleted, Number(count));
  } else if (settings.Has(DeleteContained | DeleteDuplicates)) {
    Print(MsgRepeatsDeleted, Number(count));
    if (settings.Has(SaveDeleted)) Print(MsgDeletedSavedIn, Data(run.names.deletedLines));
  } else if (settings.Has(DeleteEmpty)) {
    Print(MsgEmptyDeleted, Number(count));
  }
}

void PrintRemainingReport(const RunSettings& settings, RunData& run) {
  RunCounters& counters = run.counters;
  counters.deletedCount += counters.movedCount;
  if (counters.deletedCount != 0) Print(MsgRemaining, Number(counters.lineCount - counters.deletedCount));
  if (settings.Has(SortEnabled) && counters.deletedCount + counters.replacedCount + run.figures.headerTotal == 0)
    Print(MsgNothingDeleted);
}
