// Owns the moving of sort keys behind a search pattern or past strings to
// ignore; keys only move forward and texts never change.
#pragma once

#include "core/line_store.h"

enum KeyMode : int {
  AfterPattern = 1,       ///< behind the first occurrence of KeyPattern
  SkipIgnoreStrings = 2,  ///< past leading ignore strings and control characters
};

/// Moves the keys of the processing range; mode is a union of KeyMode bits,
/// the pattern step first.
void PositionKeys(int mode);

/// Moves the key of one line as PositionKeys does for each line of the range.
void PositionLineKey(LineNode* line, int mode);

/// One past the last byte of a line's key: its terminating NUL, or the end
/// of the record for fixed-length records.
const char* KeyEnd(const LineNode* line);
