// The worked examples of the documentation, read from their Markdown: each
// example is a level-3 heading with the files it starts from, the commands
// with their console output, and the files it must leave behind.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace doctest {

/// A file of an example: written before the commands, or checked after them.
struct ExampleFile {
  std::string name;
  std::string bytes;
};

/// One "$ " line of a console block and the console lines that follow it.
struct ExampleCommand {
  std::string line;    ///< the command for /bin/sh -c
  std::string output;  ///< the expected console, as UTF-8, every line ended by LF
};

struct Example {
  std::string document;  ///< the document's name, e.g. "docs/manual.md"
  std::string heading;   ///< the heading's text
  std::string name;      ///< the heading reduced to [A-Za-z0-9_], unique in the document
  int line = 0;          ///< line of the heading
  std::vector<ExampleFile> files;
  std::vector<ExampleCommand> commands;
  std::vector<ExampleFile> results;
  std::vector<std::string> errors;  ///< what is wrong with the example's blocks
};

/// Names an example by its place in test listings.
inline void PrintTo(const Example& example, std::ostream* os) {
  *os << example.document << ":" << example.line << " " << example.heading;
}

struct ParsedDocument {
  std::vector<Example> examples;
  std::vector<std::string> errors;  ///< checked blocks outside any example, open fences
};

/// Finds the examples of one Markdown document.
ParsedDocument ParseExamples(const std::string& document, const std::string& markdown);

/// A heading as a test name: umlauts spelt out, everything else that is not
/// a letter or digit turned into single underscores.
std::string SanitizeName(const std::string& heading);

/// Code page 437 bytes as UTF-8, as lirk writes its texts on a terminal;
/// bytes below 0x80 stay as they are.
std::string Cp437ToUtf8(const std::string& bytes);

/// The lines of two texts side by side, where they differ, for a failure message.
std::string LineDiff(const std::string& expected, const std::string& actual);

}  // namespace doctest
