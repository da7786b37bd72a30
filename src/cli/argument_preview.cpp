/*
 * Works out, from the typed arguments alone, which free names will be inputs and which the output.
 * One pass over the switches gathers what bears on the names; the join count then divides the free
 * names, and the resulting names are tested for the standard streams.
 */
#include "cli/argument_preview.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/switch_values.h"
#include "core/standard_streams.h"
#include "output/file_suffixes.h"

namespace {

// What the switches say about the names, as far as it can be seen before they are carried out.
struct NameSwitches {
  std::int32_t joinCount = 1;
  bool joinAsked = false;  ///< -j or -J without a number: the count is asked
  bool overwriteInput = false;
  bool saveDeleted = false;
  const char* sideSuffix = nullptr;
};

void NoteSwitch(char letter, const char* value, NameSwitches& names) {
  switch (letter) {
    case 'j':
    case 'J': {
      const std::int32_t count = ReadNumber(value);
      // A count read as 0 marks the number as still to be asked; the last -j or -J decides.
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

bool EndsOnStandardOutput(const std::string& name) { return NamesStandardOutput(name.c_str()); }

}  // namespace

StreamPreview PreviewStreams(const TypedArguments& arguments) {
  NameSwitches names;
  for (const TypedArgument& argument : arguments.switches)
    if (argument.kind == ArgumentKind::Switch) NoteSwitch(argument.letter, argument.value.c_str(), names);
  const std::vector<FreeName>& free = arguments.names;
  // An asked count may take every free argument but the last as an input.
  std::size_t inputs = static_cast<std::size_t>(names.joinCount);
  // With four free names and an asked count, three may be inputs and the last the output. The
  // lower bound of 2 keeps one input and stops the unsigned subtraction from wrapping when there
  // are no names.
  if (names.joinAsked) inputs = std::max<std::size_t>(free.size(), 2) - 1;
  StreamPreview preview;
  for (std::size_t i = 0; i < free.size() && i < inputs; ++i) preview.inputIsStandard |= free[i].standardStream;
  const char* output = arguments.outputName.has_value() ? arguments.outputName->c_str() : nullptr;
  if (output == nullptr && inputs < free.size()) output = free[inputs].text.c_str();
  // Under -o the first input doubles as the output, but only when neither the keyword nor a free
  // name behind the inputs gave one.
  if (output == nullptr && names.overwriteInput && !free.empty()) output = free[0].text.c_str();
  if (output == nullptr) return preview;
  const std::string name = output;
  // The deleted-lines and side files take the output name plus a suffix, so each full name is
  // tested by itself.
  preview.outputIsStandard = EndsOnStandardOutput(name) ||
                             (names.saveDeleted && EndsOnStandardOutput(name + DeletedLinesSuffix)) ||
                             (names.sideSuffix != nullptr && EndsOnStandardOutput(name + names.sideSuffix));
  return preview;
}
