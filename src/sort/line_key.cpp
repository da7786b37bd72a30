#include "sort/line_key.h"

#include <algorithm>
#include <cstring>

#include "sort/collation.h"

namespace {

// Control bytes below this value are skipped at the key start, except the tab.
constexpr unsigned char FirstPrintable = 32;

// The 0-based column at which the load sets every key.
std::size_t KeyColumn(const RunSettings& settings) {
  return settings.sortColumn > 0 ? static_cast<std::size_t>(settings.sortColumn) : 0;
}

bool Rewrites(const RunSettings& settings) {
  return settings.HasKeyOrFilter(LexicalOrder) && settings.collation != nullptr && settings.collation->InUse();
}

void MoveBehindPattern(const RunSettings& settings, LineNode* line, const char* end) {
  const std::size_t patternLength = std::strlen(settings.keyPattern);
  const std::size_t keyLength = static_cast<std::size_t>(end - line->key);
  // memmem finds the first occurrence in linear time and never reads past
  // the key, which matters for records without a terminating zero.
  const void* hit = memmem(line->key, keyLength, settings.keyPattern, patternLength);
  if (hit != nullptr) line->key = static_cast<char*>(const_cast<void*>(hit)) + patternLength;
}

bool KeyBeginsWith(const char* key, const char* end, const IgnoreString& entry) {
  const std::size_t length = static_cast<std::size_t>(entry.length);
  return entry.length > 0 && length < sizeof entry.text && static_cast<std::size_t>(end - key) >= length &&
         std::memcmp(key, entry.text, length) == 0;
}

// Sweeps over the list until one sweep matches nothing. The first key byte is
// taken once per sweep: an entry that starts with another byte waits for the
// next sweep even when an earlier entry of this sweep moved the key.
void SkipListedStrings(const RunSettings& settings, LineNode* line, const char* end) {
  const IgnoreString* list = settings.ignoreList;
  if (list == nullptr) return;
  if (list->next == nullptr) {
    if (KeyBeginsWith(line->key, end, *list)) line->key += list->length;
    return;
  }
  bool matched = true;
  while (matched && line->key != end) {
    matched = false;
    const char first = *line->key;
    for (const IgnoreString* entry = list; entry != nullptr; entry = entry->next) {
      if (entry->text[0] == first && KeyBeginsWith(line->key, end, *entry)) {
        line->key += entry->length;
        matched = true;
      }
    }
  }
}

// The last byte of a key is never skipped, so a key of control bytes keeps
// one and an empty key stays empty.
void SkipControlBytes(LineNode* line, const char* end) {
  while (end - line->key > 1) {
    const unsigned char c = static_cast<unsigned char>(*line->key);
    if (c == 0 || c >= FirstPrintable || c == '\t') break;
    ++line->key;
  }
}

}  // namespace

void StartKeys() { Figures.keysRewritten = false; }

bool KeysAreTexts(const RunSettings& settings) {
  return settings.Has(FixedRecords) || (KeyColumn(settings) == 0 && !Rewrites(settings));
}

bool KeysStayTexts(const RunSettings& settings) {
  return settings.Has(FixedRecords) || (KeyColumn(settings) == 0 && !Figures.keysRewritten);
}

bool SetKey(const RunSettings& settings, LineNode* node, bool inRange) {
  if (settings.Has(FixedRecords)) {
    node->key = node->text;
    return true;
  }
  char* base = node->text;
  if (!inRange || !Rewrites(settings)) {
    // A key never starts behind the text's NUL.
    node->key = base + strnlen(base, KeyColumn(settings));
    return true;
  }
  // The copy is written once into room for the longest it can grow to, and
  // kept only when a byte of the line has an entry.
  std::size_t length = std::strlen(base);
  char* room = ReserveBytes(SortCopyRoom(length));
  if (room == nullptr) return false;
  bool expands = false;
  const std::size_t copyLength = settings.collation->Rewrite(base, length, room, &expands);
  if (expands) {
    Figures.keysRewritten = true;
    KeepBytes(copyLength + 1);
    base = room;
    length = copyLength;
  }
  node->key = base + std::min(KeyColumn(settings), length);
  return true;
}

void SetTieColumn(const RunSettings& settings) {
  Figures.tieColumn = settings.sortColumn != 0 ? settings.sortColumn - 1 : 0;
}

void PositionLineKey(const RunSettings& settings, LineNode* line, int mode) {
  if ((mode & AfterPattern) != 0) MoveBehindPattern(settings, line, KeyEnd(settings, line));
  if ((mode & SkipIgnoreStrings) != 0) {
    const char* end = KeyEnd(settings, line);
    SkipListedStrings(settings, line, end);
    SkipControlBytes(line, end);
  }
}

bool PositionKeys(const RunSettings& settings, int mode) {
  bool visited = false;
  for (LineNode* line = RangeStart(); line != nullptr && line != Lines.rangeEnd; line = line->next) {
    PositionLineKey(settings, line, mode);
    visited = true;
  }
  const IgnoreString* list = settings.ignoreList;
  return visited && (mode & SkipIgnoreStrings) != 0 && list != nullptr && list->next != nullptr;
}

bool SetKeyAgain(const RunSettings& settings, LineNode* line) {
  if (!SetKey(settings, line, true)) return false;
  if (settings.HasKeyOrFilter(PatternKeyFirst)) PositionLineKey(settings, line, AfterPattern);
  if (settings.Has(IgnoreStringsFirst)) PositionLineKey(settings, line, SkipIgnoreStrings);
  return true;
}
