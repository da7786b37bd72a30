// Owns the state of one run: the record the driver makes for a run and hands
// to the stages, and its end.
#pragma once

#include "core/line_store.h"
#include "core/settings.h"
#include "edit/deletion.h"
#include "load/held_input.h"
#include "output/output_stream.h"
#include "sort/collation.h"
#include "sort/sort_tuning.h"

/// What one run of the program works with. RunLirk makes one for each run,
/// so a second run in the same process starts clean; what a signal handler
/// must reach and the console live apart, each with a start of its own.
struct RunState {
  /// The settings of the run: the defaults, filled by the parser and the
  /// questions before loading, then handed to the stages as fixed.
  RunSettings settings = DefaultSettings();
  RunData run{};        ///< the lines, the input files, the counters, figures and names of the run
  SortTuning tuning;    ///< the thresholds of the sort: the defaults in a run
  Collation collation;  ///< the collation table, read once at the start; the settings refer to it
  /// The deleted-lines file, at the run's name for it, and the lines shown on
  /// the console in its place.
  DeletedLines deleted{run.names.deletedLines};
  OutputStream stream;  ///< the stream the output file, the side file and the files of the runs are written through
  HeldInputs held;      ///< the inputs of unknown size read before loading, until the loader takes them
};

/// Frees everything the run holds: its held inputs, its open stream (a temporary file is
/// removed), the terminal of answers, the ignore list of state's settings,
/// the input files and the store's blocks.
void ReleaseAll(RunState& state);
