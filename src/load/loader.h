// Owns the reading of an input file into the line list: line ends, cut long
// lines, trimming, set-aside empty lines, headers, range anchors, records.
#pragma once

#include "core/line_store.h"

/// What became of a file the loader was given.
enum class LoadOutcome {
  Loaded,   ///< its lines joined the list
  Empty,    ///< it holds no byte; reported, nothing joined
  Missing,  ///< it could not be opened; nothing reported
};

/// Starts the loading of a run: keys at the sort column, the header total
/// at 0.
void StartLoading();

/// Reads file behind the lines loaded so far; the header lines it skips are
/// added to Figures.headerTotal. A file that cannot be read,
/// or memory that runs out, ends the run with status 1.
LoadOutcome LoadFile(InputFile& file);

/// Loads the size bytes at bytes as the contents of file, as LoadFile does
/// once it has read them. The bytes are split in place and must stay until
/// the store is released; behind them lie a NUL and TextSlack more bytes.
LoadOutcome LoadBytes(InputFile& file, char* bytes, std::size_t size);
