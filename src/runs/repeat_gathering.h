// Owns the gathering of identical lines in a merged stream: within each run
// of lines that tie, the lines of one text are made neighbours, the texts in
// the order they first appear, as the sort in memory leaves them for -E.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/line_store.h"
#include "runs/run_file.h"

/// Takes the merged lines and hands them on with the identical lines of
/// each run of ties gathered. A run holds each of its texts once, with the
/// number of its lines, until the run ends.
class RepeatGathering : public LineSink {
 public:
  /// Whether two lines of the stream tie; false ends a run.
  using Tie = bool (*)(const LineNode* a, const LineNode* b);
  /// limit: bytes the texts of one run may take, beyond which tooLarge ends
  /// the program; ranked: the lines are those of ranked runs, whose rank
  /// the tie reads.
  RepeatGathering(LineSink& next, Tie tie, std::size_t limit, void (*tooLarge)(), bool ranked);
  void Take(const LineNode* line) override;
  /// Hands on the last run.
  void Finish() { Release(); }

 private:
  /// One text of the run: where its bytes lie, where its key starts
  /// (from the text's start), and how many lines of it came.
  struct Text {
    std::size_t at;
    std::size_t length;
    std::size_t key;
    std::uint64_t lines;
  };

  void Add(const LineNode* line);
  /// The text of a line among the run's texts, or none.
  Text* Find(const char* text, std::size_t length, std::size_t hash);
  void Index(std::uint32_t text, std::size_t hash);
  void Rehash();
  void Release();
  /// The line of a text, pointing into bytes_.
  LineNode LineOf(const Text& text) const;

  LineSink& next_;
  Tie tie_;
  std::size_t limit_;
  void (*tooLarge_)();
  bool ranked_;
  /// The texts of the run, each with a NUL and its key when that lies apart,
  /// and zero bytes behind the last, where texts may be read in pieces.
  std::string bytes_;
  std::vector<Text> texts_;
  /// Hash table of the texts of a large run; empty while the run is small.
  std::vector<std::uint32_t> slots_;
  /// The run's first line, which every line is compared with.
  RunLine first_{};
};
