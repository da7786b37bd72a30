// Owns the deletion passes, the removal of one line, the filling of the side
// list, the deleted-lines file and the deletion reports; texts are never changed here.
#pragma once

#include <cstddef>
#include <cstdio>

#include "core/line_store.h"
#include "output/target_file.h"
#include "sort/sort_order.h"

enum PassKind : int {
  PatternDeletion,    ///< lines with or without deletePattern
  DuplicateDeletion,  ///< a line equal to its successor
  LengthDeletion,     ///< lines too short or too long
  ContainedDeletion,  ///< a line that is the beginning of its successor
  PatternMove,        ///< lines with or without sidePattern go to the side list
};

/// Empty lines set aside while loading count as deleted under the deleting rules.
void AccountEmptyLines(const RunSettings& settings, RunCounters& counters);

/// Where the lines that a pass shows or saves go instead of the console or
/// the deleted-lines file, while a run elsewhere gathers them: each line as
/// it would go there, the line after it too under "+" (none at the end of
/// the list).
class RemovedLineSink {
 public:
  virtual void Take(const LineNode* line, const LineNode* successor) = 0;

 protected:
  ~RemovedLineSink() = default;
};

/// The deleted-lines file of a run with its buffer, and the lines shown on
/// the console in its place: the first pass that saves makes the file, the
/// end of the processing stage checks and closes it, and the end of the run
/// closes what is still open without checking it.
class DeletedLines {
 public:
  /// name: where -W saves the lines, the run's name for it, settled before
  /// the first pass.
  explicit DeletedLines(const char* name) : name_(name) {}
  ~DeletedLines();
  DeletedLines(const DeletedLines&) = delete;
  DeletedLines& operator=(const DeletedLines&) = delete;

  /// Makes the file under -W, once a run.
  void Open(const RunSettings& settings);
  /// True while the file is open for the passes.
  bool Saves() const { return file_ != nullptr; }
  /// One line: shown on the console, or saved, as its text and a line feed.
  void Put(const RunSettings& settings, const LineNode* line, bool show);
  /// Removed lines gathered elsewhere, each text and a line feed: shown on
  /// the console, or saved to the file, which the first call makes (also
  /// with count 0) as the first pass that saves would.
  void PutBytes(const RunSettings& settings, const char* bytes, std::size_t count);
  /// After the passes: checks that the lines shown on the console reached
  /// it and closes the file; a failed console, write or close is reported
  /// and ends the run with status 1.
  void Finish();
  /// Closes the file without checking it: for a run that ends anyway.
  void Close();

 private:
  /// The file written anew, through a temporary file where it can be; none
  /// when it cannot be opened.
  std::FILE* OpenReplacing(const char* name);
  /// A reader of standard output that has gone ends the run at once.
  void EndIfPipeClosed();
  /// The deleted lines may have no other copy: a file that cannot be made,
  /// written or closed ends the run before anything replaces the input.
  [[noreturn]] void Lost();

  /// Saved lines leave through a buffer of this size, so a large pass costs
  /// a few large writes.
  static constexpr std::size_t BufferSize = 1 << 16;

  const char* name_;               ///< the file's name
  std::FILE* file_ = nullptr;      ///< the open file, or none
  TargetFile target_;              ///< what file_ writes: it replaces the file at the name once complete
  bool opened_ = false;            ///< the file was made for this processing stage
  bool toStandardOutput_ = false;  ///< the file is standard output, where a failed write counts
  bool linesShown_ = false;        ///< the console carries deleted lines
  char buffer_[BufferSize];        ///< the file's stream buffer
};

/// Where one pass sends the lines it takes out: out of run's list (moved
/// lines to its side list, each counted in its counters), and to the run's
/// deleted-lines file and console, or, when redirect is given, to redirect
/// alone; the file is then not made by the pass.
struct RemovalTarget {
  RunData& run;
  DeletedLines& deleted;
  RemovedLineSink* redirect = nullptr;
};

/// One walk over range with the rule of kind; order is what the last sort
/// left (empty before sorting), for fetching lines ahead.
void RunDeletionPass(const RunSettings& settings, const RemovalTarget& removal, PassKind kind, const ListRange& range,
                     const SortOrder& order);

/// Takes line out of the list: shown or saved (with successor under "+"),
/// unlinked, then appended to the side list (move) or dropped.
void RemoveLine(const RunSettings& settings, const RemovalTarget& removal, LineNode* line, LineNode* successor,
                bool move);

/// True when the neighbours count as a repeat (DuplicateDeletion's test).
bool LinesRepeat(const RunSettings& settings, const LineNode* line, const LineNode* successor);

/// True when line is the beginning of successor (ContainedDeletion's test).
bool LineContained(const RunSettings& settings, const LineNode* line, const LineNode* successor);

/// True when pattern (length bytes) occurs in the text of line.
bool LineHasPattern(const RunSettings& settings, const LineNode* line, const char* pattern, std::size_t length);

/// The count message after the passes (verbose mode).
void PrintDeletionReport(const RunSettings& settings, const RunData& run);

/// Adds the moved lines of run to the deleted ones and prints the
/// remaining-lines and nothing-deleted messages.
void PrintRemainingReport(const RunSettings& settings, RunData& run);
