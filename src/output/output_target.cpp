#include "output/output_target.h"

#include <cstdint>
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

bool OutputAppends(const RunSettings& settings) { return std::strcmp(settings.outputMode, "wb") != 0; }

// Reached also when the output is the console itself: the report then goes
// to standard error too.
void PrintNotSaved(const char* name) {
  PrintReport(MsgFileName, Data(name));
  PrintReport(MsgCouldNot, Own(MsgSaved));
}

bool OpenOutputFile(const RunSettings& settings, OutputStream& stream, const OutputNames& names) {
  if (settings.placedAt >= 0)
    return OpenPlacedOutputStream(stream, names.output, static_cast<std::uint64_t>(settings.placedAt),
                                  settings.placedSize, OutputBufferSize);
  return OpenOutputStream(stream, names.output, settings.outputMode, OutputBufferSize);
}

bool OpenReplacingOutputFile(OutputStream& stream, const OutputNames& names) {
  return OpenReplacingOutputStream(stream, names.output, OutputBufferSize);
}

void WriteSideFile(const RunSettings& settings, OutputStream& stream, RunData& run) {
  WriteSideFileWith(settings, stream, run, [&settings, &stream, &run] {
    WriteLines(settings, stream, run.side.first, nullptr, Direction::Forward, SortOrder{});
  });
}

void WriteSideFileWith(const RunSettings& settings, OutputStream& stream, RunData& run,
                       const std::function<void()>& writeMoved) {
  const char* const sideName = run.names.sideFile;
  RunCounters& counters = run.counters;
  Print(MsgSideFileStart);
  if (!OpenOutputStream(stream, sideName, settings.outputMode, SideFileBufferSize)) {
    // The moved lines have no other place: stop before the output file is
    // written without them, as when the side file cannot be written whole.
    PrintNotSaved(sideName);
    Terminate(ExitError);
  }
  if (settings.Has(Verbose)) Print(MsgWriting);
  if (settings.Has(WriteWithoutPattern)) {
    // An empty line holds no pattern: the set-aside empty lines lead the side
    // file and leave the output.
    WriteLineEnds(settings, stream, counters.emptyLineCount);
    counters.movedCount += counters.emptyLineCount;
    counters.emptyLineCount = 0;
  }
  writeMoved();
  if (!CloseOutputStream(stream)) {
    // Lines were lost: stop before the output file can replace any input.
    PrintNotSaved(sideName);
    Terminate(ExitError);
  }
  Print(MsgSideFileWritten, Number(counters.movedCount), Data(sideName));
}

void WriteEmptyOutputFile(const RunSettings& settings, OutputStream& stream, const OutputNames& names) {
  if (!CloseOutputStream(stream)) {
    PrintNotSaved(names.output);
    Terminate(ExitError);
  }
  if (settings.Has(Verbose)) {
    Print(MsgFileName, Data(names.output));
    Print(MsgNowEmpty);
  }
}

void WriteOpenOutputFile(const RunSettings& settings, OutputStream& stream, RunData& run, const SortOrder& order) {
  WriteOpenOutputFileWith(settings, stream, run.names,
                          [&settings, &stream, &run, &order] { WriteResult(settings, stream, run, order); });
}

void WriteOpenOutputFileWith(const RunSettings& settings, OutputStream& stream, const OutputNames& names,
                             const std::function<void()>& writeResult) {
  if (settings.Has(Verbose)) Print(MsgWriting);
  writeResult();
  if (!CloseOutputStream(stream)) {
    PrintNotSaved(names.output);
    Terminate(ExitError);
  }
  if (settings.Has(Verbose)) Print(OutputAppends(settings) ? MsgAppended : MsgSavedAs, Data(names.output));
}
