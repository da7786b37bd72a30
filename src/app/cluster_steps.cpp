#include "app/cluster_steps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/cluster_placing.h"
#include "app/input_files.h"
#include "app/output_names.h"
#include "app/stream_roles.h"
#include "cli/help.h"
#include "core/console.h"
#include "core/line_store.h"
#include "core/messages.h"
#include "core/settings.h"
#include "core/standard_streams.h"
#include "core/terminate.h"
#include "edit/deletion.h"
#include "edit/processing.h"
#include "output/line_writer.h"
#include "output/output_stream.h"
#include "output/output_target.h"
#include "runs/cluster_pieces.h"
#include "sort/line_key.h"
#include "sort/sort_compare.h"

namespace {

constexpr char MsgNotSpread[] = "Auf mehrere Rechner verteilt werden kann nicht: %s.\n";
constexpr char MsgNoQuestions[] = "Auf mehreren Rechnern kann lirk keine Fragen stellen: bitte mit -v aufrufen.\n";
constexpr char MsgPieceNotWritten[] =
    "Das Teilst\x81"
    "ck %s konnte nicht geschrieben werden.\n";
constexpr char MsgPieceNotRead[] =
    "Das Teilst\x81"
    "ck %s konnte nicht gelesen werden.\n";
constexpr char RefuseStandardInput[] = "die Standardeingabe (-)";

// The kinds of the plan's lines, each followed by a tab and its value, read
// by the program that spreads the run.
constexpr char PlanInput[] = "input";
constexpr char PlanOutput[] = "output";
constexpr char PlanDeleted[] = "deleted";
constexpr char PlanSide[] = "side";
constexpr char PlanOrder[] = "order";
constexpr char PlanPlace[] = "place";
// Behind the name of a cut's key-range files: the file of their sizes in the output.
constexpr char SizesSuffix[] = ".sizes";

// More key ranges than this make more files than a step may keep open.
constexpr std::uint64_t MaxKeyRanges = 512;

// Pieces are copied to the deleted-lines file in blocks of this size.
constexpr std::size_t CopyBlock = 1 << 20;

[[noreturn]] void EndWith(const char* format, const char* name) {
  Print(format, Data(name));
  Print(MsgEndProgram);
  Terminate(ExitError);
}

void PrintPlanLine(const char* kind, const char* value) {
  const std::string line = std::string(kind) + "\t" + value + "\n";
  PrintData(line.data(), line.size());
}

const char* NamesRefusal(const RunData& run) {
  for (const InputFile* file = run.inputFiles; file != nullptr; file = file->next)
    if (IsStandardStreamName(file->path)) return RefuseStandardInput;
  return nullptr;
}

// The plan: the files of the run for the program that spreads it, or the
// message that says what cannot be spread. Nothing is read or written.
int PrintPlan(RunState& state, const TypedArguments& arguments) {
  RunData& run = state.run;
  CollectInputNames(state.settings, run, arguments);
  const RunSettings& settings = state.settings;
  SettleInputRoles(run);
  SettleOutputNames(settings, run, arguments);
  const char* refusal = SpreadRefusal(settings);
  if (refusal == nullptr) refusal = NamesRefusal(run);
  if (refusal != nullptr) {
    Print(MsgNotSpread, Own(refusal));
    Print(MsgEndProgram);
    return ExitError;
  }
  for (const InputFile* file = run.inputFiles; file != nullptr; file = file->next) PrintPlanLine(PlanInput, file->path);
  PrintPlanLine(PlanOutput, run.names.output);
  if (settings.Has(SaveDeleted)) PrintPlanLine(PlanDeleted, run.names.deletedLines);
  if (settings.Has(WriteWithoutPattern | WriteWithPattern)) PrintPlanLine(PlanSide, run.names.sideFile);
  PrintPlanLine(PlanOrder, settings.Has(Ascending) ? "ascending" : "descending");
  if (OutputCanBePlaced(settings, run.names)) PrintPlanLine(PlanPlace, "yes");
  return ExitNormal;
}

void PositionFirstKeys(const RunSettings& settings, LineList& lines) {
  if (lines.first == nullptr) return;
  if (settings.HasKeyOrFilter(PatternKeyFirst)) PositionKeys(settings, lines, AfterPattern);
  if (settings.Has(IgnoreStringsFirst)) PositionKeys(settings, lines, SkipIgnoreStrings);
}

std::int64_t ListLength(const LineList& lines) {
  std::int64_t count = 0;
  for (const LineNode* line = lines.first; line != nullptr; line = line->next) ++count;
  return count;
}

// The splitters: the lines of the file at path with their keys, in order.
// The list is emptied again, and the counters start afresh.
void HoldSplitters(const RunSettings& settings, RunData& run, const std::string& path, std::size_t count,
                   KeyRanges* ranges) {
  InputFile& file = *run.inputFiles;
  char* bytes = nullptr;
  std::size_t size = 0;
  PieceBounds whole;
  whole.to = UINT64_MAX;
  // "-": the lines come on standard input, from the program that spreads
  // the run, not through the shared folder.
  const bool read = IsStandardStreamName(path.c_str()) ? ReadStandardInput(run.store, &bytes, &size)
                                                       : ReadPiece(run.store, path.c_str(), whole, &bytes, &size);
  if (!read) EndWith(MsgPieceNotRead, path.c_str());
  StartLoading(run.figures);
  if (size > 0) LoadPieceBytes(settings, run, file, bytes, size, 0);
  PositionFirstKeys(settings, run.lines);
  ranges->HoldListLines(settings, run.lines, count);
  ReleaseLines(run);
  run.counters = RunCounters{};
  run.figures = RunFigures{};
}

bool ReadRangeCount(const std::string& text, std::uint64_t* count) {
  char* end = nullptr;
  errno = 0;
  *count = std::strtoull(text.c_str(), &end, 10);
  return errno == 0 && !text.empty() && *end == '\0' && *count >= 1 && *count <= MaxKeyRanges;
}

InputFile* NthInputFile(const RunData& run, std::int32_t n) {
  InputFile* file = run.inputFiles;
  for (; file != nullptr && n > 0; --n) file = file->next;
  return file;
}

// The cut: the lines of one piece of the input, loaded as the whole input
// loads them, given the steps that take each line alone, and written to the
// files of their key ranges. Deleted lines go to the step's deleted-lines file.
int CutPiece(RunState& state, const TypedArguments& arguments) {
  const ClusterSteps& cluster = arguments.cluster;
  PieceBounds bounds;
  if (!ReadPieceBounds(*cluster.piece, &bounds) || !cluster.outputTo) ReportUsageError(InvalidValues);
  RunData& run = state.run;
  CollectInputNames(state.settings, run, arguments);
  const RunSettings& settings = state.settings;
  SettleInputRoles(run);
  InputFile* file = NthInputFile(run, bounds.file);
  if (file == nullptr) ReportUsageError(InvalidValues);
  NameOutput(settings, run.names, cluster.outputTo->c_str());
  KeyRanges ranges;
  std::uint64_t count = 0;
  if (cluster.ranges && !ReadRangeCount(*cluster.ranges, &count)) ReportUsageError(InvalidValues);
  if (cluster.splitters) HoldSplitters(settings, run, *cluster.splitters, static_cast<std::size_t>(count), &ranges);
  char* bytes = nullptr;
  std::size_t size = 0;
  if (!ReadPiece(run.store, file->path, bounds, &bytes, &size)) {
    if (errno == ENOMEM) {
      Print(MsgOutOfMemory);
      Print(MsgEndProgram);
      Terminate(ExitError);
    }
    Print(MsgFileName, Data(file->path));
    Print(MsgCouldNot, Own(MsgLoaded));
    Terminate(ExitError);
  }
  const std::int32_t headers = bounds.from > 0 ? 0 : bounds.file == 0 ? settings.skipFirst : settings.skipOthers;
  StartLoading(run.figures);
  if (size > 0) LoadPieceBytes(settings, run, *file, bytes, size, headers);
  PositionFirstKeys(settings, run.lines);
  ReportLoad(settings, run);
  AccountEmptyLines(settings, run.counters);
  StepCounts counts;
  counts.stored = ListLength(run.lines);
  if (run.lines.first != nullptr && StepAsked(settings, ProcessingStep::PatternDeletion))
    RunLineStep(settings, RemovalTarget{run, state.deleted}, ProcessingStep::PatternDeletion, SortOrder{});
  state.deleted.Finish();
  std::vector<std::uint64_t> outputBytes;
  if (!WriteKeyRangeFiles(settings, run.lines, run.names.output, ranges, &outputBytes))
    EndWith(MsgPieceNotWritten, run.names.output);
  const std::int64_t stored = counts.stored;
  counts = CountsOfRun(run);
  counts.stored = stored;
  const std::string sizes = std::string(run.names.output) + SizesSuffix;
  const auto blankBytes = static_cast<std::uint64_t>(counts.empty) * std::strlen(settings.lineEnd);
  if (!WriteRangeSizes(sizes, blankBytes, outputBytes)) EndWith(MsgPieceNotWritten, sizes.c_str());
  if (cluster.counts && !WriteStepCounts(*cluster.counts, counts)) EndWith(MsgPieceNotWritten, cluster.counts->c_str());
  return ExitNormal;
}

// One line of the join's list: what a piece is, and its file.
struct JoinEntry {
  std::string kind;
  std::string path;
};

std::vector<JoinEntry> ReadJoinList(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) EndWith(MsgPieceNotRead, path.c_str());
  std::vector<JoinEntry> entries;
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) EndWith(MsgPieceNotRead, path.c_str());
    entries.push_back(JoinEntry{line.substr(0, tab), line.substr(tab + 1)});
  }
  return entries;
}

// The bytes of the key ranges placed straight into the output file opened
// first, from the list's "placed" line; 0 without one.
std::uint64_t PlacedBytes(const OutputStream& stream, const std::vector<JoinEntry>& entries, const std::string& list) {
  for (const JoinEntry& entry : entries) {
    if (entry.kind != "placed") continue;
    std::uint64_t bytes = 0;
    const char* end = entry.path.data() + entry.path.size();
    const auto read = std::from_chars(entry.path.data(), end, bytes);
    if (read.ec != std::errc{} || read.ptr != end || (bytes > 0 && OutputTemporaryName(stream) == nullptr))
      EndWith(MsgPieceNotRead, list.c_str());
    return bytes;
  }
  return 0;
}

bool PieceExists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

// Appends the piece at path to stream; a piece that is not
// there adds nothing.
void CopyPiece(OutputStream& stream, const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return;
    EndWith(MsgPieceNotRead, path.c_str());
  }
  struct stat info {};
  const bool copied = fstat(fd, &info) == 0 && OutputFileBytes(stream, fd, 0, static_cast<std::uint64_t>(info.st_size));
  close(fd);
  if (!copied) EndWith(MsgPieceNotRead, path.c_str());
}

std::uint64_t PieceSize(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

// Copies the bytes of the piece at path from from up to to to the
// deleted-lines file (to none: to its end), which the first copy makes.
void CopyToDeletedLines(const RunSettings& settings, DeletedLines& deleted, const std::string& path,
                        std::uint64_t from = 0, std::uint64_t to = UINT64_MAX) {
  std::ifstream in(path, std::ios::binary);
  if (!in) EndWith(MsgPieceNotRead, path.c_str());
  in.seekg(static_cast<std::streamoff>(from));
  std::vector<char> block(CopyBlock);
  bool first = true;
  std::uint64_t left = to - from;
  while (in && left > 0) {
    in.read(block.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(block.size(), left)));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got > 0 || first) deleted.PutBytes(settings, block.data(), got);
    first = false;
    left -= got;
  }
  if (first) deleted.PutBytes(settings, block.data(), 0);
  if (in.bad()) EndWith(MsgPieceNotRead, path.c_str());
}

// The deleted lines of the key ranges as one run saves them: first the
// lines the passes deleted, then those moved to the side file, each in key
// order. A range's file holds its deletions, then its moved lines, which
// its side file holds too, there with the output's line ends.
void CopyRangeDeletions(const RunSettings& settings, DeletedLines& deleted, const std::vector<JoinEntry>& entries) {
  std::vector<std::string> files;
  std::vector<std::uint64_t> moved;
  std::vector<std::string> sides;
  for (const JoinEntry& entry : entries) {
    if (entry.kind == "range-deleted") files.push_back(entry.path);
    if (entry.kind == "side") sides.push_back(entry.path);
    if (entry.kind == "sorted") {
      StepCounts counts;
      if (!AddStepCounts(entry.path, &counts)) EndWith(MsgPieceNotRead, entry.path.c_str());
      moved.push_back(static_cast<std::uint64_t>(counts.moved));
    }
  }
  const std::uint64_t endGrowth = std::strlen(settings.lineEnd) - 1;
  std::vector<std::uint64_t> split(files.size());
  for (std::size_t j = 0; j < files.size(); ++j) {
    const std::uint64_t size = PieceSize(files[j]);
    // A list written by hand may pair its entries unevenly: what has no
    // partner counts as nothing moved.
    const bool paired = j < sides.size() && j < moved.size();
    const std::uint64_t side = paired ? PieceSize(sides[j]) : 0;
    const std::uint64_t growth = paired ? moved[j] * endGrowth : 0;
    const std::uint64_t movedBytes = side > growth ? side - growth : 0;
    split[j] = size > movedBytes ? size - movedBytes : 0;
  }
  for (std::size_t j = 0; j < files.size(); ++j)
    if (PieceExists(files[j])) CopyToDeletedLines(settings, deleted, files[j], 0, split[j]);
  for (std::size_t j = 0; j < files.size(); ++j)
    if (PieceExists(files[j]) && split[j] < PieceSize(files[j]))
      CopyToDeletedLines(settings, deleted, files[j], split[j]);
}

// The join: the counters of all steps summed into the reports of one run,
// and the pieces copied in order into the targets, each replaced only once
// complete, as one run writes them.
int JoinPieces(RunState& state, const TypedArguments& arguments) {
  RunData& run = state.run;
  OutputStream& stream = state.stream;
  CollectInputNames(state.settings, run, arguments);
  const RunSettings& settings = state.settings;
  SettleInputRoles(run);
  SettleOutputNames(settings, run, arguments);
  SettleOutputRoles(settings, run.names);
  const std::optional<std::string>& openFirst = arguments.cluster.openFirst;
  if (openFirst && !OpenOutputFirst(settings, stream, run.names, *openFirst)) return ExitError;
  const std::vector<JoinEntry> entries = ReadJoinList(*arguments.cluster.joinFrom);
  const std::uint64_t placed = PlacedBytes(stream, entries, *arguments.cluster.joinFrom);
  // Where the ranges were copied after all, the file opened first is not used.
  if (placed == 0) AbandonOutputStream(stream);
  StepCounts cut;
  StepCounts sorted;
  bool hasLines = false;
  for (const JoinEntry& entry : entries) {
    if (entry.kind == "cut" && !AddStepCounts(entry.path, &cut)) EndWith(MsgPieceNotRead, entry.path.c_str());
    if (entry.kind == "sorted" && !AddStepCounts(entry.path, &sorted)) EndWith(MsgPieceNotRead, entry.path.c_str());
    if (entry.kind == "output" && PieceExists(entry.path)) hasLines = true;
  }
  run.counters.lineCount = static_cast<std::int64_t>(cut.lines + cut.headers);
  run.figures.headerTotal = static_cast<std::int64_t>(cut.headers);
  run.counters.emptyLineCount = static_cast<std::int64_t>(cut.empty);
  run.counters.deletedCount = static_cast<std::int64_t>(cut.deleted + sorted.deleted);
  run.counters.movedCount = static_cast<std::int64_t>(sorted.moved);
  ReportLoad(settings, run);
  const bool processed = cut.stored > 0;
  if (processed) {
    for (const JoinEntry& entry : entries)
      if (entry.kind == "deleted" && PieceExists(entry.path)) CopyToDeletedLines(settings, state.deleted, entry.path);
    CopyRangeDeletions(settings, state.deleted, entries);
  }
  EndProcessing(settings, run, state.deleted, processed, [&settings, &stream, &run, &entries] {
    WriteSideFileWith(settings, stream, run, [&stream, &entries] {
      for (const JoinEntry& entry : entries)
        if (entry.kind == "side") CopyPiece(stream, entry.path);
    });
  });
  if (placed > 0) return FinishPlacedOutput(settings, stream, run, placed);
  return WriteOutputFileWith(settings, stream, run, hasLines, [&settings, &stream, &run, &entries] {
    WriteOpenOutputFileWith(settings, stream, run.names, [&settings, &stream, &run, &entries] {
      if (settings.Has(Ascending)) WriteLineEnds(settings, stream, run.counters.emptyLineCount);
      for (const JoinEntry& entry : entries)
        if (entry.kind == "output") CopyPiece(stream, entry.path);
      if (!settings.Has(Ascending)) WriteLineEnds(settings, stream, run.counters.emptyLineCount);
    });
  });
}

}  // namespace

int RunClusterStep(RunState& state, const TypedArguments& arguments) {
  if (state.settings.Has(Verbose)) {
    Print(MsgNoQuestions);
    Print(MsgEndProgram);
    return ExitError;
  }
  if (arguments.cluster.plan) return PrintPlan(state, arguments);
  if (arguments.cluster.piece) return CutPiece(state, arguments);
  return JoinPieces(state, arguments);
}

void TakeListedInputs(RunSettings& settings, RunData& run, const ClusterSteps& cluster) {
  std::ifstream in(*cluster.inputsFrom, std::ios::binary);
  if (!in || !cluster.outputTo) ReportUsageError(InvalidValues);
  std::int32_t count = 0;
  std::string name;
  while (std::getline(in, name)) {
    InputFile* file = AppendInputFile(run);
    if (file == nullptr || name.size() > FileNameLimit) ReportUsageError(InvalidValues);
    std::snprintf(file->path, sizeof file->path, "%s", name.c_str());
    ++count;
  }
  if (count == 0) ReportUsageError(InvalidValues);
  // The pieces hold lines only: header lines were skipped where the input
  // was cut, and the output is written anew under the step's name.
  settings.joinCount = count;
  settings.switchFlags |= JoinFiles;
  settings.switchFlags &= ~(SkipHeadFirst | SkipHeadOthers | OverwriteInput);
  settings.skipFirst = 0;
  settings.skipOthers = 0;
  std::snprintf(settings.outputMode, sizeof settings.outputMode, "wb");
  NameOutput(settings, run.names, cluster.outputTo->c_str());
  // A placed result goes into the joined output; its side files keep the
  // step's name.
  if (cluster.placeAt) TakePlacement(settings, run.names, *cluster.placeAt);
}

int LeaveStepCounts(const RunData& run, const ClusterSteps& cluster, int status) {
  if (status != ExitNormal || !cluster.counts) return status;
  StepCounts counts = CountsOfRun(run);
  // The remaining report counted the moved lines among the deleted ones.
  counts.deleted -= counts.moved;
  if (!WriteStepCounts(*cluster.counts, counts)) {
    Print(MsgPieceNotWritten, Data(cluster.counts->c_str()));
    Print(MsgEndProgram);
    return ExitError;
  }
  return status;
}
