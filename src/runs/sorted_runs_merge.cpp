/*
 * Joins sorted temporary runs into fewer runs, and finally into a sink, one gathered file per key
 * range, or an output file. Rounds replace the last runs of the list with one merged run until at
 * most fanIn are left; the final merges start that reduction themselves. Every run is cut at the
 * same splitters, so a key range can be merged apart from the others, in turn or on several
 * threads, and the ranges set end to end give the whole order. A final merge that succeeds empties
 * the list of runs, so the lines can be delivered once.
 */
#include "runs/sorted_runs.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>

#include "core/line_store.h"
#include "core/parallel.h"
#include "core/settings.h"
#include "runs/run_merge.h"
#include "sort/sort_compare.h"

// The merge of the runs: in rounds down to the fan-in, then into a sink, on
// the threads of the key ranges or straight into the output file.

namespace {

// The heads the merge walks, one for each reader.
std::vector<RunReader*> HeadsOf(const std::vector<std::unique_ptr<RunReader>>& readers) {
  // The pointers are borrowed: readers must outlive the heads.
  std::vector<RunReader*> heads;
  heads.reserve(readers.size());
  for (const auto& reader : readers) heads.push_back(reader.get());
  return heads;
}

}  // namespace

// The merged run is built apart and enters the list only when complete, so a failure leaves the
// list as it was. It then stands at index from, between the same neighbours as its sources, which
// keeps the input order of equal lines.
bool SortedRuns::MergeTail(std::size_t from, LineCompare compare, RunFailure* failure) {
  Run merged;
  if (!CreateRun(&merged, failure)) return false;
  if (Ranges() > 1 && settings_.workers > 1) return MergeTailInParallel(from, compare, &merged, failure);
  RunWriter writer(settings_, merged.file.Fd(), sizes_.writeBuffer, ranked_);
  bool read = true;
  // Range by range, so the merged run keeps the ranges of its runs.
  for (std::size_t j = 0; j < Ranges() && read; ++j) {
    const std::vector<std::unique_ptr<RunReader>> readers = RangeReaders(j, sizes_.readBuffer, from);
    const std::vector<RunReader*> heads = HeadsOf(readers);
    merged.bounds.push_back(writer.Size());
    read = MergeRuns(heads, compare, writer);
  }
  // Finish is called even after a failed read, and before Size is taken for the closing bound. A
  // failed read is reported as EIO, whatever the writer says.
  if (!writer.Finish() || !read) {
    *failure = RunFailure{true, read ? writer.Error() : EIO};
    return false;
  }
  merged.bounds.push_back(writer.Size());
  // The readers ended with the loop above; they use the descriptors of the runs dropped here.
  runs_.resize(from);
  runs_.push_back(std::move(merged));
  return true;
}

bool SortedRuns::MergeTailInParallel(std::size_t from, LineCompare compare, Run* merged, RunFailure* failure) {
  // A line takes the same bytes in every run, so each key range of the
  // merged run starts where the ranges before it end: the ranges are merged
  // on all threads, each into its own place of the file.
  const std::size_t ranges = Ranges();
  std::uint64_t total = 0;
  std::vector<std::uint64_t> sizes(ranges, 0);
  // With bounds {0, 30, 100} and {0, 50, 80} the sizes are 80 and 100, and the merged bounds
  // become {0, 80, 180}. All starts must be known before the threads begin, as each reads its own.
  for (std::size_t j = 0; j < ranges; ++j) {
    for (std::size_t i = from; i < runs_.size(); ++i) sizes[j] += runs_[i].bounds[j + 1] - runs_[i].bounds[j];
    merged->bounds.push_back(total);
    total += sizes[j];
  }
  const std::size_t count = runs_.size() - from;
  // There are ranges * count readers in all, so together they take what one serial round takes: 1
  // MiB buffers with fanIn 64, 8 ranges and 16 runs give 512 KiB each. MinimumBuffer is the floor,
  // and may push the sum above that.
  const std::size_t buffer =
      std::max(MinimumBuffer, sizes_.readBuffer * sizes_.fanIn / (ranges * std::max<std::size_t>(count, 1)));
  std::vector<int> errors(ranges, 0);
  RunInParallel(
      settings_.workers, ranges,
      [&](std::size_t j) {
        const std::vector<std::unique_ptr<RunReader>> readers = RangeReaders(j, buffer, from);
        const std::vector<RunReader*> heads = HeadsOf(readers);
        RunWriter writer(settings_, merged->file.Fd(), sizes_.writeBuffer, ranked_,
                         static_cast<std::int64_t>(merged->bounds[j]));
        const bool read = MergeRuns(heads, compare, writer);
        if (!writer.Finish()) {
          errors[j] = writer.Error();
        } else if (!read || writer.Size() != sizes[j]) {
          // A range of another size than planned would leave a gap or run into the next range, so
          // it counts as a failure too.
          errors[j] = EIO;
        }
      },
      settings_.piecesToWorkers);
  for (const int error : errors) {
    if (error != 0) {
      *failure = RunFailure{true, error};
      return false;
    }
  }
  merged->bounds.push_back(total);
  runs_.resize(from);
  runs_.push_back(std::move(*merged));
  return true;
}

bool SortedRuns::ReduceToFanIn(LineCompare compare, RunFailure* failure) {
  // Without an order the runs are put one behind the other.
  if (compare.order == nullptr) compare = InputOrder();
  // The runs at the end are the smallest: merging them first costs least.
  while (runs_.size() > sizes_.fanIn) {
    // Each round takes fanIn - 1 runs off the list: with fanIn 4, 10 runs become 7, then 4, and
    // the loop ends. This needs a fanIn of at least 2.
    if (!MergeTail(runs_.size() - sizes_.fanIn, compare, failure)) return false;
  }
  return true;
}

bool SortedRuns::MergeInto(LineSink& sink, LineCompare compare, RunFailure* failure) {
  if (compare.order == nullptr) compare = InputOrder();
  if (!ReduceToFanIn(compare, failure)) return false;
  for (std::size_t j = 0; j < Ranges(); ++j) {
    const std::vector<std::unique_ptr<RunReader>> readers = RangeReaders(j, sizes_.readBuffer);
    const std::vector<RunReader*> heads = HeadsOf(readers);
    // The sink may already have taken lines when a later read fails; they are not called back.
    if (!MergeRuns(heads, compare, sink)) {
      *failure = RunFailure{true, EIO};
      return false;
    }
  }
  runs_.clear();
  return true;
}

bool SortedRuns::MergeInParallel(std::vector<GatheredBytes>* outputs, LineCompare compare, RunFailure* failure) {
  // This false leaves failure untouched, which is how a caller tells a single range from a file
  // that failed.
  if (Ranges() < 2 || runs_.empty()) return false;
  if (compare.order == nullptr) compare = InputOrder();
  if (!ReduceToFanIn(compare, failure)) return false;
  const std::size_t ranges = Ranges();
  // The buffers of one round, shared out over the ranges merged at once.
  const std::size_t buffer =
      std::max(MinimumBuffer, sizes_.readBuffer * sizes_.fanIn / (ranges * std::max<std::size_t>(runs_.size(), 1)));
  std::vector<GatheredBytes> gathered(ranges);
  for (GatheredBytes& output : gathered) {
    if (!output.Start(settings_, sizes_.writeBuffer)) {
      *failure = RunFailure{false, errno};
      return false;
    }
  }
  // Elements of type char can be set by different threads at once; the packed bits of a
  // vector<bool> could not.
  std::vector<char> read(ranges, 1);
  RunInParallel(
      settings_.workers, ranges,
      [&](std::size_t j) {
        const std::vector<std::unique_ptr<RunReader>> readers = RangeReaders(j, buffer);
        const std::vector<RunReader*> heads = HeadsOf(readers);
        OutputLines lines(gathered[j]);
        read[j] = MergeRuns(heads, compare, lines) ? 1 : 0;
      },
      settings_.piecesToWorkers);
  for (std::size_t j = 0; j < ranges; ++j) {
    if (read[j] == 0) {
      *failure = RunFailure{true, EIO};
      return false;
    }
  }
  // The gathered files have not been finished here: their last bytes may still be buffered until
  // the caller calls Finish on each.
  runs_.clear();
  *outputs = std::move(gathered);
  return true;
}

std::vector<std::unique_ptr<RunReader>> SortedRuns::RangeReaders(std::size_t j, std::size_t buffer, std::size_t from) {
  std::vector<std::unique_ptr<RunReader>> readers;
  // Readers come in the order of the runs, and a range that is empty in a run still gets one, with
  // equal bounds.
  for (std::size_t i = from; i < runs_.size(); ++i) {
    const Run& run = runs_[i];
    // Every run is merged once and then closed: what is read of it goes.
    readers.push_back(
        std::make_unique<RunReader>(run.file.Fd(), run.bounds[j], run.bounds[j + 1], buffer, ranked_, true));
  }
  return readers;
}

bool SortedRuns::MergeInParallelTo(int fd, std::uint64_t at, LineCompare compare, std::uint64_t* written,
                                   RunFailure* failure) {
  if (!HasRanges()) return false;
  if (compare.order == nullptr) compare = InputOrder();
  if (!ReduceToFanIn(compare, failure)) return false;
  const std::size_t ranges = Ranges();
  const std::size_t buffer =
      std::max(MinimumBuffer, sizes_.readBuffer * sizes_.fanIn / (ranges * std::max<std::size_t>(runs_.size(), 1)));
  std::vector<std::uint64_t> starts(ranges);
  std::uint64_t total = at;
  // With at = 100 and ranges of 40 and 60 bytes, the starts are 100 and 140, total ends at 200 and
  // written becomes 100.
  for (std::size_t j = 0; j < ranges; ++j) {
    starts[j] = total;
    total += rangeOutput_[j];
  }
  std::vector<int> errors(ranges, 0);
  std::vector<char> outputFailed(ranges, 0);
  RunInParallel(
      settings_.workers, ranges,
      [&](std::size_t j) {
        const std::vector<std::unique_ptr<RunReader>> readers = RangeReaders(j, buffer);
        const std::vector<RunReader*> heads = HeadsOf(readers);
        BlockWriter out(fd, sizes_.writeBuffer, static_cast<std::int64_t>(starts[j]));
        OutputTo lines(settings_, out);
        const bool read = MergeRuns(heads, compare, lines);
        // A failed write outranks a failed read and is marked as the output's own. A range that
        // misses its planned length is reported as EIO of the runs, since its neighbours' places
        // were fixed by that length.
        if (!out.Finish()) {
          errors[j] = out.Error();
          outputFailed[j] = 1;
        } else if (!read || out.Size() != rangeOutput_[j]) {
          errors[j] = EIO;
        }
      },
      settings_.piecesToWorkers);
  // The failure reported is that of the first failing range in key order, not the first in time.
  for (std::size_t j = 0; j < ranges; ++j) {
    if (errors[j] != 0) {
      *failure = RunFailure{true, errors[j], outputFailed[j] != 0};
      return false;
    }
  }
  runs_.clear();
  *written = total - at;
  return true;
}
