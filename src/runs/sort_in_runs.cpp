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
bool TiesMayDifferInText() {
  const bool limited = !HasFlag(WholeLineKey) && LimitedLength(Settings) <= MaxLineLength;
  return limited || Settings.sortColumn != 0 || FieldKeys(Settings) || HasKeyOrFilterFlag(PatternKeyFirst) ||
         HasFlag(IgnoreStringsFirst | FixedRecords | IgnoreCase) ||
         (HasKeyOrFilterFlag(LexicalOrder) && Settings.collation != nullptr && Settings.collation->InUse());
}

// The removed lines of the passes in the order the passes ran: on the
// console, or in the deleted-lines file, which is made as the first pass in
// memory makes it, also when no line was removed.
void PutRemovedLines(DeletedLines& deleted, const std::vector<GatheredBytes*>& removed, bool passRan) {
  if (!passRan || !HasFlag(ShowDeleted | SaveDeleted)) return;
  deleted.PutBytes(Settings, nullptr, 0);
  const auto put = [&deleted](const char* bytes, std::size_t count) { deleted.PutBytes(Settings, bytes, count); };
  for (GatheredBytes* bytes : removed) CopyGathered(*bytes, put);
}

void StartGathering(GatheredBytes* bytes, std::size_t bufferSize) {
  if (!bytes->Start(bufferSize)) TempFailed(RunFailure{false, errno});
}

// Every temporary result is written whole before the first file of the
// result is opened: one that cannot take its last bytes ends the run while
// every target is as it was.
void FinishGathered(const std::vector<GatheredBytes*>& all) {
  for (GatheredBytes* bytes : all) {
    if (!bytes->Finish()) TempFailed(RunFailure{true, bytes->Error()});
  }
}

using MergeCompare = int (*)(const LineNode*, const LineNode*);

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
  RunsScript(const RunsPlan& plan, const SortTuning& tuning, DeletedLines& deleted, const RunsDialogue& dialogue);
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
  static bool StreamStepsAsked();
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
  PatternGathering gathering_{patternRemoved_};
  RemovalTarget partRemoval_{deleted_, &gathering_};
  RangeParts rangeParts_;
  RunFailure failure_{};
  bool stored_ = false;
  bool processing_ = false;
  bool sortRuns_ = false;
  bool blockApart_ = false;
  std::uint64_t outside_ = 0;
  MergeCompare compare_ = nullptr;
  const SortTuning& tuning_;
  // -I was asked for.
  const bool sweepAsked_;
  bool sweepAgain_ = false;
  bool secondDue_ = false;
  // Where the distribution decides between equal keys, the parts are its buckets.
  std::optional<DistributedParts> distributed_;
};

RunsScript::RunsScript(const RunsPlan& plan, const SortTuning& tuning, DeletedLines& deleted,
                       const RunsDialogue& dialogue)
    : dialogue_(dialogue),
      deleted_(deleted),
      sizes_(SizesForBudget(plan.budget, plan.averageLine)),
      sorting_(HasFlag(SortEnabled)),
      keeping_(HasFlag(ShowDeleted | SaveDeleted)),
      patternDeletion_(HasFlag(DeleteWithoutPattern | DeleteWithPattern)),
      runs_(sizes_, tuning, sorting_ && HasFlag(NumericSort | NumericDeleteOther)),
      tuning_(tuning),
      sweepAsked_(HasFlag(IgnoreStringsSecond)) {
  if (keeping_ && patternDeletion_) StartGathering(&patternRemoved_, sizes_.writeBuffer);
  // The lines before and after the range wait in files of their own.
  if (!rangeParts_.Start(sizes_.writeBuffer)) TempFailed(RunFailure{false, errno});
  if (sorting_ && DistributedParts::Needed(true)) {
    distributed_.emplace(sizes_, tuning);
    const SortedRuns* ranks = HasFlag(NumericSort | NumericDeleteOther) ? &runs_ : nullptr;
    runs_.StageParts([this, ranks](RunFailure* failure) { return distributed_->Stage(failure, ranks); });
  }
}

// Under "+" a line owed its successor gets the first line of the part that
// comes next.
void RunsScript::PayOwed() { gathering_.PayOwed(Lines.first); }

void RunsScript::AddPart(bool positionKeys) {
  PayOwed();
  if (!runs_.AddPart(partRemoval_, sorting_, &failure_, positionKeys)) TempFailed(failure_);
}

RangeBounds RunsScript::LoadParts() {
  const PartLoad part{sizes_.partBytes, sizes_.maxPartBytes, sizes_.partLines, &stored_, [this] {
                        PayOwed();
                        rangeParts_.Split();
                        gathering_.SetAfterInPart(rangeParts_.AfterInPart());
                        if (!runs_.AddPart(partRemoval_, sorting_, &failure_)) TempFailed(failure_);
                        gathering_.SetAfterInPart(nullptr);
                      }};
  dialogue_.loadInputFiles([&part](InputFile& file) {
    const LoadOutcome outcome = LoadFileInParts(Settings, file, part);
    if (outcome == LoadOutcome::TooLong) OutOfMemory();
    return outcome;
  });
  ReportLoad(Settings);
  // The empty lines set aside count as deleted beside the lines the pattern
  // deletion of the parts took.
  if (HasFlag(DeleteEmpty | DeleteWithoutPattern | NumericDeleteOther)) {
    Counters.deletedCount += Counters.emptyLineCount;
    Counters.emptyLineCount = 0;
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
  if (!runs_.FinishParts(&failure_)) TempFailed(failure_);
  bool outOfMemory = false;
  if (distributed_.has_value() && !distributed_->WriteRuns(runs_, &failure_, &outOfMemory)) {
    if (outOfMemory) OutOfMemory();
    TempFailed(failure_);
  }
}

void RunsScript::StartProcessing(std::int32_t lastInForce) {
  processing_ = rangeParts_.RangeStored() > 0;
  if (processing_ && HasFlag(ShowDeleted) && patternDeletion_) PutRemovedLines(deleted_, {&patternRemoved_}, true);
  outside_ = rangeParts_.OutsideLines();
  sortRuns_ = processing_ && rangeParts_.RangeStored() > 1 && FirstSortPassDue(Settings, lastInForce) &&
              (runs_.LinesSorted() || outside_ > 0);
  if (sortRuns_) {
    StartFirstPassCounter(Settings);
    AnnounceSortPass(Settings, SortPass::First);
    StartProgress(Settings, ProgressStep());
  } else if (processing_ && rangeParts_.RangeStored() == 1 && rangeParts_.LinesAfter() &&
             FirstSortPassDue(Settings, lastInForce)) {
    // A range of one line with lines behind it is sorted as well, which
    // leaves it as it is.
    AnnounceSortPass(Settings, SortPass::First);
  }
  // Behind lines before the range the numeric block has a place of its own.
  blockApart_ = NumericBlockApart(sortRuns_, rangeParts_.LinesBefore());
  if (HasFlag(Verbose)) Print(MsgInRuns, Number(static_cast<long>(runs_.PartRuns())));
  sweepAgain_ = SecondPass::SweepsAgain(sweepAsked_, rangeParts_.RangeStored() > 0);
  secondDue_ = processing_ && rangeParts_.RangeStored() > 1 && (sweepAgain_ || HasKeyOrFilterFlag(PatternKeySecond));
  compare_ = sortRuns_ ? runs_.MergeOrder() : nullptr;
  if (!runs_.ReduceToFanIn(compare_, &failure_)) TempFailed(failure_);
}

bool RunsScript::StreamStepsAsked() {
  bool asked = false;
  for (const ProcessingStep step : ProcessingOrder) {
    if (step > ProcessingStep::FirstSort && step != ProcessingStep::SecondSort)
      asked = asked || StepAsked(Settings, step);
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
  const bool emptyInside = blockApart_ && Counters.emptyLineCount > 0;
  const bool parallel = runs_.HasRanges() && !emptyInside;
  std::vector<GatheredBytes> ranges;
  const bool gathered = parallel && OutputAppends(Settings) && runs_.MergeInParallel(&ranges, compare_, &failure_);
  if (!gathered && failure_.error != 0) TempFailed(failure_);
  std::vector<GatheredBytes*> held;
  for (GatheredBytes& keyRange : ranges) held.push_back(&keyRange);
  if (keeping_ && patternDeletion_) held.push_back(&patternRemoved_);
  FinishGathered(held);
  if (!HasFlag(ShowDeleted)) PutRemovedLines(deleted_, {&patternRemoved_}, processing_ && patternDeletion_);
  EndProcessing(Settings, deleted_, processing_, [] {});
  const bool hasLines = runs_.LinesWritten() + outside_ > 0;
  ReportCharacters(Settings, hasLines);
  return dialogue_.writeOutputFile(hasLines, [&] {
    WriteOpenOutputFileWith(Settings, [&] {
      rangeParts_.WriteBefore();
      if (!emptyInside) WriteLineEnds(Settings, Counters.emptyLineCount);
      WriteMerged(gathered, parallel, emptyInside, ranges);
      rangeParts_.WriteAfter();
      if (HasFlag(Verbose)) PrintRangeReport();
    });
  });
}

void RunsScript::WriteMerged(bool gathered, bool parallel, bool emptyInside, std::vector<GatheredBytes>& ranges) {
  int fd = -1;
  std::uint64_t at = 0;
  if (!gathered && parallel && LendOutputFile(&fd, &at)) {
    std::uint64_t written = 0;
    if (!runs_.MergeInParallelTo(fd, at, compare_, &written, &failure_)) {
      // A failed write of the output is reported as the close finds it.
      FailOutput();
      if (!failure_.output) TempFailed(failure_);
      return;
    }
    ReturnOutputFile(written);
    AdvanceProgress(static_cast<std::int64_t>(runs_.LinesWritten()));
    return;
  }
  if (gathered) {
    AdvanceProgress(static_cast<std::int64_t>(runs_.LinesWritten()));
    for (GatheredBytes& keyRange : ranges) OutputGathered(keyRange);
    return;
  }
  if (emptyInside) {
    EmptyLinesBehindBlock out;
    ProgressLines progress(out);
    if (!runs_.MergeInto(progress, compare_, &failure_)) TempFailed(failure_);
    progress.Flush();
    out.Finish();
    return;
  }
  StreamLines out;
  ProgressLines progress(out);
  if (!runs_.MergeInto(progress, compare_, &failure_)) TempFailed(failure_);
  progress.Flush();
}

int RunsScript::MergeThroughPasses() {
  const std::size_t buffer = sizes_.writeBuffer;
  const bool moving = StepAsked(Settings, ProcessingStep::PatternMove);
  const bool duplicates = StepAsked(Settings, ProcessingStep::RepeatDeletion);
  // With the numeric block apart, result takes the block and text the
  // text lines.
  GatheredBytes result;
  GatheredBytes text;
  GatheredBytes side;
  StartGathering(&result, buffer);
  if (moving) StartGathering(&side, buffer);
  if (blockApart_) StartGathering(&text, buffer);
  // Lines that hold a CR or LF of their own cannot be told apart by their
  // line ends: backward, the result is read by the lengths of its lines.
  const bool endsInTexts =
      HasFlag(ReplaceChar) && (Settings.replacementChar == '\r' || Settings.replacementChar == '\n');
  if (!HasFlag(Ascending) && endsInTexts) {
    if (!result.KeepLineLengths(buffer) || (blockApart_ && !text.KeepLineLengths(buffer)))
      TempFailed(RunFailure{false, errno});
  }
  OutputLines resultLines(result);
  OutputLines textLines(text);
  OutputLines sideLines(side);
  BlockApart apart(resultLines, textLines);
  // The passes in the order of the processing: each hands the lines it
  // keeps, with their ranks, to the next, so the chain is built from its end.
  // The second sort pass takes the lines of the passes before it and hands
  // its merged runs to those behind it.
  const bool numeric = HasFlag(NumericSort | NumericDeleteOther);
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
        second.emplace(sizes_, tuning_, deleted_, sweepAgain_);
        head = &*second;
      }
      continue;
    }
    if (!StepAsked(Settings, *at)) continue;
    auto& step = *steps.insert(steps.begin(), std::make_unique<StreamStep>());
    step->step = *at;
    if (keeping_) StartGathering(&step->removed, buffer);
    step->pass.emplace(PassOf(*at), *head, step->removed, &sideLines, ranked);
    head = &*step->pass;
  }
  // Where equal keys may belong to different texts, the identical lines
  // among them are brought together before the repeat pass, as in memory;
  // in numeric order among equal numbers and among the text lines' keys.
  std::optional<RepeatGathering> gathering;
  if (duplicates && sortRuns_ && !HasFlag(KeyDuplicates) && (numeric || TiesMayDifferInText())) {
    const std::size_t memory = sizes_.partBytes / GatheringShare;
    if (numeric) {
      gathering.emplace(*head, memory, sizes_.fanIn, sizes_.readBuffer, NumericRunTie, true);
    } else {
      gathering.emplace(*head, memory, sizes_.fanIn, sizes_.readBuffer);
    }
    head = &*gathering;
  }
  ProgressLines progress(*head);
  if (!runs_.MergeInto(progress, compare_, &failure_)) TempFailed(failure_);
  progress.Flush();
  if (gathering.has_value() && !gathering->Finish(&failure_)) TempFailed(failure_);
  const std::size_t stepsBefore = steps.size() - stepsBehind;
  for (std::size_t i = 0; i < stepsBefore; ++i) steps[i]->pass->Finish(rangeParts_.FirstAfter());
  std::vector<GatheredBytes*> removed;
  if (patternDeletion_ && !HasFlag(ShowDeleted)) removed.push_back(&patternRemoved_);
  for (auto& step : steps) removed.push_back(&step->removed);
  std::vector<GatheredBytes*> held{&result};
  if (blockApart_) held.push_back(&text);
  if (moving) held.push_back(&side);
  if (keeping_) held.insert(held.end(), removed.begin(), removed.end());
  FinishGathered(held);
  // The passes run only on lines left by the sort, which -B may leave none.
  const bool passesRan = StreamStepsAsked() && runs_.LinesWritten() + outside_ > 0;
  // Only the passes before the second sort remove lines: they are shown
  // before it starts.
  if (keeping_) PutRemovedLines(deleted_, removed, processing_ && (patternDeletion_ || passesRan));
  if (second.has_value()) second->SortInto(*behindSecond);
  for (std::size_t i = stepsBefore; i < steps.size(); ++i) steps[i]->pass->Finish(rangeParts_.FirstAfter());
  EndProcessing(Settings, deleted_, processing_,
                [&side] { WriteSideFileWith(Settings, [&side] { OutputGathered(side); }); });
  return WriteGathered(result, text, resultLines.Count() + textLines.Count());
}

// Writes the gathered result, with the numeric block apart or not, forward
// or backward, between the lines before and after the range.
int RunsScript::WriteGathered(GatheredBytes& result, GatheredBytes& text, std::uint64_t lines) {
  const bool hasLines = lines + outside_ > 0;
  ReportCharacters(Settings, hasLines);
  return dialogue_.writeOutputFile(hasLines, [&] {
    WriteOpenOutputFileWith(Settings, [&] {
      rangeParts_.WriteBefore();
      if (blockApart_ && HasFlag(Ascending)) {
        OutputGathered(result);
        WriteLineEnds(Settings, Counters.emptyLineCount);
        OutputGathered(text);
      } else if (blockApart_) {
        OutputGatheredBackward(result);
        OutputGatheredBackward(text);
        WriteLineEnds(Settings, Counters.emptyLineCount);
      } else if (HasFlag(Ascending)) {
        WriteLineEnds(Settings, Counters.emptyLineCount);
        OutputGathered(result);
      } else {
        OutputGatheredBackward(result);
        WriteLineEnds(Settings, Counters.emptyLineCount);
      }
      rangeParts_.WriteAfter();
      if (HasFlag(Verbose)) PrintRangeReport();
    });
  });
}

}  // namespace

RunsOutcome SortInRuns(const RunsPlan& plan, const SortTuning& tuning, DeletedLines& deleted,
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
  // Parts are sorted and merged with the tie-break column of the whole.
  SetTieColumn(Settings);
  RunsScript script(plan, tuning, deleted, dialogue);
  const RangeBounds bounds = script.LoadParts();
  if (bounds.startsBehindLines) return RunsOutcome{true, 0};
  script.RejoinRange();
  script.StartProcessing(bounds.lastInForce);
  if (HasFlag(Ascending) && !RunsScript::StreamStepsAsked() && !script.SecondPassDue())
    return RunsOutcome{false, script.MergeStraight()};
  return RunsOutcome{false, script.MergeThroughPasses()};
}
