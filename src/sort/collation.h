// Owns the collation table read from "lirk.chr" beside the program, with its
// entries for single bytes and for whole UTF-8 characters, and the rewriting
// of lines into sort copies through it; the comparisons never see it.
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

/// The bytes of the UTF-8 character that starts at bytes (2 to 4: the lead
/// byte C2 to F4 and its continuation bytes 80 to BF, neither overlong nor
/// a surrogate), within available bytes; 0 when none starts there.
std::size_t Utf8CharacterLength(const unsigned char* bytes, std::size_t available);

/// The path with its last component (after the last '/' or '\') replaced by
/// name; a path without a separator gives name alone. The whole path is used.
std::string ReplaceFileName(const std::string& path, const char* name);

/// Empties every entry: the state at start.
void ResetCollationTable();

/// Reads the table found for programPath, the path the program was started
/// by: beside that path when it holds a '/', else beside the program's real
/// file; failing that, for a program whose real file lies in a folder named
/// bin, ../share/lirk/lirk.chr of that folder. A missing file leaves the
/// table empty.
void LoadCollationTable(const char* programPath);

/// Reads the table file at path; false, with the table left empty, when it
/// cannot be opened or read.
bool LoadCollationFile(const char* path);

/// The room RewriteForSort needs for a text of length bytes.
std::size_t SortCopyRoom(std::size_t length);

/// Writes the sort copy of text (length bytes) through the table,
/// NUL-terminated, into room of SortCopyRoom(length) bytes and returns its
/// length; expands tells whether any byte had an entry.
std::size_t RewriteForSort(const char* text, std::size_t length, char* room, bool* expands);
