#include "runs/sorted_runs.h"

#include <algorithm>
#include <cerrno>
#include <memory>

#include "core/line_store.h"
#include "core/settings.h"
#include "edit/char_replace.h"
#include "edit/deletion.h"
#include "runs/run_merge.h"
#include "sort/line_key.h"
#include "sort/sort_compare.h"
#include "sort/sort_range.h"

namespace {

constexpr std::size_t MinimumBuffer = 4096;
constexpr std::size_t LargestBuffer = std::size_t{1} << 20;
// A part holds at least this much, so a tiny budget still makes progress.
constexpr std::size_t MinimumPart = 1024;

// Ties of a merge of runs that are only to follow each other.
int KeepOrder(const LineNode*, const LineNode*) { return 0; }

}  // namespace

RunSizes SizesForBudget(std::uint64_t budget, double averageLine) {
  RunSizes sizes{};
  const auto clamp = [](std::uint64_t value, std::uint64_t low, std::uint64_t high) {
    return static_cast<std::size_t>(std::min(std::max(value, low), high));
  };
  // A quarter of the budget is for the buffers of the runs, the rest for
  // a part's bytes and its lines in the store.
  sizes.readBuffer = clamp(budget / (4 * MaxFanIn), MinimumBuffer, LargestBuffer);
  sizes.fanIn = clamp(budget / (4 * sizes.readBuffer), 2, MaxFanIn);
  sizes.writeBuffer = clamp(budget / 16, MinimumBuffer, LargestBuffer);
  const double perByte = 1.0 + static_cast<double>(StoreCostPerLine) / std::max(averageLine, 1.0);
  const auto forParts = static_cast<double>(budget - budget / 4);
  sizes.partBytes = clamp(static_cast<std::uint64_t>(forParts / perByte), MinimumPart, UINT64_MAX >> 2);
  sizes.maxPartBytes = std::max(sizes.partBytes, clamp(budget / 2, MinimumPart, UINT64_MAX >> 2));
  return sizes;
}

bool SortedRuns::WriteRun(Run* run, RunFailure* failure) {
  if (!run->file.Create(TempFolder())) {
    *failure = RunFailure{false, errno};
    return false;
  }
  RunWriter writer(run->file.Fd(), sizes_.writeBuffer);
  for (const LineNode* line = Lines.first; line != nullptr; line = line->next) writer.Take(line);
  if (!writer.Finish()) {
    *failure = RunFailure{true, writer.Error()};
    return false;
  }
  run->size = writer.Size();
  linesWritten_ += writer.Lines();
  return true;
}

bool SortedRuns::AddPart(bool sort, RunFailure* failure) {
  if (Lines.first == nullptr) return true;
  if (HasFlag2(PatternKeyFirst)) PositionKeys(AfterPattern);
  if (HasFlag(IgnoreStringsFirst)) PositionKeys(SkipIgnoreStrings);
  if (HasFlag(DeleteWithoutPattern | DeleteWithPattern))
    RunDeletionPass(PatternDeletion, ProcessingRange(), SortOrder{});
  if (HasFlag(RemoveChar | ReplaceChar) && Lines.first != nullptr) ReplaceCharacters(ProcessingRange());
  if (Lines.first == nullptr) return true;
  if (sort) {
    // The part is sorted as the whole input is after loading, quietly and
    // without moving the progress counter of the whole.
    const std::int32_t progress = Counters.fileLineCount;
    SortRange(ProcessingRange(), SortPass::Part, 0);
    Counters.fileLineCount = progress;
  }
  Run run;
  if (!WriteRun(&run, failure)) return false;
  runs_.push_back(std::move(run));
  ++partRuns_;
  // Like a counter of base FanIn: FanIn runs of one level at the end make
  // one of the next level, so every line is merged about log(runs) times.
  for (;;) {
    const std::size_t count = runs_.size();
    if (count < sizes_.fanIn) break;
    const unsigned level = runs_.back().level;
    const std::size_t from = count - sizes_.fanIn;
    bool same = true;
    for (std::size_t i = from; i < count; ++i) same = same && runs_[i].level == level;
    if (!same) break;
    if (!MergeTail(from, sort ? LineOrder : KeepOrder, failure)) return false;
    runs_.back().level = level + 1;
  }
  return true;
}

bool SortedRuns::MergeTail(std::size_t from, int (*compare)(const LineNode*, const LineNode*), RunFailure* failure) {
  std::vector<std::unique_ptr<RunReader>> readers;
  std::vector<RunReader*> heads;
  for (std::size_t i = from; i < runs_.size(); ++i) {
    readers.push_back(std::make_unique<RunReader>(runs_[i].file.Fd(), runs_[i].size, sizes_.readBuffer));
    heads.push_back(readers.back().get());
  }
  Run merged;
  if (!merged.file.Create(TempFolder())) {
    *failure = RunFailure{false, errno};
    return false;
  }
  RunWriter writer(merged.file.Fd(), sizes_.writeBuffer);
  const bool read = MergeRuns(heads, compare, writer);
  if (!writer.Finish() || !read) {
    *failure = RunFailure{true, read ? writer.Error() : EIO};
    return false;
  }
  merged.size = writer.Size();
  runs_.resize(from);
  runs_.push_back(std::move(merged));
  return true;
}

bool SortedRuns::ReduceToFanIn(int (*compare)(const LineNode*, const LineNode*), RunFailure* failure) {
  if (compare == nullptr) compare = KeepOrder;
  // The runs at the end are the smallest: merging them first costs least.
  while (runs_.size() > sizes_.fanIn) {
    if (!MergeTail(runs_.size() - sizes_.fanIn, compare, failure)) return false;
  }
  return true;
}

bool SortedRuns::MergeInto(LineSink& sink, int (*compare)(const LineNode*, const LineNode*), RunFailure* failure) {
  if (compare == nullptr) compare = KeepOrder;
  if (!ReduceToFanIn(compare, failure)) return false;
  std::vector<std::unique_ptr<RunReader>> readers;
  std::vector<RunReader*> heads;
  for (Run& run : runs_) {
    readers.push_back(std::make_unique<RunReader>(run.file.Fd(), run.size, sizes_.readBuffer));
    heads.push_back(readers.back().get());
  }
  if (!MergeRuns(heads, compare, sink)) {
    *failure = RunFailure{true, EIO};
    return false;
  }
  runs_.clear();
  return true;
}
