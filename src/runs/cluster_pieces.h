// Owns the pieces of a run spread over several machines: what cannot be
// spread, the cut of a file's bytes at line ends, the key ranges a piece's
// lines are written to, and the counters each step leaves for the join.
// Knows nothing of the machines: each step is one run of the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/line_store.h"
#include "core/settings.h"
#include "runs/stream_passes.h"

/// What of the switches cannot be spread with the same bytes as on one
/// machine, as the message names it; none when all can.
const char* SpreadRefusal(const RunSettings& settings);

/// A piece of the input: the lines of input file `file` (0 the first) that
/// start in the bytes from `from` up to `to`.
struct PieceBounds {
  std::int32_t file = 0;
  std::uint64_t from = 0;
  std::uint64_t to = 0;
};

/// Reads "N:FROM:TO"; false when text is not of that form or FROM > TO.
bool ReadPieceBounds(const std::string& text, PieceBounds* bounds);

/// The first byte at or behind at (at most size) where a line of the size
/// bytes of fd starts: at 0, and behind every line end (LF, CR, CR LF).
/// False when fd cannot be read.
bool LineStartFrom(int fd, std::uint64_t at, std::uint64_t size, std::uint64_t* start);

/// Reads the lines of the piece into a buffer of store, with a NUL and
/// TextSlack bytes behind them; false with errno set when the file cannot
/// be read, or memory is out (ENOMEM).
bool ReadPiece(LineStore& store, const char* path, const PieceBounds& bounds, char** bytes, std::size_t* size);

/// Reads standard input to its end into a buffer of store, with a NUL
/// and TextSlack bytes behind it; false with errno set when it cannot be
/// read, or memory is out (ENOMEM).
bool ReadStandardInput(LineStore& store, char** bytes, std::size_t* size);

/// The key ranges of a spread run: range j holds the lines from splitter
/// j - 1 on that come before splitter j, so equal keys share a range.
class KeyRanges {
 public:
  /// Of the lines of lines in their order, those at count - 1 even
  /// places become the splitters of count ranges (all of them, with fewer lines).
  void HoldListLines(const RunSettings& settings, const LineList& lines, std::size_t count);
  std::size_t Count() const { return splitters_.size() + 1; }
  /// The range of a line of the list, by a binary search of the splitters.
  std::size_t RangeOf(const RunSettings& settings, const LineNode* line) const;

 private:
  std::vector<std::unique_ptr<HeldLine>> splitters_;
  /// Where whole keys are compared as bytes: each splitter's first eight key
  /// bytes as a number, which decides against a line's unless they are equal.
  std::vector<std::uint64_t> prefixes_;
};

/// Writes the lines of lines to the files prefix.0, prefix.1, ... of their
/// key ranges, each text followed by a line feed, and sets outputBytes to
/// the bytes each range's lines take in the output, with its line ends.
/// False with errno set when a file cannot be made or written.
bool WriteKeyRangeFiles(const RunSettings& settings, const LineList& lines, const std::string& prefix,
                        const KeyRanges& ranges, std::vector<std::uint64_t>* outputBytes);

/// Writes to path the output bytes of the set-aside empty lines ("blank N")
/// and of each key range in order ("range N"), for placing the ranges in the
/// output; false with errno set on failure.
bool WriteRangeSizes(const std::string& path, std::uint64_t blankBytes, const std::vector<std::uint64_t>& outputBytes);

/// The counters a step leaves for the join.
struct StepCounts {
  std::int64_t lines = 0;    ///< lines read, header lines left out
  std::int64_t headers = 0;  ///< header lines skipped
  std::int64_t empty = 0;    ///< empty lines set aside and kept
  std::int64_t stored = 0;   ///< lines in the list after loading
  std::int64_t deleted = 0;  ///< lines deleted
  std::int64_t moved = 0;    ///< lines moved to the side list
};

/// The counters of run as they stand.
StepCounts CountsOfRun(const RunData& run);
/// Writes counts to path; false with errno set on failure.
bool WriteStepCounts(const std::string& path, const StepCounts& counts);
/// Adds the counts in the file at path to sum; false when it cannot be read.
bool AddStepCounts(const std::string& path, StepCounts* sum);
