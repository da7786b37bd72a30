#include "cli/value_switches.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "cli/prompts.h"
#include "cli/switch_values.h"
#include "core/console.h"
#include "core/settings.h"
#include "output/file_suffixes.h"

namespace {

constexpr char MsgAskColumn[] = "\nBitte geben Sie die Spalte ein,\nnach der sortiert werden soll: ";
constexpr char MsgAskKeyLength[] = "\nWieviel Zeichen sollen zum Sortieren verwendet werden: ";
constexpr char MsgAskRangeLine[] = "Bitte die %s Zeilennummer\ndes zu sortierenden Bereichs angeben: ";
constexpr char RangeFirstWord[] = "erste";
constexpr char RangeLastWord[] = "letzte";
constexpr char MsgAskJoinCount[] = "Bitte die Anzahl der zu joinenden Files angeben: ";
constexpr char MsgAskLineEnd[] =
    "\nGeben Sie (M)ac (U)nix (D)os f\x81r\ndas Format der Ausgabedatei ein (Standard: U): ";
constexpr char MsgAskPattern[] = "Bitte das Suchmuster angeben: ";
constexpr char MsgAskRemoved[] = "Bitte das zu entfernende Zeichen angeben: ";
constexpr char MsgAskInserted[] = "Bitte das einzusetzende Zeichen angeben: ";
constexpr char MsgAskRecordLines[] = "Bitte die Anzahl der Zeilen pro Datensatz angeben: ";
constexpr char MsgAskRecordLength[] = "Bitte die L\x84nge der Datens\x84tze angeben: ";

// A column typed at the question must leave room for a key in a line.
constexpr std::int32_t MaxAskedColumn = 2047;
// Keys set by column are compared over at most this many characters.
constexpr std::int32_t MaxColumnKeyLength = 2048;
// Longest record length accepted at the question.
constexpr std::int32_t MaxAskedRecordLength = 2048;
// Values of -O, -p, -P, -q, -Q, -y and -Y keep at most 63 characters.
constexpr int ValueCapacity = 64;

std::int32_t AskNumber(RunSettings& settings, const char* question) {
  Print(question);
  return ReadNumber(ReadAnswer(settings, AskPlain));
}

// The question is printed once; answers are read until one is accepted.
// When the input ends first, asking again would wait for ever.
template <typename Accepts>
std::int32_t AskNumberUntil(const char* question, Accepts accepts) {
  Print(question);
  for (;;) {
    ReadAnswerLine();
    const std::int32_t number = ReadNumber(AnswerBuffer);
    if (accepts(number)) return number;
    if (AnswerAtEnd()) EndAtClosedInput();
  }
}

std::int32_t Saturate(std::int64_t value) {
  if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

void SetFlags(RunSettings& settings, std::uint32_t bits) { settings.switchFlags |= bits; }
void ClearFlags(RunSettings& settings, std::uint32_t bits) { settings.switchFlags &= ~bits; }

// The text of a value, or the answer to the pattern question when empty.
void TakePatternText(RunSettings& settings, char* buffer, const char* value) {
  CopyCut(buffer, ValueCapacity, value);
  if (buffer[0] == '\0') {
    Print(MsgAskPattern);
    CopyCut(buffer, ValueCapacity, ReadAnswer(settings, AskPlain));
  }
}

}  // namespace

void SetColumnAndLength(RunSettings& settings, const char* value, bool keyDuplicates) {
  const ValuePair pair = SplitValuePair(value);
  const std::int32_t column = ReadNumber(pair.first);
  if (column <= 0) {
    const std::int32_t asked = AskNumber(settings, MsgAskColumn);
    settings.sortColumn = asked >= 1 && asked <= MaxAskedColumn ? asked - 1 : 0;
  } else {
    settings.sortColumn = column - 1;
  }
  settings.sortLength = ReadNumber(pair.second);
  if (settings.sortLength <= 0 && pair.second[0] != '0') settings.sortLength = AskNumber(settings, MsgAskKeyLength);
  // A negative length typed at the question counts like 0: to the line end.
  if (settings.sortLength <= 0 || settings.sortLength > MaxColumnKeyLength) settings.sortLength = MaxColumnKeyLength;
  if (settings.sortColumn != 0 || settings.sortLength != MaxColumnKeyLength) ClearFlags(settings, WholeLineKey);
  if (keyDuplicates) SetFlags(settings, KeyDuplicates);
}

void SetRangeBound(RunSettings& settings, const char* value, bool last) {
  std::int32_t line = ReadNumber(value);
  if (line == 0) {
    Print(MsgAskRangeLine, Own(last ? RangeLastWord : RangeFirstWord));
    line = ReadNumber(ReadAnswer(settings, AskPlain));
  }
  if (!last) {
    if (line >= 2) {
      settings.rangeFirst = line - 1;
      SetFlags(settings, RangeSet);
      ClearFlags(settings, WholeLineKey);
    } else {
      settings.rangeFirst = 0;
    }
  } else if (static_cast<std::int64_t>(line) - settings.rangeFirst >= 1) {
    settings.rangeLast = Saturate(static_cast<std::int64_t>(line) + 1);
    SetFlags(settings, RangeSet);
    ClearFlags(settings, WholeLineKey);
  } else {
    settings.rangeLast = 0;
  }
  // A start behind the end: the two change places as line numbers. A start
  // two lines behind the end (-l5 -f7) makes both bounds name the same line,
  // and a range that began behind its own end would run past it: it changes
  // places too.
  if (settings.rangeLast > 0 && settings.rangeFirst >= settings.rangeLast) {
    const std::int64_t first = settings.rangeFirst;
    settings.rangeFirst = settings.rangeLast - 2;
    settings.rangeLast = Saturate(first + 2);
  }
}

void SetJoinCount(RunSettings& settings, const char* value) {
  std::int32_t count = ReadNumber(value);
  if (count == 0) count = AskNumberUntil(MsgAskJoinCount, [](std::int32_t n) { return n != 0; });
  // A negative count reads one file, like 1.
  settings.joinCount = count < 1 ? 1 : count;
  if (SwitchesAreOpen(settings) && count >= 2) SetFlags(settings, JoinFiles);
}

void SetLineEnd(RunSettings& settings, const char* value) {
  char choice = value[0];
  if (choice == '\0') {
    Print(MsgAskLineEnd);
    choice = ReadAnswer(settings, AskPlain)[0];
  }
  switch (choice) {
    case 'M':
    case 'm':
      std::strcpy(settings.lineEnd, "\r");
      break;
    case 'U':
    case 'u':
      std::strcpy(settings.lineEnd, "\n");
      break;
    case 'D':
    case 'd':
      std::strcpy(settings.lineEnd, "\r\n");
      break;
    default:
      break;
  }
}

void SetSearchPattern(RunSettings& settings, char letter, const char* value) {
  char text[ValueCapacity];
  TakePatternText(settings, text, value);
  if (!SwitchesAreOpen(settings) || text[0] == '\0') return;
  switch (letter) {
    case 'p':
    case 'P':
      SetFlags(settings, letter == 'p' ? DeleteWithoutPattern : DeleteWithPattern);
      CopyCut(settings.deletePattern, sizeof settings.deletePattern, text);
      break;
    default:
      SetFlags(settings, letter == 'q' ? WriteWithoutPattern : WriteWithPattern);
      CopyCut(settings.sideSuffix, sizeof settings.sideSuffix,
              letter == 'q' ? WithoutPatternSuffix : WithPatternSuffix);
      CopyCut(settings.sidePattern, sizeof settings.sidePattern, text);
      break;
  }
}

void SetCharacters(RunSettings& settings, const char* value, bool replace) {
  settings.removedChar = value[0];
  if (settings.removedChar == '\0') {
    Print(MsgAskRemoved);
    settings.removedChar = ReadAnswer(settings, AskPlain)[0];
  }
  if (replace && settings.removedChar != '\0') {
    settings.replacementChar = value[0] != '\0' ? value[1] : '\0';
    if (settings.replacementChar == '\0') {
      Print(MsgAskInserted);
      settings.replacementChar = ReadAnswer(settings, AskPlain)[0];
    }
  }
  if (!SwitchesAreOpen(settings)) return;
  // Without a character there is nothing to remove or replace; a replacement
  // kept from an earlier -S must not make the step look for the NUL byte.
  if (settings.removedChar == '\0') {
    ClearFlags(settings, RemoveChar | ReplaceChar);
    return;
  }
  SetFlags(settings, RemoveChar);
  ClearFlags(settings, ReplaceChar);
  // A replacement left by an earlier -S still applies to the new character.
  if (settings.replacementChar != '\0') {
    SetFlags(settings, ReplaceChar);
    ClearFlags(settings, RemoveChar);
  }
}

void SetKeyPattern(RunSettings& settings, const char* value, bool second) {
  TakePatternText(settings, settings.keyPattern, value);
  if (!SwitchesAreOpen(settings) || settings.keyPattern[0] == '\0' || settings.sortColumn != 0) return;
  if (second) {
    SetFlags(settings, DeleteEmpty | DeleteDuplicates | TrimTrailing);
    settings.keyAndFilterFlags |= PatternKeySecond;
  } else {
    settings.keyAndFilterFlags |= PatternKeyFirst;
  }
}

void SetFixedRecords(RunSettings& settings, const char* value) {
  settings.sortColumn = 0;
  const ValuePair pair = SplitValuePair(value);
  settings.recordLength = ReadNumber(pair.first);
  if (settings.recordLength <= 0) {
    settings.recordLength =
        AskNumberUntil(MsgAskRecordLength, [](std::int32_t n) { return n >= 1 && n <= MaxAskedRecordLength; });
  }
  settings.sortLength = ReadNumber(pair.second);
  if (settings.sortLength <= 0 && pair.second[0] != '0') settings.sortLength = AskNumber(settings, MsgAskKeyLength);
  if (settings.sortLength <= 0 || settings.sortLength > settings.recordLength)
    settings.sortLength = settings.recordLength;
  ClearFlags(settings, WholeLineKey);
  SetFlags(settings, FixedRecords);
}

void SetLengthLimit(RunSettings& settings, const char* value, bool longest) {
  std::int32_t length = ReadNumber(value);
  if (length == 0) length = ReadNumber(ReadAnswer(settings, AskMinLength));
  (longest ? settings.maxLineLength : settings.minLineLength) = length;
  if (SwitchesAreOpen(settings) && length >= 1)
    settings.keyAndFilterFlags |= longest ? MaxLengthFilter : MinLengthFilter;
}

void SetRecordLines(RunSettings& settings, const char* value) {
  std::int32_t lines = ReadNumber(value);
  if (lines == 0) lines = AskNumber(settings, MsgAskRecordLines);
  settings.recordLines = lines;
}

void SetHeaderSkips(RunSettings& settings, const char* value) {
  const ValuePair pair = SplitValuePair(value);
  const std::int32_t first = ReadNumber(pair.first);
  const std::int32_t others = ReadNumber(pair.second);
  settings.skipFirst = first >= 1 ? first : 0;
  if (first >= 1) SetFlags(settings, SkipHeadFirst);
  settings.skipOthers = others >= 1 ? others : 0;
  if (others >= 1) SetFlags(settings, SkipHeadOthers);
}
