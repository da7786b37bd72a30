// Owns the collation table read from "lirk.chr" beside the program and the
// rewriting of lines into sort copies through it.
#pragma once

#include <cstddef>
#include <cstdint>

struct CollationEntry {
  unsigned char bytes[4];  ///< replacement bytes, NUL after the last one
  unsigned char count;     ///< number of replacement bytes, 0..3; 0: empty
};

extern CollationEntry CollationTable[256];

/// True when at least one entry is not empty.
bool CollationTableInUse();

/// Reads the table beside programPath; a missing file leaves it empty.
void LoadCollationTable(const char* programPath);

/// The sort copy of text (length bytes) through the table, NUL-terminated,
/// from the line store's byte storage; surplus bounds its growth. None when
/// memory is out.
char* RewriteForSort(const char* text, std::size_t length, std::int32_t surplus);
