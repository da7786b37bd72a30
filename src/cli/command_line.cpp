#include "cli/command_line.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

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
constexpr char MsgUnknownOption[] = "Die Option %s gibt es nicht.\n";
constexpr char MsgOptionNeedsValue[] = "Die Option %s braucht einen Wert.\n";
constexpr char MsgExcludeEachOther[] =
    "%s und %s schlie\xE1"
    "en sich aus.\n";
// The two characters that stand for a tab as the separator of fields.
constexpr char TabWord[] = "\\t";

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

[[noreturn]] void RefuseValue(const TypedArgument& argument) {
  ReportUsageErrorNaming(InvalidValues, MsgValueNotAllowed, Data(argument.value.c_str()),
                         Data(OptionWord(argument.kind)));
}

// The budget of --memory=, in any of the forms of a memory size.
void SetMemoryBudget(const TypedArgument& argument) {
  std::uint64_t budget = 0;
  if (!ParseMemorySize(argument.value.c_str(), PhysicalMemory(), &budget)) RefuseValue(argument);
  SettingsRecord.memoryBudget = budget;
}

// The folder of --temp-dir=: short enough to hold.
void SetTempFolder(const TypedArgument& argument) {
  if (argument.value.size() >= sizeof Settings.tempDir) RefuseValue(argument);
  std::snprintf(SettingsRecord.tempDir, sizeof SettingsRecord.tempDir, "%s", argument.value.c_str());
}

// A field number: decimal digits alone, from 1 on; from is moved behind them.
bool ReadFieldNumber(const char*& from, std::int32_t* number) {
  std::int64_t value = 0;
  const char* digits = from;
  for (; *from >= '0' && *from <= '9'; ++from) {
    value = value * 10 + (*from - '0');
    if (value > INT32_MAX) return false;
  }
  *number = static_cast<std::int32_t>(value);
  return from != digits && value >= 1;
}

// --field=N or --field=N,M with M not below N.
void SetFieldKey(const TypedArgument& argument) {
  const char* at = argument.value.c_str();
  std::int32_t first = 0;
  std::int32_t last = 0;
  bool valid = ReadFieldNumber(at, &first);
  if (valid && *at == ',') valid = ReadFieldNumber(++at, &last) && last >= first;
  if (!valid || *at != '\0') RefuseValue(argument);
  SettingsRecord.fieldFirst = first;
  SettingsRecord.fieldLast = last;
}

// --separator=C: one byte, or \t for a tab.
void SetSeparator(const TypedArgument& argument) {
  const std::string& value = argument.value;
  if (value == TabWord) {
    SettingsRecord.fieldSeparator = '\t';
  } else if (value.size() == 1) {
    SettingsRecord.fieldSeparator = static_cast<unsigned char>(value[0]);
  } else {
    RefuseValue(argument);
  }
}

// The switches that place the key by column, pattern or record, which a
// field key leaves no room for.
bool PlacesKey(char letter) { return letter == 'c' || letter == 'C' || letter == 'y' || letter == 'Z'; }

// The argument as it was typed, for a message that names it.
std::string AsTyped(const TypedArgument& argument) {
  if (argument.kind == ArgumentKind::Switch) return std::string("-") + argument.letter + argument.value;
  return std::string(OptionWord(argument.kind)) + "=" + argument.value;
}

}  // namespace

void ParseCommandLine(const TypedArguments& arguments) {
  // None of the switches reads the output name: it is set before them.
  if (arguments.outputName.has_value())
    CopyCut(SettingsRecord.outputName, OutputNameLimit + 1, arguments.outputName->c_str());
  // The first switch that places the key otherwise, and the field key, as
  // typed: whichever comes second contradicts the first.
  std::string keyPlacing;
  std::string fieldKey;
  for (const TypedArgument& argument : arguments.switches) {
    switch (argument.kind) {
      case ArgumentKind::MemorySize:
        SetMemoryBudget(argument);
        break;
      case ArgumentKind::TempFolder:
        SetTempFolder(argument);
        break;
      case ArgumentKind::FieldKey:
        if (!keyPlacing.empty())
          ReportUsageErrorNaming(Contradictory, MsgExcludeEachOther, Data(keyPlacing.c_str()),
                                 Data(AsTyped(argument).c_str()));
        SetFieldKey(argument);
        fieldKey = AsTyped(argument);
        break;
      case ArgumentKind::Separator:
        SetSeparator(argument);
        break;
      case ArgumentKind::UnknownOption:
        ReportUsageErrorNaming(UndefinedSwitch, MsgUnknownOption, Data(argument.value.c_str()));
      case ArgumentKind::MissingValue:
        ReportUsageErrorNaming(InvalidValues, MsgOptionNeedsValue, Data(argument.value.c_str()));
      case ArgumentKind::Switch:
        if (PlacesKey(argument.letter)) {
          if (!fieldKey.empty())
            ReportUsageErrorNaming(Contradictory, MsgExcludeEachOther, Data(fieldKey.c_str()),
                                   Data(AsTyped(argument).c_str()));
          if (keyPlacing.empty()) keyPlacing = AsTyped(argument);
        }
        SetAnswerTopic(TopicSwitchValue, nullptr, argument.letter);
        CarryOut(argument.letter, argument.value.c_str());
        break;
    }
  }
}
