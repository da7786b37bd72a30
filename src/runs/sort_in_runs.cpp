#include "runs/sort_in_runs.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/console.h"
#include "core/line_store.h"
#include "core/messages.h"
#include "core/settings.h"
#include "core/terminate.h"
#include "edit/deletion.h"
#include "edit/processing.h"
#include "load/line_ends.h"
#include "load/loader.h"
#include "load/part_loader.h"
#include "output/line_writer.h"
#include "output/output_stream.h"
#include "output/output_target.h"
#include "runs/distributed_parts.h"
#include "runs/gathered_output.h"
#include "runs/numeric_place.h"
#include "runs/numeric_runs.h"
#include "runs/pattern_gathering.h"
#include "runs/repeat_gathering.h"
#include "runs/runs_range.h"
#include "runs/second_pass.h"
#include "runs/sorted_runs.h"
#include "runs/stream_passes.h"
#include "sort/collation.h"
#include "sort/line_key.h"
#include "sort/sort_compare.h"
#include "sort/sort_progress.h"
#include "sort/sort_range.h"

namespace {

constexpr char MsgInRuns[] = "Die Zeilen werden in %ld Teilen sortiert und zusammengef\x81hrt.\n";

// Blocks from this size on are mapped apart from the allocator's heap.
constexpr int MmapThreshold = 256 << 10;
// Heaps of the allocator shared by the threads of a sort in runs.
constexpr int RunsArenas = 2;
// The gathering of a group of equal keys holds at most three shares of the
// memory of a part at once: its texts, and the two sorts of their files.
constexpr std::size_t GatheringShare = 8;

[[noreturn]] void OutOfMemory() {
  Print(MsgOutOfMemory);
  Print(MsgEndProgram);
  Terminate(ExitError);
}

// Keys that tie may belong to different texts: keys from a column or of fields, limited
// below the longest text, behind a pattern or ignore strings, rewritten by
// the table, or of records (whose comparison ends at a zero byte). A range
// alone leaves the key its whole text.
bool TiesMayDifferInText(const RunSettings& settings) {
  const bool limited = !settings.Has(WholeLineKey) && LimitedLength(settings) <= MaxLineLength;
  return limited || settings.sortColumn != 0 || FieldKeys(settings) || settings.HasKeyOrFilter(PatternKeyFirst) ||
         settings.Has(IgnoreStringsFirst | FixedRecords | IgnoreCase) ||
         (settings.HasKeyOrFilter(LexicalOrder) && settings.collation != nullptr && settings.collation->InUse());
}

// The removed lines of the passes in the order the passes ran: on the
// console, or in the deleted-lines file, which is made as the first pass in
// memory makes it, also when no line was removed.
void PutRemovedLines(const RunSettings& settings, DeletedLines& deleted, const std::vector<GatheredBytes*>& removed,
                     bool passRan) {
  if (!passRan || !settings.Has(ShowDeleted | SaveDeleted)) return;
  deleted.PutBytes(settings, nullptr, 0);
  const auto put = [&settings, &deleted](const char* bytes, std::size_t count) {
    deleted.PutBytes(settings, bytes, count);
  };
  for (GatheredBytes* bytes : removed) CopyGathered(settings, *bytes, put);
}

// One step of the processing that runs on the merged stream, with the
// removed lines it gathers.
struct StreamStep {
  ProcessingStep step;
  GatheredBytes removed;
  std::optional<StreamPass> pass;
};

// The sort of one input in runs, stage by stage: load the parts into runs,
// rejoin the range, then merge straight into the output, or merge through
// the passes and write the gathered result.
class RunsScript {
 public:
  RunsScript(const RunSettings& settings, OutputStream& stream, RunData& run, HeldInputs& inputs, const RunsPlan& plan,
             const SortTuning& tuning, DeletedLines& deleted, const RunsDialogue& dialogue);
  RunsScript(const RunsScript&) = delete;
  RunsScript& operator=(const RunsScript&) = delete;

  // Loads the input files in parts, each part with the steps that take
  // each line alone, sorted and written as a run; the lines outside the
  // range wait in files of their own. Then settles the range's bounds.
  RangeBounds LoadParts();
  // Lines set apart before or after the range that belong to it after all
  // join it, as they were loaded: before it, a range that starts at a
  // header line of a later file, with the keys positioned as the range's;
  // after it, a last bound that lapses, with the keys where loading put them.
  void RejoinRange();
  // What the processing stage does after the pattern deletion: it runs when
  // the range holds a line, its sort when it holds two and a line is left.
  // Reduces the runs to those the final merge reads.
  void StartProcessing(std::int32_t lastInForce);
  // Whether any step that needs the sorted order is asked for, the second
  // sort pass apart.
  bool StreamStepsAsked() const;
  // Whether the second sort pass sorts the merged lines again.
  bool SecondPassDue() const { return secondDue_; }
  // The key ranges of the runs merged on all threads, or the merge on one,
  // straight into the output file.
  int MergeStraight();
  // The merge through the passes that need the sorted order, into gathered
  // files, which are then written.
  int MergeThroughPasses();

 private:
  void AddPart(bool positionKeys);
  void PayOwed();
  void WriteMerged(bool gathered, bool parallel, bool emptyInside, std::vector<GatheredBytes>& ranges);
  int WriteGathered(GatheredBytes& result, GatheredBytes& text, std::uint64_t lines);

  const RunSettings& settings_;
  OutputStream& stream_;
  RunData& run_;
  HeldInputs& inputs_;
  const RunsDialogue& dialogue_;
  DeletedLines& deleted_;
  const RunSizes sizes_;
  const bool sorting_;
  const bool keeping_;
  const bool patternDeletion_;
  SortedRuns runs_;
  GatheredBytes patternRemoved_;
  // The lines the pattern deletion of the parts removes go to patternRemoved_
  // while the parts are loaded and the range is rejoined.
  PatternGathering gathering_{settings_, patternRemoved_};
  RemovalTarget partRemoval_{run_, deleted_, &gathering_};
  RangeParts rangeParts_{settings_, run_};
  RunFailure failure_{};
  bool stored_ = false;
  bool processing_ = false;
  const SortTuning& tuning_;
  // -I was asked for.
  const bool sweepAsked_;
  bool sweepAgain_ = false;
  bool secondDue_ = false;
  // Where the distribution decides between equal keys, the parts are its buckets.
  std::optional<DistributedParts> distributed_;
  bool sortRuns_ = false;
  bool blockApart_ = false;
  std::uint64_t outside_ = 0;
  LineCompare compare_;
};

RunsScript::RunsScript(const RunSettings& settings, OutputStream& stream, RunData& run, HeldInputs& inputs,
                       const RunsPlan& plan, const SortTuning& tuning, DeletedLines& deleted,
                       const RunsDialogue& dialogue)
    : settings_(settings),
      stream_(stream),
      run_(run),
      inputs_(inputs),
      dialogue_(dialogue),
      deleted_(deleted),
      sizes_(SizesForBudget(plan.budget, plan.averageLine)),
      sorting_(settings.Has(SortEnabled)),
      keeping_(settings.Has(ShowDeleted | SaveDeleted)),
      patternDeletion_(settings.Has(DeleteWithoutPattern | DeleteWithPattern)),
      runs_(settings, run, sizes_, tuning, sorting_ && settings.Has(NumericSort | NumericDeleteOther)),
      tuning_(tuning),
      sweepAsked_(settings.Has(IgnoreStringsSecond)) {
  if (keeping_ && patternDeletion_) StartGathering(settings_, &patternRemoved_, sizes_.writeBuffer);
  // The lines before and after the range wait in files of their own.
  if (!rangeParts_.Start(sizes_.writeBuffer)) TempFailed(settings_, RunFailure{false, errno});
  if (sorting_ && DistributedParts::Needed(settings, true)) {
    distributed_.emplace(settings, run, sizes_, tuning);
    const SortedRuns* ranks = settings.Has(NumericSort | NumericDeleteOther) ? &runs_ : nullptr;
    runs_.StageParts([this, ranks](RunFailure* failure) { return distributed_->Stage(failure, ranks); });
  }
}

// Under "+" a line owed its successor gets the first line of the part that
// comes next.
void RunsScript::PayOwed() { gathering_.PayOwed(run_.lines.first); }

void RunsScript::AddPart(bool positionKeys) {
  PayOwed();
  if (!runs_.AddPart(partRemoval_, sorting_, &failure_, positionKeys)) TempFailed(settings_, failure_);
}

RangeBounds RunsScript::LoadParts() {
  const PartLoad part{sizes_.partBytes, sizes_.maxPartBytes, sizes_.partLines, &stored_, [this] {
                        PayOwed();
                        rangeParts_.Split();
                        gathering_.SetAfterInPart(rangeParts_.AfterInPart());
                        if (!runs_.AddPart(partRemoval_, sorting_, &failure_)) TempFailed(settings_, failure_);
                        gathering_.SetAfterInPart(nullptr);
                      }};
  dialogue_.loadInputFiles([this, &part](InputFile& file) {
    const LoadOutcome outcome = LoadFileInParts(settings_, run_, inputs_, file, part);
    if (outcome == LoadOutcome::TooLong) OutOfMemory();
    return outcome;
  });
  ReportLoad(settings_, run_);
  // The empty lines set aside count as deleted beside the lines the pattern
  // deletion of the parts took.
  if (settings_.Has(DeleteEmpty | DeleteWithoutPattern | NumericDeleteOther)) {
    run_.counters.deletedCount += run_.counters.emptyLineCount;
    run_.counters.emptyLineCount = 0;
  }
  return rangeParts_.Settle();
}

void RunsScript::RejoinRange() {
  const auto rejoinPart = [this](bool positionKeys) { return [this, positionKeys] { AddPart(positionKeys); }; };
  if (rangeParts_.RangeSetApart() && !rangeParts_.RejoinBefore(sizes_.partBytes, rejoinPart(true))) OutOfMemory();
  // The last line handed back is owed the line behind the range.
  gathering_.PayOwed(rangeParts_.FirstAfter());
  if (rangeParts_.Lapsed() && !rangeParts_.RejoinAfter(sizes_.partBytes, rejoinPart(false))) OutOfMemory();
  // A line alone in the range stays only when no line joined it.
  if (!runs_.FinishParts(&failure_)) TempFailed(settings_, failure_);
  bool outOfMemory = false;
  if (distributed_.has_value() && !distributed_->WriteRuns(runs_, &failure_, &outOfMemory)) {
    if (outOfMemory) OutOfMemory();
    TempFailed(settings_, failure_);
  }
}

void RunsScript::StartProcessing(std::int32_t lastInForce) {
  processing_ = rangeParts_.RangeStored() > 0;
  if (processing_ && settings_.Has(ShowDeleted) && patternDeletion_)
    PutRemovedLines(settings_, deleted_, {&patternRemoved_}, true);
  outside_ = rangeParts_.OutsideLines();
  sortRuns_ = processing_ && rangeParts_.RangeStored() > 1 && FirstSortPassDue(settings_, run_.counters, lastInForce) &&
              (runs_.LinesSorted() || outside_ > 0);
  if (sortRuns_) {
    StartFirstPassCounter(settings_, run_.counters);
    AnnounceSortPass(settings_, SortPass::First);
    StartProgress(settings_, run_.counters, ProgressStep(run_.counters));
  } else if (processing_ && rangeParts_.RangeStored() == 1 && rangeParts_.LinesAfter() &&
             FirstSortPassDue(settings_, run_.counters, lastInForce)) {
    // A range of one line with lines behind it is sorted as well, which
    // leaves it as it is.
    AnnounceSortPass(settings_, SortPass::First);
  }
  // Behind lines before the range the numeric block has a place of its own.
  blockApart_ = NumericBlockApart(settings_, sortRuns_, rangeParts_.LinesBefore());
  if (settings_.Has(Verbose)) Print(MsgInRuns, Number(static_cast<long>(runs_.PartRuns())));
  sweepAgain_ = SecondPass::SweepsAgain(settings_, sweepAsked_, rangeParts_.RangeStored() > 0);
  secondDue_ =
      processing_ && rangeParts_.RangeStored() > 1 && (sweepAgain_ || settings_.HasKeyOrFilter(PatternKeySecond));
  compare_ = sortRuns_ ? runs_.MergeOrder() : LineCompare{};
  if (!runs_.ReduceToFanIn(compare_, &failure_)) TempFailed(settings_, failure_);
}

bool RunsScript::StreamStepsAsked() const {
  bool asked = false;
  for (const ProcessingStep step : ProcessingOrder) {
    if (step > ProcessingStep::FirstSort && step != ProcessingStep::SecondSort)
      asked = asked || StepAsked(settings_, step);
  }
  return asked;
}

int RunsScript::MergeStraight() {
  // The key ranges of the runs are merged on all threads into files of
  // their own, written one after the other; a single range goes from the
  // merge straight into the output file.
  // Where the output is appended to, the ranges are gathered first.
  // Empty lines behind the numeric block are written into the merged
  // stream, which goes to the output on one thread.
  const bool emptyInside = blockApart_ && run_.counters.emptyLineCount > 0;
  const bool parallel = runs_.HasRanges() && !emptyInside;
  std::vector<GatheredBytes> ranges;
  const bool gathered = parallel && OutputAppends(settings_) && runs_.MergeInParallel(&ranges, compare_, &failure_);
  if (!gathered && failure_.error != 0) TempFailed(settings_, failure_);
  std::vector<GatheredBytes*> held;
  held.reserve(ranges.size() + 1);
  for (GatheredBytes& keyRange : ranges) held.push_back(&keyRange);
  if (keeping_ && patternDeletion_) held.push_back(&patternRemoved_);
  FinishGathered(settings_, held);
  if (!settings_.Has(ShowDeleted))
    PutRemovedLines(settings_, deleted_, {&patternRemoved_}, processing_ && patternDeletion_);
  EndProcessing(settings_, run_, deleted_, processing_, [] {});
  const bool hasLines = runs_.LinesWritten() + outside_ > 0;
  ReportCharacters(settings_, run_.counters, hasLines);
  return dialogue_.writeOutputFile(hasLines, [&] {
    WriteOpenOutputFileWith(settings_, stream_, run_.names, [&] {
      rangeParts_.WriteBefore(stream_);
      if (!emptyInside) WriteLineEnds(settings_, stream_, run_.counters.emptyLineCount);
      WriteMerged(gathered, parallel, emptyInside, ranges);
      rangeParts_.WriteAfter(stream_);
      if (settings_.Has(Verbose)) PrintRangeReport(run_.figures);
    });
  });
}

void RunsScript::WriteMerged(bool gathered, bool parallel, bool emptyInside, std::vector<GatheredBytes>& ranges) {
  int fd = -1;
  std::uint64_t at = 0;
  if (!gathered && parallel && LendOutputFile(stream_, &fd, &at)) {
    std::uint64_t written = 0;
    if (!runs_.MergeInParallelTo(fd, at, compare_, &written, &failure_)) {
      // A failed write of the output is reported as the close finds it.
      FailOutput(stream_);
      if (!failure_.output) TempFailed(settings_, failure_);
      return;
    }
    ReturnOutputFile(stream_, written);
    AdvanceProgress(run_.counters, static_cast<std::int64_t>(runs_.LinesWritten()));
    return;
  }
  if (gathered) {
    AdvanceProgress(run_.counters, static_cast<std::int64_t>(runs_.LinesWritten()));
    for (GatheredBytes& keyRange : ranges) OutputGathered(settings_, stream_, keyRange);
    return;
  }
  if (emptyInside) {
    EmptyLinesBehindBlock out(settings_, stream_, run_.counters);
    ProgressLines progress(out, run_.counters);
    if (!runs_.MergeInto(progress, compare_, &failure_)) TempFailed(settings_, failure_);
    progress.Flush();
    out.Finish();
    return;
  }
  StreamLines out(settings_, stream_);
  ProgressLines progress(out, run_.counters);
  if (!runs_.MergeInto(progress, compare_, &failure_)) TempFailed(settings_, failure_);
  progress.Flush();
}

int RunsScript::MergeThroughPasses() {
  const std::size_t buffer = sizes_.writeBuffer;
  const bool moving = StepAsked(settings_, ProcessingStep::PatternMove);
  const bool duplicates = StepAsked(settings_, ProcessingStep::RepeatDeletion);
  // With the numeric block apart, result takes the block and text the
  // text lines.
  GatheredBytes result;
  GatheredBytes text;
  GatheredBytes side;
  StartGathering(settings_, &result, buffer);
  if (moving) StartGathering(settings_, &side, buffer);
  if (blockApart_) StartGathering(settings_, &text, buffer);
  // Lines that hold a CR or LF of their own cannot be told apart by their
  // line ends: backward, the result is read by the lengths of its lines.
  const bool endsInTexts =
      settings_.Has(ReplaceChar) && (settings_.replacementChar == '\r' || settings_.replacementChar == '\n');
  if (!settings_.Has(Ascending) && endsInTexts) {
    if (!result.KeepLineLengths(buffer) || (blockApart_ && !text.KeepLineLengths(buffer)))
      TempFailed(settings_, RunFailure{false, errno});
  }
  OutputLines resultLines(result);
  OutputLines textLines(text);
  OutputLines sideLines(side);
  BlockApart apart(resultLines, textLines);
  // The passes in the order of the processing: each hands the lines it
  // keeps, with their ranks, to the next, so the chain is built from its end.
  // The second sort pass takes the lines of the passes before it and hands
  // its merged runs to those behind it.
  const bool numeric = settings_.Has(NumericSort | NumericDeleteOther);
  const bool ranked = sorting_ && numeric;
  LineSink* head = blockApart_ ? static_cast<LineSink*>(&apart) : &resultLines;
  LineSink* behindSecond = head;
  std::optional<SecondPass> second;
  std::size_t stepsBehind = 0;
  std::vector<std::unique_ptr<StreamStep>> steps;
  for (auto at = std::rbegin(ProcessingOrder); *at > ProcessingStep::FirstSort; ++at) {
    if (*at == ProcessingStep::SecondSort) {
      if (secondDue_) {
        behindSecond = head;
        stepsBehind = steps.size();
        second.emplace(settings_, run_, sizes_, tuning_, deleted_, sweepAgain_);
        head = &*second;
      }
      continue;
    }
    if (!StepAsked(settings_, *at)) continue;
    auto& step = *steps.insert(steps.begin(), std::make_unique<StreamStep>());
    step->step = *at;
    if (keeping_) StartGathering(settings_, &step->removed, buffer);
    step->pass.emplace(settings_, run_.counters, PassOf(*at), *head, step->removed, &sideLines, ranked);
    head = &*step->pass;
  }
  // Where equal keys may belong to different texts, the identical lines
  // among them are brought together before the repeat pass, as in memory;
  // in numeric order among equal numbers and among the text lines' keys.
  std::optional<RepeatGathering> gathering;
  if (duplicates && sortRuns_ && !settings_.Has(KeyDuplicates) && (numeric || TiesMayDifferInText(settings_))) {
    const std::size_t memory = sizes_.partBytes / GatheringShare;
    if (numeric) {
      gathering.emplace(settings_, run_.figures, *head, memory, sizes_.fanIn, sizes_.readBuffer, NumericRunTie, true);
    } else {
      gathering.emplace(settings_, run_.figures, *head, memory, sizes_.fanIn, sizes_.readBuffer);
    }
    head = &*gathering;
  }
  ProgressLines progress(*head, run_.counters);
  if (!runs_.MergeInto(progress, compare_, &failure_)) TempFailed(settings_, failure_);
  progress.Flush();
  if (gathering.has_value() && !gathering->Finish(&failure_)) TempFailed(settings_, failure_);
  const std::size_t stepsBefore = steps.size() - stepsBehind;
  for (std::size_t i = 0; i < stepsBefore; ++i) steps[i]->pass->Finish(rangeParts_.FirstAfter());
  std::vector<GatheredBytes*> removed;
  if (patternDeletion_ && !settings_.Has(ShowDeleted)) removed.push_back(&patternRemoved_);
  for (auto& step : steps) removed.push_back(&step->removed);
  // The passes run only on lines left by the sort, which -B may leave none.
  const bool passesRan = StreamStepsAsked() && runs_.LinesWritten() + outside_ > 0;
  // Only the passes before the second sort remove lines: on the console
  // they come before it starts, as in memory.
  const bool shownFirst = second.has_value() && keeping_ && settings_.Has(ShowDeleted);
  if (shownFirst) {
    FinishGathered(settings_, removed);
    PutRemovedLines(settings_, deleted_, removed, processing_ && (patternDeletion_ || passesRan));
  }
  if (second.has_value()) second->SortInto(*behindSecond);
  for (std::size_t i = stepsBefore; i < steps.size(); ++i) steps[i]->pass->Finish(rangeParts_.FirstAfter());
  std::vector<GatheredBytes*> held{&result};
  if (blockApart_) held.push_back(&text);
  if (moving) held.push_back(&side);
  if (keeping_) held.insert(held.end(), removed.begin(), removed.end());
  FinishGathered(settings_, held);
  if (keeping_ && !shownFirst)
    PutRemovedLines(settings_, deleted_, removed, processing_ && (patternDeletion_ || passesRan));
  EndProcessing(settings_, run_, deleted_, processing_, [this, &side] {
    WriteSideFileWith(settings_, stream_, run_, [this, &side] { OutputGathered(settings_, stream_, side); });
  });
  return WriteGathered(result, text, resultLines.Count() + textLines.Count());
}

// Writes the gathered result, with the numeric block apart or not, forward
// or backward, between the lines before and after the range.
int RunsScript::WriteGathered(GatheredBytes& result, GatheredBytes& text, std::uint64_t lines) {
  const bool hasLines = lines + outside_ > 0;
  ReportCharacters(settings_, run_.counters, hasLines);
  return dialogue_.writeOutputFile(hasLines, [&] {
    WriteOpenOutputFileWith(settings_, stream_, run_.names, [&] {
      rangeParts_.WriteBefore(stream_);
      if (blockApart_ && settings_.Has(Ascending)) {
        OutputGathered(settings_, stream_, result);
        WriteLineEnds(settings_, stream_, run_.counters.emptyLineCount);
        OutputGathered(settings_, stream_, text);
      } else if (blockApart_) {
        OutputGatheredBackward(settings_, stream_, result);
        OutputGatheredBackward(settings_, stream_, text);
        WriteLineEnds(settings_, stream_, run_.counters.emptyLineCount);
      } else if (settings_.Has(Ascending)) {
        WriteLineEnds(settings_, stream_, run_.counters.emptyLineCount);
        OutputGathered(settings_, stream_, result);
      } else {
        OutputGatheredBackward(settings_, stream_, result);
        WriteLineEnds(settings_, stream_, run_.counters.emptyLineCount);
      }
      rangeParts_.WriteAfter(stream_);
      if (settings_.Has(Verbose)) PrintRangeReport(run_.figures);
    });
  });
}

}  // namespace

RunsOutcome SortInRuns(const RunSettings& settings, OutputStream& stream, RunData& run, HeldInputs& inputs,
                       const RunsPlan& plan, const SortTuning& tuning, DeletedLines& deleted,
                       const RunsDialogue& dialogue) {
#if defined(__GLIBC__)
  // Every part takes and frees the same large blocks: each goes back to the
  // system when it is freed, instead of raising the allocator's threshold
  // and staying in its heap, so the parts do not pile up in memory.
  mallopt(M_MMAP_THRESHOLD, MmapThreshold);
  // The threads that encode the runs allocate small blocks only (large
  // ones are mapped): they share few heaps, each of which reserves a large
  // stretch of address space, so a limited address space holds the budget.
  mallopt(M_ARENA_MAX, RunsArenas);
#endif
  RunsScript script(settings, stream, run, inputs, plan, tuning, deleted, dialogue);
  const RangeBounds bounds = script.LoadParts();
  if (bounds.startsBehindLines) return RunsOutcome{true, 0};
  script.RejoinRange();
  script.StartProcessing(bounds.lastInForce);
  if (settings.Has(Ascending) && !script.StreamStepsAsked() && !script.SecondPassDue())
    return RunsOutcome{false, script.MergeStraight()};
  return RunsOutcome{false, script.MergeThroughPasses()};
}
