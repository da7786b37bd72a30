/*
 * Turns Markdown into runnable examples, and texts into forms fit for test names and failure
 * messages. ParseExamples walks the lines once with a single Fence for the open block, handing
 * Parser each heading of level 1 to 3 and each block once it is closed. Parser remembers the
 * section and its example between these calls, so they must come in document order, with Finish
 * last because it moves the result out. Mistakes in a document are collected as messages with line
 * numbers, on the example where there is one and otherwise on the document. LineDiff compares
 * texts in their displayed form, so what it marks as different can also be seen.
 */
#include "docs/doc_examples.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

#include "core/console.h"

namespace doctest {

namespace {

// Accepts LF and CR LF. Blank lines are kept, so index + 1 is the line number in the document, but
// a final line end adds no empty line: "a\n" and "a" both give one line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::string At(int line) { return "line " + std::to_string(line) + ": "; }

// The block being read. Marker and length decide which line can close it, and line is where it was
// opened, for use in messages.
struct Fence {
  char marker = '`';
  std::size_t length = 0;
  // Blanks in front of the opening marker; up to this many are taken off the front of each content
  // line.
  std::size_t indent = 0;
  std::string info;
  int line = 0;
  std::vector<std::string> content;
};

// A fence opens with three or more backticks or tildes behind at most three blanks.
bool OpensFence(const std::string& line, Fence& fence) {
  std::size_t indent = 0;
  while (indent < line.size() && indent < 4 && line[indent] == ' ') ++indent;
  // The scan above stops at four blanks, which is enough to tell an indented line from a fence.
  if (indent > 3 || indent >= line.size() || (line[indent] != '`' && line[indent] != '~')) return false;
  const char marker = line[indent];
  std::size_t length = 0;
  while (indent + length < line.size() && line[indent + length] == marker) ++length;
  if (length < 3) return false;
  // The fence is written only after every check has passed, so a false result leaves it as it was.
  // Clearing the content matters because the caller uses one Fence for all blocks; the caller also
  // sets the line number.
  fence.marker = marker;
  fence.length = length;
  fence.indent = indent;
  fence.info = line.substr(indent + length);
  fence.content.clear();
  return true;
}

// A closing line needs the same marker, at least as long as the opening one. Four backticks are
// therefore not closed by three, which lets a block show a shorter fence as its content.
bool ClosesFence(const std::string& line, const Fence& fence) {
  std::size_t at = 0;
  while (at < line.size() && at < 4 && line[at] == ' ') ++at;
  if (at > 3) return false;
  std::size_t length = 0;
  while (at + length < line.size() && line[at + length] == fence.marker) ++length;
  if (length < fence.length) return false;
  // Only blanks may follow the marker: "```text" inside an open block is content and does not
  // close it.
  return line.find_first_not_of(' ', at + length) == std::string::npos;
}

// The heading level of an ATX heading, 0 for any other line.
int HeadingLevel(const std::string& line, std::string& text) {
  std::size_t level = 0;
  while (level < line.size() && line[level] == '#') ++level;
  // The hashes must end the line or be followed by a blank, so "#tag" is no heading, while "###"
  // alone is a level-3 heading with empty text.
  if (level == 0 || level > 6 || (level < line.size() && line[level] != ' ')) return 0;
  text = line.substr(level);
  // With nothing but blanks the search gives npos, and the erase then empties the text. Closing
  // hashes go next: "## A ##" becomes "A".
  text.erase(0, text.find_first_not_of(' '));
  while (!text.empty() && (text.back() == ' ' || text.back() == '#')) text.pop_back();
  return static_cast<int>(level);
}

// Example files are written to and read from one folder, so a name that is a path or a folder
// reference is refused. An empty name, as from "file=", fails here too.
bool PlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

class Parser {
 public:
  explicit Parser(const std::string& document) : document_(document) {}

  void Heading(int level, const std::string& text, int line) {
    // Only forgets the old example. The new one is made by the first checked block under the
    // heading, so a section without such blocks gives no example.
    current_ = nullptr;
    inSection_ = level == 3;
    heading_ = text;
    headingLine_ = line;
  }

  void Block(const Fence& fence) {
    const std::vector<std::string> words = Words(fence.info);
    if (words.empty()) return;
    const bool console = words[0] == "console";
    // A bare "text" block is skipped, but one with any further word is checked, so a misspelt
    // attribute is reported instead of silently turning the block into an illustration.
    if (!console && !(words[0] == "text" && words.size() > 1)) return;  // illustrative only
    Example* example = Current(fence.line);
    if (example == nullptr) return;
    if (console) {
      ConsoleBlock(*example, fence, words);
    } else {
      FileBlock(*example, fence, words);
    }
  }

  void Unclosed(const Fence& fence) {
    parsed_.errors.push_back(At(fence.line) + "the fenced block opened here is never closed");
  }

  ParsedDocument Finish() {
    for (Example& example : parsed_.examples) {
      // Can be judged only after the last block, since files may stand before the commands. The
      // message carries the heading's line because no single block is at fault.
      if (example.commands.empty()) example.errors.push_back(At(example.line) + "the example runs no command");
    }
    return std::move(parsed_);
  }

 private:
  // Returns the example of the current section, making it on first use, or null after recording an
  // error when no level-3 heading is in force.
  Example* Current(int line) {
    if (!inSection_) {
      parsed_.errors.push_back(At(line) + "a checked block stands outside any level-3 heading");
      return nullptr;
    }
    if (current_ == nullptr) {
      Example example;
      example.document = document_;
      example.heading = heading_;
      example.line = headingLine_;
      std::string name = SanitizeName(heading_);
      // A heading without any letter or digit that can be used would leave the name empty.
      if (name.empty()) name = "Example";
      // Counts the uses of each name: three headings "A" become A, A_2 and A_3.
      const int seen = ++names_[name];
      example.name = seen == 1 ? name : name + "_" + std::to_string(seen);
      parsed_.examples.push_back(example);
      // Points into the vector, so it would dangle once the vector grows. It holds because an
      // example is added only when current_ is null, and Heading clears it first.
      current_ = &parsed_.examples.back();
    }
    return current_;
  }

  void ConsoleBlock(Example& example, const Fence& fence, const std::vector<std::string>& words) {
    if (words.size() > 1) {
      example.errors.push_back(At(fence.line) + "a console block takes no attributes: " + fence.info);
      return;
    }
    if (fence.content.empty()) {
      example.errors.push_back(At(fence.line) + "the console block is empty");
      return;
    }
    // Counts for this block only: output at the top of a second console block is an error and is
    // not added to the last command of the block before.
    bool started = false;
    for (const std::string& line : fence.content) {
      if (line.rfind("$ ", 0) == 0 || line == "$") {
        // Searching from index 1 catches both "$" and "$ " with nothing behind it. A line that
        // gets past this has at least three characters, so substr(2) below is in range and not
        // empty.
        if (line.find_first_not_of(' ', 1) == std::string::npos) {
          example.errors.push_back(At(fence.line) + "a '$ ' line without a command");
          return;
        }
        example.commands.push_back({line.substr(2), ""});
        started = true;
      } else if (!started) {
        example.errors.push_back(At(fence.line) + "the console block must begin with a '$ ' line");
        return;
      } else {
        // Blank lines count as output too, and each line gets an LF, so non-empty expected output
        // always ends in one.
        example.commands.back().output += line + "\n";
      }
    }
  }

  // A file to write before the commands, or to check after them.
  void FileBlock(Example& example, const Fence& fence, const std::vector<std::string>& words) {
    std::string name;
    bool result = false;
    bool crlf = false;
    // Counts file= and result= together, so a block with both, with neither or with one of them
    // repeated is refused after the loop.
    int targets = 0;
    for (std::size_t i = 1; i < words.size(); ++i) {
      const std::string& word = words[i];
      if (word.rfind("file=", 0) == 0) {
        name = word.substr(5);
        ++targets;
      } else if (word.rfind("result=", 0) == 0) {
        name = word.substr(7);
        result = true;
        ++targets;
      } else if (word == "crlf") {
        crlf = true;
      } else {
        example.errors.push_back(At(fence.line) + "unknown attribute '" + word + "'");
        return;
      }
    }
    if (targets != 1) {
      example.errors.push_back(At(fence.line) + "a text block names one file with file= or result=");
      return;
    }
    if (!PlainFileName(name)) {
      example.errors.push_back(At(fence.line) + "'" + name + "' is not a plain file name");
      return;
    }
    if (crlf && !result) {
      example.errors.push_back(At(fence.line) + "crlf belongs to a result block");
      return;
    }
    // Repeats are looked for within one list only. The same name may be in both, for a file that
    // the commands change in place.
    std::vector<ExampleFile>& list = result ? example.results : example.files;
    for (const ExampleFile& file : list) {
      if (file.name == name) {
        example.errors.push_back(At(fence.line) + "the file " + name + " is given twice");
        return;
      }
    }
    std::string bytes;
    // An empty block gives an empty file; otherwise the last line gets a line end as well.
    for (const std::string& line : fence.content) bytes += line + (crlf ? "\r\n" : "\n");
    list.push_back({name, bytes});
  }

  std::string document_;
  ParsedDocument parsed_;
  Example* current_ = nullptr;
  bool inSection_ = false;
  std::string heading_;
  int headingLine_ = 0;
  std::map<std::string, int> names_;
};

// The length of a well-formed UTF-8 character at text[at], 0 when there is none.
std::size_t Utf8Length(const std::string& text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
  // A character cut off by the end of the text counts as none, which also keeps the loop below
  // within the text.
  if (length == 0 || at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i)
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  return length;
}

// One line for a failure message: bars show blanks at the ends, control
// bytes and bytes that are no UTF-8 appear as escapes.
std::string ShowLine(const std::string& line) {
  std::string shown = "|";
  for (std::size_t i = 0; i < line.size();) {
    // char may be signed; without the cast, bytes from 0x80 up would be negative and pass for
    // control bytes.
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (c == '\t') {
      shown += "\\t";
      ++i;
    } else if (c == '\r') {
      shown += "\\r";
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      shown += hex;
      ++i;
    } else if (c < 0x80) {
      shown += static_cast<char>(c);
      ++i;
    } else if (std::size_t length = Utf8Length(line, i); length > 0) {
      shown += line.substr(i, length);
      i += length;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      shown += hex;
      // Steps over one byte only, so a well-formed character right behind a stray byte is still
      // shown as itself.
      ++i;
    }
  }
  return shown + "|";
}

std::vector<std::string> ShownLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      // The remark becomes part of the compared line, so "a" and "a\n" differ in LineDiff although
      // their visible text is the same.
      lines.push_back(ShowLine(text.substr(start)) + " (no line end)");
      break;
    }
    lines.push_back(ShowLine(text.substr(start, end - start)));
    start = end + 1;
  }
  return lines;
}

}  // namespace

ParsedDocument ParseExamples(const std::string& document, const std::string& markdown) {
  Parser parser(document);
  const std::vector<std::string> lines = SplitLines(markdown);
  Fence fence;
  bool inFence = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const int number = static_cast<int>(i) + 1;
    // Inside a block only the closing fence has a meaning; lines that look like headings or other
    // fences are kept as content.
    if (inFence) {
      if (ClosesFence(line, fence)) {
        parser.Block(fence);
        inFence = false;
      } else {
        std::size_t strip = 0;
        while (strip < fence.indent && strip < line.size() && line[strip] == ' ') ++strip;
        fence.content.push_back(line.substr(strip));
      }
      continue;
    }
    if (OpensFence(line, fence)) {
      fence.line = number;
      inFence = true;
      continue;
    }
    std::string text;
    // Deeper headings are passed over, so a level-4 heading leaves the running example open.
    if (const int level = HeadingLevel(line, text); level > 0 && level <= 3) parser.Heading(level, text, number);
  }
  // A block still open at the end is reported and never handed to Block, so its content makes no
  // example.
  if (inFence) parser.Unclosed(fence);
  return parser.Finish();
}

std::string SanitizeName(const std::string& heading) {
  static const std::pair<const char*, const char*> kSpelt[] = {
      {"\xC3\xA4", "ae"}, {"\xC3\xB6", "oe"}, {"\xC3\xBC", "ue"}, {"\xC3\x84", "Ae"},
      {"\xC3\x96", "Oe"}, {"\xC3\x9C", "Ue"}, {"\xC3\x9F", "ss"},
  };
  std::string name;
  bool gap = false;
  for (std::size_t i = 0; i < heading.size();) {
    const char c = heading[i];
    std::string piece;
    std::size_t step = 1;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      piece = c;
    } else {
      for (const auto& [letter, spelt] : kSpelt) {
        // Each letter in the table is two bytes long in UTF-8, hence the comparison of two bytes
        // and the step of 2. Bytes of other characters match nothing and count as a gap.
        if (heading.compare(i, 2, letter) == 0) {
          piece = spelt;
          step = 2;
        }
      }
    }
    if (piece.empty()) {
      gap = true;
    } else {
      // The underscore is written only once a next piece follows, so none stands at either end and
      // a run of signs gives just one: "-d: Über" becomes "d_Ueber".
      if (gap && !name.empty()) name += '_';
      gap = false;
      name += piece;
    }
    i += step;
  }
  return name;
}

std::string Cp437ToUtf8(const std::string& bytes) {
  std::string out;
  // Only a first estimate for mostly plain text; the string grows by itself when more bytes become
  // several.
  out.reserve(bytes.size() + bytes.size() / 8);
  for (char c : bytes) out += Cp437AsUtf8(static_cast<unsigned char>(c));
  return out;
}

std::string LineDiff(const std::string& expected, const std::string& actual) {
  const std::vector<std::string> a = ShownLines(expected);
  const std::vector<std::string> b = ShownLines(actual);
  // Longest common subsequence of the lines; the texts are short.
  std::vector<std::vector<int>> common(a.size() + 1, std::vector<int>(b.size() + 1, 0));
  // common[i][j] is the number of lines shared by a from i on and b from j on. It needs the
  // entries at i + 1 and j + 1, so it is filled from the end, and the extra row and column of
  // zeros stand for a used-up text.
  for (std::size_t i = a.size(); i-- > 0;)
    for (std::size_t j = b.size(); j-- > 0;)
      common[i][j] = a[i] == b[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
  std::string out = "(- expected, + actual)\n";
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() || j < b.size()) {
    if (i < a.size() && j < b.size() && a[i] == b[j]) {
      out += "  " + a[i++] + "\n";
      ++j;
    } else if (j < b.size() && (i == a.size() || common[i][j + 1] >= common[i + 1][j])) {
      out += "+ " + b[j++] + "\n";
    } else {
      out += "- " + a[i++] + "\n";
    }
  }
  // Without this the message for two empty texts would be the header alone.
  if (a.empty() && b.empty()) out += "  (both empty)\n";
  return out;
}

}  // namespace doctest
