#include "app/driver.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "app/input_files.h"
#include "app/output_names.h"
#include "app/run_reports.h"
#include "app/run_state.h"
#include "app/sort_in_runs.h"
#include "app/stream_roles.h"
#include "app/table_choice.h"
#include "cli/command_line.h"
#include "cli/help.h"
#include "cli/long_options.h"
#include "cli/prompts.h"
#include "core/console.h"
#include "core/interrupt.h"
#include "core/line_store.h"
#include "core/messages.h"
#include "core/program_folder.h"
#include "core/settings.h"
#include "core/terminate.h"
#include "edit/char_replace.h"
#include "edit/deletion.h"
#include "output/output_target.h"
#include "sort/line_key.h"
#include "sort/sort_range.h"

namespace {

constexpr char MsgSpecialAnswers[] = "? f\x81r Hilfe; ^ zum Abbruch\n";
constexpr char MsgSetPointers[] = "Pointer setzen\n";

bool AsksForHelp(int argc, char** argv) {
  return argc > 1 && (argv[1][0] == '?' || (argv[1][0] != '\0' && argv[1][1] == '?'));
}

void QuietPrePass(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-' && argv[i][1] == 'v') {
      SettingsRecord.switchFlags &= ~Verbose;
      argv[i][0] = '\0';
    }
  }
}

void StartUp(int argc, char** argv) {
  InstallBreakHandler();
  ResetRunState();
  StartConsole();
  if (AsksForHelp(argc, argv)) PrintHelp(0);
  const LongOptions options = TakeLongOptions(argc, argv);
  if (options.request == LongRequest::Help) PrintLongHelp();
  if (options.request == LongRequest::Version) PrintVersion();
  QuietPrePass(argc, argv);
  ForeseeStreamRoles(argc, argv);
  if (HasFlag(Verbose)) {
    PrintBanner();
    Print(MsgSpecialAnswers);
  }
  LoadRunTable(argc > 0 ? argv[0] : "", options.table);
}

// What the driver decides after loading for the stages after it.
struct Plan {
  bool sweepAgain;         ///< the keys are swept past the strings to ignore before the second pass
  std::int32_t rangeLast;  ///< the last bound in force (plus 1, as given); 0: none, or beyond the lines
};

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

Plan LoadAndCheck() {
  LoadInputFiles();
  Plan plan{HasFlag(IgnoreStringsSecond), Settings.rangeLast};
  if (Lines.first != nullptr) {
    if (HasFlag2(PatternKeyFirst)) PositionKeys(AfterPattern);
    // Keys swept past two or more strings before the first pass are not
    // swept again: -i and -I with such a list sort once.
    if (HasFlag(IgnoreStringsFirst) && PositionKeys(SkipIgnoreStrings)) plan.sweepAgain = false;
  }
  ReportLoad();
  AccountEmptyLines();
  if (Counters.lineCount < Settings.rangeFirst) ReportUsageError(InvalidValues);
  // The range as reported: its first and last line. A last line beyond the
  // lines read leaves the range open to the end.
  Figures.rangeFirst = Settings.rangeFirst > 0 ? Settings.rangeFirst + 1 : 0;
  if (Counters.lineCount < Settings.rangeLast) {
    plan.rangeLast = 0;
    Lines.rangeEnd = nullptr;
  }
  Figures.rangeLast = plan.rangeLast > 0 ? plan.rangeLast - 1 : 0;
  LowerSortColumn();
  return plan;
}

bool HasLines() { return Lines.first != nullptr; }

// The processing stage; order is what the sort passes leave for the walks
// after them. Every step runs on a range of one line as well; only the sort
// passes need two.
void Process(const SortTuning& tuning, SortOrder& order, const Plan& plan) {
  const std::int32_t step = ProgressStep();
  const LineNode* start = RangeStart();
  const bool sortable = start->next != nullptr && start->next != Lines.rangeEnd;
  if (HasFlag(DeleteWithoutPattern | DeleteWithPattern)) RunDeletionPass(PatternDeletion, ProcessingRange(), order);
  if (HasFlag(RemoveChar | ReplaceChar) && HasLines()) ReplaceCharacters(ProcessingRange());
  if (sortable && FirstPassRuns(plan.rangeLast) && HasLines()) {
    Counters.fileLineCount = HasFlag(DeleteEmpty | DeleteDuplicates | DeleteWithoutPattern | DeleteWithPattern)
                                 ? Counters.deletedCount
                                 : Counters.emptyLineCount;
    order = SortRange(tuning, ProcessingRange(), SortPass::First, step);
  }
  if (HasFlag(DeleteDuplicates) && HasLines()) RunDeletionPass(DuplicateDeletion, ProcessingRange(), order);
  if (HasFlag2(MinLengthFilter | MaxLengthFilter) && HasLines())
    RunDeletionPass(LengthDeletion, ProcessingRange(), order);
  if (HasFlag(DeleteContained) && HasLines()) RunDeletionPass(ContainedDeletion, ProcessingRange(), order);
  if (sortable && (plan.sweepAgain || HasFlag2(PatternKeySecond)) && HasLines()) {
    Counters.fileLineCount = Counters.deletedCount;
    Print(MsgSetPointers);
    if (HasFlag2(PatternKeySecond)) PositionKeys(AfterPattern);
    if (plan.sweepAgain) PositionKeys(SkipIgnoreStrings);
    // The first pass's order is stale once the keys have moved: it goes
    // before the second pass takes memory of its own.
    order = SortOrder{};
    order = SortRange(tuning, ProcessingRange(), SortPass::Second, step);
  }
  if (HasFlag(WriteWithoutPattern | WriteWithPattern) && HasLines())
    RunDeletionPass(PatternMove, ProcessingRange(), order);
  FinishDeletedLines();
  FinishProcessing(WriteSideFile);
}

int Run(int argc, char** argv) {
  StartUp(argc, argv);
  ParseCommandLine(argc, argv);
  CollectInputNames(argc, argv);
  RefuseSurplusNames(argc, argv);
  SettleInputRoles();
  SettleOutputNames(argc <= 1, argc, argv);
  SettleOutputRoles();
  // An input larger than the memory budget is sorted in runs on disk.
  const SortTuning tuning{};
  RunsPlan runs;
  if (PlanRuns(&runs)) return SortInRuns(runs, tuning);
  const Plan plan = LoadAndCheck();
  LineNode* start = RangeStart();
  SortOrder order;
  if (start != nullptr && start != Lines.rangeEnd) Process(tuning, order, plan);
  if (HasFlag(RemoveChar | ReplaceChar) && HasFlag(Verbose) && HasLines()) PrintCharacterReport();
  return WriteOutputFile(order);
}

}  // namespace

int RunLirk(int argc, char** argv) {
  int status = ExitNormal;
  try {
    status = Run(argc, argv);
  } catch (const ProgramExit& exit) {
    ReleaseAll();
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
  ReleaseAll();
  FlushConsole();
  return status;
}
