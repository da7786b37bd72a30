// Owns the reading of an input file into the line list: line ends, cut long
// lines, trimming, set-aside empty lines, headers, range anchors, records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/line_store.h"
#include "load/file_reader.h"
#include "load/held_input.h"

/// What became of a file the loader was given.
enum class LoadOutcome {
  Loaded,   ///< its lines joined the list
  Empty,    ///< it holds no byte; reported, nothing joined
  Missing,  ///< it could not be opened; nothing reported
  TooLong,  ///< a line is longer than the largest part; nothing reported
};

/// Starts the loading of a run: keys at the sort column, the header total
/// at 0 (figures of the run).
void StartLoading(RunFigures& figures);

/// What became of an input of unknown size read ahead of loading.
enum class HoldOutcome {
  Held,     ///< it ended within the limit: it is held whole
  Passed,   ///< it passed the limit: what arrived is held, the rest still to be read
  Missing,  ///< it could not be opened: the loader reports it
};

/// Reads file, an input of unknown size (standard input, a pipe, a FIFO, a
/// device), while it stays within limit, and holds what it read in inputs for
/// LoadFile or LoadFileInParts; the lines of the first input are taken into
/// run's list as they arrive. A read that fails, or memory that runs out,
/// ends the run with status 1. *size and *lines get what it holds.
HoldOutcome HoldUnsizedInput(const RunSettings& settings, RunData& run, HeldInputs& inputs, InputFile& file,
                             const ReadLimit& limit, std::uint64_t* size, std::uint64_t* lines);

/// Reads file behind the lines of run loaded so far, from what inputs holds
/// of it where it holds it; the header lines it skips are added to its figures' headerTotal. A file that cannot be
/// read, or memory that runs out, ends the run with status 1.
LoadOutcome LoadFile(const RunSettings& settings, RunData& run, HeldInputs& inputs, InputFile& file);

/// Loads the size bytes at bytes as the contents of file, as LoadFile does
/// once it has read them. The bytes are split in place and must stay until
/// the store is released; behind them lie a NUL and TextSlack more bytes.
LoadOutcome LoadBytes(const RunSettings& settings, RunData& run, InputFile& file, char* bytes, std::size_t size);
/// The same for a piece of file with headerLines header lines at its start
/// (a piece from the middle of a file has none).
LoadOutcome LoadPieceBytes(const RunSettings& settings, RunData& run, InputFile& file, char* bytes, std::size_t size,
                           std::int32_t headerLines);
