// Owns the reading of an input file into the line list: line ends, cut long
// lines, trimming, set-aside empty lines, headers, range anchors, records.
#pragma once

#include <cstddef>
#include <functional>

#include "core/line_store.h"

/// What became of a file the loader was given.
enum class LoadOutcome {
  Loaded,   ///< its lines joined the list
  Empty,    ///< it holds no byte; reported, nothing joined
  Missing,  ///< it could not be opened; nothing reported
  TooLong,  ///< a line is longer than the largest part; nothing reported
};

/// How LoadFileInParts cuts a file.
struct PartLoad {
  std::size_t bytes;             ///< bytes a part holds at most, unless one line is longer
  std::size_t maxBytes;          ///< bytes a part may grow to for one long line
  bool* storedBefore;            ///< a line was stored before: set once one is
  std::function<void()> loaded;  ///< called with each part's lines in the list
};

/// Starts the loading of a run: keys at the sort column, the header total
/// at 0.
void StartLoading();

/// Reads file behind the lines loaded so far; the header lines it skips are
/// added to Figures.headerTotal. A file that cannot be read,
/// or memory that runs out, ends the run with status 1.
LoadOutcome LoadFile(InputFile& file);

/// Reads file as LoadFile does, in parts that end behind a line end (or
/// after whole records): each part's lines are loaded into the emptied list
/// and handed to part.loaded, and the list is emptied again afterwards.
/// Line numbers, header lines, empty lines and reports run on over the
/// parts as over one whole file.
LoadOutcome LoadFileInParts(InputFile& file, const PartLoad& part);
/// Loads the size bytes at bytes as the contents of file, as LoadFile does
/// once it has read them. The bytes are split in place and must stay until
/// the store is released; behind them lie a NUL and TextSlack more bytes.
LoadOutcome LoadBytes(InputFile& file, char* bytes, std::size_t size);
/// The same for a piece of file with headerLines header lines at its start
/// (a piece from the middle of a file has none).
LoadOutcome LoadPieceBytes(InputFile& file, char* bytes, std::size_t size, std::int32_t headerLines);
