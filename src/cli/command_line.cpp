#include "cli/command_line.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "cli/console_input.h"
#include "cli/help.h"
#include "cli/ignore_list.h"
#include "cli/keywords.h"
#include "cli/switch_values.h"
#include "cli/value_switches.h"
#include "core/console.h"
#include "core/memory_budget.h"
#include "core/settings.h"
#include "core/standard_streams.h"

namespace {

constexpr char MsgNotProgrammed[] = "\n-m Noch nicht programmiert\n";

constexpr char OptionMemory[] = "--memory=";
constexpr char OptionTempDir[] = "--temp-dir=";

// Room for "-c9999,0" and its NUL.
constexpr int RewriteCapacity = 16;

void Blank(char* argument) { argument[0] = '\0'; }

// Rewrites a keyword into the switch it stands for, in rewritten; returns
// the text to carry out, or none when the keyword was used up by itself.
const char* RewriteKeyword(int index, int argc, char** argv, char* rewritten) {
  char* argument = argv[index];
  char* next = index + 1 < argc ? argv[index + 1] : nullptr;
  if (EqualsIgnoringCase(argument, KeywordNumeric)) return "-b";
  if (EqualsIgnoringCase(argument, KeywordNocase)) return "-g";
  if (EqualsIgnoringCase(argument, KeywordColstart)) {
    const std::int32_t column = next != nullptr ? ReadNumber(next) : 0;
    if (column >= 1 && column <= MaxKeywordColumn) {
      std::snprintf(rewritten, RewriteCapacity, "-c%d,0", static_cast<int>(column));
      Blank(next);
      return rewritten;
    }
    return "-c,0";
  }
  if (EqualsIgnoringCase(argument, KeywordFrom)) return nullptr;
  if (EqualsIgnoringCase(argument, KeywordTo)) {
    if (TakenByTo(next)) {
      CopyCut(SettingsRecord.outputName, OutputNameLimit + 1, next);
      Blank(next);
    }
    return nullptr;
  }
  return argument;
}

void Require(bool allowed) {
  if (!allowed) ReportUsageError(Contradictory);
}

void SetWhenOpen(std::uint32_t bits) {
  if (SwitchesAreOpen()) SettingsRecord.switchFlags |= bits;
}

void ClearWhenOpen(std::uint32_t bits) {
  if (SwitchesAreOpen()) SettingsRecord.switchFlags &= ~bits;
}

// Carries out one switch: its contradiction test, its value with any
// questions, then its effect on the settings.
void CarryOut(const char* argument) {
  const char letter = argument[1];
  const char* value = letter != '\0' ? argument + 2 : argument + 1;
  const bool sorted = HasFlag(SortEnabled);
  const bool reversed = HasFlag(Reverse);
  switch (letter) {
    case 'a':
      Require(sorted && !reversed);
      SetWhenOpen(Ascending);
      break;
    case 'd':
      Require(sorted && !reversed);
      ClearWhenOpen(Ascending);
      break;
    case 'A':
      CopyCut(SettingsRecord.outputMode, sizeof SettingsRecord.outputMode, "ab");
      break;
    case 'b':
      Require(sorted);
      SetWhenOpen(NumericSort);
      break;
    case 'B':
      Require(sorted);
      SetWhenOpen(NumericDeleteOther);
      break;
    case 'c':
    case 'C':
      Require(!HasKeyOrFilterFlag(PatternKeyFirst));
      SetColumnAndLength(value, letter == 'C');
      break;
    case 'e':
      Require(sorted);
      SetWhenOpen(DeleteEmpty);
      break;
    case 'E':
      Require(sorted);
      SetWhenOpen(DeleteEmpty | DeleteDuplicates | TrimTrailing);
      break;
    case 'f':
    case 'l':
      SetRangeBound(value, letter == 'l');
      break;
    case 'g':
      SetWhenOpen(IgnoreCase);
      break;
    case 'h':
      SetHeaderSkips(value);
      break;
    case 'i':
      Require(!HasKeyOrFilterFlag(PatternKeySecond));
      BuildIgnoreList(value, false);
      break;
    case 'I':
      Require(!HasKeyOrFilterFlag(PatternKeyFirst));
      BuildIgnoreList(value, true);
      break;
    case 'J':
      SettingsRecord.switchFlags &= ~SortEnabled;
      SetJoinCount(value);
      break;
    case 'j':
      SetJoinCount(value);
      break;
    case 'm':
      Print(MsgNotProgrammed);
      break;
    case 'n':
      Require(!reversed);
      SetWhenOpen(DeleteEmpty);
      ClearWhenOpen(SortEnabled);
      break;
    case 'N':
      Require(!reversed);
      SetWhenOpen(DeleteEmpty | DeleteDuplicates | TrimTrailing);
      ClearWhenOpen(SortEnabled);
      break;
    case 'o':
      SettingsRecord.switchFlags |= OverwriteInput;
      break;
    case 'O':
      SetLineEnd(value);
      break;
    case 'p':
    case 'P':
      Require(!HasFlag(DeleteWithoutPattern | DeleteWithPattern));
      SetSearchPattern(letter, value);
      break;
    case 'q':
    case 'Q':
      SetSearchPattern(letter, value);
      break;
    case 'r':
      SettingsRecord.switchFlags = (SettingsRecord.switchFlags & (Verbose | OverwriteInput)) | Reverse;
      break;
    case 's':
    case 'S':
      SetCharacters(value, letter == 'S');
      break;
    case 't':
      SetWhenOpen(TrimTrailing);
      break;
    case 'u':
      SetWhenOpen(DeleteContained);
      break;
    case 'U':
    case 'V':
      SetLengthLimit(value, letter == 'V');
      break;
    case 'w':
    case 'W':
      SetWhenOpen(letter == 'w' ? ShowDeleted : SaveDeleted);
      if (value[0] == '+') SettingsRecord.keyAndFilterFlags |= AlsoNextLine;
      break;
    case 'x':
      ClearWhenOpen(SortEnabled);
      break;
    case 'X':
      if (SwitchesAreOpen()) SettingsRecord.keyAndFilterFlags &= ~LexicalOrder;
      break;
    case 'y':
      Require(!HasFlag(IgnoreStringsSecond | KeyDuplicates) && sorted);
      SetKeyPattern(value, false);
      break;
    case 'Y':
      Require(!HasFlag(IgnoreStringsFirst | KeyDuplicates) && sorted);
      SetKeyPattern(value, true);
      break;
    case 'z':
      SetRecordLines(value);
      break;
    case 'Z':
      SetFixedRecords(value);
      break;
    default:
      // Also every character below "A" or above "z", and the end of "-".
      ReportUsageError(UndefinedSwitch);
  }
}

bool StartsWith(const char* text, const char* start) { return std::strncmp(text, start, std::strlen(start)) == 0; }

// The two options of whole words: the memory budget and the folder of the
// temporary files. True when argument was one of them.
bool CarriedOutOption(const char* argument) {
  if (StartsWith(argument, OptionMemory)) {
    std::uint64_t budget = 0;
    if (!ParseMemorySize(argument + std::strlen(OptionMemory), PhysicalMemory(), &budget))
      ReportUsageError(InvalidValues);
    SettingsRecord.memoryBudget = budget;
    return true;
  }
  if (StartsWith(argument, OptionTempDir)) {
    const char* folder = argument + std::strlen(OptionTempDir);
    if (folder[0] == '\0' || std::strlen(folder) >= sizeof Settings.tempDir) ReportUsageError(InvalidValues);
    std::snprintf(SettingsRecord.tempDir, sizeof SettingsRecord.tempDir, "%s", folder);
    return true;
  }
  return false;
}

}  // namespace

void ParseCommandLine(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    char rewritten[RewriteCapacity];
    const char* argument = RewriteKeyword(i, argc, argv, rewritten);
    if (argument == nullptr) {
      Blank(argv[i]);
      continue;
    }
    // "-" alone names standard input or output: a file name.
    if (argument[0] != '-' || IsStandardStreamName(argument)) continue;
    if (CarriedOutOption(argument)) {
      Blank(argv[i]);
      continue;
    }
    SetAnswerTopic(TopicSwitchValue, nullptr, argument[1]);
    CarryOut(argument);
    Blank(argv[i]);
  }
}
