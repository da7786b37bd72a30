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

void SetOutputName(const char* name) {
  std::snprintf(OutputFileName, sizeof OutputFileName, "%.*s", static_cast<int>(OutputNameLimit), name);
}

// The first input name followed by ".lirk", kept whole: cut to the length of
// a given name, the default for a long input name would be that input itself.
void SetDefaultOutputName() {
  const std::string name = std::string(InputFiles->path) + DefaultOutputSuffix;
  std::snprintf(OutputFileName, sizeof OutputFileName, "%s", name.c_str());
}

// An empty answer takes the default name that the question offered.
void AskOutputNameOrDefault(const RunSettings& settings) {
  const char* answer = ReadAnswer(settings, AskOutputName);
  if (answer[0] == '\0') {
    SetDefaultOutputName();
  } else {
    SetOutputName(answer);
  }
}

// The storage of a side-file name holds any output name with any suffix
// behind it: the name is never cut.
void JoinName(char* to, std::size_t size, const char* name, const char* suffix) {
  if (std::snprintf(to, size, "%s%s", name, suffix) < 0) to[0] = '\0';
}

void BuildSideFileName(const RunSettings& settings) {
  JoinName(SideFileName, sizeof SideFileName, OutputFileName, settings.sideSuffix);
}

void BuildDeletedLinesName() {
  JoinName(DeletedLinesName, sizeof DeletedLinesName, OutputFileName, DeletedLinesSuffix);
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
bool AskForOtherName(const RunSettings& settings) {
  PrintNotSaved(OutputFileName);
  Print(MsgChangeIgnoreAbort);
  SetAnswerTopic(TopicOtherName, OutputFileName);
  const char* answer = ReadAnswer(settings, AskPlain);
  return answer[0] == 'n' || answer[0] == 'N';
}

}  // namespace

void SettleOutputNames(const RunSettings& settings, const TypedArguments& arguments) {
  SetOutputName(settings.outputName);
  if (arguments.noArguments) {
    AskOutputNameOrDefault(settings);
    BuildSideFileName(settings);
  } else {
    const FreeName* given = PlaceNames(arguments, InputFileCount(settings)).output;
    if (given != nullptr) SetOutputName(given->text.c_str());
    if (OutputFileName[0] == '\0') {
      if (settings.Has(OverwriteInput)) {
        SetOutputName(InputFiles->path);
      } else {
        AskOutputNameOrDefault(settings);
      }
    }
    BuildDeletedLinesName();
    BuildSideFileName(settings);
  }
  CheckOutputTarget(settings, OutputFileName);
  if (settings.Has(WriteWithoutPattern | WriteWithPattern)) CheckOutputTarget(settings, SideFileName);
}

void NameOutput(const RunSettings& settings, const char* name) {
  SetOutputName(name);
  BuildDeletedLinesName();
  BuildSideFileName(settings);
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

int WriteOutputFile(const RunSettings& settings, const SortOrder& order) {
  return WriteOutputFileWith(settings, Lines.first != nullptr,
                             [&settings, &order] { WriteOpenOutputFile(settings, order); });
}

int WriteOutputFileWith(const RunSettings& settings, bool hasLines, const std::function<void()>& writeOpenFile) {
  for (;;) {
    if (!hasLines && !EmptiedWhenNothingLeft(settings, OutputFileName)) {
      if (settings.Has(Verbose)) {
        Print(MsgFileName, Data(OutputFileName));
        Print(MsgNotSaved);
      }
      return ExitNormal;
    }
    if (OpenOutputFile(settings)) break;
    // Standard output has no other name to give, and without questions the
    // run ends: that it failed is said in every mode.
    if (NamesStandardOutput(OutputFileName) || !settings.Has(Verbose)) {
      PrintNotSaved(OutputFileName);
      return ExitError;
    }
    // Ignoring and aborting both end the run without an output file.
    if (!AskForOtherName(settings)) return ExitNormal;
    AskOutputNameOrDefault(settings);
    CheckOutputTarget(settings, OutputFileName);
  }
  if (hasLines) {
    writeOpenFile();
  } else {
    WriteEmptyOutputFile(settings);
  }
  return ExitNormal;
}
