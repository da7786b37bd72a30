// Owns the sort of an input larger than the memory budget: the script from
// loading in parts through the merge, the passes and the reports to the output.
#pragma once

#include <functional>

#include "edit/deletion.h"
#include "load/loader.h"
#include "output/output_stream.h"
#include "runs/runs_plan.h"
#include "sort/sort_tuning.h"

/// What the sort in runs takes from the program around it: loadInputFiles
/// loads the input files in order, each read by the load given, with the
/// dialogue about a missing one; writeOutputFile opens the output file (with
/// the dialogue about one that cannot be opened), has writeOpenFile write it
/// when hasLines, and gives the exit status.
struct RunsDialogue {
  std::function<void(const std::function<LoadOutcome(InputFile&)>& load)> loadInputFiles;
  std::function<int(bool hasLines, const std::function<void()>& writeOpenFile)> writeOutputFile;
};

/// How the sort in runs ended.
struct RunsOutcome {
  bool rangeBehindLines = false;  ///< the range starts behind the lines read: nothing was written
  int status = 0;                 ///< otherwise the exit status
};

/// Everything from loading to the output, in runs on disk, with the data of
/// run, read with the inputs held in inputs and written through stream.
/// tuning: the thresholds of the sort of every part; deleted: the run's
/// deleted-lines file.
RunsOutcome SortInRuns(const RunSettings& settings, OutputStream& stream, RunData& run, HeldInputs& inputs,
                       const RunsPlan& plan, const SortTuning& tuning, DeletedLines& deleted,
                       const RunsDialogue& dialogue);
