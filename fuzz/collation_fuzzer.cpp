// Fuzzes the reader of the collation table and the sort copies made through
// it: the case is the table file; fixed lines and the case's own lines are
// rewritten and checked against the table, byte by byte.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/line_store.h"
#include "core/program_folder.h"
#include "fuzz_support.h"
#include "sort/collation.h"

namespace {

using lirkfuzz::Check;
using lirkfuzz::Visible;

// A table line is read in pieces of at most this many bytes.
constexpr std::size_t PieceLength = 8191;

struct Entry {
  std::string bytes;
};

// The table as the file's syntax defines it, read independently: single
// bytes, and whole UTF-8 characters with their replacements.
struct Model {
  std::vector<Entry> bytes = std::vector<Entry>(256);
  std::map<std::string, std::string> characters;
};

// The length of the UTF-8 character at line[i]: a lead byte C2 to F4, then
// continuation bytes 80 to BF, neither overlong nor a surrogate; 0 for none.
std::size_t CharacterLength(std::string_view line, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(line[i + k]); };
  const unsigned lead = byte(0);
  std::size_t length = 0;
  unsigned low = 0x80;
  unsigned high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  if (i + length > line.size() || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(k) < 0x80 || byte(k) > 0xBF) return 0;
  }
  return length;
}

// One line: blanks, the byte or character to define, blanks, then up to
// three bytes ended by a blank, CR, LF or NUL. A piece of blanks alone
// defines nothing; a character defined by no bytes has no entry.
void ParseModelLine(std::string_view line, Model& table) {
  std::size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  if (i == line.size()) return;
  const std::size_t characterLength = CharacterLength(line, i);
  const std::string defined(line.substr(i, characterLength > 0 ? characterLength : 1));
  i += defined.size();
  while (i < line.size() && line[i] == ' ') ++i;
  std::string replacement;
  while (i < line.size() && replacement.size() < 3) {
    const char c = line[i++];
    if (c == ' ' || c == '\r' || c == '\n' || c == '\0') break;
    replacement += c;
  }
  if (characterLength == 0) {
    table.bytes[static_cast<unsigned char>(defined[0])].bytes = replacement;
  } else if (replacement.empty()) {
    table.characters.erase(defined);
  } else {
    table.characters[defined] = replacement;
  }
}

Model ModelTable(std::string_view file) {
  Model table;
  std::size_t start = 0;
  while (start < file.size()) {
    std::size_t end = start;
    while (end < file.size() && end - start < PieceLength) {
      if (file[end++] == '\n') break;
    }
    ParseModelLine(file.substr(start, end - start), table);
    start = end;
  }
  return table;
}

void CheckTable(const Collation& loadedTable, const Model& table) {
  const std::vector<Entry>& model = table.bytes;
  bool inUse = !table.characters.empty();
  for (unsigned b = 0; b < 256; ++b) {
    const CollationEntry& entry = loadedTable.Entry(static_cast<unsigned char>(b));
    const std::string loaded(reinterpret_cast<const char*>(entry.bytes), entry.count <= 3 ? entry.count : 0);
    Check(entry.count <= 3, "an entry holds more than three bytes", [&] { return std::to_string(b); });
    Check(entry.bytes[entry.count] == 0, "an entry is not NUL-terminated", [&] { return std::to_string(b); });
    Check(loaded == model[b].bytes, "an entry differs from the file's syntax", [&] {
      return std::string("byte " + std::to_string(b) + ": loaded " + Visible(loaded) + ", expected " +
                         Visible(model[b].bytes));
    });
    Check(std::strlen(reinterpret_cast<const char*>(entry.bytes)) == entry.count, "an entry holds a NUL byte",
          [&] { return std::to_string(b); });
    inUse |= entry.count > 0;
  }
  Check(loadedTable.InUse() == inUse, "the table's in-use mark is wrong");
}

// Rewrites text as the loader would: the text lies in a buffer with exactly
// TextSlack readable bytes of other data behind its NUL, the copy in room of
// exactly SortCopyRoom bytes, so a read or write past either is caught.
void CheckRewrite(const Collation& loadedTable, std::string_view text, const Model& table, unsigned char filler) {
  const std::size_t length = text.size();
  auto* stored = static_cast<char*>(std::malloc(length + 1 + TextSlack));
  std::memcpy(stored, text.data(), length);
  stored[length] = '\0';
  // The bytes behind a stored text are the next lines: anything but a NUL.
  std::memset(stored + length + 1, filler != 0 ? filler : 0x84, TextSlack);
  const std::size_t roomSize = SortCopyRoom(length);
  auto* room = static_cast<char*>(std::malloc(roomSize));
  std::memset(room, '#', roomSize);
  // A defined character wins over an entry of its lead byte.
  std::string expected;
  bool anyEntry = false;
  for (std::size_t i = 0; i < length;) {
    const std::size_t characterLength = CharacterLength(text, i);
    const auto character = characterLength > 0 ? table.characters.find(std::string(text.substr(i, characterLength)))
                                               : table.characters.end();
    if (character != table.characters.end()) {
      expected += character->second;
      anyEntry = true;
      i += characterLength;
      continue;
    }
    const Entry& entry = table.bytes[static_cast<unsigned char>(text[i++])];
    if (entry.bytes.empty()) {
      expected += text[i - 1];
    } else {
      expected += entry.bytes;
      anyEntry = true;
    }
  }
  bool expands = !anyEntry;
  const std::size_t used = loadedTable.Rewrite(stored, length, room, &expands);
  Check(used == expected.size(), "the copy's length differs from the table's prediction",
        [&] { return Visible(text) + ": " + std::to_string(used) + " instead of " + std::to_string(expected.size()); });
  Check(used < roomSize, "the copy does not leave room for its NUL");
  Check(room[used] == '\0', "the copy is not NUL-terminated", [&] { return Visible(text); });
  Check(std::string_view(room, used) == expected, "the copy differs from the table", [&] {
    return Visible(text) + " -> " + Visible(std::string_view(room, used)) + ", expected " + Visible(expected);
  });
  Check(expands == anyEntry, "the copy misreports whether a byte had an entry", [&] { return Visible(text); });
  Check(std::memcmp(stored, text.data(), length) == 0 && stored[length] == '\0', "the rewrite changed the text");
  std::free(room);
  std::free(stored);
}

std::string AllBytes() {
  std::string bytes;
  for (int b = 1; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  lirkfuzz::KeepArtifactsInStartFolder(argc, argv);
  lirkfuzz::SilenceConsole();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string folder = lirkfuzz::PrivateFolder();
  static const std::string program = folder + "/lirk";
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  lirkfuzz::WriteFile(folder + "/" + CollationFileName, file);
  Collation loaded;
  loaded.Read(OpenCollationTable(program.c_str()));
  const Model model = ModelTable(file);
  CheckTable(loaded, model);

  const std::string run16(16, 'r');
  static const std::string fixedLines[] = {
      "",
      "B\x84r",
      "\x84\x94\x81\xE1",
      run16 + "\x84" + run16,
      std::string(15, 'r') + "\x84" + run16 + "\x84",
      "start" + run16 + "t",
      AllBytes(),
      AllBytes() + AllBytes(),
      "B\xC3\xA4r \xC3\x84pfel Stra\xC3\x9F"
      "e",
      "\xE2\x82\xAC \xF0\x9F\x98\x80 \xC3",
      run16 + "\xC3\xA4" + std::string(14, 'r') + "\xC3\xB6\xC3",
  };
  const unsigned char filler = size > 0 ? data[0] : 0;
  for (const std::string& line : fixedLines) CheckRewrite(loaded, line, model, filler);
  // The case's own lines, as the loader stores them: up to the first NUL.
  std::size_t start = 0;
  while (start <= size) {
    std::size_t end = file.find('\n', start);
    if (end == std::string_view::npos) end = size;
    std::string_view line = file.substr(start, end - start);
    line = line.substr(0, line.find('\0'));
    CheckRewrite(loaded, line, model, filler);
    start = end + 1;
  }
  CheckRewrite(loaded, file.substr(0, file.find('\0')), model, filler);
  return 0;
}
