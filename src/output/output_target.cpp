#include "output/output_target.h"

#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "core/line_store.h"
#include "core/messages.h"
#include "core/settings.h"
#include "core/terminate.h"
#include "output/line_writer.h"
#include "output/output_stream.h"

namespace {

constexpr char MsgWriting[] = "Schreibe File ...\n";
constexpr char MsgSavedAs[] = "Die Datei wurde unter dem Namen %s gespeichert.\n";
constexpr char MsgAppended[] = "Die Datei wurde an %s angeh\x84ngt.\n";
constexpr char MsgNowEmpty[] = "ist jetzt leer.\n";
constexpr char MsgSideFileStart[] = "2.file schreiben\n";
constexpr char MsgSideFileWritten[] = "Es wurden %ld Zeilen in das File %s geschrieben.\n";

// The output file is written through a buffer of this size: few large writes.
constexpr std::size_t OutputBufferSize = 128 << 10;
// The side file has a buffer of its own, allocated only while it is written.
constexpr std::size_t SideFileBufferSize = 32766;

}  // namespace

bool OutputAppends() { return std::strcmp(Settings.outputMode, "wb") != 0; }

// Reached also when the output is the console itself: the report then goes
// to standard error too.
void PrintNotSaved(const char* name) {
  PrintReport(MsgFileName, Data(name));
  PrintReport(MsgCouldNot, Own(MsgSaved));
}

bool OpenOutputFile() { return OpenOutputStream(Settings.outputName, Settings.outputMode, OutputBufferSize); }

void WriteSideFile() {
  WriteSideFileWith([] { WriteLines(SideList.first, nullptr, Direction::Forward, SortOrder{}); });
}

void WriteSideFileWith(const std::function<void()>& writeMoved) {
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
  writeMoved();
  if (!CloseOutputStream()) {
    // Lines were lost: stop before the output file can replace any input.
    PrintNotSaved(SideFileName);
    Terminate(ExitError);
  }
  Print(MsgSideFileWritten, Number(Counters.movedCount), Data(SideFileName));
}

void WriteEmptyOutputFile() {
  if (!CloseOutputStream()) {
    PrintNotSaved(Settings.outputName);
    Terminate(ExitError);
  }
  if (HasFlag(Verbose)) {
    Print(MsgFileName, Data(Settings.outputName));
    Print(MsgNowEmpty);
  }
}

void WriteOpenOutputFile(const SortOrder& order) {
  WriteOpenOutputFileWith([&order] { WriteResult(order); });
}

void WriteOpenOutputFileWith(const std::function<void()>& writeResult) {
  if (HasFlag(Verbose)) Print(MsgWriting);
  writeResult();
  if (!CloseOutputStream()) {
    PrintNotSaved(Settings.outputName);
    Terminate(ExitError);
  }
  if (HasFlag(Verbose)) Print(OutputAppends() ? MsgAppended : MsgSavedAs, Data(Settings.outputName));
}
