#include "cli/command_line.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "cli/console_input.h"
#include "cli/help.h"
#include "cli/ignore_list.h"
#include "cli/switch_values.h"
#include "cli/value_switches.h"
#include "core/console.h"
#include "core/memory_budget.h"
#include "core/settings.h"

namespace {

constexpr char MsgNotProgrammed[] = "\n-m Noch nicht programmiert\n";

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
void CarryOut(char letter, const char* value) {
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
      // Also every character below "A" or above "z".
      ReportUsageError(UndefinedSwitch);
  }
}

// The budget of --memory=, in any of the forms of a memory size.
void SetMemoryBudget(const char* size) {
  std::uint64_t budget = 0;
  if (!ParseMemorySize(size, PhysicalMemory(), &budget)) ReportUsageError(InvalidValues);
  SettingsRecord.memoryBudget = budget;
}

// The folder of --temp-dir=: not empty, and short enough to hold.
void SetTempFolder(const char* folder) {
  if (folder[0] == '\0' || std::strlen(folder) >= sizeof Settings.tempDir) ReportUsageError(InvalidValues);
  std::snprintf(SettingsRecord.tempDir, sizeof SettingsRecord.tempDir, "%s", folder);
}

}  // namespace

void ParseCommandLine(const TypedArguments& arguments) {
  // None of the switches reads the output name: it is set before them.
  if (arguments.outputName.has_value())
    CopyCut(SettingsRecord.outputName, OutputNameLimit + 1, arguments.outputName->c_str());
  for (const TypedArgument& argument : arguments.switches) {
    switch (argument.kind) {
      case ArgumentKind::MemorySize:
        SetMemoryBudget(argument.value.c_str());
        break;
      case ArgumentKind::TempFolder:
        SetTempFolder(argument.value.c_str());
        break;
      case ArgumentKind::Switch:
        SetAnswerTopic(TopicSwitchValue, nullptr, argument.letter);
        CarryOut(argument.letter, argument.value.c_str());
        break;
    }
  }
}
