/*
 * Builds the list of input entries from the typed names, asks for those not given, and then takes
 * the list in order through a load function. A file reported missing leads to a dialogue that ends
 * the run, leaves the file out or puts a new name into the same entry. The names have to be
 * collected first, since loading walks the list they fill.
 */
#include "app/input_files.h"

#include <cstdio>

#include "cli/prompts.h"
#include "core/console.h"
#include "core/line_store.h"
#include "core/messages.h"
#include "core/settings.h"
#include "core/terminate.h"
#include "load/loader.h"

namespace {

constexpr char MsgDefaults[] = "Defaultwerte: aufsteigend, kein L\x94schen von Zeilen\n";
constexpr char MsgBlankLine[] = "\n";

// Ends the run when no entry can be had, so callers use the result unchecked.
InputFile* NewInputFile(RunData& run) {
  InputFile* entry = AppendInputFile(run);
  if (entry == nullptr) {
    Print(MsgOutOfMemory);
    Terminate(ExitError);
  }
  return entry;
}

void CopyName(InputFile* entry, const char* name) { std::snprintf(entry->path, sizeof entry->path, "%s", name); }

// The open failed: report it and decide what the run does with the entry.
// Returns true when the entry is to be tried again under a new name.
bool HandleMissingFile(const RunSettings& settings, RunCounters& counters, InputFile& file) {
  Print(MsgBlankLine);
  Print(MsgFileName, Data(file.path));
  Print(MsgCouldNot, Own(MsgFound));
  // Counts failed tries, not files: a new name that is missing too adds another one.
  ++counters.missingFileCount;
  // A single input leaves nothing to go on with; in a join the other files can still be loaded.
  if (settings.joinCount <= 1) Terminate(ExitError);
  if (!settings.Has(Verbose)) return false;
  Print(MsgChangeIgnoreAbort);
  SetAnswerTopic(TopicMissingFile, file.path);
  const char* answer = ReadAnswer(settings, AskPlain);
  if (answer[0] == 'a' || answer[0] == 'A') {
    Print(MsgEndProgram);
    Terminate(ExitError);
  }
  if (answer[0] == 'n' || answer[0] == 'N') {
    // The new name is asked for without the file's number.
    CopyName(&file, ReadAnswer(settings, AskInputName));
    return true;
  }
  return false;
}

}  // namespace

std::int32_t InputFileCount(const RunSettings& settings) { return settings.joinCount > 1 ? settings.joinCount : 1; }

void CollectInputNames(const RunSettings& settings, RunData& run, const TypedArguments& arguments) {
  InputFile* entry = NewInputFile(run);
  if (arguments.noArguments) {
    Print(MsgDefaults);
    CopyName(entry, ReadAnswer(settings, AskInputName, 1));
    return;
  }
  const std::int32_t count = InputFileCount(settings);
  const std::size_t given = PlaceNames(arguments, count).inputs;
  // With a count of 3 and two names given, entries 1 and 2 take names[0] and names[1], and the
  // third is asked for as number 3.
  for (std::int32_t i = 1; i <= count; ++i) {
    const std::size_t index = static_cast<std::size_t>(i) - 1;
    if (index < given) {
      CopyName(entry, arguments.names[index].text.c_str());
    } else {
      CopyName(entry, ReadAnswer(settings, AskInputName, i));
    }
    if (i < count) entry = NewInputFile(run);
  }
}

void LoadInputFiles(const RunSettings& settings, RunData& run, HeldInputs& inputs) {
  LoadInputFilesWith(settings, run,
                     [&settings, &run, &inputs](InputFile& file) { return LoadFile(settings, run, inputs, file); });
}

// Taking the load as a function lets the load into memory and the sort in parts on disk share one
// missing-file dialogue.
void LoadInputFilesWith(const RunSettings& settings, RunData& run, const std::function<LoadOutcome(InputFile&)>& load) {
  StartLoading(run.figures);
  for (InputFile* file = run.inputFiles; file != nullptr; file = file->next) {
    // The condition does all the work: the same entry is loaded again after each renaming, until
    // it is found or given up.
    while (load(*file) == LoadOutcome::Missing && HandleMissingFile(settings, run.counters, *file)) {
    }
  }
}
