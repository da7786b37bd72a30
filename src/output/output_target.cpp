#include "output/output_target.h"

#include <cstdio>
#include <cstring>

#include "cli/prompts.h"
#include "core/driver.h"
#include "core/line_store.h"
#include "core/messages.h"
#include "core/output_stream.h"
#include "core/settings.h"
#include "core/terminate.h"

char DeletedLinesName[256];
char SideFileName[256];

namespace {

constexpr char MsgNotSaved[] = "wurde nicht gespeichert.\n";
constexpr char MsgWriting[] = "Schreibe File ...\n";
constexpr char MsgSavedAs[] = "Die Datei wurde unter dem Namen %s gespeichert.\n";
constexpr char MsgAppended[] = "Die Datei wurde an %s angeh\x84ngt.\n";

// The output file is written through a buffer of this size.
constexpr std::size_t OutputBufferSize = 1 << 20;

void DefaultOutputName() {
  // The name keeps at most 127 characters, like every output name.
  if (std::snprintf(Settings.OutputName, sizeof Settings.OutputName, "%s.lirk", InputFiles->path) < 0)
    Settings.OutputName[0] = '\0';
}

}  // namespace

void SettleOutputNames(bool interactive, int argc, char** argv) {
  if (!interactive && Settings.OutputName[0] == '\0') {
    for (int i = 1; i < argc; ++i) {
      if (argv[i][0] != '\0') {
        std::snprintf(Settings.OutputName, sizeof Settings.OutputName, "%s", argv[i]);
        argv[i][0] = '\0';
        break;
      }
    }
  }
  if (Settings.OutputName[0] == '\0') {
    if (HasFlag(OverwriteInput) && !interactive) {
      std::snprintf(Settings.OutputName, sizeof Settings.OutputName, "%s", InputFiles->path);
    } else {
      const char* answer = ReadAnswer(AskOutputName);
      if (answer[0] == '\0') {
        DefaultOutputName();
      } else {
        std::snprintf(Settings.OutputName, sizeof Settings.OutputName, "%s", answer);
      }
    }
  }
  std::snprintf(DeletedLinesName, sizeof DeletedLinesName, "%s.dbl", Settings.OutputName);
  std::snprintf(SideFileName, sizeof SideFileName, "%s%s", Settings.OutputName, Settings.SideSuffix);
}

void CheckOutputTarget(const char*) {}

void WriteSideFile() {}

void ReleaseSideFileBuffer() {}

void WriteOutputFile() {
  if (Lines.first == nullptr) {
    if (HasFlag(Verbose)) {
      std::printf(MsgFileName, Settings.OutputName);
      std::fputs(MsgNotSaved, stdout);
    }
    Terminate(ExitNormal);
  }
  if (!OpenOutputStream(Settings.OutputName, Settings.OutputMode, OutputBufferSize)) {
    if (HasFlag(Verbose)) {
      std::printf(MsgFileName, Settings.OutputName);
      std::printf(MsgCouldNot, MsgSaved);
    }
    Terminate(ExitError);
  }
  if (HasFlag(Verbose)) std::fputs(MsgWriting, stdout);
  WriteResult();
  if (!CloseOutputStream()) {
    std::printf(MsgFileName, Settings.OutputName);
    std::printf(MsgCouldNot, MsgSaved);
    Terminate(ExitError);
  }
  if (HasFlag(Verbose)) {
    if (std::strcmp(Settings.OutputMode, "wb") == 0) {
      std::printf(MsgSavedAs, Settings.OutputName);
    } else {
      std::printf(MsgAppended, Settings.OutputName);
    }
  }
  Terminate(ExitNormal);
}
