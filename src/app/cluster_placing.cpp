#include "app/cluster_placing.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "cli/help.h"
#include "core/line_store.h"
#include "core/standard_streams.h"
#include "core/terminate.h"
#include "edit/processing.h"
#include "output/line_writer.h"
#include "output/output_stream.h"
#include "output/output_target.h"

namespace {

// The steps after the sort that change or drop lines: with any of them, a
// range's bytes are known only once it is sorted.
constexpr ProcessingStep StepsAfterSort[] = {ProcessingStep::RepeatDeletion, ProcessingStep::LengthDeletion,
                                             ProcessingStep::ContainedDeletion, ProcessingStep::SecondSort,
                                             ProcessingStep::PatternMove};

bool WriteAllTo(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t written = write(fd, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return true;
}

// Reads standard input up to its first line feed; false when it ends before one.
bool AwaitLine() {
  for (;;) {
    char byte = '\0';
    const ssize_t got = read(STDIN_FILENO, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    if (byte == '\n') return true;
  }
}

bool ReadNumber(const char*& at, const char* end, std::uint64_t* value) {
  const auto result = std::from_chars(at, end, *value);
  if (result.ec != std::errc{} || result.ptr == at) return false;
  at = result.ptr;
  return true;
}

}  // namespace

bool OutputCanBePlaced(const RunSettings& settings, const OutputNames& names) {
  if (OutputAppends(settings) || NamesStandardOutput(names.output)) return false;
  for (const ProcessingStep step : StepsAfterSort)
    if (StepAsked(settings, step)) return false;
  return true;
}

void TakePlacement(RunSettings& settings, OutputNames& names, const std::string& value) {
  const char* at = value.data();
  const char* end = at + value.size();
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  if (!ReadNumber(at, end, &offset) || at == end || *at++ != ':' || !ReadNumber(at, end, &size) || at == end ||
      *at++ != ':' || at == end || offset > INT64_MAX || static_cast<std::size_t>(end - at) >= sizeof names.output)
    ReportUsageError(InvalidValues);
  settings.placedAt = static_cast<std::int64_t>(offset);
  settings.placedSize = size;
  std::snprintf(names.output, sizeof names.output, "%.*s", static_cast<int>(end - at), at);
}

bool OpenOutputFirst(const RunSettings& settings, OutputStream& stream, const OutputNames& names,
                     const std::string& fdText) {
  const char* at = fdText.data();
  std::uint64_t fd = 0;
  if (!ReadNumber(at, fdText.data() + fdText.size(), &fd) || at != fdText.data() + fdText.size() || fd > INT32_MAX)
    ReportUsageError(InvalidValues);
  std::string name;
  if (OutputCanBePlaced(settings, names) && OpenReplacingOutputFile(stream, names)) {
    const char* temporary = OutputTemporaryName(stream);
    // A worker names the file in its step as the sort of a range names its
    // output, and opens it by that name: a file that took the mode of a
    // read-only target cannot take the ranges, though this run may write it.
    if (temporary != nullptr && std::strlen(temporary) < sizeof names.output && access(temporary, W_OK) == 0) {
      name = temporary;
    } else {
      AbandonOutputStream(stream);
    }
  }
  name.push_back('\n');
  const bool told = WriteAllTo(static_cast<int>(fd), name.data(), name.size());
  // The answer is all the descriptor carries; a standard stream stays open.
  if (fd > STDERR_FILENO) close(static_cast<int>(fd));
  // A caller that has gone leaves the file to the run's end, which removes it.
  return told && AwaitLine();
}

int FinishPlacedOutput(const RunSettings& settings, OutputStream& stream, RunData& run, std::uint64_t placedBytes) {
  const std::int64_t emptyLines = run.counters.emptyLineCount;
  WriteOpenOutputFileWith(settings, stream, run.names, [&settings, &stream, emptyLines, placedBytes] {
    if (settings.Has(Ascending)) WriteLineEnds(settings, stream, emptyLines);
    // Each range's step wrote exactly its bytes or failed the run; the size
    // of a file that other machines wrote may show here only later.
    int fd = -1;
    std::uint64_t at = 0;
    if (LendOutputFile(stream, &fd, &at)) ReturnOutputFile(stream, placedBytes);
    if (!settings.Has(Ascending)) WriteLineEnds(settings, stream, emptyLines);
  });
  return ExitNormal;
}
