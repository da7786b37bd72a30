#include "app/output_names.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "app/input_files.h"
#include "cli/prompts.h"
#include "core/console.h"
#include "core/line_store.h"
#include "core/messages.h"
#include "core/settings.h"
#include "core/standard_streams.h"
#include "core/terminate.h"
#include "output/file_suffixes.h"
#include "output/output_target.h"

namespace {

constexpr char MsgExists[] =
    "existiert bereits.\nM\x94"
    "chten Sie die Datei \x81"
    "berschreiben (Y = Ja) ? ";
constexpr char MsgNotSaved[] = "wurde nicht gespeichert.\n";

void SetOutputName(OutputNames& names, const char* name) {
  std::snprintf(names.output, sizeof names.output, "%.*s", static_cast<int>(OutputNameLimit), name);
}

// The first input name followed by ".lirk", kept whole: cut to the length of
// a given name, the default for a long input name would be that input itself.
void SetDefaultOutputName(RunData& run) {
  const std::string name = std::string(run.inputFiles->path) + DefaultOutputSuffix;
  std::snprintf(run.names.output, sizeof run.names.output, "%s", name.c_str());
}

// An empty answer takes the default name that the question offered.
void AskOutputNameOrDefault(const RunSettings& settings, RunData& run) {
  const char* answer = ReadAnswer(settings, AskOutputName, 0, run.inputFiles != nullptr ? run.inputFiles->path : "");
  if (answer[0] == '\0') {
    SetDefaultOutputName(run);
  } else {
    SetOutputName(run.names, answer);
  }
}

// The storage of a side-file name holds any output name with any suffix
// behind it: the name is never cut.
void JoinName(char* to, std::size_t size, const char* name, const char* suffix) {
  if (std::snprintf(to, size, "%s%s", name, suffix) < 0) to[0] = '\0';
}

void BuildSideFileName(const RunSettings& settings, OutputNames& names) {
  JoinName(names.sideFile, sizeof names.sideFile, names.output, settings.sideSuffix);
}

void BuildDeletedLinesName(OutputNames& names) {
  JoinName(names.deletedLines, sizeof names.deletedLines, names.output, DeletedLinesSuffix);
}

// Any name is tested, also one the user may write but not read: a file that
// is there is asked about.
bool FileExists(const char* name) {
  struct stat info {};
  return stat(name, &info) == 0;
}

// With nothing left to write, a file of an earlier run at the name would
// pass for this run's result: a regular file written anew is emptied.
// Nothing is made where no file is, nothing is appended, and a device, a
// pipe or standard output gets nothing.
bool EmptiedWhenNothingLeft(const RunSettings& settings, const char* name) {
  struct stat info {};
  return !OutputAppends(settings) && !NamesStandardOutput(name) && stat(name, &info) == 0 && S_ISREG(info.st_mode);
}

// Asks whether to give the output another name; true when the user wants to.
bool AskForOtherName(const RunSettings& settings, const OutputNames& names) {
  PrintNotSaved(names.output);
  Print(MsgChangeIgnoreAbort);
  SetAnswerTopic(TopicOtherName, names.output);
  const char* answer = ReadAnswer(settings, AskPlain);
  return answer[0] == 'n' || answer[0] == 'N';
}

}  // namespace

void SettleOutputNames(const RunSettings& settings, RunData& run, const TypedArguments& arguments) {
  OutputNames& names = run.names;
  SetOutputName(names, settings.outputName);
  if (arguments.noArguments) {
    AskOutputNameOrDefault(settings, run);
    BuildSideFileName(settings, names);
  } else {
    const FreeName* given = PlaceNames(arguments, InputFileCount(settings)).output;
    if (given != nullptr) SetOutputName(names, given->text.c_str());
    if (names.output[0] == '\0') {
      if (settings.Has(OverwriteInput)) {
        SetOutputName(names, run.inputFiles->path);
      } else {
        AskOutputNameOrDefault(settings, run);
      }
    }
    BuildDeletedLinesName(names);
    BuildSideFileName(settings, names);
  }
  CheckOutputTarget(settings, names.output);
  if (settings.Has(WriteWithoutPattern | WriteWithPattern)) CheckOutputTarget(settings, names.sideFile);
}

void NameOutput(const RunSettings& settings, OutputNames& names, const char* name) {
  SetOutputName(names, name);
  BuildDeletedLinesName(names);
  BuildSideFileName(settings, names);
}

void CheckOutputTarget(const RunSettings& settings, const char* name) {
  if (settings.Has(OverwriteInput) || !settings.Has(Verbose) || OutputAppends(settings)) return;
  // Standard output is written where it stands: there is nothing to protect.
  if (NamesStandardOutput(name)) return;
  if (!FileExists(name)) return;
  Print(MsgFileName, Data(name));
  Print(MsgExists);
  SetAnswerTopic(TopicOverwrite, name);
  const char* answer = ReadAnswer(settings, AskPlain);
  if (answer[0] == 'y' || answer[0] == 'Y') return;
  Print(MsgEndProgram);
  Terminate(ExitNormal);
}

int WriteOutputFile(const RunSettings& settings, OutputStream& stream, RunData& run, const SortOrder& order) {
  return WriteOutputFileWith(settings, stream, run, run.lines.first != nullptr,
                             [&settings, &stream, &run, &order] { WriteOpenOutputFile(settings, stream, run, order); });
}

int WriteOutputFileWith(const RunSettings& settings, OutputStream& stream, RunData& run, bool hasLines,
                        const std::function<void()>& writeOpenFile) {
  const char* const output = run.names.output;
  for (;;) {
    if (!hasLines && !EmptiedWhenNothingLeft(settings, output)) {
      if (settings.Has(Verbose)) {
        Print(MsgFileName, Data(output));
        Print(MsgNotSaved);
      }
      return ExitNormal;
    }
    if (OpenOutputFile(settings, stream, run.names)) break;
    // Standard output has no other name to give, and without questions the
    // run ends: that it failed is said in every mode.
    if (NamesStandardOutput(output) || !settings.Has(Verbose)) {
      PrintNotSaved(output);
      return ExitError;
    }
    // Ignoring and aborting both end the run without an output file.
    if (!AskForOtherName(settings, run.names)) return ExitNormal;
    AskOutputNameOrDefault(settings, run);
    CheckOutputTarget(settings, output);
  }
  if (hasLines) {
    writeOpenFile();
  } else {
    WriteEmptyOutputFile(settings, stream, run.names);
  }
  return ExitNormal;
}
