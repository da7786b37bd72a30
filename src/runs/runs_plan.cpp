#include "runs/runs_plan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/line_store.h"
#include "core/memory_budget.h"
#include "core/settings.h"
#include "core/standard_streams.h"
#include "runs/numeric_runs.h"
#include "runs/sorted_runs.h"
#include "sort/line_key.h"
#include "sort/sort_range.h"

namespace {

// The first bytes of each file tell the length of its lines.
constexpr std::size_t SampleBytes = 64 << 10;

// Line ends in the first bytes of fd: an LF, or a CR not followed by one.
std::uint64_t LineEndsAtStart(int fd, std::uint64_t* sampled) {
  std::vector<char> bytes(SampleBytes);
  const ssize_t got = pread(fd, bytes.data(), bytes.size(), 0);
  *sampled = got > 0 ? static_cast<std::uint64_t>(got) : 0;
  std::uint64_t ends = 0;
  for (ssize_t i = 0; i < got; ++i) {
    if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 == got || bytes[i + 1] != '\n'))) ++ends;
  }
  return ends;
}

// The bytes and the lines the input files hold, as far as they can be told
// before loading; false for an input that is not a regular file.
bool MeasureInput(std::uint64_t* bytes, std::uint64_t* lines) {
  *bytes = 0;
  *lines = 0;
  for (const InputFile* file = InputFiles; file != nullptr; file = file->next) {
    // Standard input, a pipe or a device is opened by the loader alone: an
    // open here would take a pipe's writer for this reader, or wait for one.
    if (IsStandardStreamName(file->path)) return false;
    struct stat named {};
    // A missing file is the loader's to report.
    if (stat(file->path, &named) != 0) continue;
    if (!S_ISREG(named.st_mode)) return false;
    const int fd = open(file->path, O_RDONLY);
    if (fd < 0) continue;
    struct stat status {};
    const bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    const auto size = regular ? static_cast<std::uint64_t>(status.st_size) : 0;
    std::uint64_t sampled = 0;
    const std::uint64_t ends = regular && !HasFlag(FixedRecords) ? LineEndsAtStart(fd, &sampled) : 0;
    close(fd);
    if (!regular) return false;
    *bytes += size;
    if (HasFlag(FixedRecords)) {
      *lines += size / static_cast<std::uint64_t>(std::max(Settings.recordLength, 1));
    } else if (sampled > 0) {
      *lines += ends == 0 ? 1 : static_cast<std::uint64_t>(static_cast<double>(size) * ends / sampled) + 1;
    }
  }
  return true;
}

}  // namespace

RunsDecision PlanRuns(RunsPlan* plan) {
  const char* variable = std::getenv(MemoryVariable);
  std::uint64_t budget = Settings.memoryBudget;
  if (budget == 0 && !ResolveMemoryBudget(nullptr, variable, PhysicalMemory(), AvailableMemory(), &budget))
    return RunsDecision::BudgetNoSize;
  plan->budget = budget;
  std::uint64_t bytes = 0;
  std::uint64_t lines = 0;
  if (!MeasureInput(&bytes, &lines)) return RunsDecision::InMemory;
  plan->averageLine = lines > 0 ? static_cast<double>(bytes) / static_cast<double>(lines) : 1.0;
  const std::uint64_t need = bytes + TextSlack + lines * StoreCostPerLine;
  return need > budget ? RunsDecision::InRuns : RunsDecision::InMemory;
}

const char* RunsRefusal() {
  if (HasFlag(NumericSort | NumericDeleteOther) && NumericRunsRefusal() != nullptr) return NumericRunsRefusal();
  if (!HasFlag(Ascending) && HasFlag(ReplaceChar) &&
      (Settings.replacementChar == '\r' || Settings.replacementChar == '\n'))
    return "backward output with a line end put into the lines";
  return nullptr;
}
