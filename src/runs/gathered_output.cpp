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

[[noreturn]] void TempFailed(const RunFailure& failure) {
  Print(failure.created ? MsgTempNotWritten : MsgTempNotCreated, Data(TempFolder(Settings)));
  Print(MsgEndProgram);
  Terminate(ExitError);
}

bool CopyGathered(GatheredBytes& bytes, const std::function<void(const char*, std::size_t)>& put) {
  if (!bytes.Finish()) TempFailed(RunFailure{true, bytes.Error()});
  std::vector<char> piece(CopyPiece);
  for (std::uint64_t at = 0; at < bytes.Size();) {
    const ssize_t got = pread(bytes.Fd(), piece.data(), piece.size(), static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) TempFailed(RunFailure{true, got < 0 ? errno : EIO});
    put(piece.data(), static_cast<std::size_t>(got));
    at += static_cast<std::uint64_t>(got);
  }
  return true;
}

void OutputGathered(GatheredBytes& bytes) {
  if (!bytes.Finish()) TempFailed(RunFailure{true, bytes.Error()});
  if (!OutputFileBytes(bytes.Fd(), 0, bytes.Size())) TempFailed(RunFailure{true, EIO});
}

void OutputGatheredBackward(GatheredBytes& bytes) {
  if (!bytes.Finish()) TempFailed(RunFailure{true, bytes.Error()});
  const bool records = HasFlag(FixedRecords);
  const std::string end = records ? std::string() : std::string(Settings.lineEnd);
  const std::size_t unit = records ? static_cast<std::size_t>(Settings.recordLength) : 0;
  std::string carried;  // the start of the part read before, whose lines began earlier
  std::uint64_t at = bytes.Size();
  std::vector<std::size_t> starts;
  while (at > 0) {
    std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(at, CopyPiece));
    if (records)
      piece = static_cast<std::size_t>(std::min<std::uint64_t>(at, std::max(CopyPiece / unit, std::size_t{1}) * unit));
    std::string data(piece, '\0');
    for (std::size_t got = 0; got < piece;) {
      const ssize_t n = pread(bytes.Fd(), data.data() + got, piece - got, static_cast<off_t>(at - piece + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) TempFailed(RunFailure{true, n < 0 ? errno : EIO});
      got += static_cast<std::size_t>(n);
    }
    at -= piece;
    data += carried;
    // Lines whose start lies in data: behind the first line end, or from
    // its start when nothing lies before it.
    std::size_t first = 0;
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
      OutputBytes(data.data() + starts[i], stop - starts[i]);
      stop = starts[i];
    }
    carried.assign(data, 0, first);
  }
}

void ProgressLines::Flush() {
  AdvanceProgress(pending_);
  pending_ = 0;
}

void StreamLines::Take(const LineNode* line) {
  OutputBytes(line->text, TextLength(Settings, line));
  if (!HasFlag(FixedRecords)) OutputBytes(Settings.lineEnd, std::strlen(Settings.lineEnd));
}
