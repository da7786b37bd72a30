// Owns the state of one run: the record the driver makes for a run and hands
// to the stages, the clean start of what still lives beside it, and the end.
#pragma once

#include "core/settings.h"
#include "edit/deletion.h"
#include "sort/collation.h"
#include "sort/sort_tuning.h"

/// What one run of the program works with beside its settings and its
/// lines. RunLirk makes one for each run, so a second run in the same
/// process starts clean; what a signal handler must reach lives apart.
struct RunState {
  /// The settings of the run: the defaults, filled by the parser and the
  /// questions before loading, then handed to the stages as fixed.
  RunSettings settings = DefaultSettings();
  SortTuning tuning;     ///< the thresholds of the sort: the defaults in a run
  Collation collation;   ///< the collation table, read once at the start; the settings refer to it
  DeletedLines deleted;  ///< the deleted-lines file and the lines shown on the console in its place
};

/// An empty store, no sort copy, no open stream or pending answer, and the console writing
/// code page 437 until StartConsole decides.
void ResetRunState();

/// Frees everything the run holds: the open stream (a temporary file is
/// removed), the terminal of answers, the ignore list of state's settings and
/// the store's blocks.
void ReleaseAll(RunState& state);
