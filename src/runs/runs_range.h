// Owns the lines of an input sorted in runs that lie outside its range: the
// lines before and after it in temporary files, handed back where they join it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "core/line_store.h"
#include "core/settings.h"
#include "edit/processing.h"
#include "output/output_stream.h"
#include "runs/stream_passes.h"

class RangeParts {
 public:
  /// The range and the line layout are those of settings.
  /// run: the run whose list holds each part.
  RangeParts(const RunSettings& settings, RunData& run) : settings_(settings), run_(run) {}

  /// Makes the files of the lines before and after a range, when one is
  /// set; false when a file cannot be made.
  bool Start(std::size_t bufferSize);

  /// Takes the lines before and after the range out of the part just
  /// loaded into their files and leaves the lines of the range in the list.
  /// A range that starts at a skipped header line behind lines set apart
  /// before it starts with the first line of all: from then on its lines
  /// join those in the file, to be handed back by RejoinBefore.
  void Split();

  /// The first line behind the range in the part just split, or none.
  const LineNode* AfterInPart() const { return afterInPart_; }
  /// The first line behind the range, kept after its part is gone, or none.
  const LineNode* FirstAfter() const { return hasAfter_ ? firstAfter_.Line() : nullptr; }

  /// After loading, with the header lines left out of the line count: ends
  /// the program with status 1 when a file of lines set apart could not be
  /// written, and settles the bounds of the range (a range that starts
  /// behind the lines read is the caller's usage error).
  RangeBounds Settle();

  /// Whether the last bound lapsed behind lines set apart as lines after
  /// the range: they join the range again, through RejoinAfter.
  bool Lapsed() const { return lapsed_; }

  /// Whether the lines set apart before the range belong to it.
  bool RangeSetApart() const { return setApart_; }

  /// Hands the lines set apart before, or behind, the range back as parts
  /// of the range, each part's lines in the list as loading stored them (no
  /// sort copy, the key at the column), to part. False when memory runs out.
  bool RejoinBefore(std::size_t partBytes, const std::function<void()>& part);
  bool RejoinAfter(std::size_t partBytes, const std::function<void()>& part);

  /// Lines of the range stored while loading, before any deletion.
  std::uint64_t RangeStored() const { return rangeStored_; }
  /// Lines before and after the range.
  std::uint64_t OutsideLines() const { return beforeLines_ + afterLines_; }
  /// Whether lines before the range stay in front of it in the output.
  bool LinesBefore() const { return beforeLines_ > 0; }
  /// True when lines follow the range.
  bool LinesAfter() const { return afterLines_ > 0; }

  /// Writes the lines before, or after, the range to the open output stream.
  void WriteBefore(OutputStream& stream);
  void WriteAfter(OutputStream& stream);

 private:
  void PutOut(LineNode* from, const LineNode* stop, bool after);
  bool Rejoin(GatheredBytes& bytes, std::size_t partBytes, const std::function<void()>& part);

  const RunSettings& settings_;
  RunData& run_;
  bool set_ = false;
  bool open_ = false;
  bool closed_ = false;
  bool setApart_ = false;
  bool beforeRejoined_ = false;
  bool afterRejoined_ = false;
  bool lapsed_ = false;
  GatheredBytes before_;
  GatheredBytes after_;
  std::uint64_t beforeLines_ = 0;
  std::uint64_t afterLines_ = 0;
  std::uint64_t rangeStored_ = 0;
  HeldLine firstAfter_;
  bool hasAfter_ = false;
  const LineNode* afterInPart_ = nullptr;
};
