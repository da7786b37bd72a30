#include "core/driver.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "cli/command_line.h"
#include "cli/help.h"
#include "cli/prompts.h"
#include "core/console.h"
#include "core/interrupt.h"
#include "core/line_store.h"
#include "core/loader.h"
#include "core/messages.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "core/terminate.h"
#include "edit/char_replace.h"
#include "edit/deletion.h"
#include "output/output_target.h"
#include "sort/collation.h"
#include "sort/line_key.h"
#include "sort/sort_range.h"

namespace {

constexpr char MsgSpecialAnswers[] = "? f\x81r Hilfe; ^ zum Abbruch\n";
constexpr char MsgDefaults[] = "Defaultwerte: aufsteigend, kein L\x94schen von Zeilen\n";
constexpr char MsgHeadersSkipped[] = "Es wurden %ld Zeilen ignoriert.\n";
constexpr char MsgJoinedTotal[] = "Die Datei enth\x84lt jetzt insgesamt %ld Zeilen.\n";
constexpr char MsgSetPointers[] = "Pointer setzen\n";
constexpr char MsgByteOrder[] = "Die Zeilen wurden nach ASCII-Werten (nicht lexigraphisch) sortiert.\n";
constexpr char MsgReversed[] = "Die Reihenfolge der Zeilen wurde umgekehrt.\n";
constexpr char MsgNotSorted[] = "Die Datei wurde nicht sortiert.\n";

// Progress is shown about this many times per sort pass.
constexpr std::int32_t ProgressParts = 25;
constexpr std::int32_t ProgressMinimum = 1000;

bool AsksForHelp(int argc, char** argv) {
  return argc > 1 && (argv[1][0] == '?' || (argv[1][0] != '\0' && argv[1][1] == '?'));
}

void QuietPrePass(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-' && argv[i][1] == 'v') {
      Settings.switchFlags &= ~Verbose;
      argv[i][0] = '\0';
    }
  }
}

void StartUp(int argc, char** argv) {
  InstallBreakHandler();
  ResetRunState();
  StartConsole();
  if (AsksForHelp(argc, argv)) PrintHelp(0);
  QuietPrePass(argc, argv);
  if (HasFlag(Verbose)) {
    PrintBanner();
    Print(MsgSpecialAnswers);
  }
  LoadCollationTable(argc > 0 ? argv[0] : "");
}

InputFile* NewInputFile() {
  InputFile* entry = AppendInputFile();
  if (entry == nullptr) {
    Print(MsgOutOfMemory);
    Terminate(ExitError);
  }
  return entry;
}

void CopyName(InputFile* entry, const char* name) { std::snprintf(entry->path, sizeof entry->path, "%s", name); }

// Input names come from the free arguments in order, or are asked for.
void CollectInputNames(int argc, char** argv) {
  InputFile* entry = NewInputFile();
  if (argc <= 1) {
    Print(MsgDefaults);
    CopyName(entry, ReadAnswer(AskInputName, 1));
    return;
  }
  const std::int32_t count = Settings.joinCount > 1 ? Settings.joinCount : 1;
  int next = 1;
  for (std::int32_t i = 1; i <= count; ++i) {
    while (next < argc && argv[next][0] == '\0') ++next;
    if (next < argc) {
      CopyName(entry, argv[next]);
      argv[next][0] = '\0';
    } else {
      CopyName(entry, ReadAnswer(AskInputName, i));
    }
    if (i < count) entry = NewInputFile();
  }
}

// Free arguments beyond the input names and the output name are refused
// before any file is read, asked about or written.
void RefuseSurplusNames(int argc, char** argv) {
  int outputNames = Settings.outputName[0] == '\0' ? 1 : 0;
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '\0') continue;
    if (outputNames-- > 0) continue;
    ReportSurplusName(argv[i]);
  }
}

void LoadAndCheck() {
  LoadInputFiles();
  if (Lines.first != nullptr) {
    if (HasFlag2(PatternKeyFirst)) PositionKeys(AfterPattern);
    // Keys swept past two or more strings before the first pass are not
    // swept again: -i and -I with such a list sort once.
    if (HasFlag(IgnoreStringsFirst) && PositionKeys(SkipIgnoreStrings)) Settings.switchFlags &= ~IgnoreStringsSecond;
  }
  if (HasFlag(SkipHeadFirst | SkipHeadOthers)) {
    Print(MsgHeadersSkipped, Number(Settings.skipFirst));
    Counters.lineCount -= Settings.skipFirst;
  }
  if (Settings.joinCount - Counters.missingFileCount > 1 && HasFlag(Verbose))
    Print(MsgJoinedTotal, Number(Counters.lineCount));
  AccountEmptyLines();
  if (Counters.lineCount < Settings.rangeFirst) ReportUsageError(InvalidValues);
  if (Counters.lineCount < Settings.rangeLast) {
    Settings.rangeLast = 0;
    Lines.rangeEnd = nullptr;
  }
  LowerSortColumn();
}

std::int32_t ProgressStep() {
  return Counters.lineCount < ProgressMinimum ? ProgressMinimum : Counters.lineCount / ProgressParts;
}

bool FirstPassRuns() {
  if (!HasFlag(SortEnabled)) return false;
  const std::int32_t first = Settings.rangeFirst;
  const std::int32_t last = Settings.rangeLast;
  const bool boundInForce = first > 0 || (last > 0 && last - first > 1);
  const bool noBound = first == 0 && last == 0;
  return boundInForce || (noBound && Counters.lineCount > 1);
}

void ConvertRangeBounds() {
  if (Settings.rangeFirst > 0) ++Settings.rangeFirst;
  if (Settings.rangeLast > 0) --Settings.rangeLast;
}

bool HasLines() { return Lines.first != nullptr; }

// The processing stage; order is what the sort passes leave for the walks
// after them. Every step runs on a range of one line as well; only the sort
// passes need two.
void Process(SortOrder& order) {
  const std::int32_t step = ProgressStep();
  const LineNode* start = RangeStart();
  const bool sortable = start->next != nullptr && start->next != Lines.rangeEnd;
  if (HasFlag(DeleteWithoutPattern | DeleteWithPattern)) RunDeletionPass(PatternDeletion, order);
  if (HasFlag(RemoveChar | ReplaceChar) && HasLines()) ReplaceCharacters();
  if (sortable && FirstPassRuns() && HasLines()) {
    Counters.fileLineCount = HasFlag(DeleteEmpty | DeleteDuplicates | DeleteWithoutPattern | DeleteWithPattern)
                                 ? Counters.deletedCount
                                 : Counters.emptyLineCount;
    order = SortRange(step, false);
  }
  ConvertRangeBounds();
  if (HasFlag(DeleteDuplicates) && HasLines()) RunDeletionPass(DuplicateDeletion, order);
  if (HasFlag2(MinLengthFilter | MaxLengthFilter) && HasLines()) RunDeletionPass(LengthDeletion, order);
  if (HasFlag(DeleteContained) && HasLines()) RunDeletionPass(ContainedDeletion, order);
  if (sortable && (HasFlag(IgnoreStringsSecond) || HasFlag2(PatternKeySecond)) && HasLines()) {
    Counters.fileLineCount = Counters.deletedCount;
    Print(MsgSetPointers);
    if (HasFlag2(PatternKeySecond)) PositionKeys(AfterPattern);
    if (HasFlag(IgnoreStringsSecond)) PositionKeys(SkipIgnoreStrings);
    // The first pass's order is stale once the keys have moved: it goes
    // before the second pass takes memory of its own.
    order = SortOrder{};
    order = SortRange(step, true);
  }
  if (HasFlag(WriteWithoutPattern | WriteWithPattern) && HasLines()) RunDeletionPass(PatternMove, order);
  CloseDeletedLinesFile();
  if (HasFlag(Verbose)) {
    PrintDeletionReport();
    if (!HasFlag2(LexicalOrder)) Print(MsgByteOrder);
  }
  if (Counters.movedCount > 0) WriteSideFile();
  PrintRemainingReport();
  if (HasFlag(Reverse)) Print(MsgReversed);
  if (!HasFlag(Reverse) && !HasFlag(SortEnabled)) Print(MsgNotSorted);
}

void Run(int argc, char** argv) {
  StartUp(argc, argv);
  ParseCommandLine(argc, argv);
  CollectInputNames(argc, argv);
  RefuseSurplusNames(argc, argv);
  SettleOutputNames(argc <= 1, argc, argv);
  LoadAndCheck();
  LineNode* start = RangeStart();
  SortOrder order;
  if (start != nullptr && start != Lines.rangeEnd) {
    Process(order);
  } else {
    // The report after writing names the range as the user gave it, also
    // when no processing ran.
    ConvertRangeBounds();
  }
  if (HasFlag(RemoveChar | ReplaceChar) && HasFlag(Verbose) && HasLines()) PrintCharacterReport();
  WriteOutputFile(order);
}

}  // namespace

int RunLirk(int argc, char** argv) {
  try {
    Run(argc, argv);
    ReleaseAll();
  } catch (const ProgramExit& exit) {
    FlushConsole();
    return exit.status;
  } catch (const std::bad_alloc&) {
    // Memory ran out in a step without a report of its own (the names
    // settled before loading): the run ends as a failed load does.
    Print(MsgOutOfMemory);
    Print(MsgEndProgram);
    ReleaseAll();
    FlushConsole();
    return ExitError;
  }
  FlushConsole();
  return ExitNormal;
}
