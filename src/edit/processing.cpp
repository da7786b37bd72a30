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

bool StepAsked(ProcessingStep step) {
  switch (step) {
    case ProcessingStep::PatternDeletion:
      return HasFlag(DeleteWithoutPattern | DeleteWithPattern);
    case ProcessingStep::CharacterStep:
      return HasFlag(RemoveChar | ReplaceChar);
    case ProcessingStep::FirstSort:
      return HasFlag(SortEnabled);
    case ProcessingStep::RepeatDeletion:
      return HasFlag(DeleteDuplicates);
    case ProcessingStep::LengthDeletion:
      return HasKeyOrFilterFlag(MinLengthFilter | MaxLengthFilter);
    case ProcessingStep::ContainedDeletion:
      return HasFlag(DeleteContained);
    case ProcessingStep::SecondSort:
      return HasFlag(IgnoreStringsSecond) || HasKeyOrFilterFlag(PatternKeySecond);
    case ProcessingStep::PatternMove:
      return HasFlag(WriteWithoutPattern | WriteWithPattern);
  }
  return false;
}

void RunLineStep(const RemovalTarget& removal, ProcessingStep step, const SortOrder& order) {
  if (step == ProcessingStep::PatternDeletion) RunDeletionPass(removal, PatternDeletion, ProcessingRange(), order);
  if (step == ProcessingStep::CharacterStep && Lines.first != nullptr) ReplaceCharacters(ProcessingRange());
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
    default:
      return PatternDeletion;
  }
}

void ReportLoad() {
  if (HasFlag(SkipHeadFirst | SkipHeadOthers)) {
    Print(MsgHeadersSkipped, Number(Figures.headerTotal));
    Counters.lineCount -= Figures.headerTotal;
  }
  if (Settings.joinCount - Counters.missingFileCount > 1 && HasFlag(Verbose))
    Print(MsgJoinedTotal, Number(Counters.lineCount));
}

RangeBounds SettleRangeBounds() {
  RangeBounds bounds{Counters.lineCount < Settings.rangeFirst, Settings.rangeLast};
  if (bounds.startsBehindLines) return bounds;
  // The range as reported: its first and last line. A last line beyond the
  // lines read leaves the range open to the end.
  Figures.rangeFirst = Settings.rangeFirst > 0 ? Settings.rangeFirst + 1 : 0;
  if (Counters.lineCount < Settings.rangeLast) bounds.lastInForce = 0;
  Figures.rangeLast = bounds.lastInForce > 0 ? bounds.lastInForce - 1 : 0;
  return bounds;
}

std::int32_t ProgressStep() {
  return Counters.lineCount < ProgressMinimum ? ProgressMinimum : Counters.lineCount / ProgressParts;
}

bool FirstSortPassDue(std::int32_t lastInForce) {
  if (!HasFlag(SortEnabled)) return false;
  const std::int32_t first = Settings.rangeFirst;
  const bool boundInForce = first > 0 || (lastInForce > 0 && lastInForce - first > 1);
  const bool noBound = first == 0 && lastInForce == 0;
  return boundInForce || (noBound && Counters.lineCount > 1);
}

void StartFirstPassCounter() {
  Counters.fileLineCount = HasFlag(DeleteEmpty | DeleteDuplicates | DeleteWithoutPattern | DeleteWithPattern)
                               ? Counters.deletedCount
                               : Counters.emptyLineCount;
}

void EndProcessing(DeletedLines& deleted, bool processed, const std::function<void()>& writeSideFile) {
  deleted.Finish();
  if (!processed) return;
  if (HasFlag(Verbose)) {
    PrintDeletionReport();
    if (!HasKeyOrFilterFlag(LexicalOrder)) Print(MsgByteOrder);
  }
  if (Counters.movedCount > 0) writeSideFile();
  PrintRemainingReport();
  if (HasFlag(Reverse)) Print(MsgReversed);
  if (!HasFlag(Reverse) && !HasFlag(SortEnabled)) Print(MsgNotSorted);
}

void ReportCharacters(bool hasLines) {
  if (HasFlag(RemoveChar | ReplaceChar) && HasFlag(Verbose) && hasLines) PrintCharacterReport();
}
