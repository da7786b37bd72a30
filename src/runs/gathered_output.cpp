/*
 * Brings bytes gathered in temporary files back out, front to back or line by line from the end,
 * and holds two line sinks that work without such files. Each function that reads gathered bytes
 * calls Finish first, so that what is still buffered reaches the file before its size is used.
 * Failures are not returned to the caller: they all go to TempFailed, which does not come back, so
 * the code behind such a check can rely on success.
 */
#include "runs/gathered_output.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/line_store.h"
#include "core/messages.h"
#include "core/settings.h"
#include "core/temp_files.h"
#include "core/terminate.h"
#include "output/output_stream.h"
#include "sort/line_key.h"
#include "sort/sort_progress.h"

namespace {

constexpr char MsgTempNotCreated[] = "Im Ordner %s konnte keine Hilfsdatei angelegt werden.\n";
constexpr char MsgTempNotWritten[] = "Die Hilfsdatei im Ordner %s konnte nicht geschrieben werden.\n";

// Gathered bytes are copied on in pieces of this size.
constexpr std::size_t CopyPiece = 1 << 20;

}  // namespace

[[noreturn]] void TempFailed(const RunSettings& settings, const RunFailure& failure) {
  // Only created is looked at, to choose the message; the error number stays out of the text.
  Print(failure.created ? MsgTempNotWritten : MsgTempNotCreated, Data(TempFolder(settings)));
  Print(MsgEndProgram);
  Terminate(ExitError);
}

bool CopyGathered(const RunSettings& settings, GatheredBytes& bytes,
                  const std::function<void(const char*, std::size_t)>& put) {
  if (!bytes.Finish()) TempFailed(settings, RunFailure{true, bytes.Error()});
  std::vector<char> piece(CopyPiece);
  for (std::uint64_t at = 0; at < bytes.Size();) {
    const ssize_t got = pread(bytes.Fd(), piece.data(), piece.size(), static_cast<off_t>(at));
    // An interrupted read has moved nothing, so the same place is read again.
    if (got < 0 && errno == EINTR) continue;
    // The loop runs only below Size, so reading 0 bytes means the file is shorter than it should
    // be; errno is not set then, and EIO stands in.
    if (got <= 0) TempFailed(settings, RunFailure{true, got < 0 ? errno : EIO});
    put(piece.data(), static_cast<std::size_t>(got));
    at += static_cast<std::uint64_t>(got);
  }
  return true;
}

void OutputGathered(const RunSettings& settings, OutputStream& stream, GatheredBytes& bytes) {
  if (!bytes.Finish()) TempFailed(settings, RunFailure{true, bytes.Error()});
  if (!OutputFileBytes(stream, bytes.Fd(), 0, bytes.Size())) TempFailed(settings, RunFailure{true, EIO});
}

namespace {

// Reads count bytes of fd from at into into; a failure ends the program.
void ReadGathered(const RunSettings& settings, int fd, char* into, std::size_t count, std::uint64_t at) {
  for (std::size_t got = 0; got < count;) {
    const ssize_t n = pread(fd, into + got, count - got, static_cast<off_t>(at + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) TempFailed(settings, RunFailure{true, n < 0 ? errno : EIO});
    got += static_cast<std::size_t>(n);
  }
}

// Lengths of lines read backward at once.
constexpr std::size_t LengthsPiece = 1 << 16;

// The lines backward by their kept lengths: blocks of lengths from the end,
// and for each the lines behind them in pieces of about CopyPiece bytes.
void OutputByLengths(const RunSettings& settings, OutputStream& stream, GatheredBytes& bytes) {
  const int lengthsFd = bytes.Lengths()->Fd();
  std::uint64_t lengthsAt = bytes.LengthsSize();
  std::uint64_t dataAt = bytes.Size();
  std::vector<std::uint32_t> lengths;
  std::string data;
  while (lengthsAt >= sizeof(std::uint32_t)) {
    // The last block read, at the front of the file, may hold fewer lengths.
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(lengthsAt / sizeof(std::uint32_t), LengthsPiece));
    lengths.resize(count);
    lengthsAt -= count * sizeof(std::uint32_t);
    ReadGathered(settings, lengthsFd, reinterpret_cast<char*>(lengths.data()), count * sizeof(std::uint32_t),
                 lengthsAt);
    for (std::size_t end = count; end > 0;) {
      std::size_t begin = end;
      // Takes lines from the back while they fit in CopyPiece. A total of 0 admits the next line
      // whatever its length, so a line longer than the piece is read whole and the loop moves on.
      std::uint64_t total = 0;
      while (begin > 0 && (total == 0 || total + lengths[begin - 1] <= CopyPiece)) total += lengths[--begin];
      // Lengths that add up to more than the bytes left would make the unsigned dataAt wrap
      // around.
      if (total > dataAt) TempFailed(settings, RunFailure{true, EIO});
      data.resize(static_cast<std::size_t>(total));
      dataAt -= total;
      ReadGathered(settings, bytes.Fd(), data.data(), data.size(), dataAt);
      std::size_t at = data.size();
      // With lengths 3, 5 and 2, at starts at 10 and the lines go out from 8, 3 and 0.
      for (std::size_t i = end; i-- > begin;) {
        at -= lengths[i];
        OutputBytes(stream, data.data() + at, lengths[i]);
      }
      end = begin;
    }
  }
}

}  // namespace

void OutputGatheredBackward(const RunSettings& settings, OutputStream& stream, GatheredBytes& bytes) {
  if (!bytes.Finish()) TempFailed(settings, RunFailure{true, bytes.Error()});
  if (bytes.Lengths() != nullptr) {
    OutputByLengths(settings, stream, bytes);
    return;
  }
  const bool records = settings.Has(FixedRecords);
  const std::string end = records ? std::string() : std::string(settings.lineEnd);
  const std::size_t unit = records ? static_cast<std::size_t>(settings.recordLength) : 0;
  std::string carried;  // the start of the part read before, whose lines began earlier
  std::uint64_t at = bytes.Size();
  std::vector<std::size_t> starts;
  while (at > 0) {
    std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(at, CopyPiece));
    // A piece holds whole records, at least one: with records of 1000 bytes it is 1048000 bytes,
    // so no record is split and nothing is carried.
    if (records)
      piece = static_cast<std::size_t>(std::min<std::uint64_t>(at, std::max(CopyPiece / unit, std::size_t{1}) * unit));
    std::string data(piece, '\0');
    ReadGathered(settings, bytes.Fd(), data.data(), piece, at - piece);
    at -= piece;
    data += carried;
    // Lines whose start lies in data: behind the first line end, or from
    // its start when nothing lies before it.
    std::size_t first = 0;
    // The bytes up to the first line end may belong to a line begun earlier, so they wait for the
    // part before. Read in parts of 5 bytes, "ab\ncd\nef\n" gives "d\nef\n": "ef\n" is written,
    // "d\n" is carried and completes "cd\n" next. A line end cut in two is joined the same way.
    if (!records && at > 0) {
      const std::size_t found = data.find(end);
      if (found == std::string::npos) {
        carried = std::move(data);
        continue;
      }
      first = found + end.size();
    }
    starts.clear();
    for (std::size_t p = first; p < data.size();) {
      starts.push_back(p);
      if (records) {
        p += unit;
      } else {
        const std::size_t found = data.find(end, p);
        p = found == std::string::npos ? data.size() : found + end.size();
      }
    }
    std::size_t stop = data.size();
    for (std::size_t i = starts.size(); i-- > 0;) {
      OutputBytes(stream, data.data() + starts[i], stop - starts[i]);
      stop = starts[i];
    }
    carried.assign(data, 0, first);
  }
}

// Take comes here at every 4096th line; the rest counts only when the owner calls this after the
// last line: 10000 lines leave 1808.
void ProgressLines::Flush() {
  AdvanceProgress(counters_, pending_);
  pending_ = 0;
}

void StreamLines::Take(const LineNode* line) {
  OutputBytes(stream_, line->text, TextLength(settings_, line));
  // Records are told apart by their length alone, so nothing is put between them.
  if (!settings_.Has(FixedRecords)) OutputBytes(stream_, settings_.lineEnd, std::strlen(settings_.lineEnd));
}

void StartGathering(const RunSettings& settings, GatheredBytes* bytes, std::size_t bufferSize) {
  // errno is read directly after Start, before another call can change it.
  if (!bytes->Start(settings, bufferSize)) TempFailed(settings, RunFailure{false, errno});
}

void FinishGathered(const RunSettings& settings, const std::vector<GatheredBytes*>& all) {
  for (GatheredBytes* bytes : all) {
    if (!bytes->Finish()) TempFailed(settings, RunFailure{true, bytes->Error()});
  }
}
