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
#include "load/line_ends.h"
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

// Memory for a line, or a read of the file, failed.
[[noreturn]] void LineMemoryFailure(const InputFile& file) {
  Print(MsgFileName, Data(file.path));
  Print(MsgCouldNot, Own(MsgLoaded));
  Print(MsgEndProgram);
  Terminate(ExitError);
}

[[noreturn]] void RecordMemoryFailure(const InputFile& file) {
  Print(MsgOutOfMemory);
  Print(MsgOnlyLoaded, Number(Counters.fileLineCount));
  Print(MsgFileName, Data(file.path));
  Print(MsgCouldNot, Own(MsgLoaded));
  Print(MsgEndProgram);
  Terminate(ExitError);
}

// Whether the lines that bound the range were stored: kept apart from the
// anchors, which a run in parts empties with every part's list.
bool RangeOpened = false;
bool RangeClosed = false;

// Stores node, the line numbered number, as a bound of the range.
void MarkRangeBounds(LineNode* node, std::int32_t number, std::int32_t rangeFirst, std::int32_t rangeLast) {
  if (number == rangeFirst) {
    Lines.rangeBefore = node;
    RangeOpened = true;
  }
  if (number == rangeLast) {
    Lines.rangeEnd = node;
    RangeClosed = true;
  }
}

void LinkNode(LineNode* node) {
  AppendNode(node);
  ++Counters.fileLineCount;
  ++Counters.lineCount;
  MarkRangeBounds(node, Counters.lineCount, Settings.rangeFirst, Settings.rangeLast);
}

class LineLoader {
 public:
  LineLoader(const InputFile& file, std::int32_t headerLines)
      : file_(file), headerLines_(headerLines), keysAreTexts_(KeysAreTexts()) {}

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
    const bool plain = !HasFlag(RangeSet) && keysAreTexts_;
    // A text ends at its first NUL: the lines that hold one are cut there and
    // reported, so a file with a NUL goes through the loop of single lines.
    const bool fast = plain && std::memchr(bytes, '\0', size) == nullptr;
    if (fast && headerLines_ == 0 && LoadPlainLinesInParallel(bytes, size, HasFlag(TrimTrailing))) return;
    char* p = bytes;
    while (p < end) {
      if (fast && headerLines_ == 0 && FreeNodes.left > 0) {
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
    const bool trim = HasFlag(TrimTrailing);
    const std::int32_t rangeFirst = Settings.rangeFirst;
    const std::int32_t rangeLast = Settings.rangeLast;
    PlainLines taken;
    while (p < end && taken.Left() > 0) {
      char* lineEnd = FindLineEnd(p, end);
      const std::size_t length = TrimmedLength(p, static_cast<std::size_t>(lineEnd - p), trim);
      if (!IsPlainLine(p, length)) break;
      char* following = NextLine(lineEnd, end);
      LineNode* node = taken.Take(p, length);
      MarkRangeBounds(node, taken.LineCount(), rangeFirst, rangeLast);
      p = following;
    }
    taken.Finish();
    return p;
  }

  static bool LineInRange() {
    if (!HasFlag(RangeSet)) return true;
    std::int32_t number = Counters.lineCount + 1;
    return (Settings.rangeFirst == 0 || RangeOpened) && !RangeClosed && number != Settings.rangeLast;
  }

  void HandleLine(char* start, std::size_t length) {
    const bool inRange = LineInRange();
    if (headerLines_ > 0) {
      --headerLines_;
      ++Counters.fileLineCount;
      ++Counters.lineCount;
      return;
    }
    length = TrimmedLength(start, length, HasFlag(TrimTrailing) && inRange);
    if (length >= MaxLineLength) {
      Print(MsgLongLine, Number(Counters.fileLineCount));
      Print(MsgLongLineLength, Number(static_cast<int>(length + 1)));
      Print(MsgLongLineCut, Number(static_cast<int>(length + 1 - 8192)));
      length = MaxLineLength;
    }
    ReportNulByte(start, length);
    if ((length == 0 || start[0] == '\0') && HasFlag(SortEnabled | DeleteEmpty) && inRange) {
      ++Counters.emptyLineCount;
      ++Counters.fileLineCount;
      ++Counters.lineCount;
      return;
    }
    start[length] = '\0';
    if (FreeNodes.left == 0) ExpectNodes(LinesAhead(start));
    LineNode* node = AllocateNode();
    if (node == nullptr) LineMemoryFailure(file_);
    node->text = start;
    if (!SetKey(node, inRange)) LineMemoryFailure(file_);
    LinkNode(node);
  }

  // The bytes from a line's first NUL on are lost: the text ends there.
  static void ReportNulByte(const char* start, std::size_t length) {
    const void* nul = std::memchr(start, '\0', length);
    if (nul == nullptr) return;
    const std::size_t lost = length - static_cast<std::size_t>(static_cast<const char*>(nul) - start);
    Print(MsgNulByte, Number(Counters.fileLineCount));
    Print(MsgLongLineCut, Number(static_cast<long>(lost)));
  }

  // The lines from start to the end of the file, judged by the length of the
  // lines before it; no estimate before the first.
  std::size_t LinesAhead(const char* start) const {
    const auto before = static_cast<std::size_t>(start - begin_);
    const auto lines = static_cast<std::size_t>(Counters.fileLineCount);
    if (lines == 0 || before == 0) return UnknownNodeCount;
    return static_cast<std::size_t>(static_cast<double>(end_ - start) * static_cast<double>(lines) /
                                    static_cast<double>(before));
  }

  const InputFile& file_;
  // Header lines still to skip; a short file leaves some over.
  std::int32_t headerLines_;
  const char* begin_ = nullptr;
  const char* end_ = nullptr;
  bool keysAreTexts_;
};

std::size_t RecordLength() { return Settings.recordLength > 0 ? static_cast<std::size_t>(Settings.recordLength) : 1; }

// Notes the file's size and warns when it is no whole number of records.
void CheckRecordSize(InputFile& file, std::uint64_t size) {
  file.size = static_cast<std::int32_t>(std::min<std::uint64_t>(size, INT32_MAX));
  if (size % RecordLength() != 0) Print(MsgRecordLength);
}

// Loads the whole records of bytes; headerLines counts down the header
// records still to skip.
void LoadRecordBytes(const InputFile& file, char* bytes, std::size_t size, std::int32_t& headerLines) {
  const std::size_t recordLength = RecordLength();
  const std::size_t records = size / recordLength;
  for (std::size_t i = 0; i < records; ++i) {
    if (headerLines > 0) {
      --headerLines;
      ++Counters.fileLineCount;
      ++Counters.lineCount;
      continue;
    }
    LineNode* node = AllocateNode();
    if (node == nullptr) RecordMemoryFailure(file);
    node->text = bytes + i * recordLength;
    node->key = node->text;  // a record's key is its text, as SetKey puts it
    LinkNode(node);
  }
}

// Returns the header records the file was too short to give.
std::int32_t LoadRecords(InputFile& file, char* bytes, std::size_t size, std::int32_t headerLines) {
  CheckRecordSize(file, size);
  LoadRecordBytes(file, bytes, size, headerLines);
  return headerLines;
}

// Where a part of filled bytes ends: behind its last whole record, or
// behind its last line end whose line end is whole (a CR at the very end
// may be followed by its LF). 0 when not one line or record ends in it.
std::size_t PartCut(const char* bytes, std::size_t filled) {
  if (HasFlag(FixedRecords)) return filled / RecordLength() * RecordLength();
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
void EndFileLoad(const InputFile& file, std::int32_t headerLines, std::int32_t headerLinesLeft) {
  // Every skipped line was counted as read, so the total stays within LineCount.
  if (headerLines > 0) Figures.headerTotal += headerLines - headerLinesLeft;
  if (HasFlag(Verbose)) {
    Print(MsgFileName, Data(file.path));
    Print(MsgFileLoaded, Number(Counters.fileLineCount));
  }
}

// Loads the lines of bytes from the line at from on behind the lines
// loaded, with headerLines header lines to skip.
LoadOutcome LoadLines(InputFile& file, char* bytes, std::size_t size, std::size_t from, std::int32_t headerLines) {
  if (size == 0) {
    Print(MsgEmptyFile, Data(file.path));
    return LoadOutcome::Empty;
  }
  std::int32_t headerLinesLeft = 0;
  if (HasFlag(FixedRecords)) {
    headerLinesLeft = LoadRecords(file, bytes, size, headerLines);
  } else {
    LineLoader loader(file, headerLines);
    loader.Run(bytes, size, from);
    headerLinesLeft = loader.HeaderLinesLeft();
    ExpectNodes(UnknownNodeCount);
  }
  EndFileLoad(file, headerLines, headerLinesLeft);
  return LoadOutcome::Loaded;
}

std::int32_t HeaderLinesOfNextFile() { return Lines.first == nullptr ? Settings.skipFirst : Settings.skipOthers; }

}  // namespace

void StartLoading() {
  StartKeys();
  RangeOpened = false;
  RangeClosed = false;
  // Only the header lines the files really give are counted.
  Figures.headerTotal = 0;
}

LoadOutcome LoadFile(InputFile& file) {
  // A recorded order holds for the list of the file that began it alone.
  ForgetLoadedOrder();
  Counters.fileLineCount = 0;
  // Standard input is read as a pipe is, and stays open.
  const bool standardInput = IsStandardStreamName(file.path);
  int fd = standardInput ? STDIN_FILENO : open(file.path, O_RDONLY);
  if (fd < 0) return LoadOutcome::Missing;
  InputFd = fd;
  const std::int32_t headerLines = HeaderLinesOfNextFile();
  // The lines of a file of unknown size (a pipe) are taken while the rest
  // still arrives: its writer is slower than the loader.
  ArrivalLoader arrivals(HasFlag(TrimTrailing));
  FileContents contents;
  const ReadOutcome outcome = ReadWholeFile(fd, &contents, LoadsWhileArriving(headerLines) ? &arrivals : nullptr);
  arrivals.Ended();
  InputFd = -1;
  if (!standardInput) close(fd);
  // A file that cannot be read is not empty: the run ends before anything is written.
  if (outcome == ReadOutcome::Failed) LineMemoryFailure(file);
  if (outcome == ReadOutcome::OutOfMemory) {
    if (HasFlag(FixedRecords)) RecordMemoryFailure(file);
    LineMemoryFailure(file);
  }
  const LoadOutcome loaded = LoadLines(file, contents.bytes, contents.size, arrivals.Taken(), headerLines);
  if (arrivals.Recorded()) {
    FinishLoadedOrder();
  } else {
    ForgetLoadedOrder();
  }
  return loaded;
}

LoadOutcome LoadBytes(InputFile& file, char* bytes, std::size_t size) {
  ForgetLoadedOrder();
  Counters.fileLineCount = 0;
  return LoadLines(file, bytes, size, 0, HeaderLinesOfNextFile());
}

LoadOutcome LoadPieceBytes(InputFile& file, char* bytes, std::size_t size, std::int32_t headerLines) {
  ForgetLoadedOrder();
  Counters.fileLineCount = 0;
  return LoadLines(file, bytes, size, 0, headerLines);
}

LoadOutcome LoadFileInParts(InputFile& file, const PartLoad& part) {
  ForgetLoadedOrder();
  Counters.fileLineCount = 0;
  const int fd = open(file.path, O_RDONLY);
  if (fd < 0) return LoadOutcome::Missing;
  InputFd = fd;
  struct FileCloser {
    int fd;
    ~FileCloser() {
      InputFd = -1;
      close(fd);
    }
  } closer{fd};
  // The reader is declared behind the closer: its read ahead has ended
  // before the file is closed.
  PartReader reader(fd, std::max<std::size_t>(part.bytes, RecordLength()));
  if (!reader.Allocated()) LineMemoryFailure(file);
  bool first = true;
  std::int32_t headerLines = 0;
  std::int32_t headerLinesLeft = 0;
  while (!reader.Ended() || reader.Filled() > 0) {
    if (!reader.Ended() && !reader.Fill()) LineMemoryFailure(file);
    const std::size_t filled = reader.Filled();
    if (first) {
      if (filled == 0) {
        Print(MsgEmptyFile, Data(file.path));
        return LoadOutcome::Empty;
      }
      first = false;
      headerLines = *part.storedBefore ? Settings.skipOthers : Settings.skipFirst;
      headerLinesLeft = headerLines;
      if (HasFlag(FixedRecords)) {
        struct stat status {};
        CheckRecordSize(file, fstat(fd, &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : filled);
      }
    }
    // A file that ends with a full part ends with a read of nothing.
    if (filled == 0) break;
    std::size_t cut = reader.Ended() ? filled : PartCut(reader.Bytes(), filled);
    if (cut == 0) {
      // Not one line ends in a full part: the part grows to hold the line,
      // as far as the budget allows.
      const std::size_t capacity = reader.Capacity();
      if (capacity >= part.maxBytes) return LoadOutcome::TooLong;
      if (!reader.Grow(std::min(part.maxBytes, capacity * 2))) LineMemoryFailure(file);
      continue;
    }
    if (HasFlag(FixedRecords) && reader.Ended()) cut = filled / RecordLength() * RecordLength();
    // The bytes behind the cut start the next part, which is read on while
    // this one is loaded, sorted and written.
    reader.Cut(cut);
    ReleaseLines();
    if (HasFlag(FixedRecords)) {
      LoadRecordBytes(file, reader.Bytes(), cut, headerLinesLeft);
    } else {
      LineLoader loader(file, headerLinesLeft);
      loader.Run(reader.Bytes(), cut, 0);
      headerLinesLeft = loader.HeaderLinesLeft();
      ExpectNodes(UnknownNodeCount);
    }
    if (Lines.first != nullptr) *part.storedBefore = true;
    part.loaded();
    ReleaseLines();
    reader.Next();
    // A trailing piece shorter than a record is never loaded.
    if (reader.Ended() && HasFlag(FixedRecords)) reader.Drop();
  }
  EndFileLoad(file, headerLines, headerLinesLeft);
  return LoadOutcome::Loaded;
}
