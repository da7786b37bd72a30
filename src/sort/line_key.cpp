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

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Where a field key lies in a sort string: from its first byte to one past its last.
struct FieldSpan {
  char* start;
  char* end;
};

// Fields split at the separator byte: field n begins behind the (n-1)th
// separator and ends in front of the nth one or at the string's end.
FieldSpan SeparatedFields(const RunSettings& settings, char* from, char* end, char separator) {
  char* at = from;
  for (std::int32_t field = 1; field < settings.fieldFirst; ++field) {
    at = static_cast<char*>(std::memchr(at, separator, static_cast<std::size_t>(end - at)));
    if (at == nullptr) return {end, end};
    ++at;
  }
  if (settings.fieldLast == 0) return {at, end};
  char* last = at;
  for (std::int32_t field = settings.fieldFirst;; ++field) {
    char* stop = static_cast<char*>(std::memchr(last, separator, static_cast<std::size_t>(end - last)));
    if (stop == nullptr) return {at, end};
    if (field == settings.fieldLast) return {at, stop};
    last = stop + 1;
  }
}

// Fields split at blanks and tabs: a field is a run of other bytes with the
// blanks and tabs in front of it, so field n begins where field n-1 ends.
// Blanks behind the last field begin no field of their own.
FieldSpan BlankFields(const RunSettings& settings, char* from, char* end) {
  auto skipField = [end](char* at) {
    while (at < end && IsBlank(*at)) ++at;
    while (at < end && !IsBlank(*at)) ++at;
    return at;
  };
  char* at = from;
  for (std::int32_t field = 1; field < settings.fieldFirst && at < end; ++field) at = skipField(at);
  char* text = at;
  while (text < end && IsBlank(*text)) ++text;
  if (text == end) return {end, end};
  if (settings.fieldLast == 0) return {at, end};
  char* last = at;
  for (std::int32_t field = settings.fieldFirst; field <= settings.fieldLast && last < end; ++field)
    last = skipField(last);
  return {at, last};
}

// Sets the key of node at its fields in the sort string from base on, of
// length bytes; ownsBase: base is the line's sort copy, which the key may
// end inside. A key that ends before its string does gets a NUL there (in
// the sort copy) or a copy of its own, so that every comparison stops at
// its end. In numeric order the number stands at the key start, behind the
// blanks and tabs before the field.
bool SetFieldKey(const RunSettings& settings, RunFigures& figures, LineStore& store, LineNode* node, char* base,
                 std::size_t length, bool ownsBase) {
  char* end = base + length;
  FieldSpan span = settings.fieldSeparator == NoSeparator
                       ? BlankFields(settings, base, end)
                       : SeparatedFields(settings, base, end, static_cast<char>(settings.fieldSeparator));
  if (settings.Has(NumericSort | NumericDeleteOther)) {
    while (span.start < span.end && IsBlank(*span.start)) ++span.start;
  }
  if (span.end == end) {
    node->key = span.start;
    return true;
  }
  if (ownsBase) {
    *span.end = '\0';
    node->key = span.start;
    return true;
  }
  const auto keyLength = static_cast<std::size_t>(span.end - span.start);
  char* room = ReserveBytes(store, keyLength + 1);
  if (room == nullptr) return false;
  std::memcpy(room, span.start, keyLength);
  room[keyLength] = '\0';
  KeepBytes(store, keyLength + 1);
  figures.keysRewritten = true;
  node->key = room;
  return true;
}

}  // namespace

bool FieldKeys(const RunSettings& settings) { return settings.fieldFirst > 0 && !settings.Has(FixedRecords); }

void StartKeys(RunFigures& figures) { figures.keysRewritten = false; }

bool KeysAreTexts(const RunSettings& settings) {
  return settings.Has(FixedRecords) || (KeyColumn(settings) == 0 && !Rewrites(settings) && !FieldKeys(settings));
}

bool KeysStayTexts(const RunSettings& settings, const RunFigures& figures) {
  return settings.Has(FixedRecords) || (KeyColumn(settings) == 0 && !figures.keysRewritten && !FieldKeys(settings));
}

bool SetKey(const RunSettings& settings, RunFigures& figures, LineStore& store, LineNode* node, bool inRange) {
  if (settings.Has(FixedRecords)) {
    node->key = node->text;
    return true;
  }
  char* base = node->text;
  if (!inRange || !Rewrites(settings)) {
    if (FieldKeys(settings)) return SetFieldKey(settings, figures, store, node, base, std::strlen(base), false);
    // A key never starts behind the text's NUL.
    node->key = base + strnlen(base, KeyColumn(settings));
    return true;
  }
  // The copy is written once into room for the longest it can grow to, and
  // kept only when a byte of the line has an entry.
  std::size_t length = std::strlen(base);
  char* room = ReserveBytes(store, SortCopyRoom(length));
  if (room == nullptr) return false;
  bool expands = false;
  const std::size_t copyLength = settings.collation->Rewrite(base, length, room, &expands);
  if (expands) {
    figures.keysRewritten = true;
    KeepBytes(store, copyLength + 1);
    base = room;
    length = copyLength;
  }
  if (FieldKeys(settings)) return SetFieldKey(settings, figures, store, node, base, length, expands);
  node->key = base + std::min(KeyColumn(settings), length);
  return true;
}

void PositionLineKey(const RunSettings& settings, LineNode* line, int mode) {
  if ((mode & AfterPattern) != 0) MoveBehindPattern(settings, line, KeyEnd(settings, line));
  if ((mode & SkipIgnoreStrings) != 0) {
    const char* end = KeyEnd(settings, line);
    SkipListedStrings(settings, line, end);
    SkipControlBytes(line, end);
  }
}

bool PositionKeys(const RunSettings& settings, LineList& lines, int mode) {
  bool visited = false;
  for (LineNode* line = RangeStart(lines); line != nullptr && line != lines.rangeEnd; line = line->next) {
    PositionLineKey(settings, line, mode);
    visited = true;
  }
  const IgnoreString* list = settings.ignoreList;
  return visited && (mode & SkipIgnoreStrings) != 0 && list != nullptr && list->next != nullptr;
}

bool SetKeyAgain(const RunSettings& settings, RunFigures& figures, LineStore& store, LineNode* line) {
  if (!SetKey(settings, figures, store, line, true)) return false;
  if (settings.HasKeyOrFilter(PatternKeyFirst)) PositionLineKey(settings, line, AfterPattern);
  if (settings.Has(IgnoreStringsFirst)) PositionLineKey(settings, line, SkipIgnoreStrings);
  return true;
}
