// Owns the one reading of the command line: every argument typed once, in
// order, before the first text is printed; everything later asks this record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class LongRequest {
  None,     ///< the run goes on
  Help,     ///< --help: the full help without its pauses
  Version,  ///< --version: the name, the version and what the program is
};

enum class ArgumentKind {
  Switch,         ///< "-" and a letter with the value behind it; also a keyword rewritten
  MemorySize,     ///< --memory= and the budget behind it
  TempFolder,     ///< --temp-dir= and the folder behind it
  FieldKey,       ///< --field= and the fields N or N,M of the key
  Separator,      ///< --separator= and the byte between fields
  UnknownOption,  ///< a word with "--" that names no option: the whole argument
  MissingValue,   ///< an option without its value: the option's word, such as "--table"
};

/// A switch or word option that the parser carries out at its place.
struct TypedArgument {
  ArgumentKind kind = ArgumentKind::Switch;
  char letter = '\0';  ///< the switch letter (any byte: an undefined one is refused when carried out)
  std::string value;   ///< what stands behind the letter or the "="
};

/// A free argument: an input or output file name, or surplus.
struct FreeName {
  std::string text;
  bool standardStream = false;  ///< "-": standard input as an input, standard output as the output
};

/// The steps of a run spread over several machines, each given by a word
/// option of its own; none set: an ordinary run.
struct ClusterSteps {
  bool plan = false;                      ///< --cluster-plan: the files of the run and whether it spreads
  std::optional<std::string> piece;       ///< --piece=N:FROM:TO: bytes of input file N cut into key ranges
  std::optional<std::string> splitters;   ///< --splitters=FILE: sampled lines, whose order bounds the key ranges
  std::optional<std::string> ranges;      ///< --ranges=K: the key ranges the sampled lines make
  std::optional<std::string> inputsFrom;  ///< --inputs-from=FILE: the inputs, one name a line, joined
  std::optional<std::string> joinFrom;    ///< --join-from=FILE: the pieces to join into the targets
  std::optional<std::string> outputTo;    ///< --output-to=NAME: the output name of a step
  std::optional<std::string> counts;      ///< --counts=FILE: where a step leaves its counters
  std::optional<std::string> placeAt;     ///< --place-at=OFFSET:SIZE:FILE: a sorted range's place in the output
  std::optional<std::string> openFirst;   ///< --open-first=FD: the join opens the output before the ranges are placed
  bool Any() const { return plan || piece || inputsFrom || joinFrom; }
};

struct TypedArguments {
  std::string programPath;                  ///< the path the program was started by; empty without one
  bool noArguments = true;                  ///< nothing behind the program path: both names are asked
  bool asksForHelp = false;                 ///< the first argument begins with "?" or has it second
  LongRequest request = LongRequest::None;  ///< the first of --help and --version
  std::optional<std::string> table;         ///< the value of the last --table=
  std::optional<std::string> console;       ///< the value of the last --console=
  std::optional<std::string> threads;       ///< the value of the last --parallel=
  bool quiet = false;                       ///< a -v stood somewhere: the reports are off
  /// The switches (a keyword as the switch it stands for) and the word
  /// options, in command-line order: their questions are asked in this order.
  std::vector<TypedArgument> switches;
  std::optional<std::string> outputName;  ///< the name behind the last keyword to
  std::vector<FreeName> names;            ///< the free names, in command-line order
  ClusterSteps cluster;                   ///< the step of a spread run, taken out wherever it stands
};

/// Types argv[1..argc-1]: --help, --version, --table=, --console=,
/// --parallel= and every -v are taken out wherever they stand; the other
/// words with "--" stay among the switches in their place, an unknown or
/// empty one marked as such; a keyword takes the argument behind it as the
/// parser will (colstart a column from 1 to 9999, to a name); "-" alone and
/// every argument not beginning with "-" is a free name; empty ones are none.
TypedArguments ReadArguments(int argc, const char* const* argv);

/// The word of the option that became an argument of kind, such as
/// "--memory" for MemorySize; empty for the other kinds.
const char* OptionWord(ArgumentKind kind);

/// Where the free names go once the number of input files is known: the
/// first inputCount name input files, the next the output file unless the
/// keyword to named it, and the first one behind those is surplus.
struct NamePlaces {
  std::size_t inputs = 0;             ///< names given for input files; the rest are asked
  const FreeName* output = nullptr;   ///< the free name of the output file, or none
  const FreeName* surplus = nullptr;  ///< the first name that no file takes, or none
};

NamePlaces PlaceNames(const TypedArguments& arguments, std::int32_t inputCount);
