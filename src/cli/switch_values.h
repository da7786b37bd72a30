// Owns the reading of switch values: decimal numbers, value pairs, texts cut
// to their buffers, and the gate that closes flag bits to later switches.
#pragma once

#include "core/settings.h"

#include <cstdint>

/// Capacity of one field of a value pair, the NUL included.
constexpr int PairFieldCapacity = 16;

/// The two fields of a switch value "a,b"; each keeps at most 15 characters.
struct ValuePair {
  char first[PairFieldCapacity];   ///< the value up to the first comma
  char second[PairFieldCapacity];  ///< the text behind that comma; empty without one
};

/// Splits a switch value at its first comma.
ValuePair SplitValuePair(const char* value);

/// Decimal reading: white space, an optional sign, digits up to the first
/// other character; no digits give 0, values beyond 32 bits saturate.
std::int32_t ReadNumber(const char* text);

/// Copies text into a buffer of capacity bytes, cutting what does not fit.
void CopyCut(char* buffer, int capacity, const char* text);

/// True while later switches may still set flag bits.
bool SwitchesAreOpen(const RunSettings& settings);
