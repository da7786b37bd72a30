/*
 * Sorts a stream of merged lines once more within a memory budget. Take copies lines into the
 * run's list until a part is full, AddPart turns that list into a run and empties it, and SortInto
 * closes the last part through Finish before it merges the runs into the next sink.
 */
#include "runs/second_pass.h"

#include <cstring>

#include "core/console.h"
#include "core/line_store.h"
#include "core/messages.h"
#include "core/settings.h"
#include "core/terminate.h"
#include "edit/processing.h"
#include "runs/gathered_output.h"
#include "sort/line_key.h"
#include "sort/sort_progress.h"
#include "sort/sort_range.h"

SecondPass::SecondPass(const RunSettings& settings, RunData& run, const RunSizes& sizes, const SortTuning& tuning,
                       DeletedLines& deleted, bool sweep)
    : settings_(settings),
      run_(run),
      sizes_(sizes),
      deleted_(deleted),
      sweep_(sweep),
      runs_(settings, run, sizes, tuning, settings.Has(NumericSort | NumericDeleteOther)) {
  // The second pass sorts whatever the first did.
  if (DistributedParts::Needed(settings, true)) {
    // The callback captures this and ranks points at runs_, so the object has to stay at its
    // address once built.
    distributed_.emplace(settings, run, sizes, tuning);
    const SortedRuns* ranks = settings.Has(NumericSort | NumericDeleteOther) ? &runs_ : nullptr;
    runs_.StageParts([this, ranks](RunFailure* failure) { return distributed_->Stage(failure, ranks); });
  }
}

void SecondPass::Take(const LineNode* line) {
  // Take returns nothing to the merge that feeds it, so lines after a failure are dropped here and
  // Finish reports it.
  if (failed_) return;
  // The text is copied into the store and its key set as loading and the
  // first positioning set it: the lines handed on may carry their texts
  // alone.
  const std::size_t textLength = TextLength(settings_, line);
  char* text = AllocateBytes(run_.store, textLength + 1);
  LineNode* node = text != nullptr ? AllocateNode(run_.store) : nullptr;
  if (node != nullptr) {
    std::memcpy(text, line->text, textLength);
    text[textLength] = '\0';
    node->text = text;
    node->key = text;
  }
  if (node == nullptr || !SetKeyAgain(settings_, run_.figures, run_.store, node)) {
    failed_ = true;
    outOfMemory_ = true;
    return;
  }
  AppendNode(run_.lines, node);
  ++lines_;
  ++partLines_;
  // A text of 9 bytes counts 10 with its zero, or 20 when its key lies outside the text. The limit
  // is tested after the line is stored, so a part passes it by its last line at most.
  partBytes_ += textLength + 1;
  // A sort copy takes about as much again.
  if (node->key < node->text || node->key > node->text + textLength) partBytes_ += textLength + 1;
  // A part is held alone, without a part read ahead beside it.
  if (partBytes_ + partLines_ * StoreCostPerLine >= HeldAlone(sizes_) && !AddPart()) failed_ = true;
}

bool SecondPass::AddPart() {
  partBytes_ = 0;
  partLines_ = 0;
  // The list is empty when Finish follows a Take that just closed a part, or when no line came.
  if (run_.lines.first == nullptr) return true;
  // The keys move on from where the first pass left them.
  if (settings_.HasKeyOrFilter(PatternKeySecond)) PositionKeys(settings_, run_.lines, AfterPattern);
  if (sweep_) PositionKeys(settings_, run_.lines, SkipIgnoreStrings);
  const bool added = runs_.AddPart(RemovalTarget{run_, deleted_}, true, &failure_, false, false);
  ReleaseLines(run_);
  return added;
}

// Each step runs only if those before it succeeded. When Take ran out of memory, failure_ says
// nothing of it, so callers test outOfMemory first.
bool SecondPass::Finish(RunFailure* failure, bool* outOfMemory) {
  if (!failed_ && !AddPart()) failed_ = true;
  if (!failed_ && !runs_.FinishParts(&failure_)) failed_ = true;
  if (!failed_ && distributed_.has_value() && !distributed_->WriteRuns(runs_, &failure_, &outOfMemory_)) failed_ = true;
  *outOfMemory = outOfMemory_;
  *failure = failure_;
  return !failed_;
}

bool SecondPass::MergeInto(LineSink& sink, RunFailure* failure) {
  return runs_.MergeInto(sink, runs_.MergeOrder(), failure);
}

// With both options and a stored line, a list of one string has no next and is swept again; a list
// of two is not.
bool SecondPass::SweepsAgain(const RunSettings& settings, bool asked, bool stored) {
  const IgnoreString* list = settings.ignoreList;
  const bool sweptOnce = settings.Has(IgnoreStringsFirst) && stored && list != nullptr && list->next != nullptr;
  return asked && !sweptOnce;
}

void SecondPass::SortInto(LineSink& behind) {
  RunFailure failure{};
  bool outOfMemory = false;
  if (!Finish(&failure, &outOfMemory)) {
    if (outOfMemory) {
      Print(MsgOutOfMemory);
      Print(MsgEndProgram);
      Terminate(ExitError);
    }
    TempFailed(settings_, failure);
  }
  if (lines_ == 0) return;
  run_.counters.fileLineCount = run_.counters.deletedCount;
  Print(MsgSetPointers);
  AnnounceSortPass(settings_, SortPass::Second);
  StartProgress(settings_, run_.counters, ProgressStep(run_.counters));
  ProgressLines progress(behind, run_.counters);
  // A failed merge ends the program, so Flush follows only a complete one.
  if (!MergeInto(progress, &failure)) TempFailed(settings_, failure);
  progress.Flush();
}
