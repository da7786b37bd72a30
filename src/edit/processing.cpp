/*
 * Decides which steps of the processing stage run and prints the reports around them, so that both
 * kinds of sort share one set of rules. The functions keep no state of their own: they work on the
 * run's counters and figures, so call order matters. ReportLoad must correct the line count before
 * SettleRangeBounds, ProgressStep and FirstSortPassDue read it, and the bound SettleRangeBounds
 * returns is what FirstSortPassDue expects.
 */
#include "edit/processing.h"

#include "core/console.h"
#include "core/line_store.h"
#include "core/settings.h"
#include "edit/char_replace.h"

namespace {

constexpr char MsgHeadersSkipped[] = "Es wurden %ld Zeilen ignoriert.\n";
constexpr char MsgJoinedTotal[] = "Die Datei enth\x84lt jetzt insgesamt %ld Zeilen.\n";
constexpr char MsgByteOrder[] = "Die Zeilen wurden nach ASCII-Werten (nicht lexigraphisch) sortiert.\n";
constexpr char MsgReversed[] = "Die Reihenfolge der Zeilen wurde umgekehrt.\n";
constexpr char MsgNotSorted[] = "Die Datei wurde nicht sortiert.\n";

// Progress is shown about this many times per sort pass.
constexpr std::int32_t ProgressParts = 25;
constexpr std::int32_t ProgressMinimum = 1000;

}  // namespace

bool StepAsked(const RunSettings& settings, ProcessingStep step) {
  switch (step) {
    case ProcessingStep::PatternDeletion:
      return settings.Has(DeleteWithoutPattern | DeleteWithPattern);
    case ProcessingStep::CharacterStep:
      return settings.Has(RemoveChar | ReplaceChar);
    case ProcessingStep::FirstSort:
      return settings.Has(SortEnabled);
    case ProcessingStep::RepeatDeletion:
      return settings.Has(DeleteDuplicates);
    case ProcessingStep::LengthDeletion:
      return settings.HasKeyOrFilter(MinLengthFilter | MaxLengthFilter);
    case ProcessingStep::ContainedDeletion:
      return settings.Has(DeleteContained);
    case ProcessingStep::SecondSort:
      return settings.Has(IgnoreStringsSecond) || settings.HasKeyOrFilter(PatternKeySecond);
    case ProcessingStep::PatternMove:
      return settings.Has(WriteWithoutPattern | WriteWithPattern);
  }
  // Reached only by a value outside the enumerators; a new step needs its own case above, or it is
  // silently never asked for.
  return false;
}

void RunLineStep(const RunSettings& settings, const RemovalTarget& removal, ProcessingStep step,
                 const SortOrder& order) {
  LineList& lines = removal.run.lines;
  // The range is worked out afresh for each step, because a deletion may have taken out the lines
  // at its ends.
  if (step == ProcessingStep::PatternDeletion)
    RunDeletionPass(settings, removal, PatternDeletion, ProcessingRange(lines), order);
  if (step == ProcessingStep::CharacterStep && lines.first != nullptr)
    ReplaceCharacters(settings, removal.run, ProcessingRange(lines));
}

PassKind PassOf(ProcessingStep step) {
  switch (step) {
    case ProcessingStep::RepeatDeletion:
      return DuplicateDeletion;
    case ProcessingStep::LengthDeletion:
      return LengthDeletion;
    case ProcessingStep::ContainedDeletion:
      return ContainedDeletion;
    case ProcessingStep::PatternMove:
      return PatternMove;
    // The character step and both sorts land here too, so callers must not ask for their pass.
    default:
      return PatternDeletion;
  }
}

void ReportLoad(const RunSettings& settings, RunData& run) {
  RunCounters& counters = run.counters;
  const RunFigures& figures = run.figures;
  if (settings.Has(SkipHeadFirst | SkipHeadOthers)) {
    Print(MsgHeadersSkipped, Number(figures.headerTotal));
    // Changes the shared count, so a second call would subtract the headers twice; the total below
    // already leaves them out.
    counters.lineCount -= figures.headerTotal;
  }
  // With joinCount 3 and missingFileCount 2 the difference is 1, and no total is printed.
  if (settings.joinCount - counters.missingFileCount > 1 && settings.Has(Verbose))
    Print(MsgJoinedTotal, Number(counters.lineCount));
}

RangeBounds SettleRangeBounds(const RunSettings& settings, RunData& run) {
  const RunCounters& counters = run.counters;
  RunFigures& figures = run.figures;
  RangeBounds bounds{counters.lineCount < settings.rangeFirst, settings.rangeLast};
  if (bounds.startsBehindLines) return bounds;
  // The range as reported: its first and last line. A last line beyond the
  // lines read leaves the range open to the end.
  figures.rangeFirst = settings.rangeFirst > 0 ? settings.rangeFirst + 1 : 0;
  // With rangeLast 20, 20 lines keep the bound and 19 is reported as the last line; 15 lines drop
  // it, and 0 is reported.
  if (counters.lineCount < settings.rangeLast) bounds.lastInForce = 0;
  figures.rangeLast = bounds.lastInForce > 0 ? bounds.lastInForce - 1 : 0;
  return bounds;
}

std::int64_t ProgressStep(const RunCounters& counters) {
  // Never 0: 999 lines give a step of 1000, which they do not reach, while 1000 lines give 40.
  return counters.lineCount < ProgressMinimum ? ProgressMinimum : counters.lineCount / ProgressParts;
}

bool FirstSortPassDue(const RunSettings& settings, const RunCounters& counters, std::int32_t lastInForce) {
  if (!settings.Has(SortEnabled)) return false;
  const std::int32_t first = settings.rangeFirst;
  // With first at 0, a lastInForce of 2 makes the pass due but 1 does not; a positive first is
  // enough alone.
  const bool boundInForce = first > 0 || (lastInForce > 0 && lastInForce - first > 1);
  const bool noBound = first == 0 && lastInForce == 0;
  return boundInForce || (noBound && counters.lineCount > 1);
}

void StartFirstPassCounter(const RunSettings& settings, RunCounters& counters) {
  // Overwrites whatever fileLineCount held before.
  counters.fileLineCount = settings.Has(DeleteEmpty | DeleteDuplicates | DeleteWithoutPattern | DeleteWithPattern)
                               ? counters.deletedCount
                               : counters.emptyLineCount;
}

void EndProcessing(const RunSettings& settings, RunData& run, DeletedLines& deleted, bool processed,
                   const std::function<void()>& writeSideFile) {
  // Comes first, even when nothing was processed, since a failed write must end the run before the
  // side file is written.
  deleted.Finish();
  if (!processed) return;
  if (settings.Has(Verbose)) {
    PrintDeletionReport(settings, run);
    if (!settings.HasKeyOrFilter(LexicalOrder)) Print(MsgByteOrder);
  }
  if (run.counters.movedCount > 0) writeSideFile();
  // Must follow the deletion report, because it adds the moved lines to the deleted ones.
  PrintRemainingReport(settings, run);
  if (settings.Has(Reverse)) Print(MsgReversed);
  if (!settings.Has(Reverse) && !settings.Has(SortEnabled)) Print(MsgNotSorted);
}

void ReportCharacters(const RunSettings& settings, const RunCounters& counters, bool hasLines) {
  if (settings.Has(RemoveChar | ReplaceChar) && settings.Has(Verbose) && hasLines)
    PrintCharacterReport(settings, counters);
}
