#include "cli/arguments.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "cli/keywords.h"
#include "cli/switch_values.h"
#include "core/standard_streams.h"

namespace {

constexpr char HelpWord[] = "--help";
constexpr char VersionWord[] = "--version";
// Every long option starts so.
constexpr char LongStart[] = "--";

// The long options with a value: where their value goes. Those taken out
// wherever they stand are settled before the switches are carried out.
enum class Taken { Table, Console, Threads, InOrder };

struct LongOption {
  const char* word;   // the option without its "="
  Taken taken;        // where the value goes
  ArgumentKind kind;  // the switch it becomes when taken in order
};

constexpr LongOption LongOptions[] = {
    {"--table", Taken::Table, ArgumentKind::Switch},          {"--console", Taken::Console, ArgumentKind::Switch},
    {"--parallel", Taken::Threads, ArgumentKind::Switch},     {"--memory", Taken::InOrder, ArgumentKind::MemorySize},
    {"--temp-dir", Taken::InOrder, ArgumentKind::TempFolder}, {"--field", Taken::InOrder, ArgumentKind::FieldKey},
    {"--separator", Taken::InOrder, ArgumentKind::Separator},
};

bool StartsWith(const char* text, const char* start) { return std::strncmp(text, start, std::strlen(start)) == 0; }

// The word options of the steps of a spread run, each with its value.
struct ClusterWord {
  const char* word;
  std::optional<std::string> ClusterSteps::*value;
};
constexpr ClusterWord ClusterWords[] = {
    {"--piece=", &ClusterSteps::piece},          {"--splitters=", &ClusterSteps::splitters},
    {"--ranges=", &ClusterSteps::ranges},        {"--inputs-from=", &ClusterSteps::inputsFrom},
    {"--join-from=", &ClusterSteps::joinFrom},   {"--output-to=", &ClusterSteps::outputTo},
    {"--counts=", &ClusterSteps::counts},        {"--place-at=", &ClusterSteps::placeAt},
    {"--open-first=", &ClusterSteps::openFirst},
};
constexpr char ClusterPlanWord[] = "--cluster-plan";

// A word option of a spread run's steps; true when argument was one.
bool TakeClusterWord(const char* argument, ClusterSteps& cluster) {
  if (std::strcmp(argument, ClusterPlanWord) == 0) {
    cluster.plan = true;
    return true;
  }
  for (const ClusterWord& word : ClusterWords) {
    if (!StartsWith(argument, word.word)) continue;
    cluster.*word.value = std::string(argument + std::strlen(word.word));
    return true;
  }
  return false;
}

// The first argument "?", "-?", "/?" or any other with "?" first or second.
bool AsksForHelp(const char* first) { return first[0] == '?' || (first[0] != '\0' && first[1] == '?'); }

void AddSwitch(TypedArguments& arguments, ArgumentKind kind, char letter, std::string value) {
  arguments.switches.push_back(TypedArgument{kind, letter, std::move(value)});
}

// An argument that begins with "--": --help and --version, an option with
// its value behind "=", or a word that names no option. An option without
// its value or with an empty one stays in its place to be refused there.
void AddLongWord(TypedArguments& arguments, const char* argument) {
  LongRequest request = LongRequest::None;
  if (std::strcmp(argument, HelpWord) == 0) request = LongRequest::Help;
  if (std::strcmp(argument, VersionWord) == 0) request = LongRequest::Version;
  if (request != LongRequest::None) {
    if (arguments.request == LongRequest::None) arguments.request = request;
    return;
  }
  for (const LongOption& option : LongOptions) {
    const std::size_t length = std::strlen(option.word);
    if (std::strncmp(argument, option.word, length) != 0) continue;
    const char* rest = argument + length;
    if (rest[0] != '\0' && rest[0] != '=') continue;
    if (rest[0] == '\0' || rest[1] == '\0') {
      AddSwitch(arguments, ArgumentKind::MissingValue, '\0', option.word);
      return;
    }
    const char* value = rest + 1;
    switch (option.taken) {
      case Taken::Table:
        arguments.table = value;
        break;
      case Taken::Console:
        arguments.console = value;
        break;
      case Taken::Threads:
        arguments.threads = value;
        break;
      case Taken::InOrder:
        AddSwitch(arguments, option.kind, '\0', value);
        break;
    }
    return;
  }
  AddSwitch(arguments, ArgumentKind::UnknownOption, '\0', argument);
}

// A keyword at argument, with next the argument behind it (or none): adds
// what it stands for and returns how many arguments it used up; 0 when
// argument is no keyword.
int AddKeyword(TypedArguments& arguments, const char* argument, const char* next) {
  if (EqualsIgnoringCase(argument, KeywordNumeric)) {
    AddSwitch(arguments, ArgumentKind::Switch, 'b', "");
    return 1;
  }
  if (EqualsIgnoringCase(argument, KeywordNocase)) {
    AddSwitch(arguments, ArgumentKind::Switch, 'g', "");
    return 1;
  }
  if (EqualsIgnoringCase(argument, KeywordColstart)) {
    // A key from the column to the line end; without a column behind it,
    // the column is asked and the argument behind stays a name.
    const std::int32_t column = next != nullptr ? ReadNumber(next) : 0;
    const bool takesNext = column >= 1 && column <= MaxKeywordColumn;
    AddSwitch(arguments, ArgumentKind::Switch, 'c', takesNext ? std::to_string(column) + ",0" : ",0");
    return takesNext ? 2 : 1;
  }
  if (EqualsIgnoringCase(argument, KeywordFrom)) return 1;
  if (EqualsIgnoringCase(argument, KeywordTo)) {
    if (!TakenByTo(next)) return 1;
    arguments.outputName = next;
    return 2;
  }
  return 0;
}

}  // namespace

TypedArguments ReadArguments(int argc, const char* const* argv) {
  TypedArguments arguments;
  if (argc > 0 && argv[0] != nullptr) arguments.programPath = argv[0];
  arguments.noArguments = argc <= 1;
  arguments.asksForHelp = argc > 1 && AsksForHelp(argv[1]);
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (argument[0] == '\0') continue;
    if (TakeClusterWord(argument, arguments.cluster)) continue;
    if (StartsWith(argument, LongStart)) {
      AddLongWord(arguments, argument);
      continue;
    }
    if (argument[0] == '-' && argument[1] == 'v') {
      arguments.quiet = true;
      continue;
    }
    const int used = AddKeyword(arguments, argument, i + 1 < argc ? argv[i + 1] : nullptr);
    if (used > 0) {
      i += used - 1;
    } else if (argument[0] == '-' && !IsStandardStreamName(argument)) {
      AddSwitch(arguments, ArgumentKind::Switch, argument[1], argument + 2);
    } else {
      arguments.names.push_back(FreeName{argument, IsStandardStreamName(argument)});
    }
  }
  return arguments;
}

const char* OptionWord(ArgumentKind kind) {
  for (const LongOption& option : LongOptions) {
    if (option.taken == Taken::InOrder && option.kind == kind) return option.word;
  }
  return "";
}

NamePlaces PlaceNames(const TypedArguments& arguments, std::int32_t inputCount) {
  const std::size_t count = arguments.names.size();
  const std::size_t inputs = inputCount > 1 ? static_cast<std::size_t>(inputCount) : 1;
  NamePlaces places;
  places.inputs = std::min(inputs, count);
  std::size_t next = inputs;
  if (!arguments.outputName.has_value() && next < count) places.output = &arguments.names[next++];
  if (next < count) places.surplus = &arguments.names[next];
  return places;
}
