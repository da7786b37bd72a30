// Owns the loading of a large file of plain lines on several threads: the
// file is cut at line ends into parts whose lines are counted, given nodes
// and linked in parallel, with the same list and counters as one thread.
#pragma once

#include <cstddef>

#include "core/line_store.h"

/// Loads the lines of bytes (size bytes, readable slack behind them) behind
/// run's list, each a node whose key is its text, as the loader's loop of
/// plain lines would: the caller loads without a range, header lines, sort
/// copies or column. Only a large file, with threads to spare, whose every
/// line is plain (after trimming, when trim) is loaded so, on up to workers threads; false, with
/// nothing changed, for any other, or without memory for its nodes.
bool LoadPlainLinesInParallel(RunData& run, unsigned workers, char* bytes, std::size_t size, bool trim,
                              bool piecesToWorkers);
