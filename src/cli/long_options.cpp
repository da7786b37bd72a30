/*
 * One pass over the arguments collects the recognised words in a single result and empties each of
 * them in place, so a later walk through argv meets an empty string there.
 */
#include "cli/long_options.h"

#include <cstring>

namespace {

constexpr char HelpWord[] = "--help";
constexpr char VersionWord[] = "--version";
constexpr char TableWord[] = "--table=";

}  // namespace

LongOptions TakeLongOptions(int argc, char** argv) {
  LongOptions options;
  const std::size_t tableLength = std::strlen(TableWord);
  for (int i = 1; i < argc; ++i) {
    char* argument = argv[i];
    LongRequest request = LongRequest::None;
    if (std::strcmp(argument, HelpWord) == 0) {
      request = LongRequest::Help;
    } else if (std::strcmp(argument, VersionWord) == 0) {
      request = LongRequest::Version;
    } else if (std::strncmp(argument, TableWord, tableLength) == 0) {
      options.table = argument + tableLength;
    } else {
      continue;
    }
    // --table= arrives here with None and leaves the request open, so "--table=x --help" still
    // yields Help.
    if (options.request == LongRequest::None) options.request = request;
    // The value of --table= stays readable behind the blanked first byte.
    argument[0] = '\0';
  }
  return options;
}
