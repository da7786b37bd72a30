/*
 * Turns the console encoding and the thread count, each given by an option or an environment
 * variable, into settings of the run. Both choosers get the text and the name of its source from
 * one lookup and then check it; a refused text ends in a usage error that names the source.
 * Without a text the console code stays as it was, while the thread count is still set.
 */
#include "app/option_variables.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "cli/help.h"
#include "core/console.h"
#include "core/parallel.h"

namespace {

constexpr char ConsoleOption[] = "--console";
constexpr char ParallelOption[] = "--parallel";
constexpr char Utf8Word[] = "utf8";
constexpr char Cp437Word[] = "cp437";
// A thread count beyond this is no count a machine has.
constexpr std::uint32_t MaxThreadCount = 1 << 20;

// The value of an option when given, else that of the variable when it is
// set and not empty; none without either. name: what a message names.
const char* Chosen(const std::optional<std::string>& option, const char* optionWord, const char* variable,
                   const char** name) {
  // A given option wins even when its text is empty: that text is then refused, and the variable
  // is not consulted.
  if (option.has_value()) {
    *name = optionWord;
    return option->c_str();
  }
  const char* value = std::getenv(variable);
  *name = variable;
  return value != nullptr && value[0] != '\0' ? value : nullptr;
}

[[noreturn]] void RefuseValue(const char* value, const char* name) {
  ReportUsageErrorNaming(InvalidValues, MsgValueNotAllowed, Data(value), Data(name));
}

}  // namespace

void ChooseConsoleCode(const TypedArguments& arguments) {
  const char* name = nullptr;
  const char* value = Chosen(arguments.console, ConsoleOption, ConsoleVariable, &name);
  if (value == nullptr) return;
  if (std::strcmp(value, Utf8Word) == 0) {
    SetConsoleCode(ConsoleCode::Utf8);
  } else if (std::strcmp(value, Cp437Word) == 0) {
    SetConsoleCode(ConsoleCode::Cp437);
  } else {
    RefuseValue(value, name);
  }
}

void ChooseThreadCount(RunSettings& settings, const TypedArguments& arguments) {
  const char* name = nullptr;
  const char* value = Chosen(arguments.threads, ParallelOption, ThreadsVariable, &name);
  if (value == nullptr) {
    settings.workers = WorkersAllowed(MaxWorkers, settings.piecesToWorkers);
    return;
  }
  std::uint32_t count = 0;
  const char* at = value;
  // Stopping once count passes the limit keeps it from overflowing: it reaches 10485769 at most. A
  // text such as 8x stops at the x, which the next line refuses.
  for (; *at >= '0' && *at <= '9' && count <= MaxThreadCount; ++at) count = count * 10 + (*at - '0');
  if (at == value || *at != '\0' || count == 0 || count > MaxThreadCount) RefuseValue(value, name);
  settings.workers = WorkersAllowed(count, settings.piecesToWorkers);
}
