#include "sort/collation.h"

#include <cstdio>
#include <cstring>

#include "core/line_store.h"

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
// bytes a byte, so a copy is written with one fixed-size store per byte.
struct SortBytes {
  unsigned char bytes[4];
  unsigned char count;
};
SortBytes SortMap[256];

void BuildSortMap() {
  for (unsigned b = 0; b < 256; ++b) {
    const CollationEntry& entry = CollationTable[b];
    SortBytes& to = SortMap[b];
    if (entry.count > 0) {
      std::memcpy(to.bytes, entry.bytes, sizeof to.bytes);
      to.count = entry.count;
    } else {
      to = SortBytes{{static_cast<unsigned char>(b), 0, 0, 0}, 1};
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

std::size_t SortCopyRoom(std::size_t length) { return length * MaxReplacement + sizeof(SortBytes::bytes); }

std::size_t RewriteForSort(const char* text, std::size_t length, char* room, bool* expands) {
  std::size_t used = 0;
  unsigned any = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const SortBytes& to = SortMap[c];
    any |= CollationTable[c].count;
    std::memcpy(room + used, to.bytes, sizeof to.bytes);
    used += to.count;
  }
  room[used] = '\0';
  *expands = any != 0;
  return used;
}
