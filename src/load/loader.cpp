#include "load/loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/interrupt.h"
#include "core/line_store.h"
#include "core/loaded_order.h"
#include "core/messages.h"
#include "core/parallel.h"
#include "core/settings.h"
#include "core/standard_streams.h"
#include "core/terminate.h"
#include "load/arrival_loader.h"
#include "load/file_reader.h"
#include "load/held_input.h"
#include "load/line_ends.h"
#include "load/loader_steps.h"
#include "load/parallel_loader.h"
#include "load/part_reader.h"
#include "load/plain_lines.h"
#include "sort/line_key.h"

namespace {

constexpr char MsgEmptyFile[] = "Datei %s ist leer.\n";
constexpr char MsgFileLoaded[] = "wurde geladen. Sie enth\x84lt %ld Zeilen.\n";
constexpr char MsgLongLine[] = "Zeile %ld ist ";
constexpr char MsgLongLineLength[] = "%d Zeichen lang.\n";
constexpr char MsgLongLineCut[] = "Es wurden %d Zeichen abgeschnitten.\n";
constexpr char MsgNulByte[] = "Zeile %ld enth\x84lt ein Nullbyte.\n";
constexpr char MsgRecordLength[] = "Achtung! Satzl\x84nge wahrscheinlich falsch.\n";
constexpr char MsgOnlyLoaded[] = "Es wurden nur %ld Zeilen geladen.\n";

}  // namespace

// Memory for a line, or a read of the file, failed.
[[noreturn]] void LineMemoryFailure(const InputFile& file) {
  Print(MsgFileName, Data(file.path));
  Print(MsgCouldNot, Own(MsgLoaded));
  Print(MsgEndProgram);
  Terminate(ExitError);
}

[[noreturn]] void RecordMemoryFailure(const RunCounters& counters, const InputFile& file) {
  Print(MsgOutOfMemory);
  Print(MsgOnlyLoaded, Number(counters.fileLineCount));
  Print(MsgFileName, Data(file.path));
  Print(MsgCouldNot, Own(MsgLoaded));
  Print(MsgEndProgram);
  Terminate(ExitError);
}

namespace {

// Stores node, the line numbered number, as a bound of the range.
void MarkRangeBounds(RunData& run, LineNode* node, std::int64_t number, std::int32_t rangeFirst,
                     std::int32_t rangeLast) {
  if (number == rangeFirst) {
    run.lines.rangeBefore = node;
    run.figures.rangeOpened = true;
  }
  if (number == rangeLast) {
    run.lines.rangeEnd = node;
    run.figures.rangeClosed = true;
  }
}

void LinkNode(const RunSettings& settings, RunData& run, LineNode* node) {
  AppendNode(run.lines, node);
  ++run.counters.fileLineCount;
  ++run.counters.lineCount;
  MarkRangeBounds(run, node, run.counters.lineCount, settings.rangeFirst, settings.rangeLast);
}

class LineLoader {
 public:
  LineLoader(const RunSettings& settings, RunData& run, const InputFile& file, std::int32_t headerLines)
      : settings_(settings),
        run_(run),
        file_(file),
        headerLines_(headerLines),
        keysAreTexts_(KeysAreTexts(settings_)) {}

  /// The header lines the file was too short to give.
  std::int32_t HeaderLinesLeft() const { return headerLines_; }

  // Finds every line end, LF or CR, with one scan, from the line at from
  // on (the lines before it are loaded). A CR followed by an LF ends its
  // line together with it.
  void Run(char* bytes, std::size_t size, std::size_t from) {
    char* end = bytes + size;
    begin_ = bytes;
    end_ = end;
    bytes += from;
    size -= from;
    // Without a range, a sort copy or a column, every line is in range and
    // its key is its text: the plain lines are taken by a loop of their own.
    const bool plain = !settings_.Has(RangeSet) && keysAreTexts_;
    // A text ends at its first NUL: the lines that hold one are cut there and
    // reported, so a file with a NUL goes through the loop of single lines.
    if (plain && headerLines_ == 0 &&
        LoadPlainLinesInParallel(run_, settings_.workers, bytes, size, settings_.Has(TrimTrailing),
                                 settings_.piecesToWorkers))
      return;
    const bool fast = plain && std::memchr(bytes, '\0', size) == nullptr;
    char* p = bytes;
    while (p < end) {
      if (fast && headerLines_ == 0 && run_.store.freeNodes.left > 0) {
        p = LoadPlainLines(p, end);
        if (p == end) break;
      }
      char* lineEnd = FindLineEnd(p, end);
      char* following = NextLine(lineEnd, end);
      HandleLine(p, static_cast<std::size_t>(lineEnd - p));
      p = following;
    }
  }

 private:
  // Takes lines from p on as HandleLine would while they are neither empty
  // nor too long and the node block has room, with the list's tail, the
  // node supply and the counters held in registers. Returns the start of
  // the first line not taken, or end.
  char* LoadPlainLines(char* p, char* end) {
    const bool trim = settings_.Has(TrimTrailing);
    const std::int32_t rangeFirst = settings_.rangeFirst;
    const std::int32_t rangeLast = settings_.rangeLast;
    PlainLines taken(run_);
    while (p < end && taken.Left() > 0) {
      char* lineEnd = FindLineEnd(p, end);
      const std::size_t length = TrimmedLength(p, static_cast<std::size_t>(lineEnd - p), trim);
      if (!IsPlainLine(p, length)) break;
      char* following = NextLine(lineEnd, end);
      LineNode* node = taken.Take(p, length);
      MarkRangeBounds(run_, node, taken.LineCount(), rangeFirst, rangeLast);
      p = following;
    }
    taken.Finish();
    return p;
  }

  bool LineInRange() const {
    if (!settings_.Has(RangeSet)) return true;
    const std::int64_t number = run_.counters.lineCount + 1;
    return (settings_.rangeFirst == 0 || run_.figures.rangeOpened) && !run_.figures.rangeClosed &&
           number != settings_.rangeLast;
  }

  void HandleLine(char* start, std::size_t length) {
    const bool inRange = LineInRange();
    if (headerLines_ > 0) {
      --headerLines_;
      ++run_.counters.fileLineCount;
      ++run_.counters.lineCount;
      return;
    }
    length = TrimmedLength(start, length, settings_.Has(TrimTrailing) && inRange);
    if (length >= MaxLineLength) {
      Print(MsgLongLine, Number(run_.counters.fileLineCount));
      Print(MsgLongLineLength, Number(static_cast<int>(length + 1)));
      Print(MsgLongLineCut, Number(static_cast<int>(length + 1 - 8192)));
      length = MaxLineLength;
    }
    ReportNulByte(start, length);
    if ((length == 0 || start[0] == '\0') && settings_.Has(SortEnabled | DeleteEmpty) && inRange) {
      ++run_.counters.emptyLineCount;
      ++run_.counters.fileLineCount;
      ++run_.counters.lineCount;
      return;
    }
    start[length] = '\0';
    if (run_.store.freeNodes.left == 0) ExpectNodes(run_.store, LinesAhead(start));
    LineNode* node = AllocateNode(run_.store);
    if (node == nullptr) LineMemoryFailure(file_);
    node->text = start;
    if (!SetKey(settings_, run_.figures, run_.store, node, inRange)) LineMemoryFailure(file_);
    LinkNode(settings_, run_, node);
  }

  // The bytes from a line's first NUL on are lost: the text ends there.
  void ReportNulByte(const char* start, std::size_t length) const {
    const void* nul = std::memchr(start, '\0', length);
    if (nul == nullptr) return;
    const std::size_t lost = length - static_cast<std::size_t>(static_cast<const char*>(nul) - start);
    Print(MsgNulByte, Number(run_.counters.fileLineCount));
    Print(MsgLongLineCut, Number(static_cast<long>(lost)));
  }

  // The lines from start to the end of the file, judged by the length of the
  // lines before it; no estimate before the first.
  std::size_t LinesAhead(const char* start) const {
    const auto before = static_cast<std::size_t>(start - begin_);
    const auto lines = static_cast<std::size_t>(run_.counters.fileLineCount);
    if (lines == 0 || before == 0) return UnknownNodeCount;
    return static_cast<std::size_t>(static_cast<double>(end_ - start) * static_cast<double>(lines) /
                                    static_cast<double>(before));
  }

  const RunSettings& settings_;
  RunData& run_;
  const InputFile& file_;
  // Header lines still to skip; a short file leaves some over.
  std::int32_t headerLines_;
  const char* begin_ = nullptr;
  const char* end_ = nullptr;
  bool keysAreTexts_;
};

// Returns the header records the file was too short to give.
std::int32_t LoadRecords(const RunSettings& settings, RunData& run, InputFile& file, char* bytes, std::size_t size,
                         std::int32_t headerLines) {
  CheckRecordSize(settings, file, size);
  LoadRecordBytes(settings, run, file, bytes, size, headerLines);
  return headerLines;
}

// Loads the lines of bytes from the line at from on behind the lines
// loaded, with headerLines header lines to skip.
LoadOutcome LoadLines(const RunSettings& settings, RunData& run, InputFile& file, char* bytes, std::size_t size,
                      std::size_t from, std::int32_t headerLines) {
  if (size == 0) {
    Print(MsgEmptyFile, Data(file.path));
    return LoadOutcome::Empty;
  }
  std::int32_t headerLinesLeft = 0;
  if (settings.Has(FixedRecords)) {
    headerLinesLeft = LoadRecords(settings, run, file, bytes, size, headerLines);
  } else {
    LineLoader loader(settings, run, file, headerLines);
    loader.Run(bytes, size, from);
    headerLinesLeft = loader.HeaderLinesLeft();
    ExpectNodes(run.store, UnknownNodeCount);
  }
  EndFileLoad(settings, run, file, headerLines, headerLinesLeft);
  return LoadOutcome::Loaded;
}

}  // namespace

std::size_t RecordLength(const RunSettings& settings) {
  return settings.recordLength > 0 ? static_cast<std::size_t>(settings.recordLength) : 1;
}

// Notes the file's size and warns when it is no whole number of records.
void CheckRecordSize(const RunSettings& settings, InputFile& file, std::uint64_t size) {
  file.size = static_cast<std::int32_t>(std::min<std::uint64_t>(size, INT32_MAX));
  if (size % RecordLength(settings) != 0) Print(MsgRecordLength);
}

// Loads the whole records of bytes; headerLines counts down the header
// records still to skip.
void LoadRecordBytes(const RunSettings& settings, RunData& run, const InputFile& file, char* bytes, std::size_t size,
                     std::int32_t& headerLines) {
  const std::size_t recordLength = RecordLength(settings);
  const std::size_t records = size / recordLength;
  for (std::size_t i = 0; i < records; ++i) {
    if (headerLines > 0) {
      --headerLines;
      ++run.counters.fileLineCount;
      ++run.counters.lineCount;
      continue;
    }
    LineNode* node = AllocateNode(run.store);
    if (node == nullptr) RecordMemoryFailure(run.counters, file);
    node->text = bytes + i * recordLength;
    node->key = node->text;  // a record's key is its text, as SetKey puts it
    LinkNode(settings, run, node);
  }
}

// Where a part of filled bytes ends: behind its last whole record, or
// behind its last line end whose line end is whole (a CR at the very end
// may be followed by its LF). 0 when not one line or record ends in it.
std::size_t PartCut(const RunSettings& settings, const char* bytes, std::size_t filled) {
  if (settings.Has(FixedRecords)) return filled / RecordLength(settings) * RecordLength(settings);
  if (filled == 0) return 0;
  if (bytes[filled - 1] == '\n') return filled;
  for (std::size_t i = filled - 1; i-- > 0;) {
    if (bytes[i] == '\n') return i + 1;
    if (bytes[i] == '\r') return bytes[i + 1] == '\n' ? i + 2 : i + 1;
  }
  return 0;
}

// Ends the load of file: the header lines it gave are added to the total,
// and its lines are reported when asked.
void EndFileLoad(const RunSettings& settings, RunData& run, const InputFile& file, std::int32_t headerLines,
                 std::int32_t headerLinesLeft) {
  // Every skipped line was counted as read, so the total stays within lineCount.
  if (headerLines > 0) run.figures.headerTotal += headerLines - headerLinesLeft;
  if (settings.Has(Verbose)) {
    Print(MsgFileName, Data(file.path));
    Print(MsgFileLoaded, Number(run.counters.fileLineCount));
  }
}

std::int32_t HeaderLinesOfNextFile(const RunSettings& settings, const LineList& lines) {
  return lines.first == nullptr ? settings.skipFirst : settings.skipOthers;
}

void LoadPartLines(const RunSettings& settings, RunData& run, const InputFile& file, char* bytes, std::size_t size,
                   std::int32_t& headerLines) {
  LineLoader loader(settings, run, file, headerLines);
  loader.Run(bytes, size, 0);
  headerLines = loader.HeaderLinesLeft();
  ExpectNodes(run.store, UnknownNodeCount);
}

void StartLoading(RunFigures& figures) {
  StartKeys(figures);
  figures.rangeOpened = false;
  figures.rangeClosed = false;
  // Only the header lines the files really give are counted.
  figures.headerTotal = 0;
}

namespace {

// The read of file ended as outcome: a failure ends the run before
// anything is written (a file that cannot be read is not empty).
void CheckRead(const RunSettings& settings, const RunCounters& counters, const InputFile& file, ReadOutcome outcome) {
  if (outcome == ReadOutcome::Failed) LineMemoryFailure(file);
  if (outcome == ReadOutcome::OutOfMemory) {
    if (settings.Has(FixedRecords)) RecordMemoryFailure(counters, file);
    LineMemoryFailure(file);
  }
}

// The record of the list's order as loaded stands where the arrival loader
// kept it up (recorded), or the loader of plain lines on threads made it
// whole; one begun and not kept up is forgotten.
void SettleLoadedOrder(RunData& run, bool recorded) {
  if (recorded) {
    FinishLoadedOrder(run.loaded, run.lines);
  } else if (RecordingLoadedOrder(run.loaded)) {
    ForgetLoadedOrder(run.loaded);
  }
}

// Loads the held input of file, which ended within the budget.
LoadOutcome LoadHeld(const RunSettings& settings, RunData& run, HeldInputs& inputs, InputFile& file, HeldInput& held) {
  // The lines taken while it arrived began the list: no header lines.
  const std::int32_t headerLines = held.taken > 0 ? 0 : HeaderLinesOfNextFile(settings, run.lines);
  if (held.taken == 0) run.counters.fileLineCount = 0;
  FileContents contents = held.contents;
  const bool recorded = held.recorded;
  const std::size_t taken = held.taken;
  held.contents.bytes = nullptr;
  inputs.Release(file);
  if (!KeepContents(run.store, &contents)) LineMemoryFailure(file);
  const LoadOutcome loaded = LoadLines(settings, run, file, contents.bytes, contents.size, taken, headerLines);
  SettleLoadedOrder(run, recorded);
  return loaded;
}

}  // namespace

HoldOutcome HoldUnsizedInput(const RunSettings& settings, RunData& run, HeldInputs& inputs, InputFile& file,
                             const ReadLimit& limit, std::uint64_t* size, std::uint64_t* lines) {
  HeldInput held;
  held.file = &file;
  held.standardInput = IsStandardStreamName(file.path);
  held.fd = held.standardInput ? STDIN_FILENO : open(file.path, O_RDONLY);
  if (held.fd < 0) return HoldOutcome::Missing;
  InputFd = held.fd;
  // The lines of the first input are taken while the rest still arrives,
  // as LoadFile takes them: the keys are settled first.
  StartLoading(run.figures);
  ForgetLoadedOrder(run.loaded);
  const bool first = &file == run.inputFiles && run.lines.first == nullptr;
  if (first) run.counters.fileLineCount = 0;
  ArrivalLoader arrivals(run, settings.Has(TrimTrailing));
  const bool arriving = first && LoadsWhileArriving(settings, settings.skipFirst);
  const ReadOutcome outcome = ReadWholeFile(run.store, held.fd, settings.workers, settings.piecesToWorkers,
                                            &held.contents, arriving ? &arrivals : nullptr, &limit);
  arrivals.Ended();
  InputFd = -1;
  if (outcome != ReadOutcome::Read && outcome != ReadOutcome::Passed) {
    if (!held.standardInput) close(held.fd);
    CheckRead(settings, run.counters, file, outcome);
  }
  held.taken = arrivals.Taken();
  held.recorded = arrivals.Recorded();
  held.complete = outcome == ReadOutcome::Read;
  if (held.complete && !held.standardInput) {
    close(held.fd);
    held.fd = -1;
  }
  *size = held.contents.size;
  *lines = held.contents.lines;
  inputs.Hold(held);
  return held.complete ? HoldOutcome::Held : HoldOutcome::Passed;
}

LoadOutcome LoadFile(const RunSettings& settings, RunData& run, HeldInputs& inputs, InputFile& file) {
  if (HeldInput* held = inputs.Of(file)) return LoadHeld(settings, run, inputs, file, *held);
  // A recorded order holds for the list of the file that began it alone.
  ForgetLoadedOrder(run.loaded);
  run.counters.fileLineCount = 0;
  // Standard input is read as a pipe is, and stays open.
  const bool standardInput = IsStandardStreamName(file.path);
  int fd = standardInput ? STDIN_FILENO : open(file.path, O_RDONLY);
  if (fd < 0) return LoadOutcome::Missing;
  InputFd = fd;
  const std::int32_t headerLines = HeaderLinesOfNextFile(settings, run.lines);
  // The lines of a file of unknown size (a pipe) are taken while the rest
  // still arrives: its writer is slower than the loader.
  ArrivalLoader arrivals(run, settings.Has(TrimTrailing));
  FileContents contents;
  const ReadOutcome outcome = ReadWholeFile(run.store, fd, settings.workers, settings.piecesToWorkers, &contents,
                                            LoadsWhileArriving(settings, headerLines) ? &arrivals : nullptr);
  arrivals.Ended();
  InputFd = -1;
  if (!standardInput) close(fd);
  CheckRead(settings, run.counters, file, outcome);
  const LoadOutcome loaded =
      LoadLines(settings, run, file, contents.bytes, contents.size, arrivals.Taken(), headerLines);
  SettleLoadedOrder(run, arrivals.Recorded());
  return loaded;
}

LoadOutcome LoadBytes(const RunSettings& settings, RunData& run, InputFile& file, char* bytes, std::size_t size) {
  return LoadPieceBytes(settings, run, file, bytes, size, HeaderLinesOfNextFile(settings, run.lines));
}

LoadOutcome LoadPieceBytes(const RunSettings& settings, RunData& run, InputFile& file, char* bytes, std::size_t size,
                           std::int32_t headerLines) {
  ForgetLoadedOrder(run.loaded);
  run.counters.fileLineCount = 0;
  return LoadLines(settings, run, file, bytes, size, 0, headerLines);
}
