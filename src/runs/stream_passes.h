// Owns the passes that need the sorted order, run on the merged stream of
// lines: repeats, length filters, contained lines and the move to the side
// file, with the removed lines held apart in the order the passes give them.
#pragma once

#include <cstdint>
#include <string>

#include "core/temp_files.h"
#include "edit/deletion.h"
#include "runs/run_file.h"

/// A copy of one line, text and key, that outlives the stream's buffers;
/// the node of a RunLine with the rank given, so the copy of a line of the
/// merged stream hands its rank on with it.
class HeldLine {
 public:
  void Hold(const RunSettings& settings, const LineNode* line, unsigned rank = 0);
  const LineNode* Line() const { return &line_.node; }

 private:
  std::string bytes_;
  RunLine line_{};
};

/// Bytes gathered in a temporary file of their own, to be copied on.
class GatheredBytes {
 public:
  /// False when the file cannot be made; the lines put are laid out as
  /// settings say.
  bool Start(const RunSettings& settings, std::size_t bufferSize);
  void Put(const void* bytes, std::size_t count) { writer_->Put(bytes, count); }
  /// Puts a removed line as the console or the deleted-lines file gets it.
  void PutRemoved(const LineNode* line);
  /// Puts a line as the output file gets it: text and line end, or record.
  void PutOutput(const LineNode* line);
  /// Keeps the length of every line PutOutput puts from now on in a file
  /// of its own, for output read backward whose texts may hold line ends.
  /// False when the file cannot be made.
  bool KeepLineLengths(std::size_t bufferSize);
  /// Writes what is buffered; false when a write failed.
  bool Finish() { return writer_->Finish() && (!lengths_ || lengths_->Finish()); }
  int Error() const { return writer_->Failed() || !lengths_ ? writer_->Error() : lengths_->Error(); }
  std::uint64_t Size() const { return writer_->Size(); }
  int Fd() const { return file_.Fd(); }
  /// The lengths kept, each a 32-bit number in the byte order of the machine;
  /// none when they are not kept.
  const TempFile* Lengths() const { return lengths_ ? &lengthsFile_ : nullptr; }
  std::uint64_t LengthsSize() const { return lengths_ ? lengths_->Size() : 0; }

 private:
  const RunSettings* settings_ = nullptr;
  TempFile file_;
  std::unique_ptr<BlockWriter> writer_;
  TempFile lengthsFile_;
  std::unique_ptr<BlockWriter> lengths_;
};

/// One pass of kind over the stream: takes lines in sorted order, hands
/// the lines it keeps to next, counts the removed ones in counters, puts each one the
/// user is to see or keep (with its successor under "+") to removed, and
/// the moved ones to side. ranked: the lines are those of ranked runs, and
/// the lines handed on keep their ranks.
class StreamPass : public LineSink {
 public:
  StreamPass(const RunSettings& settings, RunCounters& counters, PassKind kind, LineSink& next, GatheredBytes& removed,
             LineSink* side, bool ranked = false);
  void Take(const LineNode* line) override;
  /// The end of the stream: the line still held is judged, with after as
  /// its successor under "+": the line behind the stream, or none.
  void Finish(const LineNode* after = nullptr);

 private:
  bool Removes(const LineNode* line, const LineNode* successor) const;
  void Remove(const LineNode* line, const LineNode* successor);

  const RunSettings& settings_;
  RunCounters& counters_;
  PassKind kind_;
  LineSink& next_;
  GatheredBytes& removed_;
  LineSink* side_;
  bool minimum_;               ///< short lines are deleted
  bool maximum_;               ///< long lines are deleted
  std::size_t patternLength_;  ///< length of the side-file pattern
  bool ranked_;
  HeldLine held_;
  bool holding_ = false;
  bool active_ = true;
};

/// Writes lines as the output gets them to a writer, counting them.
class OutputTo : public LineSink {
 public:
  OutputTo(const RunSettings& settings, BlockWriter& out);
  void Take(const LineNode* line) override;

 private:
  const RunSettings& settings_;
  BlockWriter& out_;
  std::size_t endLength_;  ///< bytes of the line end behind each line
};

/// Bytes a line takes in the output: its text and line end, or its record.
std::size_t OutputLength(const RunSettings& settings, const LineNode* line);
/// Bytes of the line end behind every line of the output: none for records.
std::size_t OutputLineEndLength(const RunSettings& settings);

/// Writes lines as the output gets them into gathered bytes, counting them.
class OutputLines : public LineSink {
 public:
  explicit OutputLines(GatheredBytes& out) : out_(out) {}
  void Take(const LineNode* line) override {
    out_.PutOutput(line);
    ++count_;
  }
  std::uint64_t Count() const { return count_; }

 private:
  GatheredBytes& out_;
  std::uint64_t count_ = 0;
};
