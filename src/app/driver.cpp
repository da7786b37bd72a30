#include "app/driver.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "app/cluster_steps.h"
#include "app/input_files.h"
#include "app/option_variables.h"
#include "app/output_names.h"
#include "app/run_state.h"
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
#include "edit/processing.h"
#include "load/held_input.h"
#include "output/output_target.h"
#include "runs/runs_plan.h"
#include "runs/sort_in_runs.h"
#include "sort/line_key.h"
#include "sort/sort_range.h"

namespace {

constexpr char MsgSpecialAnswers[] = "? f\x81r Hilfe; ^ zum Abbruch\n";

// The command line is typed once, before the first text goes out: the help,
// the quiet mode and the stream roles are known from it before the banner.
TypedArguments StartUp(RunState& state, int argc, const char* const* argv) {
  InstallBreakHandler();
  ResetAnswers();
  StartConsole();
  TypedArguments arguments = ReadArguments(argc, argv);
  ChooseConsoleCode(arguments);
  if (arguments.asksForHelp) PrintHelp(0);
  if (arguments.request == LongRequest::Help) PrintLongHelp();
  if (arguments.request == LongRequest::Version) PrintVersion();
  RunSettings& settings = state.settings;
  ChooseThreadCount(settings, arguments);
  if (arguments.quiet) settings.switchFlags &= ~Verbose;
  ForeseeStreamRoles(arguments);
  if (settings.Has(Verbose)) {
    PrintBanner();
    Print(MsgSpecialAnswers);
  }
  LoadRunTable(arguments, state.collation);
  settings.collation = &state.collation;
  return arguments;
}

// What the driver decides after loading for the stages after it.
struct Plan {
  bool sweepAgain;         ///< the keys are swept past the strings to ignore before the second pass
  std::int32_t rangeLast;  ///< the last bound in force (plus 1, as given); 0: none, or beyond the lines
};

// Free names beyond the input names and the output name are refused
// before any file is read, asked about or written.
void RefuseSurplusNames(const RunSettings& settings, const TypedArguments& arguments) {
  const FreeName* surplus = PlaceNames(arguments, InputFileCount(settings)).surplus;
  if (surplus != nullptr) ReportSurplusName(surplus->text.c_str());
}

Plan LoadAndCheck(const RunSettings& settings, RunData& run, HeldInputs& inputs) {
  LoadInputFiles(settings, run, inputs);
  LineList& lines = run.lines;
  Plan plan{settings.Has(IgnoreStringsSecond), settings.rangeLast};
  if (lines.first != nullptr) {
    if (settings.HasKeyOrFilter(PatternKeyFirst)) PositionKeys(settings, lines, AfterPattern);
    // Keys swept past two or more strings before the first pass are not
    // swept again: -i and -I with such a list sort once.
    if (settings.Has(IgnoreStringsFirst) && PositionKeys(settings, lines, SkipIgnoreStrings)) plan.sweepAgain = false;
  }
  ReportLoad(settings, run);
  AccountEmptyLines(settings, run.counters);
  const RangeBounds bounds = SettleRangeBounds(settings, run);
  if (bounds.startsBehindLines) ReportUsageError(InvalidValues);
  // A last bound beyond the lines read leaves the range open to the end.
  if (run.counters.lineCount < settings.rangeLast) lines.rangeEnd = nullptr;
  plan.rangeLast = bounds.lastInForce;
  return plan;
}

// The processing stage, its steps in their order; order is what the sort
// passes leave for the walks after them. Every step runs on a range of one
// line as well; only the sort passes need two.
void Process(RunState& state, SortOrder& order, const Plan& plan) {
  const RunSettings& settings = state.settings;
  RunData& run = state.run;
  LineList& lines = run.lines;
  const auto hasLines = [&lines] { return lines.first != nullptr; };
  const RemovalTarget removal{run, state.deleted};
  const std::int64_t step = ProgressStep(run.counters);
  const LineNode* start = RangeStart(lines);
  const bool sortable = start->next != nullptr && start->next != lines.rangeEnd;
  for (const ProcessingStep processing : ProcessingOrder) {
    if (!StepAsked(settings, processing)) continue;
    switch (processing) {
      case ProcessingStep::PatternDeletion:
      case ProcessingStep::CharacterStep:
        RunLineStep(settings, removal, processing, order);
        break;
      case ProcessingStep::FirstSort:
        if (!FirstSortPassDue(settings, run.counters, plan.rangeLast) || !hasLines()) break;
        if (sortable) {
          StartFirstPassCounter(settings, run.counters);
          order = SortRange(settings, state.tuning, run, ProcessingRange(lines), SortPass::First, step);
        } else if (start->next != nullptr) {
          // A range of one line with lines behind it is sorted as well,
          // which leaves it as it is.
          AnnounceSortPass(settings, SortPass::First);
        }
        break;
      case ProcessingStep::SecondSort:
        if (sortable && (plan.sweepAgain || settings.HasKeyOrFilter(PatternKeySecond)) && hasLines()) {
          run.counters.fileLineCount = run.counters.deletedCount;
          Print(MsgSetPointers);
          if (settings.HasKeyOrFilter(PatternKeySecond)) PositionKeys(settings, lines, AfterPattern);
          if (plan.sweepAgain) PositionKeys(settings, lines, SkipIgnoreStrings);
          // The first pass's order is stale once the keys have moved: it
          // goes before the second pass takes memory of its own.
          order = SortOrder{};
          order = SortRange(settings, state.tuning, run, ProcessingRange(lines), SortPass::Second, step);
        }
        break;
      default:
        if (hasLines()) RunDeletionPass(settings, removal, PassOf(processing), ProcessingRange(lines), order);
        break;
    }
  }
  OutputStream& stream = state.stream;
  EndProcessing(settings, run, state.deleted, true,
                [&settings, &stream, &run] { WriteSideFile(settings, stream, run); });
}

// An input larger than the memory budget is sorted in parts on disk, loaded
// and written with the dialogues of the files.
int SortOnDisk(RunState& state, const RunsPlan& plan) {
  const RunSettings& settings = state.settings;
  RunData& run = state.run;
  OutputStream& stream = state.stream;
  const RunsDialogue dialogue{[&settings, &run](const std::function<LoadOutcome(InputFile&)>& load) {
                                LoadInputFilesWith(settings, run, load);
                              },
                              [&settings, &stream, &run](bool hasLines, const std::function<void()>& writeOpenFile) {
                                return WriteOutputFileWith(settings, stream, run, hasLines, writeOpenFile);
                              }};
  const RunsOutcome outcome =
      SortInRuns(settings, stream, run, state.held, plan, state.tuning, state.deleted, dialogue);
  if (outcome.rangeBehindLines) ReportUsageError(InvalidValues);
  return outcome.status;
}

// The inputs and the output: named on the command line, or for the sort of
// one key range of a spread run, by its step.
void SettleNames(RunState& state, const TypedArguments& arguments) {
  RunData& run = state.run;
  if (arguments.cluster.inputsFrom) {
    TakeListedInputs(state.settings, run, arguments.cluster);
    SettleInputRoles(run);
  } else {
    CollectInputNames(state.settings, run, arguments);
    RefuseSurplusNames(state.settings, arguments);
    SettleInputRoles(run);
    SettleOutputNames(state.settings, run, arguments);
  }
  SettleOutputRoles(state.settings, run.names);
}

int SortAndWrite(RunState& state) {
  const RunSettings& settings = state.settings;
  RunData& run = state.run;
  RunsPlan runs;
  const RunsDecision decision = PlanRuns(settings, run, state.held, &runs);
  if (decision == RunsDecision::BudgetNoSize) ReportUsageError(InvalidValues);
  if (decision == RunsDecision::InRuns) return SortOnDisk(state, runs);
  const Plan plan = LoadAndCheck(settings, run, state.held);
  LineNode* start = RangeStart(run.lines);
  SortOrder order;
  if (start != nullptr && start != run.lines.rangeEnd) Process(state, order, plan);
  ReportCharacters(settings, run.counters, run.lines.first != nullptr);
  return WriteOutputFile(settings, state.stream, run, order);
}

int Run(RunState& state, int argc, const char* const* argv) {
  const TypedArguments arguments = StartUp(state, argc, argv);
  // The parser and the questions before loading fill the settings; from
  // then on every stage gets them as fixed.
  ParseCommandLine(state.settings, arguments);
  if (arguments.cluster.Any() && !arguments.cluster.inputsFrom) return RunClusterStep(state, arguments);
  SettleNames(state, arguments);
  const int status = SortAndWrite(state);
  return arguments.cluster.inputsFrom ? LeaveStepCounts(state.run, arguments.cluster, status) : status;
}

// Runs with state and releases what it holds after the console's last
// texts, whichever way the run ends.
int RunAndRelease(RunState& state, int argc, char** argv) {
  int status = ExitNormal;
  try {
    status = Run(state, argc, argv);
  } catch (const ProgramExit& exit) {
    ReleaseAll(state);
    FlushConsole();
    return exit.status;
  } catch (const std::bad_alloc&) {
    // Memory ran out in a step without a report of its own (the names
    // settled before loading): the run ends as a failed load does.
    Print(MsgOutOfMemory);
    Print(MsgEndProgram);
    ReleaseAll(state);
    FlushConsole();
    return ExitError;
  }
  ReleaseAll(state);
  FlushConsole();
  return status;
}

}  // namespace

int RunLirk(int argc, char** argv, RunTestSettings* testing) {
  // Made for this run and handed to its stages.
  RunState state;
  if (testing != nullptr) {
    state.run.store.testing = testing->store;
    state.settings.piecesToWorkers = testing->piecesToWorkers;
  }
  const int status = RunAndRelease(state, argc, argv);
  if (testing != nullptr) testing->store = state.run.store.testing;
  return status;
}
