#include "cli/argument_preview.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/keywords.h"
#include "cli/switch_values.h"
#include "core/standard_streams.h"
#include "output/file_suffixes.h"

namespace {

// What the switches say about the names, as far as it can be seen unparsed.
struct NameSwitches {
  std::int32_t joinCount = 1;
  bool joinAsked = false;  ///< -j or -J without a number: the count is asked
  bool overwriteInput = false;
  bool saveDeleted = false;
  const char* sideSuffix = nullptr;
  const char* outputName = nullptr;  ///< given with the keyword to
};

void NoteSwitch(const char* argument, NameSwitches& names) {
  const char* value = argument + 2;
  switch (argument[1]) {
    case 'j':
    case 'J': {
      const std::int32_t count = ReadNumber(value);
      names.joinAsked = count == 0;
      names.joinCount = std::max<std::int32_t>(count, 1);
      break;
    }
    case 'o':
      names.overwriteInput = true;
      break;
    case 'W':
      names.saveDeleted = true;
      break;
    case 'q':
      names.sideSuffix = WithoutPatternSuffix;
      break;
    case 'Q':
      names.sideSuffix = WithPatternSuffix;
      break;
    default:
      break;
  }
}

// The free arguments, in order, as they stay for the names once the parser
// has consumed the switches and keywords.
std::vector<const char*> FreeArguments(int argc, char** argv, NameSwitches& names) {
  std::vector<const char*> free;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
    if (argument[0] == '\0' || EqualsIgnoringCase(argument, KeywordNumeric) ||
        EqualsIgnoringCase(argument, KeywordNocase) || EqualsIgnoringCase(argument, KeywordFrom))
      continue;
    if (EqualsIgnoringCase(argument, KeywordColstart)) {
      const std::int32_t column = next != nullptr ? ReadNumber(next) : 0;
      if (column >= 1 && column <= MaxKeywordColumn) ++i;
      continue;
    }
    if (EqualsIgnoringCase(argument, KeywordTo)) {
      if (TakenByTo(next)) {
        names.outputName = next;
        ++i;
      }
      continue;
    }
    if (argument[0] == '-' && !IsStandardStreamName(argument)) {
      NoteSwitch(argument, names);
      continue;
    }
    free.push_back(argument);
  }
  return free;
}

bool EndsOnStandardOutput(const std::string& name) { return NamesStandardOutput(name.c_str()); }

}  // namespace

StreamPreview PreviewStreams(int argc, char** argv) {
  NameSwitches names;
  const std::vector<const char*> free = FreeArguments(argc, argv, names);
  // An asked count may take every free argument but the last as an input.
  std::size_t inputs = static_cast<std::size_t>(names.joinCount);
  if (names.joinAsked) inputs = std::max<std::size_t>(free.size(), 2) - 1;
  StreamPreview preview;
  for (std::size_t i = 0; i < free.size() && i < inputs; ++i) preview.inputIsStandard |= IsStandardStreamName(free[i]);
  const char* output = names.outputName;
  if (output == nullptr && inputs < free.size()) output = free[inputs];
  if (output == nullptr && names.overwriteInput && !free.empty()) output = free[0];
  if (output == nullptr) return preview;
  const std::string name = output;
  preview.outputIsStandard = EndsOnStandardOutput(name) ||
                             (names.saveDeleted && EndsOnStandardOutput(name + DeletedLinesSuffix)) ||
                             (names.sideSuffix != nullptr && EndsOnStandardOutput(name + names.sideSuffix));
  return preview;
}
