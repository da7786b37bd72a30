#include "output/output_target.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "cli/prompts.h"
#include "core/console.h"
#include "core/line_store.h"
#include "core/messages.h"
#include "core/settings.h"
#include "core/terminate.h"
#include "output/file_suffixes.h"
#include "output/line_writer.h"
#include "output/output_stream.h"

char DeletedLinesName[SideNameCapacity];
char SideFileName[SideNameCapacity];

namespace {

constexpr char MsgExists[] =
    "existiert bereits.\nM\x94"
    "chten Sie die Datei \x81"
    "berschreiben (Y = Ja) ? ";
constexpr char MsgNotSaved[] = "wurde nicht gespeichert.\n";
constexpr char MsgWriting[] = "Schreibe File ...\n";
constexpr char MsgSavedAs[] = "Die Datei wurde unter dem Namen %s gespeichert.\n";
constexpr char MsgAppended[] = "Die Datei wurde an %s angeh\x84ngt.\n";
constexpr char MsgSideFileStart[] = "2.file schreiben\n";
constexpr char MsgSideFileWritten[] = "Es wurden %ld Zeilen in das File %s geschrieben.\n";

// The output file is written through a buffer of this size: few large writes.
constexpr std::size_t OutputBufferSize = 128 << 10;
// The side file has a buffer of its own, allocated only while it is written.
constexpr std::size_t SideFileBufferSize = 32766;

bool Appending() { return std::strcmp(Settings.outputMode, "wb") != 0; }

void SetOutputName(const char* name) {
  std::snprintf(Settings.outputName, sizeof Settings.outputName, "%.*s", static_cast<int>(OutputNameLimit), name);
}

// The first input name followed by ".lirk", kept whole: cut to the length of
// a given name, the default for a long input name would be that input itself.
void SetDefaultOutputName() {
  const std::string name = std::string(InputFiles->path) + DefaultOutputSuffix;
  std::snprintf(Settings.outputName, sizeof Settings.outputName, "%s", name.c_str());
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

void BuildSideFileName() {
  std::snprintf(SideFileName, sizeof SideFileName, "%s%s", Settings.outputName, Settings.sideSuffix);
}

void BuildDeletedLinesName() {
  std::snprintf(DeletedLinesName, sizeof DeletedLinesName, "%s%s", Settings.outputName, DeletedLinesSuffix);
}

// Takes the first argument that the parser and the input names left over.
void TakeOutputArgument(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '\0') {
      SetOutputName(argv[i]);
      argv[i][0] = '\0';
      return;
    }
  }
}

void PrintNotSaved(const char* name) {
  Print(MsgFileName, Data(name));
  Print(MsgCouldNot, Own(MsgSaved));
}

// Any name is tested, also one the user may write but not read: a file that
// is there is asked about.
bool FileExists(const char* name) {
  struct stat info {};
  return stat(name, &info) == 0;
}

// Asks whether to give the output another name; true when the user wants to.
bool AskForOtherName() {
  PrintNotSaved(Settings.outputName);
  Print(MsgChangeIgnoreAbort);
  const char* answer = ReadAnswer(AskPlain);
  return answer[0] == 'n' || answer[0] == 'N';
}

}  // namespace

void SettleOutputNames(bool interactive, int argc, char** argv) {
  if (interactive) {
    AskOutputNameOrDefault();
    BuildSideFileName();
  } else {
    if (Settings.outputName[0] == '\0') TakeOutputArgument(argc, argv);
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

void CheckOutputTarget(const char* name) {
  if (HasFlag(OverwriteInput) || !HasFlag(Verbose) || Appending()) return;
  if (!FileExists(name)) return;
  Print(MsgFileName, Data(name));
  Print(MsgExists);
  const char* answer = ReadAnswer(AskPlain);
  if (answer[0] == 'y' || answer[0] == 'Y') return;
  Print(MsgEndProgram);
  Terminate(ExitNormal);
}

void WriteSideFile() {
  Print(MsgSideFileStart);
  if (!OpenOutputStream(SideFileName, Settings.outputMode, SideFileBufferSize)) {
    // The moved lines are written nowhere; the run goes on to the output file.
    if (HasFlag(Verbose)) PrintNotSaved(SideFileName);
    return;
  }
  if (HasFlag(Verbose)) Print(MsgWriting);
  if (HasFlag(WriteWithoutPattern)) {
    // An empty line holds no pattern: the set-aside empty lines lead the side
    // file and leave the output.
    WriteLineEnds(Counters.emptyLineCount);
    Counters.movedCount += Counters.emptyLineCount;
    Counters.emptyLineCount = 0;
  }
  Lines.cursor = SideList.first;
  Lines.stop = nullptr;
  WriteLines(Direction::Forward, SortOrder{});
  if (!CloseOutputStream()) {
    // Lines were lost: stop before the output file can replace any input.
    PrintNotSaved(SideFileName);
    Terminate(ExitError);
  }
  Print(MsgSideFileWritten, Number(Counters.movedCount), Data(SideFileName));
}

void WriteOutputFile(const SortOrder& order) {
  if (Lines.first == nullptr) {
    if (HasFlag(Verbose)) {
      Print(MsgFileName, Data(Settings.outputName));
      Print(MsgNotSaved);
    }
    Terminate(ExitNormal);
  }
  for (;;) {
    if (OpenOutputStream(Settings.outputName, Settings.outputMode, OutputBufferSize)) break;
    if (!HasFlag(Verbose)) {
      // Without questions the run ends, but never without saying why.
      PrintNotSaved(Settings.outputName);
      Terminate(ExitError);
    }
    // Ignoring and aborting both end the run without an output file.
    if (!AskForOtherName()) Terminate(ExitNormal);
    AskOutputNameOrDefault();
    CheckOutputTarget(Settings.outputName);
  }
  if (HasFlag(Verbose)) Print(MsgWriting);
  WriteResult(order);
  if (!CloseOutputStream()) {
    PrintNotSaved(Settings.outputName);
    Terminate(ExitError);
  }
  if (HasFlag(Verbose)) Print(Appending() ? MsgAppended : MsgSavedAs, Data(Settings.outputName));
  Terminate(ExitNormal);
}
