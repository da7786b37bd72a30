// Owns the inputs of unknown size (standard input, pipes, FIFOs, devices)
// read before loading while they fit the budget, until the loader takes them.
#pragma once

#include <cstddef>
#include <vector>

#include "core/line_store.h"
#include "load/file_reader.h"

/// An input of unknown size read ahead of loading.
struct HeldInput {
  const InputFile* file = nullptr;
  int fd = -1;                 ///< open while bytes may follow; -1 once closed
  bool standardInput = false;  ///< fd is standard input, which stays open
  FileContents contents;       ///< the bytes read, not yet the store's
  std::size_t taken = 0;       ///< bytes at the start whose lines the list holds
  bool recorded = false;       ///< the order of those lines was recorded
  bool complete = false;       ///< the input ended within the limit
};

/// The inputs a run holds, in the order they were read; few, so looked
/// through. Each belongs to an input file of the run. The app makes one for
/// each run and hands it to what reads; what it still holds is released
/// when it goes.
class HeldInputs {
 public:
  HeldInputs() = default;
  HeldInputs(const HeldInputs&) = delete;
  HeldInputs& operator=(const HeldInputs&) = delete;
  ~HeldInputs() { ReleaseAll(); }

  /// Holds input: it belongs to its file from now on.
  void Hold(const HeldInput& input) { held_.push_back(input); }

  /// The held input of file, or none.
  HeldInput* Of(const InputFile& file);

  /// The loader has taken the held input of file: its file is closed (but
  /// standard input) and the bytes that are not the store's are freed.
  void Release(const InputFile& file);

  /// Every held input is released.
  void ReleaseAll();

 private:
  std::vector<HeldInput> held_;
};
