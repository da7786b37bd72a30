// Owns the loading of an input file in parts for the runs on disk: parts
// cut by the bytes they hold and the lines they store, an input read ahead taken first.
#pragma once

#include <cstddef>
#include <functional>

#include "core/line_store.h"
#include "core/settings.h"
#include "load/loader.h"

/// How LoadFileInParts cuts a file.
struct PartLoad {
  std::size_t bytes;             ///< bytes a part holds at most, unless one line is longer
  std::size_t maxBytes;          ///< bytes a part may grow to for one long line
  std::size_t lines;             ///< lines a part stores at most, however short
  bool* storedBefore;            ///< a line was stored before: set once one is
  std::function<void()> loaded;  ///< called with each part's lines in the list
};

/// Reads file as LoadFile does, in parts that end behind a line end (or
/// after whole records): each part's lines are loaded into run's emptied list
/// and handed to part.loaded, and the list is emptied again afterwards.
/// Line numbers, header lines, empty lines and reports run on over the
/// parts as over one whole file. An input held in inputs gives
/// its lines taken while it arrived as the first part, then the bytes
/// held, then what it still has to read.
LoadOutcome LoadFileInParts(const RunSettings& settings, RunData& run, HeldInputs& inputs, InputFile& file,
                            const PartLoad& part);
