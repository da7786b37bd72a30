// Owns the collation table read from a table file, with its
// entries for single bytes and for whole UTF-8 characters, and the rewriting
// of lines into sort copies through it; the comparisons never see it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct CollationEntry {
  unsigned char bytes[4];  ///< replacement bytes, NUL after the last one
  unsigned char count;     ///< number of replacement bytes, 0..3; 0: empty
};

/// The bytes of the UTF-8 character that starts at bytes (2 to 4: the lead
/// byte C2 to F4 and its continuation bytes 80 to BF, neither overlong nor
/// a surrogate), within available bytes; 0 when none starts there.
std::size_t Utf8CharacterLength(const unsigned char* bytes, std::size_t available);

/// The room Collation::Rewrite needs for a text of length bytes.
std::size_t SortCopyRoom(std::size_t length);

/// A collation table as read from its file, with the maps worked out from it
/// for the rewriting: a run reads its table once, before the settings are
/// fixed, and then only looks it up.
class Collation {
 public:
  /// Every entry empty: every byte stays itself.
  Collation();

  /// Reads the table from file, replacing what was read before, and closes
  /// it; no file leaves the table as it is. False when there was no file or
  /// a read failed (the entries read up to the failure stay).
  bool Read(std::FILE* file);
  /// Empties every entry: the state at start.
  void Clear();
  /// True when the table has at least one entry that is not empty.
  bool InUse() const { return inUse_; }
  /// The entry of a byte value.
  const CollationEntry& Entry(unsigned char byte) const { return entries_[byte]; }
  /// Writes the sort copy of text (length bytes) through the table,
  /// NUL-terminated, into room of SortCopyRoom(length) bytes and returns its
  /// length; expands tells whether any byte had an entry.
  std::size_t Rewrite(const char* text, std::size_t length, char* room, bool* expands) const;

  /// What a byte or a character becomes in a sort copy: its replacement, or
  /// itself. Four bytes a byte, so a copy is written with one fixed-size
  /// store, and eight bytes an entry, so one lookup serves a byte.
  struct SortBytes {
    unsigned char bytes[4];
    unsigned char count;
    unsigned char replaced;  ///< 1 when the table has a non-empty entry
    unsigned char unused[2];
  };
  /// A UTF-8 character of three or four bytes defined as a whole.
  struct LongCharacter {
    unsigned char bytes[4];
    std::size_t length;
    SortBytes to;
  };
  /// UTF-8 characters of two bytes (lead C2 to DF) are found by one lookup
  /// of lead and continuation byte; the longer ones, rare in a table, in a
  /// short list.
  static constexpr unsigned FirstTwoByteLead = 0xC2;
  static constexpr unsigned LastTwoByteLead = 0xDF;

 private:
  void BuildSortMap();
  void DefineCharacter(const unsigned char* character, std::size_t length, const unsigned char* bytes,
                       std::size_t count);
  void ParseTableLine(const unsigned char* line, std::size_t length);
  const SortBytes* DefinedCharacterAt(const unsigned char* text, std::size_t i, std::size_t length,
                                      std::size_t* characterLength) const;

  CollationEntry entries_[256];  ///< indexed by the byte value taken as unsigned
  bool inUse_ = false;           ///< an entry is not empty
  SortBytes sortMap_[256];       ///< what each byte becomes
  /// No byte below 0x80 has an entry: runs of such bytes are copied as they are.
  bool highEntriesOnly_ = true;
  SortBytes twoByteMap_[LastTwoByteLead - FirstTwoByteLead + 1][64];  ///< the characters of two bytes
  std::vector<LongCharacter> longCharacters_;                         ///< the longer characters
  bool leadsCharacter_[256];  ///< lead bytes behind which the table defines a character
};
