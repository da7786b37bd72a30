// Owns what a run on disk does with bytes gathered in temporary files: copied
// on, written to the output forward or backward, and the end a failed one makes.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "output/output_stream.h"
#include "runs/run_file.h"
#include "runs/sorted_runs.h"
#include "runs/stream_passes.h"

/// Ends the program with the message for a temporary file that could not be
/// made or written, status 1.
[[noreturn]] void TempFailed(const RunSettings& settings, const RunFailure& failure);

/// Starts gathering into bytes through a buffer of bufferSize bytes; a file
/// that cannot be made ends the run.
void StartGathering(const RunSettings& settings, GatheredBytes* bytes, std::size_t bufferSize);

/// Every temporary result is written whole before the first file of the
/// result is opened: one that cannot take its last bytes ends the run while
/// every target is as it was.
void FinishGathered(const RunSettings& settings, const std::vector<GatheredBytes*>& all);

/// Hands the gathered bytes to put in pieces.
bool CopyGathered(const RunSettings& settings, GatheredBytes& bytes,
                  const std::function<void(const char*, std::size_t)>& put);

/// Writes the gathered bytes to stream.
void OutputGathered(const RunSettings& settings, OutputStream& stream, GatheredBytes& bytes);

/// Writes the lines of the gathered output backward: by the lengths it
/// kept, or else the lines end in the line end (texts hold no CR or LF),
/// records are of their fixed length.
void OutputGatheredBackward(const RunSettings& settings, OutputStream& stream, GatheredBytes& bytes);

/// Passes each line on and advances the progress of the sort in counters.
class ProgressLines : public LineSink {
 public:
  ProgressLines(LineSink& next, RunCounters& counters) : next_(next), counters_(counters) {}
  void Take(const LineNode* line) override {
    next_.Take(line);
    if (++pending_ == ProgressBatch) Flush();
  }
  void Flush();

 private:
  // Progress is advanced every so many merged lines.
  static constexpr std::int64_t ProgressBatch = 4096;
  LineSink& next_;
  RunCounters& counters_;
  std::int64_t pending_ = 0;
};

/// Writes lines straight to stream.
class StreamLines : public LineSink {
 public:
  StreamLines(const RunSettings& settings, OutputStream& stream) : settings_(settings), stream_(stream) {}
  void Take(const LineNode* line) override;

 private:
  const RunSettings& settings_;
  OutputStream& stream_;
};
