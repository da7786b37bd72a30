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

// Saved lines leave through a buffer of this size, so a large pass costs a
// few large writes.
constexpr std::size_t DeletedFileBufferSize = 1 << 16;

// The deleted-lines file collects the lines of every pass of the run: the
// first pass that saves opens it, the end of the processing stage closes it.
std::FILE* DeletedLinesFile = nullptr;
bool DeletedLinesFileOpened = false;
// The deleted lines go to standard output, where a failed write counts.
bool DeletedToStandardOutput = false;
// Set once a line was shown: the console then carries lines of the file.
bool LinesShown = false;
char DeletedFileBuffer[DeletedFileBufferSize];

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

// The deleted lines may have no other copy: a file that cannot be made,
// written or closed ends the run before anything replaces the input.
[[noreturn]] void DeletedLinesLost() {
  if (DeletedLinesFile != nullptr) std::fclose(DeletedLinesFile);
  DeletedLinesFile = nullptr;
  PrintReport(MsgFileName, Data(DeletedLinesName));
  PrintReport(MsgCouldNot, Own(MsgSaved));
  Terminate(ExitError);
}

// Where removed lines go instead, while a run elsewhere gathers them.
RemovedLinePut Redirected = nullptr;

// A reader of standard output that has gone ends the run at once.
void EndIfPipeClosed() {
  if (DeletedToStandardOutput && std::ferror(DeletedLinesFile) && errno == EPIPE) EndAtClosedPipe();
}

void OpenDeletedLinesFile() {
  if (!HasFlag(SaveDeleted) || DeletedLinesFileOpened || Redirected != nullptr) return;
  DeletedLinesFileOpened = true;
  DeletedToStandardOutput = NamesStandardOutput(DeletedLinesName);
  DeletedLinesFile = DeletedToStandardOutput ? OpenStandardOutput() : std::fopen(DeletedLinesName, "wb");
  if (DeletedLinesFile == nullptr) DeletedLinesLost();
  std::setvbuf(DeletedLinesFile, DeletedFileBuffer, _IOFBF, sizeof DeletedFileBuffer);
}

// A line goes out as its text and one line feed, a record as its bytes and
// one line feed: on the console as data, unchanged.
void PutLine(const LineNode* line, bool show) {
  if (show) {
    LinesShown = true;
    PrintData(line->text, TextLength(line));
    Print(MsgLineEnd);
    return;
  }
  std::fwrite(line->text, 1, TextLength(line), DeletedLinesFile);
  std::fputc('\n', DeletedLinesFile);
  EndIfPipeClosed();
}

void ShowOrSave(const LineNode* line, const LineNode* successor) {
  const bool show = HasFlag(ShowDeleted);
  if (Redirected != nullptr) {
    if (show || HasFlag(SaveDeleted)) Redirected(line, HasKeyOrFilterFlag(AlsoNextLine) ? successor : nullptr);
    return;
  }
  if (!show && !(HasFlag(SaveDeleted) && DeletedLinesFile != nullptr)) return;
  PutLine(line, show);
  if (HasKeyOrFilterFlag(AlsoNextLine) && successor != nullptr) PutLine(successor, show);
}

bool SameBytes(const char* a, const char* b, std::size_t n) {
  if (!HasFlag(IgnoreCase)) return std::memcmp(a, b, n) == 0;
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

Part ComparedPart(const LineNode* line) {
  if (HasFlag(KeyDuplicates)) return {line->key, static_cast<std::size_t>(KeyEnd(line) - line->key)};
  return {line->text, TextLength(line)};
}

// The walks never take out the line behind their range: its end stays.
bool AtEnd(const LineNode* line, const ListRange& range) { return line == nullptr || line == range.end; }

// Visits every line of range and takes out each line that the rule
// selects: to the side list with move, else freed.
template <typename Rule>
void RemovalWalk(const ListRange& range, const SortOrder& order, bool move, Rule selects) {
  LookAhead ahead(order, Direction::Forward);
  for (LineNode* line = FirstOf(range); !AtEnd(line, range);) {
    ahead.At(line);
    LineNode* successor = line->next;
    if (selects(line)) RemoveLine(line, successor, move);
    line = successor;
  }
}

void PatternWalk(const ListRange& range, const SortOrder& order, bool move) {
  const char* pattern = move ? Settings.sidePattern : Settings.deletePattern;
  const std::size_t patternLength = std::strlen(pattern);
  const bool without = HasFlag(move ? WriteWithoutPattern : DeleteWithoutPattern);
  const bool with = HasFlag(move ? WriteWithPattern : DeleteWithPattern);
  RemovalWalk(range, order, move, [=](const LineNode* line) {
    const bool found = LineHasPattern(line, pattern, patternLength);
    return (found && with) || (!found && without);
  });
}

// Only neighbours are compared, so a sorted range brings the repeats together.
// Keys compare over sortLength characters; a key that ends earlier is equal
// only when the other ends there too. A sortLength below 1 compares the
// whole keys.
bool PartsRepeat(const Part& a, const Part& b) {
  std::size_t la = a.length;
  std::size_t lb = b.length;
  if (HasFlag(KeyDuplicates) && Settings.sortLength > 0) {
    const std::size_t limit = static_cast<std::size_t>(Settings.sortLength);
    if (la > limit) la = limit;
    if (lb > limit) lb = limit;
  }
  return la == lb && SameBytes(a.begin, b.begin, la);
}

bool PartContained(const Part& a, const Part& b) {
  return b.length >= a.length && SameBytes(a.begin, b.begin, a.length);
}

// Whether or not a line goes, its successor is the next line compared, so
// the compared part of each line is measured once.
void NeighbourWalk(const ListRange& range, const SortOrder& order, bool (*test)(const Part&, const Part&)) {
  LineNode* line = FirstOf(range);
  if (AtEnd(line, range)) return;
  LookAhead ahead(order, Direction::Forward);
  Part part = ComparedPart(line);
  while (!AtEnd(line->next, range)) {
    ahead.At(line);
    LineNode* successor = line->next;
    const Part next = ComparedPart(successor);
    if (test(part, next)) RemoveLine(line, successor, false);
    line = successor;
    part = next;
  }
}

void LengthWalk(const ListRange& range, const SortOrder& order) {
  const bool minimum = HasKeyOrFilterFlag(MinLengthFilter) && Settings.minLineLength > 0;
  const bool maximum = HasKeyOrFilterFlag(MaxLengthFilter) && Settings.maxLineLength > 0;
  if (!minimum && !maximum) return;
  const std::size_t atMost = minimum ? static_cast<std::size_t>(Settings.minLineLength) : 0;
  const std::size_t moreThan = maximum ? static_cast<std::size_t>(Settings.maxLineLength) : 0;
  RemovalWalk(range, order, false, [=](const LineNode* line) {
    const std::size_t n = TextLength(line);
    return (minimum && n <= atMost) || (maximum && n > moreThan);
  });
}

}  // namespace

void AccountEmptyLines() {
  if (HasFlag(DeleteEmpty | DeleteWithoutPattern | NumericDeleteOther)) {
    Counters.deletedCount = Counters.emptyLineCount;
    Counters.emptyLineCount = 0;
  }
}

bool LinesRepeat(const LineNode* line, const LineNode* successor) {
  return PartsRepeat(ComparedPart(line), ComparedPart(successor));
}

bool LineContained(const LineNode* line, const LineNode* successor) {
  return PartContained(ComparedPart(line), ComparedPart(successor));
}

void RunDeletionPass(PassKind kind, const ListRange& range, const SortOrder& order) {
  SideList = SideLines{};
  OpenDeletedLinesFile();
  switch (kind) {
    case PatternDeletion:
      PatternWalk(range, order, false);
      break;
    case PatternMove:
      PatternWalk(range, order, true);
      break;
    case DuplicateDeletion:
      NeighbourWalk(range, order, PartsRepeat);
      break;
    case ContainedDeletion:
      NeighbourWalk(range, order, PartContained);
      break;
    case LengthDeletion:
      LengthWalk(range, order);
      break;
  }
}

void RemoveLine(LineNode* line, LineNode* successor, bool move) {
  ShowOrSave(line, successor);
  LineNode* before = line->prev;
  LineNode* after = line->next;
  // The neighbours now follow each other.
  LinkBetween(before, after, nullptr, nullptr);
  // Anchors on the removed line pass to its neighbour on the same side, so the
  // range and the numeric block keep their bounds.
  if (Lines.rangeEnd == line) Lines.rangeEnd = after;
  if (Lines.rangeBefore == line) Lines.rangeBefore = before;
  if (Lines.numericEnd == line) Lines.numericEnd = after;
  if (Lines.numericBefore == line) Lines.numericBefore = before;
  if (move) {
    AppendRun(SideList, line, line);
    ++Counters.movedCount;
  } else {
    // The node's memory stays with the store until the end of the run.
    line->next = nullptr;
    line->prev = nullptr;
    ++Counters.deletedCount;
  }
}

void CloseDeletedLinesFile() {
  if (DeletedLinesFile != nullptr) std::fclose(DeletedLinesFile);
  DeletedLinesFile = nullptr;
  DeletedLinesFileOpened = false;
  DeletedToStandardOutput = false;
  LinesShown = false;
}

void RedirectRemovedLines(RemovedLinePut put) { Redirected = put; }

bool LineHasPattern(const LineNode* line, const char* pattern, std::size_t length) {
  return memmem(line->text, TextLength(line), pattern, length) != nullptr;
}

void PutRemovedBytes(const char* bytes, std::size_t count) {
  // The file that -W names is made as the passes make it, also when the
  // lines are shown on the console instead.
  OpenDeletedLinesFile();
  if (HasFlag(ShowDeleted)) {
    if (count == 0) return;
    LinesShown = true;
    PrintData(bytes, count);
    return;
  }
  if (DeletedLinesFile == nullptr || count == 0) return;
  std::fwrite(bytes, 1, count, DeletedLinesFile);
  EndIfPipeClosed();
}

void FinishDeletedLines() {
  DeletedLinesFileOpened = false;
  // Shown lines are the only copy of what was deleted: a console that lost
  // them ends the run as a lost file does.
  if (LinesShown && ConsoleFailed()) {
    CloseDeletedLinesFile();
    ReportConsoleFailure();
    Terminate(ExitError);
  }
  if (DeletedLinesFile == nullptr) return;
  // A write that failed on the way (a full disk, /dev/full) left its mark on the stream.
  const bool written = std::fflush(DeletedLinesFile) == 0 && std::ferror(DeletedLinesFile) == 0;
  if (!written && DeletedToStandardOutput && errno == EPIPE) EndAtClosedPipe();
  DeletedToStandardOutput = false;
  std::FILE* file = DeletedLinesFile;
  DeletedLinesFile = nullptr;
  if (std::fclose(file) != 0 || !written) DeletedLinesLost();
}

void ResetDeletedLinesFile() { CloseDeletedLinesFile(); }

void PrintDeletionReport() {
  if (Counters.deletedCount == 0) return;
  const long count = Counters.deletedCount;
  if (HasFlag(NumericDeleteOther | DeleteWithPattern | DeleteWithoutPattern)) {
    Print(MsgLinesDeleted, Number(count));
  } else if (HasFlag(DeleteContained | DeleteDuplicates)) {
    Print(MsgRepeatsDeleted, Number(count));
    if (HasFlag(SaveDeleted)) Print(MsgDeletedSavedIn, Data(DeletedLinesName));
  } else if (HasFlag(DeleteEmpty)) {
    Print(MsgEmptyDeleted, Number(count));
  }
}

void PrintRemainingReport() {
  Counters.deletedCount += Counters.movedCount;
  if (Counters.deletedCount != 0) Print(MsgRemaining, Number(Counters.lineCount - Counters.deletedCount));
  if (HasFlag(SortEnabled) && Counters.deletedCount + Counters.replacedCount + Figures.headerTotal == 0)
    Print(MsgNothingDeleted);
}
