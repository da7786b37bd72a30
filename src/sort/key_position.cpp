#include "sort/key_position.h"

#include <cstring>

#include "core/settings.h"

namespace {

// Control bytes below this value are skipped at the key start, except the tab.
constexpr unsigned char FirstPrintable = 32;

void MoveBehindPattern(LineNode* line, const char* end) {
  const std::size_t patternLength = std::strlen(Settings.keyPattern);
  const std::size_t keyLength = static_cast<std::size_t>(end - line->key);
  // memmem finds the first occurrence in linear time and never reads past
  // the key, which matters for records without a terminating zero.
  const void* hit = memmem(line->key, keyLength, Settings.keyPattern, patternLength);
  if (hit != nullptr) line->key = static_cast<char*>(const_cast<void*>(hit)) + patternLength;
}

bool KeyBeginsWith(const char* key, const char* end, const IgnoreString& entry) {
  const std::size_t length = static_cast<std::size_t>(entry.length);
  return entry.length > 0 && length < sizeof entry.text && static_cast<std::size_t>(end - key) >= length &&
         std::memcmp(key, entry.text, length) == 0;
}

// Sweeps over the list until one sweep matches nothing. The first key byte is
// taken once per sweep: an entry that starts with another byte waits for the
// next sweep even when an earlier entry of this sweep moved the key. The
// IgnoreStringsSecond bit serves as the sweep's record of a match.
void SkipListedStrings(LineNode* line, const char* end) {
  const IgnoreString* list = Settings.ignoreList;
  if (list == nullptr) return;
  if (list->next == nullptr) {
    if (KeyBeginsWith(line->key, end, *list)) line->key += list->length;
    return;
  }
  do {
    Settings.switchFlags &= ~IgnoreStringsSecond;
    if (line->key == end) break;
    const char first = *line->key;
    for (const IgnoreString* entry = list; entry != nullptr; entry = entry->next) {
      if (entry->text[0] == first && KeyBeginsWith(line->key, end, *entry)) {
        line->key += entry->length;
        Settings.switchFlags |= IgnoreStringsSecond;
      }
    }
  } while (HasFlag(IgnoreStringsSecond));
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

const char* KeyEnd(const LineNode* line) {
  if (HasFlag(FixedRecords)) return line->text + Settings.recordLength;
  return line->key + std::strlen(line->key);
}

void PositionLineKey(LineNode* line, int mode) {
  if ((mode & AfterPattern) != 0) MoveBehindPattern(line, KeyEnd(line));
  if ((mode & SkipIgnoreStrings) != 0) {
    const char* end = KeyEnd(line);
    SkipListedStrings(line, end);
    SkipControlBytes(line, end);
  }
}

void PositionKeys(int mode) {
  for (LineNode* line = RangeStart(); line != nullptr && line != Lines.rangeEnd; line = line->next)
    PositionLineKey(line, mode);
}
