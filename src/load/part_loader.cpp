#include "load/part_loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "core/console.h"
#include "core/interrupt.h"
#include "core/loaded_order.h"
#include "core/messages.h"
#include "core/settings.h"
#include "core/standard_streams.h"
#include "load/held_input.h"
#include "load/loader_steps.h"
#include "load/part_reader.h"

namespace {

constexpr char MsgEmptyFile[] = "Datei %s ist leer.\n";

// The parts of one file: where each ends, and its load into the list.
class FileParts {
 public:
  FileParts(const RunSettings& settings, RunData& run, InputFile& file, const PartLoad& part)
      : settings_(settings), run_(run), file_(file), part_(part) {}

  // The file's first bytes are in: the header lines it skips are settled.
  void Start() {
    headerLines_ = *part_.storedBefore ? settings_.skipOthers : settings_.skipFirst;
    headerLinesLeft_ = headerLines_;
  }

  // Where a part of filled bytes ends (ended: no bytes follow them); 0 when
  // no line or record ends in it.
  std::size_t Cut(const char* bytes, std::size_t filled, bool ended) const {
    std::size_t cut = ended ? filled : PartCut(settings_, bytes, filled);
    if (settings_.Has(FixedRecords)) return ended ? filled / RecordLength(settings_) * RecordLength(settings_) : cut;
    if (cut == 0) return 0;
    // The nodes of a part's lines are held to its share of the budget
    // however short the lines are: the part ends behind its last line then.
    const bool emptyApart = settings_.Has(SortEnabled | DeleteEmpty) && !settings_.Has(RangeSet);
    const std::size_t byLines =
        CutBehindLines(bytes, cut, part_.lines, emptyApart, settings_.workers, settings_.piecesToWorkers);
    return byLines > 0 ? byLines : cut;
  }

  // Loads the size bytes at bytes, behind which readable bytes lie, as a
  // part, and hands it on.
  void Load(char* bytes, std::size_t size) {
    ReleaseLines(run_);
    if (settings_.Has(FixedRecords)) {
      LoadRecordBytes(settings_, run_, file_, bytes, size, headerLinesLeft_);
    } else {
      LoadPartLines(settings_, run_, file_, bytes, size, headerLinesLeft_);
    }
    HandOn();
  }

  // The lines in the list are a part.
  void HandOn() {
    if (run_.lines.first != nullptr) *part_.storedBefore = true;
    part_.loaded();
    ReleaseLines(run_);
  }

  // Loads the parts of the bytes reader reads from where it stands.
  LoadOutcome ReadOn(PartReader& reader);

  void End() { EndFileLoad(settings_, run_, file_, headerLines_, headerLinesLeft_); }

 private:
  const RunSettings& settings_;
  RunData& run_;
  InputFile& file_;
  const PartLoad& part_;
  std::int32_t headerLines_ = 0;
  std::int32_t headerLinesLeft_ = 0;
};

LoadOutcome FileParts::ReadOn(PartReader& reader) {
  while (!reader.Ended() || reader.Filled() > 0) {
    if (!reader.Ended() && !reader.Fill()) LineMemoryFailure(file_);
    const std::size_t filled = reader.Filled();
    // A file that ends with a full part ends with a read of nothing.
    if (filled == 0) break;
    const std::size_t cut = Cut(reader.Bytes(), filled, reader.Ended());
    if (cut == 0 && !reader.Ended()) {
      // Not one line ends in a full part: the part grows to hold the line,
      // as far as the budget allows.
      const std::size_t capacity = reader.Capacity();
      if (capacity >= part_.maxBytes) return LoadOutcome::TooLong;
      if (!reader.Grow(std::min(part_.maxBytes, capacity * 2))) LineMemoryFailure(file_);
      continue;
    }
    // The bytes behind the cut start the next part, which is read on while
    // this one is loaded, sorted and written.
    reader.Cut(cut);
    Load(reader.Bytes(), cut);
    reader.Next();
    // A trailing piece shorter than a record is never loaded.
    if (reader.Ended() && settings_.Has(FixedRecords)) reader.Drop();
  }
  return LoadOutcome::Loaded;
}

// Closes the file of a load in parts when it ends, whatever way.
struct FileCloser {
  int fd;
  bool keep;  // standard input stays open
  ~FileCloser() {
    InputFd = -1;
    if (!keep && fd >= 0) close(fd);
  }
};

// Loads the held input of file: the lines taken while it arrived, the
// bytes held in parts where they lie, then the rest of the input.
LoadOutcome LoadHeldInParts(const RunSettings& settings, RunData& run, HeldInputs& inputs, InputFile& file,
                            const PartLoad& part, HeldInput& held) {
  FileParts parts(settings, run, file, part);
  FileContents& contents = held.contents;
  if (contents.size == 0) {
    inputs.Release(file);
    Print(MsgEmptyFile, Data(file.path));
    return LoadOutcome::Empty;
  }
  parts.Start();
  if (run.lines.first != nullptr) parts.HandOn();
  char* const bytes = contents.bytes;
  std::size_t at = held.taken;
  std::size_t window = part.bytes;
  while (at < contents.size) {
    const std::size_t left = contents.size - at;
    const std::size_t piece = std::min(left, window);
    const bool ended = held.complete && piece == left;
    const std::size_t cut = parts.Cut(bytes + at, piece, ended);
    if (cut == 0 && !ended) {
      // Not one line ends in the part: it grows to hold the line, as far
      // as the budget allows; a line not yet all read goes on with the
      // rest of the input.
      if (piece == left) break;
      if (window >= part.maxBytes) return LoadOutcome::TooLong;
      window = std::min(part.maxBytes, window * 2);
      continue;
    }
    parts.Load(bytes + at, cut);
    at += cut;
    // A trailing piece shorter than a record is never loaded.
    if (ended && settings.Has(FixedRecords)) at = contents.size;
  }
  const std::uint64_t heldBytes = contents.size;
  if (held.complete) {
    if (settings.Has(FixedRecords)) CheckRecordSize(settings, file, heldBytes);
    inputs.Release(file);
    parts.End();
    return LoadOutcome::Loaded;
  }
  InputFd = held.fd;
  FileCloser closer{held.fd, held.standardInput};
  held.fd = -1;
  LoadOutcome outcome = LoadOutcome::Loaded;
  std::uint64_t bytesRead = 0;
  {
    PartReader reader(closer.fd, std::max<std::size_t>(part.bytes, RecordLength(settings)), settings.workers,
                      settings.piecesToWorkers);
    const std::size_t rest = contents.size - at;
    if (rest > part.maxBytes) return LoadOutcome::TooLong;
    if (!reader.Allocated() || !reader.Preload(bytes + at, rest)) LineMemoryFailure(file);
    // What the reader holds now is no longer held twice.
    inputs.Release(file);
    outcome = parts.ReadOn(reader);
    bytesRead = reader.BytesRead();
  }
  if (outcome != LoadOutcome::Loaded) return outcome;
  if (settings.Has(FixedRecords)) CheckRecordSize(settings, file, heldBytes + bytesRead);
  parts.End();
  return LoadOutcome::Loaded;
}

}  // namespace

LoadOutcome LoadFileInParts(const RunSettings& settings, RunData& run, HeldInputs& inputs, InputFile& file,
                            const PartLoad& part) {
  HeldInput* held = inputs.Of(file);
  // A recorded order holds for the list of the file that began it alone.
  ForgetLoadedOrder(run.loaded);
  // The lines taken while the held input arrived are counted already.
  if (held == nullptr || held->taken == 0) run.counters.fileLineCount = 0;
  if (held != nullptr) return LoadHeldInParts(settings, run, inputs, file, part, *held);
  const bool standardInput = IsStandardStreamName(file.path);
  const int fd = standardInput ? STDIN_FILENO : open(file.path, O_RDONLY);
  if (fd < 0) return LoadOutcome::Missing;
  InputFd = fd;
  FileCloser closer{fd, standardInput};
  struct stat status {};
  const bool seekable = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  LoadOutcome outcome = LoadOutcome::Loaded;
  std::uint64_t bytesRead = 0;
  FileParts parts(settings, run, file, part);
  {
    // The reader ends before the file is closed: its read ahead has ended.
    PartReader reader(fd, std::max<std::size_t>(part.bytes, RecordLength(settings)), settings.workers,
                      settings.piecesToWorkers);
    if (!reader.Allocated()) LineMemoryFailure(file);
    if (!reader.Fill()) LineMemoryFailure(file);
    if (reader.Filled() == 0) {
      Print(MsgEmptyFile, Data(file.path));
      return LoadOutcome::Empty;
    }
    parts.Start();
    // The size of a file tells at once whether it holds whole records; a
    // pipe's is known at its end.
    if (settings.Has(FixedRecords) && seekable)
      CheckRecordSize(settings, file, static_cast<std::uint64_t>(status.st_size));
    outcome = parts.ReadOn(reader);
    bytesRead = reader.BytesRead();
  }
  if (outcome != LoadOutcome::Loaded) return outcome;
  if (settings.Has(FixedRecords) && !seekable) CheckRecordSize(settings, file, bytesRead);
  parts.End();
  return LoadOutcome::Loaded;
}
