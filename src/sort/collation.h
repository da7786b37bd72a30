// Owns the collation table read from "lirk.chr" beside the program and the
// rewriting of lines into sort copies through it; the comparisons never see it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct CollationEntry {
  unsigned char bytes[4];  ///< replacement bytes, NUL after the last one
  unsigned char count;     ///< number of replacement bytes, 0..3; 0: empty
};

/// Indexed by the byte value taken as unsigned; all entries empty at start.
extern CollationEntry CollationTable[256];

/// The name of the table file looked for beside the program.
constexpr char CollationFileName[] = "lirk.chr";

/// True when the loaded table has at least one entry that is not empty.
bool CollationTableInUse();

/// The path with its last component (after the last '/' or '\') replaced by
/// name; a path without a separator gives name alone. The whole path is used.
std::string ReplaceFileName(const std::string& path, const char* name);

/// Empties every entry: the state at start.
void ResetCollationTable();

/// Reads the table beside programPath; a missing file leaves it empty.
void LoadCollationTable(const char* programPath);

/// The bytes a sort copy of text grows by; expands tells whether any byte
/// of it has an entry.
std::int32_t SortCopySurplus(const char* text, std::size_t length, bool* expands);

/// The room RewriteInto needs for a text of length bytes.
std::size_t SortCopyRoom(std::size_t length);

/// Writes the sort copy of text, NUL-terminated, into room and returns its
/// length; expands tells whether any byte had an entry.
std::size_t RewriteInto(const char* text, std::size_t length, char* room, bool* expands);

/// The sort copy of text (length bytes) through the table, NUL-terminated,
/// from the line store's byte storage; surplus (the sum of count - 1 over
/// the rewritten bytes) bounds its growth. None when memory is out.
char* RewriteForSort(const char* text, std::size_t length, std::int32_t surplus);
