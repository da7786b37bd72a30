// Every text of the program's message tables appears in the manual, so that
// a new message cannot go undocumented: each named text constant of src/ and
// each text of a table of them, read as the compiler reads it, converted from
// code page 437 to UTF-8, with any value standing where it has a directive.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "core/console.h"
#include "support/lirk_runner.h"

namespace {

namespace fs = std::filesystem;

struct SourceText {
  std::string where;  ///< file and constant
  std::string bytes;  ///< as the compiler stores it
};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads the string literal that starts at at (on its quote) into bytes and
// returns the position behind it.
std::size_t ReadLiteral(const std::string& code, std::size_t at, std::string& bytes) {
  for (++at; at < code.size() && code[at] != '"'; ++at) {
    if (code[at] != '\\') {
      bytes += code[at];
      continue;
    }
    const char escape = code[++at];
    if (escape == 'x') {
      int value = 0;
      while (at + 1 < code.size() && HexValue(code[at + 1]) >= 0) value = value * 16 + HexValue(code[++at]);
      bytes += static_cast<char>(value);
    } else if (escape >= '0' && escape <= '7') {
      int value = escape - '0';
      for (int digits = 1; digits < 3 && code[at + 1] >= '0' && code[at + 1] <= '7'; ++digits)
        value = value * 8 + (code[++at] - '0');
      bytes += static_cast<char>(value);
    } else {
      const std::string from = "ntr\\\"'";
      const std::string to = "\n\t\r\\\"'";
      const std::size_t known = from.find(escape);
      bytes += known != std::string::npos ? to[known] : escape;
    }
  }
  return at + 1;
}

std::size_t SkipBlanks(const std::string& code, std::size_t at) {
  while (at < code.size() && std::isspace(static_cast<unsigned char>(code[at]))) ++at;
  return at;
}

// The literals from at on, joined as the compiler joins neighbours; at
// moves behind them. Empty when none starts there.
bool ReadLiterals(const std::string& code, std::size_t& at, std::string& bytes) {
  bool any = false;
  for (std::size_t next = SkipBlanks(code, at); next < code.size() && code[next] == '"'; next = SkipBlanks(code, at)) {
    at = ReadLiteral(code, next, bytes);
    any = true;
  }
  return any;
}

std::string Identifier(const std::string& code, std::size_t at) {
  std::size_t end = at;
  while (end < code.size() && (std::isalnum(static_cast<unsigned char>(code[end])) || code[end] == '_')) ++end;
  return code.substr(at, end - at);
}

// constexpr char Name[] = "..." "...";  and every text inside
// constexpr Type Name[] = { ... };
void CollectTexts(const std::string& file, const std::string& code, std::vector<SourceText>& texts) {
  for (std::size_t at = code.find("constexpr "); at != std::string::npos; at = code.find("constexpr ", at + 1)) {
    const std::size_t type = at + 10;
    const std::size_t name = SkipBlanks(code, type + Identifier(code, type).size());
    const std::string constant = Identifier(code, name);
    std::size_t rest = SkipBlanks(code, name + constant.size());
    if (code.compare(rest, 2, "[]") != 0) continue;
    rest = SkipBlanks(code, rest + 2);
    if (code[rest] != '=') continue;
    std::size_t value = rest + 1;
    std::string bytes;
    if (Identifier(code, type) == "char") {
      if (ReadLiterals(code, value, bytes)) texts.push_back({file + " " + constant, bytes});
      continue;
    }
    value = SkipBlanks(code, value);
    if (code[value] != '{') continue;
    // A table written on one line ends at its own brace.
    std::size_t end = code.find("\n};", value);
    if (end == std::string::npos || end > code.find("};", value)) end = code.find("};", value);
    if (end == std::string::npos) continue;
    for (int entry = 0; value < end; ++value) {
      bytes.clear();
      if (code[value] == '"' && ReadLiterals(code, value, bytes))
        texts.push_back({file + " " + constant + "[" + std::to_string(entry++) + "]", bytes});
    }
  }
}

std::vector<SourceText> MessageTexts() {
  std::vector<SourceText> texts;
  const fs::path src = fs::path(LIRK_SOURCE_DIR) / "src";
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const std::string extension = entry.path().extension().string();
    if (extension != ".cpp" && extension != ".h") continue;
    CollectTexts(fs::relative(entry.path(), src).string(), lirktest::ReadBytes(entry.path().string()), texts);
  }
  return texts;
}

// Stands for a directive in a normalised text.
constexpr char kValue = '\x01';

// Blanks of any kind and length as one space, none at the ends.
std::string Collapse(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The manual as running text: Markdown's backslash escapes taken out.
std::string ManualText(const std::string& markdown) {
  std::string text;
  for (std::size_t i = 0; i < markdown.size(); ++i) {
    if (markdown[i] == '\\' && i + 1 < markdown.size() && std::ispunct(static_cast<unsigned char>(markdown[i + 1])))
      ++i;
    text += markdown[i];
  }
  return Collapse(text);
}

// A text in UTF-8, its directives as kValue, split there.
std::vector<std::string> Pieces(const std::string& cp437) {
  std::string text;
  for (std::size_t i = 0; i < cp437.size(); ++i) {
    if (cp437[i] == '%' && i + 1 < cp437.size() && cp437[i + 1] == '%') {
      text += '%';
      ++i;
    } else if (cp437[i] == '%') {
      while (i + 1 < cp437.size() && (std::isdigit(static_cast<unsigned char>(cp437[i + 1])) || cp437[i + 1] == 'l'))
        ++i;
      ++i;
      text += kValue;
    } else {
      text += Cp437AsUtf8(static_cast<unsigned char>(cp437[i]));
    }
  }
  std::vector<std::string> pieces{""};
  for (char c : Collapse(text)) {
    if (c == kValue) {
      pieces.emplace_back();
    } else {
      pieces.back() += c;
    }
  }
  return pieces;
}

// What may stand at a directive: a value, one word or none, or one of the
// program's texts without directives of its own (the pieces passed into
// other messages), each with a space before or after it or not.
struct Fills {
  std::vector<std::string> texts;
};

bool FollowsAt(const std::string& text, std::size_t at, const std::vector<std::string>& pieces, std::size_t k,
               const Fills& fills);

// Whether pieces[k] and the rest follow at, or one space later.
bool PieceAt(const std::string& text, std::size_t at, const std::vector<std::string>& pieces, std::size_t k,
             const Fills& fills) {
  for (std::size_t start = at; start <= at + 1 && start <= text.size(); ++start) {
    if (start > at && text[at] != ' ') break;
    if (text.compare(start, pieces[k].size(), pieces[k]) == 0 &&
        FollowsAt(text, start + pieces[k].size(), pieces, k + 1, fills))
      return true;
  }
  return false;
}

// Whether a fill and pieces[k...] follow at in text.
bool FollowsAt(const std::string& text, std::size_t at, const std::vector<std::string>& pieces, std::size_t k,
               const Fills& fills) {
  if (k == pieces.size()) return true;
  const std::size_t word = at < text.size() && text[at] == ' ' ? at + 1 : at;
  for (std::size_t end = word;; ++end) {
    if (PieceAt(text, end, pieces, k, fills)) return true;
    if (end >= text.size() || text[end] == ' ') break;
  }
  for (const std::string& fill : fills.texts) {
    if (fill.empty()) continue;
    if (text.compare(word, fill.size(), fill) == 0 && PieceAt(text, word + fill.size(), pieces, k, fills)) return true;
  }
  return false;
}

bool AppearsIn(const std::string& text, std::vector<std::string> pieces, const Fills& fills = {}) {
  // A value in front may be anything: the search starts at the first piece of text.
  while (pieces.size() > 1 && pieces[0].empty()) pieces.erase(pieces.begin());
  if (pieces.size() == 1 && pieces[0].empty()) return true;
  for (std::size_t at = text.find(pieces[0]); at != std::string::npos; at = text.find(pieces[0], at + 1))
    if (FollowsAt(text, at + pieces[0].size(), pieces, 1, fills)) return true;
  return false;
}

TEST(ManualMessages, MatchingAllowsValuesAtTheDirectives) {
  const std::string text = ManualText(
      "Die Datei *name* wurde geladen. Sie enthält *n* Zeilen.\n"
      "\\*\\*\\* user break\n| Usage: Lirk [switches] infile |");
  EXPECT_TRUE(AppearsIn(text, Pieces("Die Datei %s ")));
  EXPECT_TRUE(AppearsIn(text, Pieces("wurde geladen. Sie enth\x84lt %ld Zeilen.\n")));
  EXPECT_TRUE(AppearsIn(text, Pieces("Die Datei %s wurde geladen.")));
  EXPECT_TRUE(AppearsIn(text, Pieces("\n*** user break")));
  EXPECT_TRUE(AppearsIn(text, Pieces("\nUsage:\n%s[switches] infile")));
  EXPECT_FALSE(AppearsIn(text, Pieces("Die Datei %s wurde gespeichert.")));
  EXPECT_FALSE(AppearsIn(text, Pieces("Sie enth\x84lt %ld Zeilen")) && AppearsIn(text, Pieces("Sie enthält Zeilen")));
  EXPECT_FALSE(AppearsIn(text, Pieces("Die %s geladen.")));
  const std::string help = ManualText("-B\tZeilen werden sortiert, alle\n\tZeilen werden gel\xC3\xB6scht\n");
  const Fills fills{{"Zeilen werden sortiert"}};
  EXPECT_TRUE(AppearsIn(help, Pieces("-B%s, alle\n\tZeilen werden gel\x94scht\n"), fills));
  EXPECT_FALSE(AppearsIn(help, Pieces("-B%s, alle\n\tZeilen werden gel\x94scht\n")));
  EXPECT_FALSE(AppearsIn(help, Pieces("-B%s, keine"), fills));
}

TEST(ManualMessages, EveryMessageOfTheProgramAppears) {
  const std::string manual = lirktest::ReadBytes(std::string(LIRK_SOURCE_DIR) + "/docs/manual.md");
  ASSERT_FALSE(manual.empty()) << "docs/manual.md cannot be read from the source tree";
  const std::string text = ManualText(manual);
  const std::vector<SourceText> texts = MessageTexts();
  // The tables hold some hundred texts: finding few means they were not read.
  EXPECT_GE(texts.size(), 100u);
  Fills fills;
  for (const SourceText& source : texts) {
    const std::vector<std::string> pieces = Pieces(source.bytes);
    if (pieces.size() == 1) fills.texts.push_back(pieces[0]);
  }
  for (const SourceText& source : texts)
    EXPECT_TRUE(AppearsIn(text, Pieces(source.bytes), fills)) << source.where << " is not in the manual";
}

}  // namespace
