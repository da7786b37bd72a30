#include "edit/deletion.h"

#include <cstdio>

#include "core/settings.h"

namespace {
constexpr char MsgRemaining[] = "Die Datei enth\x84lt jetzt noch %ld Zeilen\n";
constexpr char MsgNothingDeleted[] = "Es wurden keine Eintr\x84ge gel\x94scht.\n";
}  // namespace

void AccountEmptyLines() {
  if (HasFlag(DeleteEmpty | DeleteWithoutPattern | NumericDeleteOther)) {
    Counters.DeletedCount = Counters.EmptyLineCount;
    Counters.EmptyLineCount = 0;
  }
}

void RunDeletionPass(PassKind) {}

void RemoveLine(LineNode*, LineNode*, bool) {}

void CloseDeletedLinesFile() {}

void PrintDeletionReport() {}

void PrintRemainingReport() {
  Counters.DeletedCount += Counters.MovedCount;
  if (Counters.DeletedCount != 0)
    std::printf(MsgRemaining, static_cast<long>(Counters.LineCount - Counters.DeletedCount));
  if (HasFlag(SortEnabled) && Counters.DeletedCount + Counters.ReplacedCount + Settings.SkipFirst == 0)
    std::fputs(MsgNothingDeleted, stdout);
}
