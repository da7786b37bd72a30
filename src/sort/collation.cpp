#include "sort/collation.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/byte_scan.h"

namespace {

// A table line is taken in pieces of at most this many bytes; a longer line
// goes on as a piece of its own, read like a line.
constexpr std::size_t TablePieceLength = 8191;
// An entry holds at most this many replacement bytes; the rest of a longer
// replacement is ignored.
constexpr std::size_t MaxReplacement = 3;

// Runs of bytes copied as they are go a piece at a time.
constexpr std::size_t RunPiece = PieceBytes;

using SortBytes = Collation::SortBytes;
using LongCharacter = Collation::LongCharacter;
static_assert(sizeof(SortBytes) == 8, "one lookup a byte");

SortBytes Replacement(const unsigned char* bytes, std::size_t count) {
  SortBytes to{{0, 0, 0, 0}, static_cast<unsigned char>(count), 1, {0, 0}};
  std::memcpy(to.bytes, bytes, count);
  return to;
}

}  // namespace

void Collation::BuildSortMap() {
  highEntriesOnly_ = true;
  for (unsigned b = 0; b < 256; ++b) {
    if (b < 0x80 && entries_[b].count > 0) highEntriesOnly_ = false;
    const CollationEntry& entry = entries_[b];
    sortMap_[b] = entry.count > 0 ? Replacement(entry.bytes, entry.count)
                                  : SortBytes{{static_cast<unsigned char>(b), 0, 0, 0}, 1, 0, {0, 0}};
    leadsCharacter_[b] = false;
  }
  for (unsigned lead = FirstTwoByteLead; lead <= LastTwoByteLead; ++lead) {
    for (const SortBytes& to : twoByteMap_[lead - FirstTwoByteLead]) leadsCharacter_[lead] |= to.replaced != 0;
  }
  for (const LongCharacter& character : longCharacters_) leadsCharacter_[character.bytes[0]] = true;
}

namespace {

bool EndsReplacement(unsigned char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\0'; }

}  // namespace

// Defines the character of length bytes (a valid UTF-8 sequence) as the
// replacement of count bytes; no bytes remove its entry.
void Collation::DefineCharacter(const unsigned char* character, std::size_t length, const unsigned char* bytes,
                                std::size_t count) {
  if (length == 2) {
    SortBytes& to = twoByteMap_[character[0] - FirstTwoByteLead][character[1] - 0x80];
    to = count > 0 ? Replacement(bytes, count) : SortBytes{};
    return;
  }
  auto same = [&](const LongCharacter& known) {
    return known.length == length && std::memcmp(known.bytes, character, length) == 0;
  };
  longCharacters_.erase(std::remove_if(longCharacters_.begin(), longCharacters_.end(), same), longCharacters_.end());
  if (count == 0) return;
  LongCharacter defined{{0, 0, 0, 0}, length, Replacement(bytes, count)};
  std::memcpy(defined.bytes, character, length);
  longCharacters_.push_back(defined);
}

// One line (or piece of a long line): blanks, the byte or UTF-8 character
// to define, blanks, then up to three replacement bytes. Only the blank
// separates; a tab is a byte like any other. A piece of blanks alone
// defines nothing.
void Collation::ParseTableLine(const unsigned char* line, std::size_t length) {
  std::size_t i = 0;
  while (i < length && line[i] == ' ') ++i;
  if (i == length) return;
  const unsigned char* defined = line + i;
  const std::size_t characterLength = Utf8CharacterLength(defined, length - i);
  i += characterLength > 0 ? characterLength : 1;
  while (i < length && line[i] == ' ') ++i;
  unsigned char bytes[MaxReplacement];
  std::size_t count = 0;
  while (i < length && count < MaxReplacement && !EndsReplacement(line[i])) bytes[count++] = line[i++];
  if (characterLength > 0) {
    DefineCharacter(defined, characterLength, bytes, count);
    return;
  }
  CollationEntry& entry = entries_[defined[0]];
  std::memcpy(entry.bytes, bytes, count);
  entry.bytes[count] = 0;
  entry.count = static_cast<unsigned char>(count);
}

// The replacement of the character defined at text[i], within length bytes;
// none when no defined character starts there.
const Collation::SortBytes* Collation::DefinedCharacterAt(const unsigned char* text, std::size_t i, std::size_t length,
                                                          std::size_t* characterLength) const {
  const unsigned lead = text[i];
  if (lead >= FirstTwoByteLead && lead <= LastTwoByteLead) {
    if (i + 1 >= length || text[i + 1] < 0x80 || text[i + 1] > 0xBF) return nullptr;
    const SortBytes& to = twoByteMap_[lead - FirstTwoByteLead][text[i + 1] - 0x80];
    *characterLength = 2;
    return to.replaced != 0 ? &to : nullptr;
  }
  for (const LongCharacter& character : longCharacters_) {
    if (i + character.length <= length && std::memcmp(text + i, character.bytes, character.length) == 0) {
      *characterLength = character.length;
      return &character.to;
    }
  }
  return nullptr;
}

std::size_t Utf8CharacterLength(const unsigned char* bytes, std::size_t available) {
  const unsigned lead = bytes[0];
  std::size_t length = 0;
  unsigned low = 0x80;  // the range of the second byte: no overlong form, no surrogate
  unsigned high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (available < length || bytes[1] < low || bytes[1] > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (bytes[i] < 0x80 || bytes[i] > 0xBF) return 0;
  }
  return length;
}

Collation::Collation() { Clear(); }

void Collation::Clear() {
  for (CollationEntry& entry : entries_) {
    entry.bytes[0] = 0;
    entry.count = 0;
  }
  std::memset(twoByteMap_, 0, sizeof twoByteMap_);
  longCharacters_.clear();
  inUse_ = false;
  BuildSortMap();
}

bool Collation::Read(std::FILE* file) {
  if (file == nullptr) return false;
  Clear();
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
  const bool read = std::ferror(file) == 0;
  std::fclose(file);
  BuildSortMap();
  for (unsigned b = 0; b < 256; ++b) inUse_ |= entries_[b].count > 0 || leadsCharacter_[b];
  return read;
}

std::size_t SortCopyRoom(std::size_t length) { return length * MaxReplacement + RunPiece; }

std::size_t Collation::Rewrite(const char* text, std::size_t length, char* room, bool* expands) const {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  std::size_t used = 0;
  unsigned any = 0;
  auto put = [&](const SortBytes& to) {
    any |= to.replaced;
    std::memcpy(room + used, to.bytes, sizeof to.bytes);
    used += to.count;
  };
  // The byte at i through the map, or the defined character that starts
  // there, which wins over an entry of its lead byte; returns the bytes
  // taken.
  auto mapped = [&](std::size_t i) -> std::size_t {
    std::size_t taken = 1;
    const SortBytes* character = leadsCharacter_[bytes[i]] ? DefinedCharacterAt(bytes, i, length, &taken) : nullptr;
    if (character == nullptr) {
      put(sortMap_[bytes[i]]);
      return 1;
    }
    put(*character);
    return taken;
  };
  std::size_t i = 0;
  if (highEntriesOnly_) {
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
      i += mapped(i);
    }
  }
  while (i < length) i += mapped(i);
  room[used] = '\0';
  *expands = any != 0;
  return used;
}
