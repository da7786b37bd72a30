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

std::int32_t AskNumber(const char* question) {
  Print(question);
  return ReadNumber(ReadAnswer(AskPlain));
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

void SetFlags(std::uint32_t bits) { SettingsRecord.switchFlags |= bits; }
void ClearFlags(std::uint32_t bits) { SettingsRecord.switchFlags &= ~bits; }

// The text of a value, or the answer to the pattern question when empty.
void TakePatternText(char* buffer, const char* value) {
  CopyCut(buffer, ValueCapacity, value);
  if (buffer[0] == '\0') {
    Print(MsgAskPattern);
    CopyCut(buffer, ValueCapacity, ReadAnswer(AskPlain));
  }
}

}  // namespace

void SetColumnAndLength(const char* value, bool keyDuplicates) {
  const ValuePair pair = SplitValuePair(value);
  const std::int32_t column = ReadNumber(pair.first);
  if (column <= 0) {
    const std::int32_t asked = AskNumber(MsgAskColumn);
    SettingsRecord.sortColumn = asked >= 1 && asked <= MaxAskedColumn ? asked - 1 : 0;
  } else {
    SettingsRecord.sortColumn = column - 1;
  }
  SettingsRecord.sortLength = ReadNumber(pair.second);
  if (SettingsRecord.sortLength <= 0 && pair.second[0] != '0') SettingsRecord.sortLength = AskNumber(MsgAskKeyLength);
  // A negative length typed at the question counts like 0: to the line end.
  if (SettingsRecord.sortLength <= 0 || SettingsRecord.sortLength > MaxColumnKeyLength)
    SettingsRecord.sortLength = MaxColumnKeyLength;
  if (SettingsRecord.sortColumn != 0 || SettingsRecord.sortLength != MaxColumnKeyLength) ClearFlags(WholeLineKey);
  if (keyDuplicates) SetFlags(KeyDuplicates);
}

void SetRangeBound(const char* value, bool last) {
  std::int32_t line = ReadNumber(value);
  if (line == 0) {
    Print(MsgAskRangeLine, Own(last ? RangeLastWord : RangeFirstWord));
    line = ReadNumber(ReadAnswer(AskPlain));
  }
  if (!last) {
    if (line >= 2) {
      SettingsRecord.rangeFirst = line - 1;
      SetFlags(RangeSet);
      ClearFlags(WholeLineKey);
    } else {
      SettingsRecord.rangeFirst = 0;
    }
  } else if (static_cast<std::int64_t>(line) - SettingsRecord.rangeFirst >= 1) {
    SettingsRecord.rangeLast = Saturate(static_cast<std::int64_t>(line) + 1);
    SetFlags(RangeSet);
    ClearFlags(WholeLineKey);
  } else {
    SettingsRecord.rangeLast = 0;
  }
  // A start behind the end: the two change places as line numbers. A start
  // two lines behind the end (-l5 -f7) makes both bounds name the same line,
  // and a range that began behind its own end would run past it: it changes
  // places too.
  if (SettingsRecord.rangeLast > 0 && SettingsRecord.rangeFirst >= SettingsRecord.rangeLast) {
    const std::int64_t first = SettingsRecord.rangeFirst;
    SettingsRecord.rangeFirst = SettingsRecord.rangeLast - 2;
    SettingsRecord.rangeLast = Saturate(first + 2);
  }
}

void SetJoinCount(const char* value) {
  std::int32_t count = ReadNumber(value);
  if (count == 0) count = AskNumberUntil(MsgAskJoinCount, [](std::int32_t n) { return n != 0; });
  // A negative count reads one file, like 1.
  SettingsRecord.joinCount = count < 1 ? 1 : count;
  if (SwitchesAreOpen() && count >= 2) SetFlags(JoinFiles);
}

void SetLineEnd(const char* value) {
  char choice = value[0];
  if (choice == '\0') {
    Print(MsgAskLineEnd);
    choice = ReadAnswer(AskPlain)[0];
  }
  switch (choice) {
    case 'M':
    case 'm':
      std::strcpy(SettingsRecord.lineEnd, "\r");
      break;
    case 'U':
    case 'u':
      std::strcpy(SettingsRecord.lineEnd, "\n");
      break;
    case 'D':
    case 'd':
      std::strcpy(SettingsRecord.lineEnd, "\r\n");
      break;
    default:
      break;
  }
}

void SetSearchPattern(char letter, const char* value) {
  char text[ValueCapacity];
  TakePatternText(text, value);
  if (!SwitchesAreOpen() || text[0] == '\0') return;
  switch (letter) {
    case 'p':
    case 'P':
      SetFlags(letter == 'p' ? DeleteWithoutPattern : DeleteWithPattern);
      CopyCut(SettingsRecord.deletePattern, sizeof SettingsRecord.deletePattern, text);
      break;
    default:
      SetFlags(letter == 'q' ? WriteWithoutPattern : WriteWithPattern);
      CopyCut(SettingsRecord.sideSuffix, sizeof SettingsRecord.sideSuffix,
              letter == 'q' ? WithoutPatternSuffix : WithPatternSuffix);
      CopyCut(SettingsRecord.sidePattern, sizeof SettingsRecord.sidePattern, text);
      break;
  }
}

void SetCharacters(const char* value, bool replace) {
  SettingsRecord.removedChar = value[0];
  if (SettingsRecord.removedChar == '\0') {
    Print(MsgAskRemoved);
    SettingsRecord.removedChar = ReadAnswer(AskPlain)[0];
  }
  if (replace && SettingsRecord.removedChar != '\0') {
    SettingsRecord.replacementChar = value[0] != '\0' ? value[1] : '\0';
    if (SettingsRecord.replacementChar == '\0') {
      Print(MsgAskInserted);
      SettingsRecord.replacementChar = ReadAnswer(AskPlain)[0];
    }
  }
  if (!SwitchesAreOpen()) return;
  // Without a character there is nothing to remove or replace; a replacement
  // kept from an earlier -S must not make the step look for the NUL byte.
  if (SettingsRecord.removedChar == '\0') {
    ClearFlags(RemoveChar | ReplaceChar);
    return;
  }
  SetFlags(RemoveChar);
  ClearFlags(ReplaceChar);
  // A replacement left by an earlier -S still applies to the new character.
  if (SettingsRecord.replacementChar != '\0') {
    SetFlags(ReplaceChar);
    ClearFlags(RemoveChar);
  }
}

void SetKeyPattern(const char* value, bool second) {
  TakePatternText(SettingsRecord.keyPattern, value);
  if (!SwitchesAreOpen() || SettingsRecord.keyPattern[0] == '\0' || SettingsRecord.sortColumn != 0) return;
  if (second) {
    SetFlags(DeleteEmpty | DeleteDuplicates | TrimTrailing);
    SettingsRecord.keyAndFilterFlags |= PatternKeySecond;
  } else {
    SettingsRecord.keyAndFilterFlags |= PatternKeyFirst;
  }
}

void SetFixedRecords(const char* value) {
  SettingsRecord.sortColumn = 0;
  const ValuePair pair = SplitValuePair(value);
  SettingsRecord.recordLength = ReadNumber(pair.first);
  if (SettingsRecord.recordLength <= 0) {
    SettingsRecord.recordLength =
        AskNumberUntil(MsgAskRecordLength, [](std::int32_t n) { return n >= 1 && n <= MaxAskedRecordLength; });
  }
  SettingsRecord.sortLength = ReadNumber(pair.second);
  if (SettingsRecord.sortLength <= 0 && pair.second[0] != '0') SettingsRecord.sortLength = AskNumber(MsgAskKeyLength);
  if (SettingsRecord.sortLength <= 0 || SettingsRecord.sortLength > SettingsRecord.recordLength)
    SettingsRecord.sortLength = SettingsRecord.recordLength;
  ClearFlags(WholeLineKey);
  SetFlags(FixedRecords);
}

void SetLengthLimit(const char* value, bool longest) {
  std::int32_t length = ReadNumber(value);
  if (length == 0) length = ReadNumber(ReadAnswer(AskMinLength));
  (longest ? SettingsRecord.maxLineLength : SettingsRecord.minLineLength) = length;
  if (SwitchesAreOpen() && length >= 1) SettingsRecord.keyAndFilterFlags |= longest ? MaxLengthFilter : MinLengthFilter;
}

void SetRecordLines(const char* value) {
  std::int32_t lines = ReadNumber(value);
  if (lines == 0) lines = AskNumber(MsgAskRecordLines);
  SettingsRecord.recordLines = lines;
}

void SetHeaderSkips(const char* value) {
  const ValuePair pair = SplitValuePair(value);
  const std::int32_t first = ReadNumber(pair.first);
  const std::int32_t others = ReadNumber(pair.second);
  SettingsRecord.skipFirst = first >= 1 ? first : 0;
  if (first >= 1) SetFlags(SkipHeadFirst);
  SettingsRecord.skipOthers = others >= 1 ? others : 0;
  if (others >= 1) SetFlags(SkipHeadOthers);
}
