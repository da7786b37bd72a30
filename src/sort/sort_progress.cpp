#include "sort/sort_progress.h"

#include <cstdio>

#include "core/console.h"
#include "core/line_store.h"
#include "core/settings.h"

namespace {

constexpr char MsgProgress[] = "%3d%%\r";
// Progress shows only for files above this many lines.
constexpr std::int32_t QuietLineCount = 1000;

}  // namespace

void StartProgress(const RunSettings& settings, RunCounters& counters, std::int64_t step) {
  const bool shown = settings.Has(Verbose) && counters.lineCount > QuietLineCount && step > 0;
  counters.progressStep = shown ? step : 0;
}

void AdvanceProgress(RunCounters& counters, std::int64_t lines) {
  const std::int64_t step = counters.progressStep;
  if (step == 0 || lines <= 0) return;
  std::int64_t counter = counters.fileLineCount;
  const std::int64_t target = counter + lines;
  // The next multiple of the step above the counter; the percentage is
  // computed in 64 bits so that large files do not overflow it.
  std::int64_t below = counter / step;
  if (counter % step != 0 && counter < 0) --below;
  std::int64_t next = (below + 1) * step;
  while (next <= target) {
    Print(MsgProgress, Number(static_cast<int>(next * 100 / counters.lineCount)));
    FlushConsole();
    next += step;
  }
  counters.fileLineCount = target;
}
