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

// ReportUsageError ends the program, so the effect of a refused switch is never reached.
void Require(bool allowed) {
  if (!allowed) ReportUsageError(Contradictory);
}

void SetWhenOpen(RunSettings& settings, std::uint32_t bits) {
  if (SwitchesAreOpen(settings)) settings.switchFlags |= bits;
}

void ClearWhenOpen(RunSettings& settings, std::uint32_t bits) {
  if (SwitchesAreOpen(settings)) settings.switchFlags &= ~bits;
}

// Carries out one switch: its contradiction test, its value with any
// questions, then its effect on the settings.
void CarryOut(RunSettings& settings, char letter, const char* value) {
  const bool sorted = settings.Has(SortEnabled);
  const bool reversed = settings.Has(Reverse);
  switch (letter) {
    case 'a':
      Require(sorted && !reversed);
      SetWhenOpen(settings, Ascending);
      break;
    case 'd':
      Require(sorted && !reversed);
      ClearWhenOpen(settings, Ascending);
      break;
    case 'A':
      CopyCut(settings.outputMode, sizeof settings.outputMode, "ab");
      break;
    case 'b':
      Require(sorted);
      SetWhenOpen(settings, NumericSort);
      break;
    case 'B':
      Require(sorted);
      SetWhenOpen(settings, NumericDeleteOther);
      break;
    case 'c':
    case 'C':
      Require(!settings.HasKeyOrFilter(PatternKeyFirst));
      SetColumnAndLength(settings, value, letter == 'C');
      break;
    case 'e':
      Require(sorted);
      SetWhenOpen(settings, DeleteEmpty);
      break;
    case 'E':
      Require(sorted);
      SetWhenOpen(settings, DeleteEmpty | DeleteDuplicates | TrimTrailing);
      break;
    case 'f':
    case 'l':
      SetRangeBound(settings, value, letter == 'l');
      break;
    case 'g':
      SetWhenOpen(settings, IgnoreCase);
      break;
    case 'h':
      SetHeaderSkips(settings, value);
      break;
    case 'i':
      Require(!settings.HasKeyOrFilter(PatternKeySecond));
      BuildIgnoreList(settings, value, false);
      break;
    case 'I':
      Require(!settings.HasKeyOrFilter(PatternKeyFirst));
      BuildIgnoreList(settings, value, true);
      break;
    case 'J':
      settings.switchFlags &= ~SortEnabled;
      SetJoinCount(settings, value);
      break;
    case 'j':
      SetJoinCount(settings, value);
      break;
    case 'm':
      Print(MsgNotProgrammed);
      break;
    case 'n':
      Require(!reversed);
      SetWhenOpen(settings, DeleteEmpty);
      ClearWhenOpen(settings, SortEnabled);
      break;
    case 'N':
      Require(!reversed);
      SetWhenOpen(settings, DeleteEmpty | DeleteDuplicates | TrimTrailing);
      ClearWhenOpen(settings, SortEnabled);
      break;
    case 'o':
      settings.switchFlags |= OverwriteInput;
      break;
    case 'O':
      SetLineEnd(settings, value);
      break;
    case 'p':
    case 'P':
      Require(!settings.Has(DeleteWithoutPattern | DeleteWithPattern));
      SetSearchPattern(settings, letter, value);
      break;
    case 'q':
    case 'Q':
      SetSearchPattern(settings, letter, value);
      break;
    case 'r':
      settings.switchFlags = (settings.switchFlags & (Verbose | OverwriteInput)) | Reverse;
      break;
    case 's':
    case 'S':
      SetCharacters(settings, value, letter == 'S');
      break;
    case 't':
      SetWhenOpen(settings, TrimTrailing);
      break;
    case 'u':
      SetWhenOpen(settings, DeleteContained);
      break;
    case 'U':
    case 'V':
      SetLengthLimit(settings, value, letter == 'V');
      break;
    case 'w':
    case 'W':
      SetWhenOpen(settings, letter == 'w' ? ShowDeleted : SaveDeleted);
      if (value[0] == '+') settings.keyAndFilterFlags |= AlsoNextLine;
      break;
    case 'x':
      ClearWhenOpen(settings, SortEnabled);
      break;
    case 'X':
      if (SwitchesAreOpen(settings)) settings.keyAndFilterFlags &= ~LexicalOrder;
      break;
    case 'y':
      Require(!settings.Has(IgnoreStringsSecond | KeyDuplicates) && sorted);
      SetKeyPattern(settings, value, false);
      break;
    case 'Y':
      Require(!settings.Has(IgnoreStringsFirst | KeyDuplicates) && sorted);
      SetKeyPattern(settings, value, true);
      break;
    case 'z':
      SetRecordLines(settings, value);
      break;
    case 'Z':
      SetFixedRecords(settings, value);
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
void SetMemoryBudget(RunSettings& settings, const TypedArgument& argument) {
  std::uint64_t budget = 0;
  if (!ParseMemorySize(argument.value.c_str(), PhysicalMemory(), &budget)) RefuseValue(argument);
  settings.memoryBudget = budget;
}

// The folder of --temp-dir=: short enough to hold.
void SetTempFolder(RunSettings& settings, const TypedArgument& argument) {
  if (argument.value.size() >= sizeof settings.tempDir) RefuseValue(argument);
  std::snprintf(settings.tempDir, sizeof settings.tempDir, "%s", argument.value.c_str());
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
void SetFieldKey(RunSettings& settings, const TypedArgument& argument) {
  const char* at = argument.value.c_str();
  std::int32_t first = 0;
  std::int32_t last = 0;
  bool valid = ReadFieldNumber(at, &first);
  if (valid && *at == ',') valid = ReadFieldNumber(++at, &last) && last >= first;
  if (!valid || *at != '\0') RefuseValue(argument);
  settings.fieldFirst = first;
  settings.fieldLast = last;
}

// --separator=C: one byte, or \t for a tab.
void SetSeparator(RunSettings& settings, const TypedArgument& argument) {
  const std::string& value = argument.value;
  if (value == TabWord) {
    settings.fieldSeparator = '\t';
  } else if (value.size() == 1) {
    settings.fieldSeparator = static_cast<unsigned char>(value[0]);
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

void ParseCommandLine(RunSettings& settings, const TypedArguments& arguments) {
  // None of the switches reads the output name: it is set before them.
  if (arguments.outputName.has_value())
    CopyCut(settings.outputName, OutputNameLimit + 1, arguments.outputName->c_str());
  // The first switch that places the key otherwise, and the field key, as
  // typed: whichever comes second contradicts the first.
  std::string keyPlacing;
  std::string fieldKey;
  for (const TypedArgument& argument : arguments.switches) {
    switch (argument.kind) {
      case ArgumentKind::MemorySize:
        SetMemoryBudget(settings, argument);
        break;
      case ArgumentKind::TempFolder:
        SetTempFolder(settings, argument);
        break;
      case ArgumentKind::FieldKey:
        if (!keyPlacing.empty())
          ReportUsageErrorNaming(Contradictory, MsgExcludeEachOther, Data(keyPlacing.c_str()),
                                 Data(AsTyped(argument).c_str()));
        SetFieldKey(settings, argument);
        fieldKey = AsTyped(argument);
        break;
      case ArgumentKind::Separator:
        SetSeparator(settings, argument);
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
        CarryOut(settings, argument.letter, argument.value.c_str());
        break;
    }
  }
  // The sort column decides only between lines whose limited keys are
  // equal, over the bytes before the column less one.
  settings.tieColumn = settings.sortColumn != 0 ? settings.sortColumn - 1 : 0;
}
