// Owns the place of the numeric block in the output of a run on disk whose
// range has lines before it: the block apart from the empty and the text lines.
#pragma once

#include "core/settings.h"
#include "output/output_stream.h"
#include "runs/run_file.h"

/// Whether the numeric block of the merged range takes a place of its own in
/// the output, as in memory: numeric order sorted the range, and lines before
/// it stay in front of it. The output then holds the lines before the range,
/// the numeric block, the empty lines and the text lines, or descending the
/// numeric block backward, the text lines backward and the empty lines.
bool NumericBlockApart(const RunSettings& settings, bool sorted, bool linesBefore);

/// Hands the lines of the numeric block to block and the text lines to text.
/// The lines are those of ranked runs, or copies that kept their ranks.
class BlockApart : public LineSink {
 public:
  BlockApart(LineSink& block, LineSink& text) : block_(block), text_(text) {}
  void Take(const LineNode* line) override;

 private:
  LineSink& block_;
  LineSink& text_;
};

/// Writes the lines of ranked runs straight to stream, with
/// the empty lines behind the numeric block: in front of the first text
/// line, or behind the last line when no text line comes; counters: the
/// run's, which count the empty lines.
class EmptyLinesBehindBlock : public LineSink {
 public:
  EmptyLinesBehindBlock(const RunSettings& settings, OutputStream& stream, const RunCounters& counters)
      : settings_(settings), stream_(stream), counters_(counters) {}
  void Take(const LineNode* line) override;
  /// The end of the stream.
  void Finish();

 private:
  const RunSettings& settings_;
  OutputStream& stream_;
  const RunCounters& counters_;
  bool written_ = false;
};
