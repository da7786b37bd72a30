// Collation entries for whole UTF-8 characters: the table syntax, the
// rewrite that matches characters, and German order with the shipped
// tables for UTF-8, code page 437 and ISO 8859-1 files.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/line_store.h"
#include "core/program_folder.h"
#include "sort/collation.h"
#include "support/lirk_runner.h"
#include "support/test_settings.h"

namespace {

struct SyntaxCase {
  const char* name;
  std::string table;
  std::string text;
  std::string copy;
  bool expands;
  bool inUse = true;  ///< false: every entry of the table was emptied
};

void PrintTo(const SyntaxCase& row, std::ostream* os) { *os << row.name; }

class Utf8Table : public ::testing::TestWithParam<SyntaxCase> {
 protected:
  lirktest::TestRunData run;  ///< the store the copies are reserved in
  Collation table_;
};

// Where a line does not start with a valid character, its first byte alone is defined and the
// replacement begins right behind it. "\xC0\x80 y" thus maps \xC0 to \x80, and the text "\xC0\x80"
// becomes "\x80\x80"; the y behind the blank is ignored. With entries for both \xC3 and
// "\xC3\xA4", the text "\xC3\xA4\xC3x" gives "ae" for the character, "L" for the lone lead byte
// and the unchanged x.
TEST_P(Utf8Table, CopyOfTheText) {
  const SyntaxCase& row = GetParam();
  lirktest::TempDir dir;
  dir.Write("lirk.chr", row.table);
  table_.Read(OpenCollationTable(dir.At("prog").c_str()));
  char* room = ReserveBytes(run.store, SortCopyRoom(row.text.size()));
  ASSERT_NE(room, nullptr);
  bool expands = !row.expands;
  // Stored texts have readable slack behind their end; so has this one.
  const std::string stored = row.text + std::string(TextSlack + 1, '\0');
  // The slack may be read but is no part of the text: in LeadAtTheEndOfTheText the length ends
  // behind \xC3, so no character can be matched there and the byte is copied as it is.
  const std::size_t length = table_.Rewrite(stored.data(), row.text.size(), room, &expands);
  // Built from the returned length, so a wrong length shows even where the bytes up to the first
  // zero agree. The zero itself is checked separately.
  EXPECT_EQ(lirktest::Visible(std::string(room, length)), lirktest::Visible(row.copy));
  EXPECT_EQ(room[length], '\0');
  EXPECT_EQ(expands, row.expands);
  // Besides emptied entries, a table holding just "\xC3" must leave the table out of use: the byte
  // has no replacement behind it.
  EXPECT_EQ(table_.InUse(), row.inUse);
}

// Twenty bytes are more than one sixteen-byte piece, so the first character behind a run starts at
// offset 20 and the second at 42. The string must stay above kSyntaxCases, which is initialized
// from it in order of definition.
const std::string kLong(20, 'r');

// clang-format off
const SyntaxCase kSyntaxCases[] = {
    {"TwoByteCharacter", "\xC3\xA4 ae\n", "B\xC3\xA4r", "Baer", true},
    {"ThreeByteCharacter", "\xE2\x82\xAC EUR\n", "5\xE2\x82\xAC", "5EUR", true},
    {"FourByteCharacter", "\xF0\x9F\x98\x80 :)\n", "a\xF0\x9F\x98\x80" "b", "a:)b", true},
    {"CharactersBehindLongRuns", "\xC3\xA4 ae\n\xE2\x82\xAC E\n", kLong + "\xC3\xA4" + kLong + "\xE2\x82\xAC",
     kLong + "ae" + kLong + "E", true},
    {"ReplacementOfThreeBytesAtMost", "\xC3\xA4 aeiou\n", "\xC3\xA4", "aei", true},
    {"NoSeparator", "\xC3\xA4" "ae\n", "\xC3\xA4", "ae", true},
    {"OtherCharacterOfTheSameLead", "\xC3\xA4 ae\n", "\xC3\xA9", "\xC3\xA9", false},
    {"LeadAtTheEndOfTheText", "\xC3\xA4 ae\n", "B\xC3", "B\xC3", false},
    {"LaterLineReplaces", "\xC3\xA4 ae\n\xC3\xA4 a\n", "B\xC3\xA4r", "Bar", true},
    {"EmptiedEntry", "\xC3\xA4 ae\n\xC3\xA4\n", "B\xC3\xA4r", "B\xC3\xA4r", false, false},
    {"EmptiedLongEntry", "\xE2\x82\xAC EUR\n\xE2\x82\xAC\n", "\xE2\x82\xAC", "\xE2\x82\xAC", false, false},
    // A byte that does not start a valid character is defined as a byte.
    {"LoneContinuationByte", "\x80 x\n", "a\x80", "ax", true},
    {"TruncatedLead", "\xC3 x\n", "\xC3\xA4", "x\xA4", true},
    {"TruncatedAtTheEndOfTheLine", "\xC3", "\xC3\xA4", "\xC3\xA4", false, false},
    {"OverlongTwoBytes", "\xC0\x80 y\n", "\xC0\x80", "\x80\x80", true},
    {"OverlongThreeBytes", "\xE0\x80\x80 y\n", "\xE0", "\x80\x80", true},
    {"Surrogate", "\xED\xA0\x80 y\n", "\xED", "\xA0\x80", true},
    {"BeyondTheLastCharacter", "\xF4\x90\x80\x80 y\n", "\xF4", "\x90\x80\x80", true},
    // The character wins where an entry of its lead byte starts too.
    {"CharacterAndLeadByte", "\xC3 L\n\xC3\xA4 ae\n", "\xC3\xA4\xC3x", "aeLx", true},
    {"EmptiedCharacterLeavesTheLeadByte", "\xC3 L\n\xC3\xA4 ae\n\xC3\xA4\n", "\xC3\xA4", "L\xA4", true},
    // Tables of single-byte encodings read as before.
    {"CodePage437", "\x84 ae\n\x8E Ae\n\xE1 ss\n", "\x8E\x84\xE1", "Aeaess", true},
    {"Latin1", "\xE4 ae\n\xC4 Ae\n\xDF ss\n", "\xC4\xE4\xDF", "Aeaess", true},
    {"Latin1WithoutSeparator", "\xC4" "Ae\n", "\xC4", "Ae", true},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, Utf8Table, ::testing::ValuesIn(kSyntaxCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The rows sit on both sides of the limits of UTF-8: "\xC2\x80" is the smallest character of two
// bytes and "\xC1\xBF" an overlong form, "\xED\x9F\xBF" is the last one before the surrogates, and
// "\xF4\x8F\xBF\xBF" is the last of all. A length of 0 means that no character of two or more
// bytes starts here, so an ASCII byte gives 0 as well.
TEST(Utf8Character, Lengths) {
  struct Row {
    std::string bytes;
    std::size_t length;
  };
  // clang-format off
  const Row rows[] = {
      {"a", 0}, {"\x80\x80", 0}, {"\xC1\xBF", 0}, {"\xC2\x80", 2}, {"\xDF\xBF", 2}, {"\xC3", 0}, {"\xC3 ", 0},
      {"\xE0\x9F\x80", 0}, {"\xE0\xA0\x80", 3}, {"\xED\x9F\xBF", 3}, {"\xED\xA0\x80", 0}, {"\xEF\xBF\xBF", 3},
      {"\xE2\x82", 0}, {"\xF0\x8F\x80\x80", 0}, {"\xF0\x90\x80\x80", 4}, {"\xF4\x8F\xBF\xBF", 4},
      {"\xF4\x90\x80\x80", 0}, {"\xF5\x80\x80\x80", 0}, {"\xF0\x90\x80\x41", 0},
  };
  // clang-format on
  for (const Row& row : rows) {
    // The size limits what may be looked at: "\xE2\x82" has the lead of a three-byte character but
    // ends after two bytes and gives 0.
    EXPECT_EQ(Utf8CharacterLength(reinterpret_cast<const unsigned char*>(row.bytes.data()), row.bytes.size()),
              row.length)
        << lirktest::Visible(row.bytes);
  }
}

// The word list in UTF-8, and the same in the single-byte encodings.
// clang-format off
const char* const kWords[] = {"Äpfel", "Apfel", "Ärger", "Bär", "Bad", "Bahn",
                              "Öl", "Oel", "Straße", "Strasse", "Zebra", "anton"};
// clang-format on

// UTF-8 text in code page 437 or ISO 8859-1, for the letters of the lists.
std::string Encode(const std::string& utf8, const std::string& encoding) {
  if (encoding == "utf8") return utf8;
  // The three lists run in parallel: position i names the same letter in each. "é" at position 8
  // is \x82 in code page 437 and \xE9 in ISO 8859-1. A letter added here needs its byte at the
  // same position in both strings.
  const char* letters[] = {"ä", "ö", "ü", "ß", "Ä", "Ö", "Ü", "É", "é", "è",
                           "ê", "Å", "å", "Ç", "ç", "ñ", "á", "Æ", "ô", "ú"};
  const char* cp437 = "\x84\x94\x81\xE1\x8E\x99\x9A\x90\x82\x8A\x88\x8F\x86\x80\x87\xA4\xA0\x92\x93\xA3";
  const char* latin1 = "\xE4\xF6\xFC\xDF\xC4\xD6\xDC\xC9\xE9\xE8\xEA\xC5\xE5\xC7\xE7\xF1\xE1\xC6\xF4\xFA";
  std::string text = utf8;
  for (std::size_t i = 0; i < sizeof letters / sizeof letters[0]; ++i) {
    // Any encoding name other than utf8 and cp437 is taken as ISO 8859-1.
    const std::string byte(1, (encoding == "cp437" ? cp437 : latin1)[i]);
    // Replaces one occurrence per pass until none is left. This ends because each letter of the
    // list starts with \xC3 in UTF-8 and none of the bytes put in is \xC3, so a replacement cannot
    // form a new match.
    for (std::size_t at; (at = text.find(letters[i])) != std::string::npos;)
      text.replace(at, std::strlen(letters[i]), byte);
  }
  return text;
}

std::string Lines(const std::vector<std::string>& words, const std::string& encoding) {
  std::string text;
  for (const std::string& word : words) text += Encode(word, encoding) + "\n";
  return text;
}

std::string ShippedTable(const std::string& name) {
  // LIRK_SOURCE_DIR has to be a string defined by the build. Binary mode keeps the line ends as
  // they are in the file. A file that cannot be opened gives an empty string.
  std::ifstream in(std::string(LIRK_SOURCE_DIR) + "/tables/" + name, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

struct OrderCase {
  const char* name;
  const char* variant;  ///< din1 or din2
  // Switches placed between -v and the file names. The filter and the test for repeats work on the
  // texts, not on the copies: -pa drops "Bär" although it sorts as "Baer", and -E keeps both
  // "Straße" and "Strasse".
  std::vector<std::string> args;
  std::vector<std::string> order;
};

void PrintTo(const OrderCase& row, std::ostream* os) { *os << row.name; }

class GermanOrder : public ::testing::TestWithParam<std::tuple<OrderCase, const char*>> {};

// Sorts words, written in the encoding, with the shipped table of the
// row's variant for that encoding, and compares with the row's order.
void ExpectShippedOrder(const OrderCase& row, const std::string& encoding, const std::vector<std::string>& words) {
  const std::string table = ShippedTable(std::string("de-") + row.variant + "-" + encoding + ".chr");
  // A failed ASSERT returns from this helper alone, which must therefore return void; an empty
  // table would otherwise run as plain byte order and fail less clearly.
  ASSERT_FALSE(table.empty()) << "tables/de-" << row.variant << "-" << encoding << ".chr is missing";
  lirktest::TempDir dir;
  dir.Write("in.txt", Lines(words, encoding));
  lirktest::RunOptions options;
  options.collation = table;
  std::vector<std::string> args{"-v"};
  args.insert(args.end(), row.args.begin(), row.args.end());
  args.push_back("in.txt");
  args.push_back("out.txt");
  const lirktest::RunResult result = lirktest::RunBinary(dir, args, "", options);
  EXPECT_EQ(result.status, 0) << result.console;
  EXPECT_EQ(lirktest::Visible(dir.Read("out.txt")), lirktest::Visible(Lines(row.order, encoding)));
}

// Every encoding with its own table gives the same order.
TEST_P(GermanOrder, ShippedTable) {
  // The variants differ in the umlauts. Under din2 "Bär" sorts as "Baer", between "Bad" and
  // "Bahn"; under din1 it sorts as "Bar", behind "Bahn". Equal keys keep the order of kWords, so
  // "Straße" stands before "Strasse", and -d turns that round too. From column three, din2 sees
  // "Öl" as "Oel" with the key "l", while din1 sees "Ol", whose key is empty and comes first.
  ExpectShippedOrder(std::get<0>(GetParam()), std::get<1>(GetParam()),
                     std::vector<std::string>(std::begin(kWords), std::end(kWords)));
}

// clang-format off
const OrderCase kOrders[] = {
    {"NamesAscending", "din2", {},
     {"Äpfel", "Ärger", "Apfel", "Bad", "Bär", "Bahn", "Öl", "Oel", "Straße", "Strasse", "Zebra", "anton"}},
    {"NamesIgnoringCase", "din2", {"-g"},
     {"Äpfel", "Ärger", "anton", "Apfel", "Bad", "Bär", "Bahn", "Öl", "Oel", "Straße", "Strasse", "Zebra"}},
    {"NamesDescending", "din2", {"-d"},
     {"anton", "Zebra", "Strasse", "Straße", "Oel", "Öl", "Bahn", "Bär", "Bad", "Apfel", "Ärger", "Äpfel"}},
    {"NamesWithoutRepeats", "din2", {"-E"},
     {"Äpfel", "Ärger", "Apfel", "Bad", "Bär", "Bahn", "Öl", "Oel", "Straße", "Strasse", "Zebra", "anton"}},
    {"NamesFromColumnThree", "din2", {"-c3,0"},
     {"Zebra", "Bad", "Bär", "Apfel", "Bahn", "Oel", "Öl", "Äpfel", "Straße", "Strasse", "Ärger", "anton"}},
    {"NamesWithPattern", "din2", {"-pa"}, {"Bad", "Bahn", "Straße", "Strasse", "Zebra", "anton"}},
    {"DictionaryAscending", "din1", {},
     {"Äpfel", "Apfel", "Ärger", "Bad", "Bahn", "Bär", "Oel", "Öl", "Straße", "Strasse", "Zebra", "anton"}},
    {"DictionaryIgnoringCase", "din1", {"-g"},
     {"anton", "Äpfel", "Apfel", "Ärger", "Bad", "Bahn", "Bär", "Oel", "Öl", "Straße", "Strasse", "Zebra"}},
    {"DictionaryDescending", "din1", {"-d"},
     {"anton", "Zebra", "Strasse", "Straße", "Öl", "Oel", "Bär", "Bahn", "Bad", "Ärger", "Apfel", "Äpfel"}},
    {"DictionaryFromColumnThree", "din1", {"-c3,0"},
     {"Öl", "Zebra", "Bad", "Apfel", "Äpfel", "Ärger", "Bahn", "Oel", "Bär", "Straße", "Strasse", "anton"}},
    {"DictionaryWithPattern", "din1", {"-pa"}, {"Bad", "Bahn", "Straße", "Strasse", "Zebra", "anton"}},
};
// clang-format on

// European names, in letters that code page 437 has too: each accented
// letter counts as its base letter, so Éclair sorts among the E.
// clang-format off
const char* const kNames[] = {"Zorn", "Éclair", "Ångström", "Çelik", "Núñez", "Müller", "Mueller", "Æsop",
                              "Lefèvre", "Lefebvre", "Hôtel", "Ibáñez", "Ibanez", "Eck", "Ångel", "Angel"};
// clang-format on

class EuropeanOrder : public ::testing::TestWithParam<std::tuple<OrderCase, const char*>> {};

TEST_P(EuropeanOrder, ShippedTable) {
  // Changing the order of kNames can change the expected result: "Ångel" and "Angel" have equal
  // keys, and the one read first stays first. The two variants differ here in one pair: "Müller"
  // equals "Mueller" under din2 but sorts as "Muller", behind it, under din1.
  ExpectShippedOrder(std::get<0>(GetParam()), std::get<1>(GetParam()),
                     std::vector<std::string>(std::begin(kNames), std::end(kNames)));
}

// clang-format off
const OrderCase kEuropeanOrders[] = {
    {"NamesAscending", "din2", {},
     {"Æsop", "Ångel", "Angel", "Ångström", "Çelik", "Eck", "Éclair", "Hôtel", "Ibáñez", "Ibanez", "Lefebvre",
      "Lefèvre", "Müller", "Mueller", "Núñez", "Zorn"}},
    {"DictionaryAscending", "din1", {},
     {"Æsop", "Ångel", "Angel", "Ångström", "Çelik", "Eck", "Éclair", "Hôtel", "Ibáñez", "Ibanez", "Lefebvre",
      "Lefèvre", "Mueller", "Müller", "Núñez", "Zorn"}},
    // Equal keys keep their first appearance's order; -E leaves each text once.
    {"NamesWithoutRepeats", "din2", {"-E"},
     {"Æsop", "Ångel", "Angel", "Ångström", "Çelik", "Eck", "Éclair", "Hôtel", "Ibáñez", "Ibanez", "Lefebvre",
      "Lefèvre", "Müller", "Mueller", "Núñez", "Zorn"}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Shipped, EuropeanOrder,
                         ::testing::Combine(::testing::ValuesIn(kEuropeanOrders),
                                            ::testing::Values("utf8", "cp437", "latin1")),
                         [](const auto& info) {
                           // Joins row and encoding, as in NamesAscending_cp437. googletest allows
                           // just letters, digits and underscores in such names, so a hyphen in an
                           // encoding name would not do.
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param);
                         });

// Letters only UTF-8 and its table have: Latin Extended-A and the capital sharp s.
TEST(EuropeanOrder, LettersBeyondLatin1) {
  const std::string table = ShippedTable("de-din2-utf8.chr");
  lirktest::TempDir dir;
  // The literal is broken before each d that follows an escape, since d would be read as one more
  // hexadecimal digit.
  dir.Write("in.txt",
            "\xC5\xBDivkovi\xC4\x87\nZorn\nDvo\xC5\x99\xC3\xA1k\nDvorak\n\xC5\x81\xC3\xB3"
            "d\xC5\xBA\n"
            "Lodz\nGRO\xE1\xBA\x9E\nGROSS\nGROS\nS\xC3\xB8rensen\nSorensen\n\xC5\x92uvre\nOeuvre\n");
  lirktest::RunOptions options;
  options.collation = table;
  const lirktest::RunResult result = lirktest::RunBinary(dir, {"-v", "in.txt", "out.txt"}, "", options);
  EXPECT_EQ(result.status, 0) << result.console;
  // "GROẞ" sorts as "GROSS": it follows "GROS" although it was read before it, and stands ahead of
  // "GROSS" because equal keys keep the input order. "Dvořák" and "Dvorak" are such a pair too.
  EXPECT_EQ(lirktest::Visible(dir.Read("out.txt")),
            lirktest::Visible("Dvo\xC5\x99\xC3\xA1k\nDvorak\nGROS\nGRO\xE1\xBA\x9E\nGROSS\n\xC5\x81\xC3\xB3"
                              "d\xC5\xBA\nLodz\n\xC5\x92uvre\nOeuvre\nS\xC3\xB8rensen\nSorensen\n"
                              "\xC5\xBDivkovi\xC4\x87\nZorn\n"));
}

INSTANTIATE_TEST_SUITE_P(Shipped, GermanOrder,
                         ::testing::Combine(::testing::ValuesIn(kOrders), ::testing::Values("utf8", "cp437", "latin1")),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param);
                         });

}  // namespace
