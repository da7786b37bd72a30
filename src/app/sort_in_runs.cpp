#include "app/sort_in_runs.h"

#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "app/input_files.h"
#include "app/output_names.h"
#include "app/run_reports.h"
#include "app/runs_range.h"
#include "cli/help.h"
#include "core/console.h"
#include "core/line_store.h"
#include "core/memory_budget.h"
#include "core/messages.h"
#include "core/settings.h"
#include "core/standard_streams.h"
#include "core/temp_files.h"
#include "core/terminate.h"
#include "edit/char_replace.h"
#include "edit/deletion.h"
#include "load/line_ends.h"
#include "load/loader.h"
#include "output/line_writer.h"
#include "output/output_stream.h"
#include "output/output_target.h"
#include "runs/gathered_output.h"
#include "runs/numeric_place.h"
#include "runs/numeric_runs.h"
#include "runs/repeat_gathering.h"
#include "runs/sorted_runs.h"
#include "runs/stream_passes.h"
#include "sort/collation.h"
#include "sort/line_key.h"
#include "sort/sort_compare.h"
#include "sort/sort_progress.h"
#include "sort/sort_range.h"

namespace {

constexpr char MsgInRuns[] = "Die Zeilen werden in %ld Teilen sortiert und zusammengef\x81hrt.\n";

// The first bytes of each file tell the length of its lines.
constexpr std::size_t SampleBytes = 64 << 10;
// Blocks from this size on are mapped apart from the allocator's heap.
constexpr int MmapThreshold = 256 << 10;
// The gathering of a run of equal keys holds at most three shares of the
// memory of a part at once: its texts, and the two sorts of their files.
constexpr std::size_t GatheringShare = 8;

[[noreturn]] void OutOfMemory() {
  Print(MsgOutOfMemory);
  Print(MsgEndProgram);
  Terminate(ExitError);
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

// Keys that tie may belong to different texts: keys from a column, limited
// below the longest text, behind a pattern or ignore strings, rewritten by
// the table, or of records (whose comparison ends at a zero byte). A range
// alone leaves the key its whole text.
bool TiesMayDifferInText() {
  const bool limited = !HasFlag(WholeLineKey) && LimitedLength() <= MaxLineLength;
  return limited || Settings.sortColumn != 0 || HasFlag2(PatternKeyFirst) ||
         HasFlag(IgnoreStringsFirst | FixedRecords | IgnoreCase) || (HasFlag2(LexicalOrder) && CollationTableInUse());
}

// The lines that the pattern deletion of the parts shows or saves, gathered
// while the parts are loaded. Under "+" the last line of a part's range is
// owed its successor: the first line behind the range in the same part, or
// else the first line of the next part.
GatheredBytes* PatternRemoved = nullptr;
const LineNode* AfterInPart = nullptr;
bool SuccessorOwed = false;

void GatherPatternRemoved(const LineNode* line, const LineNode* successor) {
  PatternRemoved->PutRemoved(line);
  if (successor != nullptr) {
    PatternRemoved->PutRemoved(successor);
  } else if (HasFlag2(AlsoNextLine)) {
    if (AfterInPart != nullptr) {
      PatternRemoved->PutRemoved(AfterInPart);
    } else {
      SuccessorOwed = true;
    }
  }
}

// The removed lines of the passes in the order the passes ran: on the
// console, or in the deleted-lines file, which is made as the first pass of
// the run makes it, also when no line was removed.
void PutRemovedLines(const std::vector<GatheredBytes*>& removed, bool passRan) {
  if (!passRan || !HasFlag(ShowDeleted | SaveDeleted)) return;
  PutRemovedBytes(nullptr, 0);
  for (GatheredBytes* bytes : removed) CopyGathered(*bytes, PutRemovedBytes);
}

void StartGathering(GatheredBytes* bytes, std::size_t bufferSize) {
  if (!bytes->Start(bufferSize)) TempFailed(RunFailure{false, errno});
}

}  // namespace

bool PlanRuns(RunsPlan* plan) {
  const char* variable = std::getenv(MemoryVariable);
  std::uint64_t budget = Settings.memoryBudget;
  if (budget == 0 && !ResolveMemoryBudget(nullptr, variable, PhysicalMemory(), &budget))
    ReportUsageError(InvalidValues);
  plan->budget = budget;
  std::uint64_t bytes = 0;
  std::uint64_t lines = 0;
  if (!MeasureInput(&bytes, &lines)) return false;
  plan->averageLine = lines > 0 ? static_cast<double>(bytes) / static_cast<double>(lines) : 1.0;
  const std::uint64_t need = bytes + TextSlack + lines * StoreCostPerLine;
  return need > budget;
}

const char* RunsRefusal() {
  if (HasFlag(NumericSort | NumericDeleteOther) && NumericRunsRefusal() != nullptr) return NumericRunsRefusal();
  if (HasFlag(IgnoreStringsSecond) || HasFlag2(PatternKeySecond))
    return "the second sort pass: it sorts the merged result once more on keys moved after the deletions";
  if (HasFlag(SortEnabled) && !HasFlag(NumericSort | NumericDeleteOther) && DistributionDecides())
    return "letters folded or a key shorter than the distribution's positions: equal keys keep the order the "
           "distribution leaves them in, which depends on the line before each in its bucket and on whether the "
           "whole input puts 40 lines into each bucket on its way";
  if (!HasFlag(Ascending) && HasFlag(ReplaceChar) &&
      (Settings.replacementChar == '\r' || Settings.replacementChar == '\n'))
    return "backward output with a line end put into the lines";
  return nullptr;
}

int SortInRuns(const RunsPlan& plan, const SortTuning& tuning) {
  if (RunsRefusal() != nullptr) OutOfMemory();
#if defined(__GLIBC__)
  // Every part takes and frees the same large blocks: each goes back to the
  // system when it is freed, instead of raising the allocator's threshold
  // and staying in its heap, so the parts do not pile up in memory.
  mallopt(M_MMAP_THRESHOLD, MmapThreshold);
#endif
  // Parts are sorted and merged with the tie-break column of the whole.
  LowerSortColumn();
  const RunSizes sizes = SizesForBudget(plan.budget, plan.averageLine);
  const bool sorting = HasFlag(SortEnabled);
  SortedRuns runs(sizes, tuning, sorting && HasFlag(NumericSort | NumericDeleteOther));
  const bool keeping = HasFlag(ShowDeleted | SaveDeleted);
  const bool patternDeletion = HasFlag(DeleteWithoutPattern | DeleteWithPattern);
  GatheredBytes patternRemoved;
  if (keeping && patternDeletion) StartGathering(&patternRemoved, sizes.writeBuffer);
  PatternRemoved = &patternRemoved;
  SuccessorOwed = false;
  // The lines before and after the range wait in files of their own.
  RangeParts rangeParts;
  if (!rangeParts.Start(sizes.writeBuffer)) TempFailed(RunFailure{false, errno});
  RedirectRemovedLines(GatherPatternRemoved);
  struct Redirection {
    ~Redirection() {
      RedirectRemovedLines(nullptr);
      PatternRemoved = nullptr;
      AfterInPart = nullptr;
    }
  } redirection;

  bool stored = false;
  RunFailure failure{};
  // Under "+" a line owed its successor gets the first line of the part
  // that comes next.
  const auto payOwed = [] {
    if (SuccessorOwed && Lines.first != nullptr) {
      PatternRemoved->PutRemoved(Lines.first);
      SuccessorOwed = false;
    }
  };
  const PartLoad part{sizes.partBytes, sizes.maxPartBytes, &stored, [&] {
                        payOwed();
                        rangeParts.Split();
                        AfterInPart = rangeParts.AfterInPart();
                        if (!runs.AddPart(sorting, &failure)) TempFailed(failure);
                        AfterInPart = nullptr;
                      }};
  LoadInputFilesWith([&part](InputFile& file) {
    const LoadOutcome outcome = LoadFileInParts(file, part);
    if (outcome == LoadOutcome::TooLong) OutOfMemory();
    return outcome;
  });
  ReportLoad();
  // The empty lines set aside count as deleted beside the lines the pattern
  // deletion of the parts took.
  if (HasFlag(DeleteEmpty | DeleteWithoutPattern | NumericDeleteOther)) {
    Counters.deletedCount += Counters.emptyLineCount;
    Counters.emptyLineCount = 0;
  }
  // Lines set apart before or after the range that belong to it after all
  // join it, as they were loaded: before it, a range that starts at a header
  // line of a later file, with the keys positioned as the range's; after
  // it, a last bound that lapses, with the keys where loading put them.
  std::int32_t lastInForce = 0;
  const bool lapsed = rangeParts.Settle(&lastInForce);
  const auto rejoinPart = [&](bool positionKeys) {
    return [&, positionKeys] {
      payOwed();
      if (!runs.AddPart(sorting, &failure, positionKeys)) TempFailed(failure);
    };
  };
  if (rangeParts.RangeSetApart() && !rangeParts.RejoinBefore(sizes.partBytes, rejoinPart(true))) OutOfMemory();
  // The last line handed back is owed the line behind the range.
  if (SuccessorOwed && rangeParts.FirstAfter() != nullptr) {
    PatternRemoved->PutRemoved(rangeParts.FirstAfter());
    SuccessorOwed = false;
  }
  if (lapsed && !rangeParts.RejoinAfter(sizes.partBytes, rejoinPart(false))) OutOfMemory();
  // A line alone in the range stays only when no line joined it.
  if (!runs.FinishParts(&failure)) TempFailed(failure);
  RedirectRemovedLines(nullptr);

  // What the driver's processing stage does after the pattern deletion: it
  // runs when the range holds a line, its sort when it holds two and a line
  // is left.
  const bool processing = rangeParts.RangeStored() > 0;
  if (processing && HasFlag(ShowDeleted) && patternDeletion) PutRemovedLines({&patternRemoved}, true);
  const std::uint64_t outside = rangeParts.OutsideLines();
  const bool sortRuns =
      processing && rangeParts.RangeStored() > 1 && FirstPassRuns(lastInForce) && (runs.LinesSorted() || outside > 0);
  if (sortRuns) {
    Counters.fileLineCount = HasFlag(DeleteEmpty | DeleteDuplicates | DeleteWithoutPattern | DeleteWithPattern)
                                 ? Counters.deletedCount
                                 : Counters.emptyLineCount;
    AnnounceSortPass(SortPass::First);
    StartProgress(ProgressStep());
  }
  // Behind lines before the range the numeric block has a place of its own.
  const bool blockApart = NumericBlockApart(sortRuns, rangeParts.LinesBefore());
  if (HasFlag(Verbose)) Print(MsgInRuns, Number(static_cast<long>(runs.PartRuns())));
  const auto compare = sortRuns ? runs.MergeOrder() : nullptr;
  if (!runs.ReduceToFanIn(compare, &failure)) TempFailed(failure);

  const bool duplicates = HasFlag(DeleteDuplicates);
  const bool lengths = HasFlag2(MinLengthFilter | MaxLengthFilter);
  const bool contained = HasFlag(DeleteContained);
  const bool moving = HasFlag(WriteWithoutPattern | WriteWithPattern);
  const bool passes = duplicates || lengths || contained || moving;
  const bool charactersChanged = HasFlag(RemoveChar | ReplaceChar) && HasFlag(Verbose);

  if (HasFlag(Ascending) && !passes) {
    // The key ranges of the runs are merged on all threads into files of
    // their own, written one after the other; a single range goes from the
    // merge straight into the output file.
    // Where the output is appended to, the ranges are gathered first.
    // Empty lines behind the numeric block are written into the merged
    // stream, which goes to the output on one thread.
    const bool emptyInside = blockApart && Counters.emptyLineCount > 0;
    const bool parallel = runs.HasRanges() && !emptyInside;
    std::vector<GatheredBytes> ranges;
    const bool gathered = parallel && OutputAppends() && runs.MergeInParallel(&ranges, compare, &failure);
    if (!gathered && failure.error != 0) TempFailed(failure);
    if (!HasFlag(ShowDeleted)) PutRemovedLines({&patternRemoved}, processing && patternDeletion);
    FinishDeletedLines();
    if (processing) FinishProcessing([] {});
    const bool hasLines = runs.LinesWritten() + outside > 0;
    if (charactersChanged && hasLines) PrintCharacterReport();
    const auto writeRange = [&] {
      int fd = -1;
      std::uint64_t at = 0;
      if (!gathered && parallel && LendOutputFile(&fd, &at)) {
        std::uint64_t written = 0;
        if (!runs.MergeInParallelTo(fd, at, compare, &written, &failure)) {
          // A failed write of the output is reported as the close finds it.
          FailOutput();
          if (!failure.output) TempFailed(failure);
          return;
        }
        ReturnOutputFile(written);
        AdvanceProgress(static_cast<std::int64_t>(runs.LinesWritten()));
        return;
      }
      if (gathered) {
        AdvanceProgress(static_cast<std::int64_t>(runs.LinesWritten()));
        for (GatheredBytes& keyRange : ranges) OutputGathered(keyRange);
        return;
      }
      if (emptyInside) {
        EmptyLinesBehindBlock out;
        ProgressLines progress(out);
        if (!runs.MergeInto(progress, compare, &failure)) TempFailed(failure);
        progress.Flush();
        out.Finish();
        return;
      }
      StreamLines out;
      ProgressLines progress(out);
      if (!runs.MergeInto(progress, compare, &failure)) TempFailed(failure);
      progress.Flush();
    };
    return WriteOutputFileWith(hasLines, [&] {
      WriteOpenOutputFileWith([&] {
        rangeParts.WriteBefore();
        if (!emptyInside) WriteLineEnds(Counters.emptyLineCount);
        writeRange();
        rangeParts.WriteAfter();
        if (HasFlag(Verbose)) PrintRangeReport();
      });
    });
  }

  const std::size_t buffer = sizes.writeBuffer;
  // With the numeric block apart, result takes the block and text the
  // text lines.
  GatheredBytes result;
  GatheredBytes text;
  GatheredBytes side;
  GatheredBytes removedRepeats;
  GatheredBytes removedLengths;
  GatheredBytes removedContained;
  GatheredBytes removedMoved;
  StartGathering(&result, buffer);
  if (moving) StartGathering(&side, buffer);
  if (blockApart) StartGathering(&text, buffer);
  OutputLines resultLines(result);
  OutputLines textLines(text);
  OutputLines sideLines(side);
  BlockApart apart(resultLines, textLines);
  // The passes in the order the driver runs them: each hands the lines it
  // keeps, with their ranks, to the next.
  const bool numeric = HasFlag(NumericSort | NumericDeleteOther);
  const bool ranked = sorting && numeric;
  LineSink* head = blockApart ? static_cast<LineSink*>(&apart) : &resultLines;
  std::optional<StreamPass> move;
  std::optional<StreamPass> contain;
  std::optional<StreamPass> length;
  std::optional<StreamPass> repeat;
  const auto add = [&](bool on, std::optional<StreamPass>& pass, PassKind kind, GatheredBytes& removed) {
    if (!on) return;
    if (keeping) StartGathering(&removed, buffer);
    pass.emplace(kind, *head, removed, &sideLines, ranked);
    head = &*pass;
  };
  add(moving, move, PatternMove, removedMoved);
  add(contained, contain, ContainedDeletion, removedContained);
  add(lengths, length, LengthDeletion, removedLengths);
  add(duplicates, repeat, DuplicateDeletion, removedRepeats);
  // Where equal keys may belong to different texts, the identical lines
  // among them are brought together before the repeat pass, as in memory;
  // in numeric order among equal numbers and among the text lines' keys.
  std::optional<RepeatGathering> gathering;
  if (duplicates && sortRuns && !HasFlag(KeyDuplicates) && (numeric || TiesMayDifferInText())) {
    const std::size_t memory = sizes.partBytes / GatheringShare;
    if (numeric) {
      gathering.emplace(*head, memory, sizes.fanIn, sizes.readBuffer, NumericRunTie, true);
    } else {
      gathering.emplace(*head, memory, sizes.fanIn, sizes.readBuffer);
    }
    head = &*gathering;
  }
  ProgressLines progress(*head);
  if (!runs.MergeInto(progress, compare, &failure)) TempFailed(failure);
  progress.Flush();
  if (gathering.has_value() && !gathering->Finish(&failure)) TempFailed(failure);
  for (std::optional<StreamPass>* pass : {&repeat, &length, &contain, &move}) {
    if (pass->has_value()) (*pass)->Finish(rangeParts.FirstAfter());
  }
  std::vector<GatheredBytes*> removed;
  if (patternDeletion && !HasFlag(ShowDeleted)) removed.push_back(&patternRemoved);
  if (duplicates) removed.push_back(&removedRepeats);
  if (lengths) removed.push_back(&removedLengths);
  if (contained) removed.push_back(&removedContained);
  if (moving) removed.push_back(&removedMoved);
  // The passes run only on lines left by the sort, which -B may leave none.
  if (keeping)
    PutRemovedLines(removed, processing && (patternDeletion || (passes && runs.LinesWritten() + outside > 0)));
  FinishDeletedLines();
  if (processing) FinishProcessing([&side] { WriteSideFileWith([&side] { OutputGathered(side); }); });
  const bool hasLines = resultLines.Count() + textLines.Count() + outside > 0;
  if (charactersChanged && hasLines) PrintCharacterReport();
  return WriteOutputFileWith(hasLines, [&] {
    WriteOpenOutputFileWith([&] {
      rangeParts.WriteBefore();
      if (blockApart && HasFlag(Ascending)) {
        OutputGathered(result);
        WriteLineEnds(Counters.emptyLineCount);
        OutputGathered(text);
      } else if (blockApart) {
        OutputGatheredBackward(result);
        OutputGatheredBackward(text);
        WriteLineEnds(Counters.emptyLineCount);
      } else if (HasFlag(Ascending)) {
        WriteLineEnds(Counters.emptyLineCount);
        OutputGathered(result);
      } else {
        OutputGatheredBackward(result);
        WriteLineEnds(Counters.emptyLineCount);
      }
      rangeParts.WriteAfter();
      if (HasFlag(Verbose)) PrintRangeReport();
    });
  });
}
