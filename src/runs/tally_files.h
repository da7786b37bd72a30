// Owns the tallies of texts and their sort through temporary files: a text
// with the place it first came at and how often it came, held in memory up
// to a size, beyond it written in sorted files that are merged in rounds.
#pragma once

#include "core/settings.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/temp_files.h"

/// One text: where it first came (a line number) and how often.
struct Tally {
  std::string_view text;
  std::uint64_t first;
  std::uint64_t count;
  std::uint64_t within = 0;  ///< decides between tallies of one first place
};

/// How a sorter orders its tallies.
enum class TallyOrder {
  /// by text, texts that repeat each other together (with IgnoreCase those
  /// that differ only in the case of A to Z), then by first place; tallies
  /// of the same bytes that stand next to each other are combined into one
  ByText,
  ByFirst,  ///< by the place they first came at, then by within
};

/// Sorts tallies within a memory size: what does not fit goes to files
/// sorted by the order, which the end merges in rounds of fanIn files.
class TallySorter {
 public:
  /// memory: bytes of tallies held at once; buffer: bytes a file reads
  /// and writes through.
  TallySorter(const RunSettings& settings, TallyOrder order, std::size_t memory, std::size_t fanIn, std::size_t buffer);
  ~TallySorter();
  TallySorter(const TallySorter&) = delete;
  TallySorter& operator=(const TallySorter&) = delete;

  /// Takes a tally; false when a file could not be made or written.
  bool Add(const Tally& tally);
  /// Hands every tally to take in the order, and starts empty again.
  /// False, with nothing more handed on, when a file failed.
  bool Finish(const std::function<void(const Tally&)>& take);
  /// errno of the failure, and whether it was the making of a file.
  int Error() const { return error_; }
  bool CreateFailed() const { return createFailed_; }

 private:
  struct Held {
    std::size_t offset;  ///< of the text in bytes_
    std::size_t length;
    std::uint64_t first;
    std::uint64_t count;
    std::uint64_t within;
  };
  struct File;

  std::string_view TextOf(const Held& held) const { return {bytes_.data() + held.offset, held.length}; }
  /// Sorts what is held (combining under ByText) into sorted_.
  void SortHeld();
  bool WriteHeld();
  /// Merges the fanIn files from from on into one in their place.
  bool MergeRound(std::size_t from);
  bool MergeFiles(std::size_t from, std::size_t to, const std::function<void(const Tally&)>& take);
  bool Fail(int error, bool created);

  const RunSettings& settings_;
  TallyOrder order_;
  std::size_t memory_;
  std::size_t fanIn_;
  std::size_t buffer_;
  std::string bytes_;
  std::vector<Held> held_;
  std::vector<std::unique_ptr<File>> files_;
  int error_ = 0;
  bool createFailed_ = false;
};
