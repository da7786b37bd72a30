// Owns the collation table read from a table file, with its
// entries for single bytes and for whole UTF-8 characters, and the rewriting
// of lines into sort copies through it; the comparisons never see it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

struct CollationEntry {
  unsigned char bytes[4];  ///< replacement bytes, NUL after the last one
  unsigned char count;     ///< number of replacement bytes, 0..3; 0: empty
};

/// Indexed by the byte value taken as unsigned; all entries empty at start.
extern CollationEntry CollationTable[256];

/// True when the loaded table has at least one entry that is not empty.
bool CollationTableInUse();

/// The bytes of the UTF-8 character that starts at bytes (2 to 4: the lead
/// byte C2 to F4 and its continuation bytes 80 to BF, neither overlong nor
/// a surrogate), within available bytes; 0 when none starts there.
std::size_t Utf8CharacterLength(const unsigned char* bytes, std::size_t available);

/// Empties every entry: the state at start.
void ResetCollationTable();

/// Reads the table from file and closes it; no file leaves the table as it
/// is. False when there was no file or a read failed (the entries read up to
/// the failure stay).
bool ReadCollationTable(std::FILE* file);

/// The room RewriteForSort needs for a text of length bytes.
std::size_t SortCopyRoom(std::size_t length);

/// Writes the sort copy of text (length bytes) through the table,
/// NUL-terminated, into room of SortCopyRoom(length) bytes and returns its
/// length; expands tells whether any byte had an entry.
std::size_t RewriteForSort(const char* text, std::size_t length, char* room, bool* expands);
