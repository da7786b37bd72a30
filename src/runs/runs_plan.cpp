#include "runs/runs_plan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "core/line_store.h"
#include "core/memory_budget.h"
#include "core/parallel.h"
#include "core/settings.h"
#include "core/standard_streams.h"
#include "load/file_reader.h"
#include "load/line_ends.h"
#include "load/loader.h"
#include "runs/numeric_runs.h"
#include "runs/sorted_runs.h"
#include "sort/line_key.h"
#include "sort/sort_range.h"

namespace {

// The first bytes of each file tell the length of its lines.
constexpr std::size_t SampleBytes = 64 << 10;
// A file whose lines the budget may not hold is counted in chunks of this
// size, one buffer a thread.
constexpr std::size_t CountChunk = std::size_t{1} << 20;
// The shortest line the store keeps: one character and its line end.
constexpr std::uint64_t ShortestStoredLine = 2;

// The lines of the size bytes of fd, empty lines apart or not, counted on
// up to workers threads; false when a read fails.
bool CountLines(int fd, std::uint64_t size, bool emptyApart, unsigned workers, bool piecesToWorkers,
                std::uint64_t* lines) {
  const std::size_t chunks = static_cast<std::size_t>((size + CountChunk - 1) / CountChunk);
  const unsigned threads = std::max(1u, workers);
  std::vector<std::uint64_t> counts(threads, 0);
  std::vector<char> failed(threads, 0);
  RunInParallel(
      threads, threads,
      [&](std::size_t t) {
        // Each chunk is read with the byte in front of it, which tells whether
        // a line starts at its first byte.
        std::unique_ptr<char[]> buffer(new (std::nothrow) char[CountChunk + 1]);
        if (!buffer) {
          failed[t] = 1;
          return;
        }
        for (std::size_t c = t; c < chunks; c += threads) {
          const std::uint64_t from = c == 0 ? 0 : std::uint64_t{c} * CountChunk - 1;
          const std::uint64_t to = std::min<std::uint64_t>(size, std::uint64_t{c + 1} * CountChunk);
          const auto want = static_cast<std::size_t>(to - from);
          std::size_t got = 0;
          while (got < want) {
            const ssize_t n = pread(fd, buffer.get() + got, want - got, static_cast<off_t>(from + got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
          }
          if (got < want) {
            failed[t] = 1;
            return;
          }
          if (c == 0) counts[t] += FirstLineCounts(buffer.get(), emptyApart) ? 1 : 0;
          counts[t] += CountLineStarts(buffer.get(), 1, got, emptyApart);
        }
      },
      piecesToWorkers);
  if (std::any_of(failed.begin(), failed.end(), [](char f) { return f != 0; })) return false;
  *lines = 0;
  for (const std::uint64_t count : counts) *lines += count;
  return true;
}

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

// The bytes and the lines of the input files whose size is known, as far
// as they can be told before loading; the others (standard input, pipes,
// FIFOs, devices) are listed in unsized. The first bytes of a file tell
// the length of its lines, unless the lines of all the files could pass
// the budget: they are counted then.
void MeasureInput(const RunSettings& settings, InputFile* files, std::uint64_t budget, std::uint64_t* bytes,
                  std::uint64_t* lines, std::vector<InputFile*>* unsized) {
  *bytes = 0;
  *lines = 0;
  for (InputFile* file = files; file != nullptr; file = file->next) {
    const bool standardInput = IsStandardStreamName(file->path);
    int fd = STDIN_FILENO;
    if (standardInput) {
      if (!HasKnownSize(fd)) {
        unsized->push_back(file);
        continue;
      }
    } else {
      // A pipe or a device is opened by the loader's read alone: an open
      // here would take a pipe's writer for this reader, or wait for one.
      struct stat named {};
      // A missing file is the loader's to report.
      if (stat(file->path, &named) != 0) continue;
      if (!S_ISREG(named.st_mode)) {
        unsized->push_back(file);
        continue;
      }
      fd = open(file->path, O_RDONLY);
      if (fd < 0) continue;
    }
    struct stat status {};
    const bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    if (!regular) {
      if (!standardInput) close(fd);
      unsized->push_back(file);
      continue;
    }
    const auto size = static_cast<std::uint64_t>(status.st_size);
    *bytes += size;
    const std::uint64_t most = size / ShortestStoredLine + 1;
    std::uint64_t counted = 0;
    if (settings.Has(FixedRecords)) {
      *lines += size / static_cast<std::uint64_t>(std::max(settings.recordLength, 1));
    } else if (*bytes <= budget && *bytes + (*lines + most) * StoreCostPerLine > budget &&
               CountLines(fd, size, false, settings.workers, settings.piecesToWorkers, &counted)) {
      *lines += counted;
    } else {
      std::uint64_t sampled = 0;
      const std::uint64_t ends = LineEndsAtStart(fd, &sampled);
      if (sampled > 0)
        *lines += ends == 0 ? 1 : static_cast<std::uint64_t>(static_cast<double>(size) * ends / sampled) + 1;
    }
    if (!standardInput) close(fd);
  }
}

}  // namespace

RunsDecision PlanRuns(const RunSettings& settings, RunData& run, HeldInputs& inputs, RunsPlan* plan) {
  const char* variable = std::getenv(MemoryVariable);
  std::uint64_t budget = settings.memoryBudget;
  if (budget == 0 && !ResolveMemoryBudget(nullptr, variable, PhysicalMemory(), AvailableMemory(), &budget))
    return RunsDecision::BudgetNoSize;
  plan->budget = budget;
  std::uint64_t bytes = 0;
  std::uint64_t lines = 0;
  std::vector<InputFile*> unsized;
  MeasureInput(settings, run.inputFiles, budget, &bytes, &lines, &unsized);
  std::uint64_t need = bytes + TextSlack + lines * StoreCostPerLine;
  bool passed = need > budget;
  // An input of unknown size is read now, while it and the files before
  // and after it fit the budget: what it holds then decides, and what it
  // has read is loaded from memory, in memory or as the first parts.
  for (InputFile* file : unsized) {
    if (passed) break;
    const auto recordLength =
        static_cast<std::size_t>(settings.Has(FixedRecords) ? std::max(settings.recordLength, 1) : 0);
    const ReadLimit limit{budget - need, StoreCostPerLine, false, recordLength};
    std::uint64_t size = 0;
    std::uint64_t count = 0;
    const HoldOutcome outcome = HoldUnsizedInput(settings, run, inputs, *file, limit, &size, &count);
    if (outcome == HoldOutcome::Missing) continue;
    bytes += size;
    lines += count;
    need += size + count * StoreCostPerLine;
    passed = outcome == HoldOutcome::Passed;
  }
  plan->averageLine = lines > 0 ? static_cast<double>(bytes) / static_cast<double>(lines) : 1.0;
  return passed ? RunsDecision::InRuns : RunsDecision::InMemory;
}
