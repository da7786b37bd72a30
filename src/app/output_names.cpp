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
  std::snprintf(SettingsRecord.outputName, sizeof SettingsRecord.outputName, "%.*s", static_cast<int>(OutputNameLimit),
                name);
}

// The first input name followed by ".lirk", kept whole: cut to the length of
// a given name, the default for a long input name would be that input itself.
void SetDefaultOutputName() {
  const std::string name = std::string(InputFiles->path) + DefaultOutputSuffix;
  std::snprintf(SettingsRecord.outputName, sizeof SettingsRecord.outputName, "%s", name.c_str());
}

// An empty answer takes the default name that the question offered.
void AskOutputNameOrDefault() {
  const char* answer = ReadAnswer(AskOutputName);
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

void BuildSideFileName() { JoinName(SideFileName, sizeof SideFileName, Settings.outputName, Settings.sideSuffix); }

void BuildDeletedLinesName() {
  JoinName(DeletedLinesName, sizeof DeletedLinesName, Settings.outputName, DeletedLinesSuffix);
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
bool EmptiedWhenNothingLeft(const char* name) {
  struct stat info {};
  return !OutputAppends() && !NamesStandardOutput(name) && stat(name, &info) == 0 && S_ISREG(info.st_mode);
}

// Asks whether to give the output another name; true when the user wants to.
bool AskForOtherName() {
  PrintNotSaved(Settings.outputName);
  Print(MsgChangeIgnoreAbort);
  SetAnswerTopic(TopicOtherName, Settings.outputName);
  const char* answer = ReadAnswer(AskPlain);
  return answer[0] == 'n' || answer[0] == 'N';
}

}  // namespace

void SettleOutputNames(const TypedArguments& arguments) {
  if (arguments.noArguments) {
    AskOutputNameOrDefault();
    BuildSideFileName();
  } else {
    const FreeName* given = PlaceNames(arguments, InputFileCount()).output;
    if (given != nullptr) SetOutputName(given->text.c_str());
    if (Settings.outputName[0] == '\0') {
      if (HasFlag(OverwriteInput)) {
        SetOutputName(InputFiles->path);
      } else {
        AskOutputNameOrDefault();
      }
    }
    BuildDeletedLinesName();
    BuildSideFileName();
  }
  CheckOutputTarget(Settings.outputName);
  if (HasFlag(WriteWithoutPattern | WriteWithPattern)) CheckOutputTarget(SideFileName);
}

void NameOutput(const char* name) {
  SetOutputName(name);
  BuildDeletedLinesName();
  BuildSideFileName();
}

void CheckOutputTarget(const char* name) {
  if (HasFlag(OverwriteInput) || !HasFlag(Verbose) || OutputAppends()) return;
  // Standard output is written where it stands: there is nothing to protect.
  if (NamesStandardOutput(name)) return;
  if (!FileExists(name)) return;
  Print(MsgFileName, Data(name));
  Print(MsgExists);
  SetAnswerTopic(TopicOverwrite, name);
  const char* answer = ReadAnswer(AskPlain);
  if (answer[0] == 'y' || answer[0] == 'Y') return;
  Print(MsgEndProgram);
  Terminate(ExitNormal);
}

int WriteOutputFile(const SortOrder& order) {
  return WriteOutputFileWith(Lines.first != nullptr, [&order] { WriteOpenOutputFile(order); });
}

int WriteOutputFileWith(bool hasLines, const std::function<void()>& writeOpenFile) {
  for (;;) {
    if (!hasLines && !EmptiedWhenNothingLeft(Settings.outputName)) {
      if (HasFlag(Verbose)) {
        Print(MsgFileName, Data(Settings.outputName));
        Print(MsgNotSaved);
      }
      return ExitNormal;
    }
    if (OpenOutputFile()) break;
    // Standard output has no other name to give, and without questions the
    // run ends: that it failed is said in every mode.
    if (NamesStandardOutput(Settings.outputName) || !HasFlag(Verbose)) {
      PrintNotSaved(Settings.outputName);
      return ExitError;
    }
    // Ignoring and aborting both end the run without an output file.
    if (!AskForOtherName()) return ExitNormal;
    AskOutputNameOrDefault();
    CheckOutputTarget(Settings.outputName);
  }
  if (hasLines) {
    writeOpenFile();
  } else {
    WriteEmptyOutputFile();
  }
  return ExitNormal;
}
