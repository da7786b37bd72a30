#include "sort/sort_progress.h"

#include <cstdio>

#include "core/console.h"
#include "core/line_store.h"
#include "core/settings.h"

namespace {

constexpr char MsgProgress[] = "%3d%%\r";
// Progress shows only for files above this many lines.
constexpr std::int32_t QuietLineCount = 1000;

bool progressActive = false;
std::int64_t progressStep = 1;

}  // namespace

void StartProgress(const RunSettings& settings, std::int32_t step) {
  progressActive = settings.Has(Verbose) && Counters.lineCount > QuietLineCount && step > 0;
  progressStep = step > 0 ? step : 1;
}

void AdvanceProgress(std::int64_t lines) {
  if (!progressActive || lines <= 0) return;
  std::int64_t counter = Counters.fileLineCount;
  const std::int64_t target = counter + lines;
  // The next multiple of the step above the counter; the percentage is
  // computed in 64 bits so that large files do not overflow it.
  std::int64_t below = counter / progressStep;
  if (counter % progressStep != 0 && counter < 0) --below;
  std::int64_t next = (below + 1) * progressStep;
  while (next <= target) {
    Print(MsgProgress, Number(static_cast<int>(next * 100 / Counters.lineCount)));
    FlushConsole();
    next += progressStep;
  }
  Counters.fileLineCount = static_cast<std::int32_t>(target);
}
