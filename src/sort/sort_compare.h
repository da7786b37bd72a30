// Owns the comparison rules of the sort: limited and whole key comparison,
// the tie-break on the start of the texts, and the number at a key's start.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/line_store.h"
#include "sort/line_key.h"

/// A-Z as a-z; every other byte as it is.
inline unsigned FoldCase(unsigned byte) { return byte - 'A' < 26u ? (byte | 0x20u) : byte; }

/// Bytes a limited comparison reads: sortLength, no limit when it is negative.
std::size_t LimitedLength(const RunSettings& settings);

/// T: the bytes of the texts that decide between equal limited keys.
inline std::size_t TieLength(const RunSettings& settings) {
  return settings.tieColumn > 0 ? static_cast<std::size_t>(settings.tieColumn) : 0;
}

/// Compares at most limit bytes from a and b (room bytes exist of each), as
/// strncmp does, or as _strnicmp when fold is set; the end of the room counts
/// as a terminating NUL.
int CompareBytes(const char* a, std::size_t roomA, const char* b, std::size_t roomB, std::size_t limit, bool fold);

/// The keys, at most sortLength bytes.
int LimitedCompare(const RunSettings& settings, const LineNode* a, const LineNode* b);
/// The keys up to their ends.
int WholeCompare(const RunSettings& settings, const LineNode* a, const LineNode* b);
/// The first T bytes of the texts.
int TieCompare(const RunSettings& settings, const LineNode* a, const LineNode* b);
/// LineOrder of lines whose keys are limited: the limited keys, then the tie.
int LimitedLineOrder(const RunSettings& settings, const LineNode* a, const LineNode* b);
/// The order the text pass establishes: whole keys, or limited keys and then
/// the first T bytes of the texts. The test of the whole key stays inline,
/// apart from the limited comparison: the merge calls the order for every
/// line, and the whole comparison then saves no registers it does not need.
inline int LineOrder(const RunSettings& settings, const LineNode* a, const LineNode* b) {
  if (settings.Has(WholeLineKey)) return WholeCompare(settings, a, b);
  return LimitedLineOrder(settings, a, b);
}

/// The number at the start of a key as strtol reads it in base 10, held to
/// the signed 32-bit range, and where its digits and the rest of the key begin.
struct KeyNumber {
  std::int32_t value;      ///< 0 when no digit was read
  std::size_t digitsFrom;  ///< offset of the first digit in the key
  std::size_t restFrom;    ///< offset of the rest in the key; 0 when no digit was read
  bool holdsNumber;        ///< the value is not 0 or the key begins with the digit 0
};

/// True when the value stands for a number beyond the 32-bit range as well.
inline bool HeldAtLimit(std::int32_t value) { return value == INT32_MAX || value == INT32_MIN; }

KeyNumber ReadKeyNumber(const RunSettings& settings, const LineNode* node);

/// The order of the numeric block: by number, then the rests compared whole.
/// Numbers beyond the 32-bit range compare by their true value.
int NumericOrder(const RunSettings& settings, const LineNode* a, const LineNode* b);

/// Orders a and b, whose numbers x and y are held to the same limit of the
/// 32-bit range, by their true values: their digits decide.
int CompareHeldNumbers(const LineNode* a, const KeyNumber& x, const LineNode* b, const KeyNumber& y);
