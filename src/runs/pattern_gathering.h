// Owns the gathering of the lines the pattern deletion of the parts removes,
// with the successor a line is owed under "+" across the end of its part.
#pragma once

#include "core/settings.h"
#include "edit/deletion.h"
#include "runs/stream_passes.h"

// The lines that the pattern deletion of the parts shows or saves, gathered
// while the parts are loaded. Under "+" the last line of a part's range is
// owed its successor: the first line behind the range in the same part, or
// else the first line of the next part.
class PatternGathering final : public RemovedLineSink {
 public:
  PatternGathering(const RunSettings& settings, GatheredBytes& bytes) : settings_(settings), bytes_(bytes) {}

  void Take(const LineNode* line, const LineNode* successor) override {
    bytes_.PutRemoved(line);
    if (successor != nullptr) {
      bytes_.PutRemoved(successor);
    } else if (settings_.HasKeyOrFilter(AlsoNextLine)) {
      if (afterInPart_ != nullptr) {
        bytes_.PutRemoved(afterInPart_);
      } else {
        successorOwed_ = true;
      }
    }
  }
  // The first line behind the range in the part being loaded, or none.
  void SetAfterInPart(const LineNode* line) { afterInPart_ = line; }
  // A line owed its successor gets line (none: still owed).
  void PayOwed(const LineNode* line) {
    if (successorOwed_ && line != nullptr) {
      bytes_.PutRemoved(line);
      successorOwed_ = false;
    }
  }

 private:
  const RunSettings& settings_;
  GatheredBytes& bytes_;
  const LineNode* afterInPart_ = nullptr;
  bool successorOwed_ = false;
};
