#include "sort/collation.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/byte_scan.h"

CollationEntry CollationTable[256];

namespace {

// A table line is taken in pieces of at most this many bytes; a longer line
// goes on as a piece of its own, read like a line.
constexpr std::size_t TablePieceLength = 8191;
// An entry holds at most this many replacement bytes; the rest of a longer
// replacement is ignored.
constexpr std::size_t MaxReplacement = 3;

bool TableInUse = false;

// What each byte becomes in a sort copy: its replacement, or itself. Four
// bytes a byte, so a copy is written with one fixed-size store per byte,
// and eight bytes an entry, so one lookup serves a byte.
struct SortBytes {
  unsigned char bytes[4];
  unsigned char count;
  unsigned char replaced;  ///< 1 when the table has an entry for the byte
  unsigned char unused[2];
};
static_assert(sizeof(SortBytes) == 8, "one lookup a byte");
SortBytes SortMap[256];
// No byte below 0x80 has an entry: runs of such bytes are copied as they are.
bool HighEntriesOnly = true;
// Runs of bytes copied as they are go a piece at a time.
constexpr std::size_t RunPiece = PieceBytes;

void BuildSortMap() {
  HighEntriesOnly = true;
  for (unsigned b = 0; b < 256; ++b) {
    if (b < 0x80 && CollationTable[b].count > 0) HighEntriesOnly = false;
    const CollationEntry& entry = CollationTable[b];
    SortBytes& to = SortMap[b];
    if (entry.count > 0) {
      to = SortBytes{{entry.bytes[0], entry.bytes[1], entry.bytes[2], entry.bytes[3]}, entry.count, 1, {0, 0}};
    } else {
      to = SortBytes{{static_cast<unsigned char>(b), 0, 0, 0}, 1, 0, {0, 0}};
    }
  }
}

bool EndsReplacement(unsigned char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\0'; }

// One line (or piece of a long line): blanks, the byte to define, blanks,
// then up to three replacement bytes. Only the blank separates; a tab is a
// byte like any other. A piece of blanks alone defines nothing.
void ParseTableLine(const unsigned char* line, std::size_t length) {
  std::size_t i = 0;
  while (i < length && line[i] == ' ') ++i;
  if (i == length) return;
  CollationEntry& entry = CollationTable[line[i++]];
  while (i < length && line[i] == ' ') ++i;
  std::size_t count = 0;
  while (i < length && count < MaxReplacement && !EndsReplacement(line[i])) entry.bytes[count++] = line[i++];
  entry.bytes[count] = 0;
  entry.count = static_cast<unsigned char>(count);
}

}  // namespace

bool CollationTableInUse() { return TableInUse; }

void ResetCollationTable() {
  for (CollationEntry& entry : CollationTable) {
    entry.bytes[0] = 0;
    entry.count = 0;
  }
  TableInUse = false;
  BuildSortMap();
}

std::string ReplaceFileName(const std::string& path, const char* name) {
  const std::size_t separator = path.find_last_of("/\\");
  if (separator == std::string::npos) return name;
  return path.substr(0, separator + 1) + name;
}

void LoadCollationTable(const char* programPath) {
  const std::string path = ReplaceFileName(programPath != nullptr ? programPath : "", CollationFileName);
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return;
  ResetCollationTable();
  unsigned char line[TablePieceLength + 1];
  std::size_t length = 0;
  int c;
  // A read error ends the reading like the end of the file: the entries read
  // so far stay.
  while ((c = std::getc(file)) != EOF) {
    line[length++] = static_cast<unsigned char>(c);
    if (c == '\n' || length == TablePieceLength) {
      ParseTableLine(line, length);
      length = 0;
    }
  }
  if (length > 0) ParseTableLine(line, length);
  std::fclose(file);
  for (const CollationEntry& entry : CollationTable) {
    if (entry.count > 0) TableInUse = true;
  }
  BuildSortMap();
}

std::size_t SortCopyRoom(std::size_t length) { return length * MaxReplacement + RunPiece; }

std::size_t RewriteForSort(const char* text, std::size_t length, char* room, bool* expands) {
  std::size_t used = 0;
  unsigned any = 0;
  // One byte through the map.
  auto mapped = [&](char c) {
    const SortBytes& to = SortMap[static_cast<unsigned char>(c)];
    any |= to.replaced;
    std::memcpy(room + used, to.bytes, sizeof to.bytes);
    used += to.count;
  };
  std::size_t i = 0;
  if (HighEntriesOnly) {
    // Sixteen bytes are copied at once up to the next byte of 0x80 or more,
    // which goes through the map. The text has readable bytes behind its
    // NUL, and the room is wide enough for a whole piece behind every byte.
    while (i < length) {
      const unsigned high = CopyPieceHighMask(room + used, text + i);
      const std::size_t run =
          std::min(high != 0 ? static_cast<std::size_t>(__builtin_ctz(high)) : RunPiece, length - i);
      i += run;
      used += run;
      if (high == 0 || i >= length) continue;
      mapped(text[i++]);
    }
  }
  for (; i < length; ++i) mapped(text[i]);
  room[used] = '\0';
  *expands = any != 0;
  return used;
}
