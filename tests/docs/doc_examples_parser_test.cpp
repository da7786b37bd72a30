// How the documentation's examples are read: which blocks are checked, what
// they turn into, and the mistakes in a document that make it fail instead
// of being skipped; the console conversion and the names of the cases.
#include <gtest/gtest.h>

#include <string>

#include "docs/doc_examples.h"

namespace {

using doctest::ParsedDocument;

// Writes line feeds and carriage returns as visible escapes, so a text of several lines stays on
// one summary line: b, LF, a, LF becomes "b\na\n" in quotes. Other bytes, quotes and backslashes
// included, pass through unchanged.
std::string Quoted(const std::string& bytes) {
  std::string out = "\"";
  for (char c : bytes) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      // Without this branch, the rows that expect CR LF line ends would hold raw carriage returns,
      // hard to tell from plain LF in a failure message.
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The parse as lines of text, so a row states all of it at once.
std::string Summary(const ParsedDocument& parsed) {
  std::string out;
  for (const std::string& error : parsed.errors) out += "error " + error + "\n";
  // A level-3 heading without a checked block yields no example at all, so
  // IllustrativeBlocksAreNoExample expects an empty summary.
  for (const doctest::Example& example : parsed.examples) {
    out += "example " + example.name + " at " + std::to_string(example.line) + "\n";
    // The output is grouped by kind, not by position: CommandsWithoutOutputAndEmptyLines puts its
    // file block after the console block, yet the file is listed first. Within a kind the order is
    // the parser's, which is how the rows pin that commands keep their sequence.
    for (const auto& file : example.files) out += "  file " + file.name + " " + Quoted(file.bytes) + "\n";
    for (const auto& command : example.commands)
      out += "  run " + Quoted(command.line) + " -> " + Quoted(command.output) + "\n";
    for (const auto& file : example.results) out += "  result " + file.name + " " + Quoted(file.bytes) + "\n";
    for (const std::string& error : example.errors) out += "  error " + error + "\n";
  }
  return out;
}

// One document and everything its parse must give. The name becomes part of the test's name, so it
// must be unique and hold only letters, digits or underscores.
struct ParseCase {
  const char* name;
  // Line numbers in the summary count from 1 at the start of this text, each \n in the literal
  // beginning a new line.
  std::string markdown;
  // Compared whole, so the wording of errors, the indents and the final line feed all count. A
  // refused block shows only as its error: FileGivenTwiceFails lists the file once, with the first
  // text.
  std::string summary;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ParseCase; without it, listings would show the row as raw bytes.
void PrintTo(const ParseCase& row, std::ostream* os) { *os << row.name; }

class ExampleParsing : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ExampleParsing, FindsWhatTheDocumentShows) {
  const ParseCase& row = GetParam();
  // The document's name is not part of the summary, so no row checks it.
  EXPECT_EQ(Summary(doctest::ParseExamples("doc.md", row.markdown)), row.summary);
}

// clang-format off
const ParseCase kParseCases[] = {
    {"FilesCommandsAndResults",
     "# Handbuch\n"
     "Text.\n"
     "### Sortieren mit -d\n"
     "Die Datei:\n"
     "```text file=in.txt\nb\na\n```\n"
     "```console\n$ lirk -v -d in.txt out.txt\nEs wurden keine Eintr\xC3\xA4ge gel\xC3\xB6scht.\n$ cat out.txt\nb\na\n```\n"
     "```text result=out.txt\nb\na\n```\n",
     "example Sortieren_mit_d at 3\n"
     "  file in.txt \"b\\na\\n\"\n"
     "  run \"lirk -v -d in.txt out.txt\" -> \"Es wurden keine Eintr\xC3\xA4ge gel\xC3\xB6scht.\\n\"\n"
     "  run \"cat out.txt\" -> \"b\\na\\n\"\n"
     "  result out.txt \"b\\na\\n\"\n"},
    {"CrlfResultEndsEveryLineWithCrLf",
     "### DOS\n```console\n$ lirk -v -x -OD a b\n```\n```text result=b crlf\nx\n\ny\n```\n",
     "example DOS at 1\n  run \"lirk -v -x -OD a b\" -> \"\"\n  result b \"x\\r\\n\\r\\ny\\r\\n\"\n"},
    {"CommandsWithoutOutputAndEmptyLines",
     "### Leer\n```console\n$ a\n$ b\n\nx\n\n```\n```text file=leer.txt\n```\n",
     "example Leer at 1\n  file leer.txt \"\"\n  run \"a\" -> \"\"\n  run \"b\" -> \"\\nx\\n\\n\"\n"},
    {"ConsoleBlocksOfOneExampleRunInOrder",
     "### Zwei Schritte\n```console\n$ eins\n1\n```\nDann:\n```console\n$ zwei\n```\n",
     "example Zwei_Schritte at 1\n  run \"eins\" -> \"1\\n\"\n  run \"zwei\" -> \"\"\n"},
    {"IllustrativeBlocksAreNoExample",
     "### Nur zum Lesen\n```text\n$ lirk\n```\n```sh\n$ lirk\n```\n```\n$ lirk\n```\n~~~\nx\n~~~\n", ""},
    {"HeadingsInsideBlocksAreText",
     "### Erstes\n```text\n### Kein Titel\n## Auch keiner\n```\n```console\n$ a\n```\n",
     "example Erstes at 1\n  run \"a\" -> \"\"\n"},
    {"LongerFenceHoldsShorterOne",
     "### Zaun\n````text file=a.md\n```\ninnen\n```\n````\n```console\n$ cat a.md\n```\n",
     "example Zaun at 1\n  file a.md \"```\\ninnen\\n```\\n\"\n  run \"cat a.md\" -> \"\"\n"},
    {"UmlautsAndSignsInNames",
     "### Groß/Kleinschreibung: -g (Äpfel, Übel, Öl)\n```console\n$ a\n```\n",
     "example Gross_Kleinschreibung_g_Aepfel_Uebel_Oel at 1\n  run \"a\" -> \"\"\n"},
    {"SameHeadingTwiceGetsTwoNames", "### A\n```console\n$ a\n```\n### A\n```console\n$ b\n```\n",
     "example A at 1\n  run \"a\" -> \"\"\nexample A_2 at 5\n  run \"b\" -> \"\"\n"},
    {"LevelTwoHeadingEndsTheExample", "### A\n```console\n$ a\n```\n## Weiter\n```console\n$ b\n```\n",
     "error line 6: a checked block stands outside any level-3 heading\nexample A at 1\n  run \"a\" -> \"\"\n"},
    {"LevelFourHeadingStaysInTheExample", "### A\n#### Schritt\n```console\n$ a\n```\n",
     "example A at 1\n  run \"a\" -> \"\"\n"},
    {"MisspeltAttributeFails", "### A\n```text reslt=b\nx\n```\n```console\n$ a\n```\n",
     "example A at 1\n  run \"a\" -> \"\"\n  error line 2: unknown attribute 'reslt=b'\n"},
    {"ConsoleAttributeFails", "### A\n```console file=x\n$ a\n```\n",
     "example A at 1\n  error line 2: a console block takes no attributes: console file=x\n"
     "  error line 1: the example runs no command\n"},
    {"OutputBeforeTheFirstCommandFails", "### A\n```console\nEs wurden\n$ a\n```\n",
     "example A at 1\n  error line 2: the console block must begin with a '$ ' line\n"
     "  error line 1: the example runs no command\n"},
    {"EmptyCommandFails", "### A\n```console\n$ \n```\n",
     "example A at 1\n  error line 2: a '$ ' line without a command\n  error line 1: the example runs no command\n"},
    {"ResultWithoutCommandFails", "### A\n```text result=b\nx\n```\n",
     "example A at 1\n  result b \"x\\n\"\n  error line 1: the example runs no command\n"},
    {"FileGivenTwiceFails", "### A\n```text file=a\n1\n```\n```text file=a\n2\n```\n```console\n$ a\n```\n",
     "example A at 1\n  file a \"1\\n\"\n  run \"a\" -> \"\"\n  error line 5: the file a is given twice\n"},
    {"NameOutsideTheFolderFails", "### A\n```text file=../a\n1\n```\n```console\n$ a\n```\n",
     "example A at 1\n  run \"a\" -> \"\"\n  error line 2: '../a' is not a plain file name\n"},
    {"CrlfOnAFileToWriteFails", "### A\n```text file=a crlf\n1\n```\n```console\n$ a\n```\n",
     "example A at 1\n  run \"a\" -> \"\"\n  error line 2: crlf belongs to a result block\n"},
    {"TwoNamesInOneBlockFail", "### A\n```text file=a result=b\n1\n```\n```console\n$ a\n```\n",
     "example A at 1\n  run \"a\" -> \"\"\n  error line 2: a text block names one file with file= or result=\n"},
    {"UnclosedFenceFails", "### A\n```console\n$ a\n",
     "error line 2: the fenced block opened here is never closed\n"},
    {"CheckedBlockBeforeAnyHeadingFails", "```console\n$ a\n```\n",
     "error line 1: a checked block stands outside any level-3 heading\n"},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Blocks, ExampleParsing, ::testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct ConversionCase {
  // A hex escape takes in every hex digit after it, so a letter from a to f that follows one needs
  // a split literal.
  std::string cp437;
  std::string utf8;
};

// The rows cover ASCII and control bytes that stay as they are, and high bytes that grow to two or
// three: 0x84 becomes C3 A4, 0x9E becomes E2 82 A7.
TEST(ConsoleConversion, Cp437BytesBecomeUtf8) {
  const ConversionCase cases[] = {
      {"abc\n\t~", "abc\n\t~"},
      {"\x84\x94\x81\xE1", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F"},
      {"\x8E\x99\x9A", "\xC3\x84\xC3\x96\xC3\x9C"},
      {"\x80\x82\x9B\x9C", "\xC3\x87\xC3\xA9\xC2\xA2\xC2\xA3"},
      {"\x9E\xA9\xB0\xC4\xDB", "\xE2\x82\xA7\xE2\x8C\x90\xE2\x96\x91\xE2\x94\x80\xE2\x96\x88"},
      {"\xE0\xE3\xEC\xF8\xFD\xFE\xFF", "\xCE\xB1\xCF\x80\xE2\x88\x9E\xC2\xB0\xC2\xB2\xE2\x96\xA0\xC2\xA0"},
  };
  for (const ConversionCase& row : cases) EXPECT_EQ(doctest::Cp437ToUtf8(row.cp437), row.utf8);
}

struct DiffCase {
  std::string expected;
  std::string actual;
  // The whole message, heading line included. Where a line was replaced, the actual one stands
  // before the expected one.
  std::string shown;
};

// The rows pin differences that are easily overlooked: bars make a trailing space visible, a
// carriage return is spelt out, and a missing line end is noted. A byte that is not valid UTF-8
// appears as \x84, while the valid pair C3 A4 is kept as a character.
TEST(FailureMessages, DifferingLinesAreMarked) {
  const DiffCase cases[] = {
      {"a\nb\n", "a\nc\n", "(- expected, + actual)\n  |a|\n+ |c|\n- |b|\n"},
      {"a \n", "a\n", "(- expected, + actual)\n+ |a|\n- |a |\n"},
      {"a\r\n", "a", "(- expected, + actual)\n+ |a| (no line end)\n- |a\\r|\n"},
      {"x\t\x84\n", "x\t\xC3\xA4\n", "(- expected, + actual)\n+ |x\\t\xC3\xA4|\n- |x\\t\\x84|\n"},
      {"", "", "(- expected, + actual)\n  (both empty)\n"},
  };
  for (const DiffCase& row : cases) EXPECT_EQ(doctest::LineDiff(row.expected, row.actual), row.shown);
}

}  // namespace
