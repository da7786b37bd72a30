// Owns the command line: the keyword rewrite, every switch with its
// contradiction test, value and questions; it blanks what it consumes.
#pragma once

#include <cstdint>

/// Carries out all switches and keywords of argv[1..argc-1] into the settings.
void ParseCommandLine(int argc, char** argv);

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
