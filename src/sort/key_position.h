// Owns the moving of sort keys behind a search pattern or past strings to
// ignore; keys only move forward and texts never change.
#pragma once

enum KeyMode : int {
  AfterPattern = 1,       ///< behind the first occurrence of KeyPattern
  SkipIgnoreStrings = 2,  ///< past leading ignore strings and control characters
};

/// Moves the keys of the processing range; mode is a union of KeyMode bits.
void PositionKeys(int mode);
