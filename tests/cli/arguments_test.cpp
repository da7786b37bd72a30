// The typed arguments read from a command line, and where the free names go
// once the number of input files is known.
#include "cli/arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The record in one line: the switches in order, the free names ("-" marked
// as a standard stream), the name behind to and the words taken out.
std::string Describe(const TypedArguments& arguments) {
  std::string text = "switches:";
  for (const TypedArgument& argument : arguments.switches) {
    // The blank goes in front of each entry, so a record without switches gives "switches:" with
    // nothing behind it.
    text += ' ';
    switch (argument.kind) {
      case ArgumentKind::Switch:
        // Letter and value are kept apart in the record: letter c with value "5,3" reads -c5,3
        // here, and a switch without a value is just its letter.
        text += std::string("-") + argument.letter;
        break;
      case ArgumentKind::MemorySize:
      case ArgumentKind::TempFolder:
      case ArgumentKind::FieldKey:
      case ArgumentKind::Separator:
        // The word comes from OptionWord, so these rows also check that each kind maps back to the
        // option as it is typed, such as --memory for MemorySize.
        text += std::string(OptionWord(argument.kind)) + "=";
        break;
      case ArgumentKind::UnknownOption:
        // The value of an unknown option is the whole argument, so --tabel=none shows up complete
        // behind the mark.
        text += "unknown:";
        break;
      case ArgumentKind::MissingValue:
        // Here the value is the option's word without "=", whether the argument was --table or
        // --table= with nothing behind it.
        text += "missing:";
        break;
    }
    text += argument.value;
  }
  // Printed even without names, so each expected text has this part and a name too many cannot go
  // unnoticed.
  text += " | names:";
  for (const FreeName& name : arguments.names) text += ' ' + name.text + (name.standardStream ? "(std)" : "");
  // From here on a part appears only if its field is set. A row that leaves a part out therefore
  // also checks that the field stayed unset.
  if (arguments.outputName.has_value()) text += " | to " + *arguments.outputName;
  if (arguments.quiet) text += " | quiet";
  if (arguments.asksForHelp) text += " | help";
  // The help asked for by a question mark and the one asked for by --help are separate fields, so
  // they get separate marks.
  if (arguments.request == LongRequest::Help) text += " | --help";
  if (arguments.request == LongRequest::Version) text += " | --version";
  if (arguments.table.has_value()) text += " | table " + *arguments.table;
  if (arguments.console.has_value()) text += " | console " + *arguments.console;
  if (arguments.threads.has_value()) text += " | threads " + *arguments.threads;
  return text;
}

// Puts a program name in front, as a real command line has one. No null pointer closes the array,
// so ReadArguments has to keep to the count it is given.
TypedArguments Read(const std::vector<std::string>& args) {
  std::vector<const char*> argv{"lirk"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  return ReadArguments(static_cast<int>(argv.size()), argv.data());
}

// One command line and its expected record. The name becomes part of the test's name, so it must
// be unique in the table and made of letters and digits.
struct ReadCase {
  std::string name;
  std::vector<std::string> args;
  std::string typed;  ///< Describe of the record
};

// Without this, GoogleTest would print the parameter as raw bytes when a row fails.
void PrintTo(const ReadCase& row, std::ostream* os) { *os << row.name; }

class ReadArgumentsTable : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadArgumentsTable, TypesEveryArgumentOnce) {
  const ReadCase& row = GetParam();
  const TypedArguments arguments = Read(row.args);
  EXPECT_EQ(Describe(arguments), row.typed);
  // Holds for each row because each has at least one argument. Even an argument that leaves
  // nothing in the record, such as "from", counts as given.
  EXPECT_FALSE(arguments.noArguments);
  EXPECT_EQ(arguments.programPath, "lirk");
}

// clang-format off
const ReadCase kReadCases[] = {
    {"SwitchesBetweenNames", {"-d", "in.txt", "-g", "-c5,3", "out.txt", "-pa b"},
     "switches: -d -g -c5,3 -pa b | names: in.txt out.txt"},
    {"DashAloneIsAStreamName", {"-", "-e", "-"}, "switches: -e | names: -(std) -(std)"},
    {"DoubleDashNamesNoOption", {"--", "-5", "-?"}, "switches: unknown:-- -5 -? | names:"},
    {"EmptyArgumentIsNothing", {"", "in.txt", ""}, "switches: | names: in.txt"},
    {"ValueStaysWhole", {"-i@a file,with comma"}, "switches: -i@a file,with comma | names:"},
    {"WordOptionsAtTheirPlace", {"-c5", "--memory=2M", "-x", "--temp-dir=t d", "--memory"},
     "switches: -c5 --memory=2M -x --temp-dir=t d missing:--memory | names:"},
    {"FieldOptionsAtTheirPlace", {"--separator=;", "-d", "--field=2,3", "--field"},
     "switches: --separator=; -d --field=2,3 missing:--field | names:"},
    {"NumericAndNocase", {"NUMERIC", "in.txt", "NoCase"}, "switches: -b -g | names: in.txt"},
    {"ColstartTakesItsColumn", {"colstart", "0012", "in.txt"}, "switches: -c12,0 | names: in.txt"},
    {"ColstartZeroStaysAName", {"COLSTART", "0"}, "switches: -c,0 | names: 0"},
    {"ColstartBeyondItsRange", {"colstart", "10000"}, "switches: -c,0 | names: 10000"},
    {"ColstartAtTheEnd", {"colstart"}, "switches: -c,0 | names:"},
    {"ColstartBeforeSwitch", {"colstart", "-5"}, "switches: -c,0 -5 | names:"},
    {"FromIsNothing", {"from", "in.txt", "FROM"}, "switches: | names: in.txt"},
    {"ToTakesTheName", {"in.txt", "to", "out.txt"}, "switches: | names: in.txt | to out.txt"},
    {"ToTakesAKeyword", {"to", "numeric", "in.txt"}, "switches: | names: in.txt | to numeric"},
    {"LastToWins", {"to", "a", "to", "b"}, "switches: | names: | to b"},
    {"ToBeforeSwitch", {"to", "-x", "in.txt"}, "switches: -x | names: in.txt"},
    {"ToBeforeFrom", {"TO", "from", "in.txt"}, "switches: | names: in.txt"},
    {"ToBeforeCapitalFrom", {"to", "From"}, "switches: | names: | to From"},
    {"ToBeforeDash", {"to", "-"}, "switches: | names: -(std)"},
    {"ToBeforeEmpty", {"to", "", "out.txt"}, "switches: | names: out.txt"},
    {"ToBeforeQuietTakesNothing", {"to", "-v", "out.txt"}, "switches: | names: out.txt | quiet"},
    {"QuietAnywhere", {"in.txt", "-vx", "-v"}, "switches: | names: in.txt | quiet"},
    {"QuietFirstThenHelpSwitch", {"-v", "-?"}, "switches: -? | names: | quiet"},
    {"HelpFirst", {"?", "in.txt"}, "switches: | names: ? in.txt | help"},
    {"HelpSecondCharacter", {"/?"}, "switches: | names: /? | help"},
    {"HelpAsDashQuestion", {"-?", "in.txt"}, "switches: -? | names: in.txt | help"},
    {"QuestionMarkLaterIsAName", {"in.txt", "?"}, "switches: | names: in.txt ?"},
    {"LongWordsTakenOut", {"--version", "in.txt", "--help", "--table=de"},
     "switches: | names: in.txt | --version | table de"},
    {"LastTableWins", {"--table=a", "--table=b"}, "switches: | names: | table b"},
    {"EmptyTableIsMissing", {"--table=a", "--table="}, "switches: missing:--table | names: | table a"},
    {"ConsoleAndThreadsTakenOut", {"--console=utf8", "in.txt", "--parallel=2", "--console=cp437"},
     "switches: | names: in.txt | console cp437 | threads 2"},
    {"LongWordBehindTo", {"to", "--help"}, "switches: | names: | --help"},
    {"LongWordBehindColstart", {"colstart", "--table=5", "5"}, "switches: -c,0 | names: 5 | table 5"},
    {"LongWordNotExact", {"--helpx", "--table", "--tabel=none", "--parallelx=2"},
     "switches: unknown:--helpx missing:--table unknown:--tabel=none unknown:--parallelx=2 | names:"},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Table, ReadArgumentsTable, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return info.param.name; });

// The two ways to arrive without arguments: a count of 1 with the program's name, and a count of 0
// without even that.
TEST(ReadArguments, WithoutArgumentsBothNamesAreAsked) {
  const char* program[] = {"/usr/bin/lirk"};
  const TypedArguments alone = ReadArguments(1, program);
  EXPECT_TRUE(alone.noArguments);
  EXPECT_FALSE(alone.asksForHelp);
  EXPECT_EQ(alone.programPath, "/usr/bin/lirk");
  // The array still holds a name although the count is 0, so a read past the count would show up
  // as a path that is not empty.
  const TypedArguments none = ReadArguments(0, program);
  EXPECT_TRUE(none.noArguments);
  EXPECT_EQ(none.programPath, "");
  // A -v alone is an argument: the names are asked one by one, not as the
  // bare program asks them.
  const TypedArguments quiet = Read({"-v"});
  EXPECT_FALSE(quiet.noArguments);
  EXPECT_TRUE(quiet.quiet);
}

// One command line, the number of input files wanted, and where its names should end up.
struct PlaceCase {
  std::string name;
  std::vector<std::string> args;
  // The number asked for, which may be larger than the names at hand, or zero or negative.
  std::int32_t inputCount;
  // The number of names really taken as inputs: with 3 wanted and only a and b given, this is 2.
  std::size_t inputs;
  std::string output;   ///< "" for none
  // The first name that has no place left: of a, b, c and d with one input, a is read, b is the
  // output and c is reported, while d goes unmentioned.
  std::string surplus;  ///< "" for none
};

void PrintTo(const PlaceCase& row, std::ostream* os) { *os << row.name; }

class PlaceNamesTable : public ::testing::TestWithParam<PlaceCase> {};

// A name behind "to" already fills the output's place. In "a to o b" the free names are a and b,
// so b is surplus and no output is taken from them.
TEST_P(PlaceNamesTable, InputsOutputAndSurplus) {
  const PlaceCase& row = GetParam();
  const TypedArguments arguments = Read(row.args);
  const NamePlaces places = PlaceNames(arguments, row.inputCount);
  EXPECT_EQ(places.inputs, row.inputs);
  // A missing name is compared as "". That cannot hide a real one, because empty arguments never
  // become names.
  EXPECT_EQ(places.output != nullptr ? places.output->text : "", row.output);
  EXPECT_EQ(places.surplus != nullptr ? places.surplus->text : "", row.surplus);
}

// clang-format off
const PlaceCase kPlaceCases[] = {
    {"NoNames", {"-x"}, 1, 0, "", ""},
    {"InputOnly", {"a"}, 1, 1, "", ""},
    {"InputAndOutput", {"a", "b"}, 1, 1, "b", ""},
    {"ThirdIsSurplus", {"a", "b", "c", "d"}, 1, 1, "b", "c"},
    {"ToLeavesNoRoomForAnOutputName", {"a", "to", "o", "b"}, 1, 1, "", "b"},
    {"JoinedInputs", {"a", "b", "c", "o"}, 3, 3, "o", ""},
    {"TooFewForTheJoin", {"a", "b"}, 3, 2, "", ""},
    {"CountBelowOneReadsOne", {"a", "b", "c"}, -4, 1, "b", "c"},
    {"LargeCount", {"a"}, 2147483647, 1, "", ""},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Table, PlaceNamesTable, ::testing::ValuesIn(kPlaceCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
