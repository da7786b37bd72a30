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

/// Reads file behind the lines loaded so far. A file that cannot be read,
/// or memory that runs out, ends the run with status 1.
LoadOutcome LoadFile(InputFile& file);
