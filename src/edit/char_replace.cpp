#include "edit/char_replace.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/console.h"
#include "core/line_store.h"
#include "core/messages.h"
#include "core/settings.h"
#include "core/terminate.h"
#include "sort/line_key.h"

namespace {

constexpr char MsgRemoved[] = "Das Zeichen %c wurde entfernt.\n";
constexpr char MsgReplaced[] = "Das Zeichen %c wurde durch %c ersetzt.\n";
constexpr char MsgOccurred[] = "Es trat %ld mal in de";
constexpr char MsgNotOccurred[] = "Das Zeichen %c trat nicht in de";
constexpr char MsgInRange[] = "m definierten Bereich auf.\n";
constexpr char MsgInFile[] = "r Datei auf.\n";

// A -S whose replacement was left empty removes the character instead.
bool Replacing(const RunSettings& settings) { return settings.Has(ReplaceChar) && settings.replacementChar != '\0'; }

// Overwrites every occurrence; returns how many there were.
std::size_t ReplaceIn(char* bytes, std::size_t length, char c, char by) {
  std::size_t count = 0;
  char* end = bytes + length;
  for (char* p = bytes; (p = static_cast<char*>(std::memchr(p, c, static_cast<std::size_t>(end - p)))) != nullptr;) {
    *p++ = by;
    ++count;
  }
  return count;
}

// Closes the gaps in one forward sweep: each kept byte moves once, however
// many occurrences lie before it. Returns the number removed; the freed
// bytes at the end are zero bytes.
std::size_t RemoveFrom(char* bytes, std::size_t length, char c) {
  char* end = bytes + length;
  char* hit = static_cast<char*>(std::memchr(bytes, c, length));
  if (hit == nullptr) return 0;
  char* to = hit;
  for (const char* from = hit; from < end; ++from) {
    if (*from != c) *to++ = *from;
  }
  const std::size_t removed = static_cast<std::size_t>(end - to);
  std::memset(to, 0, removed);
  return removed;
}

// The sort sees the edited text: the key is set again as loading and the
// first key positioning set it.
void SetUpKeyAgain(const RunSettings& settings, RunFigures& figures, LineStore& store, LineNode* line) {
  if (SetKeyAgain(settings, figures, store, line)) return;
  Print(MsgOutOfMemory);
  Print(MsgEndProgram);
  Terminate(ExitError);
}

}  // namespace

void ReplaceCharacters(const RunSettings& settings, RunData& run, const ListRange& range) {
  const char c = settings.removedChar;
  if (c == '\0') return;
  const bool replacing = Replacing(settings);
  const char by = settings.replacementChar;
  for (LineNode* line = FirstOf(range); line != nullptr && line != range.end; line = line->next) {
    // A line keeps its storage: a shortened text ends in zero bytes up to
    // its old end, a record keeps its length.
    const std::size_t length = TextLength(settings, line);
    const std::size_t count = replacing ? ReplaceIn(line->text, length, c, by) : RemoveFrom(line->text, length, c);
    if (count == 0) continue;
    run.counters.replacedCount += static_cast<std::int64_t>(count);
    if (by != c || !replacing) SetUpKeyAgain(settings, run.figures, run.store, line);
  }
}

void PrintCharacterReport(const RunSettings& settings, const RunCounters& counters) {
  const ConsoleArg c = DataChar(settings.removedChar);
  if (counters.replacedCount != 0) {
    if (Replacing(settings)) {
      Print(MsgReplaced, c, DataChar(settings.replacementChar));
    } else {
      Print(MsgRemoved, c);
    }
    Print(MsgOccurred, Number(counters.replacedCount));
  } else {
    Print(MsgNotOccurred, c);
  }
  Print(settings.Has(RangeSet) ? MsgInRange : MsgInFile);
}
