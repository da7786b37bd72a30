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
#include "cli/arguments.h"
#include "cli/command_line.h"
#include "cli/help.h"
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

// The command line is typed once, before the first text goes out: the help,
// the quiet mode and the stream roles are known from it before the banner.
TypedArguments StartUp(int argc, const char* const* argv) {
  InstallBreakHandler();
  ResetRunState();
  StartConsole();
  TypedArguments arguments = ReadArguments(argc, argv);
  if (arguments.asksForHelp) PrintHelp(0);
  if (arguments.request == LongRequest::Help) PrintLongHelp();
  if (arguments.request == LongRequest::Version) PrintVersion();
  if (arguments.quiet) SettingsRecord.switchFlags &= ~Verbose;
  ForeseeStreamRoles(arguments);
  if (HasFlag(Verbose)) {
    PrintBanner();
    Print(MsgSpecialAnswers);
  }
  LoadRunTable(arguments);
  return arguments;
}

// What the driver decides after loading for the stages after it.
struct Plan {
  bool sweepAgain;         ///< the keys are swept past the strings to ignore before the second pass
  std::int32_t rangeLast;  ///< the last bound in force (plus 1, as given); 0: none, or beyond the lines
};

// Free names beyond the input names and the output name are refused
// before any file is read, asked about or written.
void RefuseSurplusNames(const TypedArguments& arguments) {
  const FreeName* surplus = PlaceNames(arguments, InputFileCount()).surplus;
  if (surplus != nullptr) ReportSurplusName(surplus->text.c_str());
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
void Process(SortOrder& order, const Plan& plan) {
  const std::int32_t step = ProgressStep();
  const LineNode* start = RangeStart();
  const bool sortable = start->next != nullptr && start->next != Lines.rangeEnd;
  if (HasFlag(DeleteWithoutPattern | DeleteWithPattern)) RunDeletionPass(PatternDeletion, ProcessingRange(), order);
  if (HasFlag(RemoveChar | ReplaceChar) && HasLines()) ReplaceCharacters(ProcessingRange());
  if (sortable && FirstPassRuns(plan.rangeLast) && HasLines()) {
    Counters.fileLineCount = HasFlag(DeleteEmpty | DeleteDuplicates | DeleteWithoutPattern | DeleteWithPattern)
                                 ? Counters.deletedCount
                                 : Counters.emptyLineCount;
    order = SortRange(ProcessingRange(), SortPass::First, step);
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
    order = SortRange(ProcessingRange(), SortPass::Second, step);
  }
  if (HasFlag(WriteWithoutPattern | WriteWithPattern) && HasLines())
    RunDeletionPass(PatternMove, ProcessingRange(), order);
  FinishDeletedLines();
  FinishProcessing(WriteSideFile);
}

int Run(int argc, const char* const* argv) {
  const TypedArguments arguments = StartUp(argc, argv);
  ParseCommandLine(arguments);
  CollectInputNames(arguments);
  RefuseSurplusNames(arguments);
  SettleInputRoles();
  SettleOutputNames(arguments);
  SettleOutputRoles();
  // An input larger than the memory budget is sorted in runs on disk.
  RunsPlan runs;
  if (PlanRuns(&runs)) return SortInRuns(runs);
  const Plan plan = LoadAndCheck();
  LineNode* start = RangeStart();
  SortOrder order;
  if (start != nullptr && start != Lines.rangeEnd) Process(order, plan);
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
