/*
 * Prints the messages that close loading and processing, and derives from the line count the
 * progress step and whether the first sort pass runs. ReportLoad takes the skipped header lines
 * out of that shared count, so it must run once, before ProgressStep and FirstSortPassDue read it.
 */
#include "app/run_reports.h"

#include "core/console.h"
#include "core/line_store.h"
#include "core/settings.h"
#include "edit/deletion.h"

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

void ReportLoad() {
  if (HasFlag(SkipHeadFirst | SkipHeadOthers)) {
    Print(MsgHeadersSkipped, Number(Figures.headerTotal));
    Counters.lineCount -= Figures.headerTotal;
  }
  if (Settings.joinCount - Counters.missingFileCount > 1 && HasFlag(Verbose))
    Print(MsgJoinedTotal, Number(Counters.lineCount));
}

std::int32_t ProgressStep() {
  // From 1000 lines on the step is a 25th of them, 200 for 5000 lines; the floor keeps it from
  // becoming zero for tiny inputs.
  return Counters.lineCount < ProgressMinimum ? ProgressMinimum : Counters.lineCount / ProgressParts;
}

bool FirstSortPassDue(std::int32_t lastInForce) {
  if (!HasFlag(SortEnabled)) return false;
  const std::int32_t first = Settings.rangeFirst;
  // With first 0, a lastInForce of 1 spans a single line and gives no sort, while 2 does; a first
  // bound above 0 is enough alone.
  const bool boundInForce = first > 0 || (lastInForce > 0 && lastInForce - first > 1);
  const bool noBound = first == 0 && lastInForce == 0;
  return boundInForce || (noBound && Counters.lineCount > 1);
}

void FinishProcessing(const std::function<void()>& writeSideFile) {
  if (HasFlag(Verbose)) {
    PrintDeletionReport();
    if (!HasKeyOrFilterFlag(LexicalOrder)) Print(MsgByteOrder);
  }
  if (Counters.movedCount > 0) writeSideFile();
  PrintRemainingReport();
  if (HasFlag(Reverse)) Print(MsgReversed);
  if (!HasFlag(Reverse) && !HasFlag(SortEnabled)) Print(MsgNotSorted);
}
