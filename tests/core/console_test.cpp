// The console: the code page 437 bytes of the program's own texts as UTF-8
// on a terminal and unchanged elsewhere, data unchanged everywhere, and the
// directives of a message filled with own text, data and numbers.
#include <iconv.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/console.h"
#include "support/lirk_runner.h"
#include "support/pseudo_terminal.h"

namespace {

using lirktest::Visible;

// The first UTF-8 character of text, taken off its front.
std::string TakeCharacter(std::string& text) {
  // The lead byte is taken unseen, then the bytes of the form 10xxxxxx that follow it. For "░", E2
  // 96 91, both 0x96 and 0x91 masked with 0xC0 give 0x80, so length ends at 3.
  std::size_t length = 1;
  while (length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) ++length;
  std::string character = text.substr(0, length);
  // On an empty text both substr and erase accept position 0, so a row that is too short yields ""
  // and fails the comparison instead of throwing.
  text.erase(0, length);
  return character;
}

TEST(ConsoleConversion, LowHalfStandsForItself) {
  // For byte 0 the expected string holds one NUL byte and is not empty, so a conversion that
  // returned no character would fail here.
  for (unsigned byte = 0; byte < 0x80; ++byte)
    EXPECT_EQ(Cp437AsUtf8(static_cast<unsigned char>(byte)), std::string(1, static_cast<char>(byte))) << byte;
}

// The high half of the code page as its chart shows it, one row of sixteen
// characters from 0x80 to 0xF0.
TEST(ConsoleConversion, HighHalfAsTheChartShowsIt) {
  // The source is UTF-8 while the bytes under test are code page 437. The last character, for
  // 0xFF, is a no-break space and is written as an escape because it could not be told from a
  // blank.
  const std::string rows[8] = {
      "ÇüéâäàåçêëèïîìÄÅ", "ÉæÆôöòûùÿÖÜ¢£¥₧ƒ", "áíóúñÑªº¿⌐¬½¼¡«»", "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐",
      "└┴┬├─┼╞╟╚╔╩╦╠═╬╧", "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀", "αßΓπΣσµτΦΘΩδ∞φε∩", "≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0",
  };
  for (unsigned row = 0; row < 8; ++row) {
    std::string left = rows[row];
    for (unsigned column = 0; column < 16; ++column) {
      // Row 6, column 1 gives 0x80 + 96 + 1 = 0xE1, which must convert to ß, the second character
      // of the seventh row.
      const unsigned byte = 0x80 + row * 16 + column;
      EXPECT_EQ(Visible(std::string(Cp437AsUtf8(static_cast<unsigned char>(byte)))), Visible(TakeCharacter(left)))
          << "byte " << std::hex << byte;
    }
    // Sixteen characters have been taken off by now, so anything left means the row itself was
    // typed too long.
    EXPECT_EQ(left, "") << "row " << row << " has more than sixteen characters";
  }
}

// Every byte converts as the C library's own table of the code page has it.
TEST(ConsoleConversion, AgreesWithIconvForEveryByte) {
  // iconv_open takes the target encoding first and the source second; it reports failure as -1
  // cast to iconv_t, not as null.
  iconv_t converter = iconv_open("UTF-8", "CP437");
  if (converter == reinterpret_cast<iconv_t>(-1))
    GTEST_SKIP() << "the C library has no conversion from CP437 to compare with";
  for (unsigned byte = 0; byte < 256; ++byte) {
    char in = static_cast<char>(byte);
    char out[8];
    // iconv moves both pointers and lowers both counts as it works, so they are set up afresh for
    // each byte.
    char* from = &in;
    char* to = out;
    std::size_t inLeft = 1;
    std::size_t outLeft = sizeof out;
    ASSERT_NE(iconv(converter, &from, &inLeft, &to, &outLeft), static_cast<std::size_t>(-1)) << byte;
    // What iconv wrote is the buffer size less what is left: 0x84 becomes C3 A4, leaving 6 of 8,
    // so two bytes are compared.
    EXPECT_EQ(Visible(std::string(Cp437AsUtf8(static_cast<unsigned char>(byte)))),
              Visible(std::string(out, sizeof out - outLeft)))
        << "byte " << std::hex << byte;
  }
  iconv_close(converter);
}

// One row is printed twice and has one expectation for each target. The two differ only where the
// format or an Own piece holds a byte from 0x80 up; Data and DataChar bytes are the same in both.
struct PrintCase {
  const char* name;
  const char* format;
  std::vector<ConsoleArg> args;
  std::string onTerminal;  ///< the bytes when standard output is a terminal
  std::string elsewhere;   ///< the bytes in a file or a pipe
};

// GoogleTest finds this by argument lookup and names the row in its messages instead of dumping
// the bytes of the struct.
void PrintTo(const PrintCase& row, std::ostream* os) { *os << row.name; }

// What one row prints, with standard output on a terminal or in a file, the
// console deciding which as at the start of a run.
std::string Printed(const PrintCase& row, bool terminal) {
  lirktest::PseudoTerminal screen;
  std::FILE* file = std::tmpfile();
  if ((terminal && !screen.Opened()) || file == nullptr) {
    ADD_FAILURE() << "no terminal or file to print to";
    return {};
  }
  // Text the test framework still has buffered would otherwise be written after the switch and be
  // counted as output of the row.
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  dup2(terminal ? screen.terminal() : fileno(file), STDOUT_FILENO);
  // This has to follow the dup2, since the choice between terminal and file is made from what
  // standard output is at this moment.
  StartConsole();
  const bool decided = ConsoleIsTerminal();
  PrintArgs(row.format, row.args.data(), row.args.size());
  // Flushed while the descriptor still points at the screen or file; later, held back bytes would
  // go to the test's own output.
  FlushConsole();
  dup2(saved, STDOUT_FILENO);
  close(saved);
  ResetConsole();
  // Checked only after standard output is back, so that a failure message does not end up among
  // the captured bytes.
  EXPECT_EQ(decided, terminal);
  std::string bytes;
  if (terminal) {
    screen.CloseTerminal();
    bytes = screen.ReadArrived();
  } else {
    // The duplicated descriptor shares its file offset with this stream, so after printing it
    // stands at the end and must be set back before reading.
    std::rewind(file);
    // c is an int so that a data byte 0xFF, read as 255, is not taken for EOF; the row
    // HighBytesOfOwnText has such a byte.
    for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(static_cast<char>(c));
  }
  std::fclose(file);
  return bytes;
}

class ConsolePrint : public ::testing::TestWithParam<PrintCase> {
 protected:
  void SetUp() override {
    // Skipping in SetUp keeps the test body from running; without it Printed would report a
    // failure on a system that has no pseudo-terminals.
    if (!lirktest::PseudoTerminal().Opened()) GTEST_SKIP() << "no pseudo-terminal can be opened here";
  }
};

TEST_P(ConsolePrint, OwnTextConvertedOnlyOnATerminalDataNever) {
  const PrintCase& row = GetParam();
  EXPECT_EQ(Visible(Printed(row, true)), Visible(row.onTerminal));
  EXPECT_EQ(Visible(Printed(row, false)), Visible(row.elsewhere));
}

// clang-format off
const PrintCase kPrintCases[] = {
    {"OwnText", "Die Datei enth\x84lt %ld Zeilen.\n", {Number(12)},
     "Die Datei enthält 12 Zeilen.\n", "Die Datei enth\x84lt 12 Zeilen.\n"},
    {"AsciiAndControlBytes", "\t\r\n\x01\x7F ~", {}, "\t\r\n\x01\x7F ~", "\t\r\n\x01\x7F ~"},
    {"FileNamesAreData", "Die Datei %s existiert bereits.\nM\x94" "chten Sie", {Data("b\x84r und bär.txt")},
     "Die Datei b\x84r und bär.txt existiert bereits.\nMöchten Sie",
     "Die Datei b\x84r und bär.txt existiert bereits.\nM\x94" "chten Sie"},
    {"PiecesPassedInAreOwnText", "konnte nicht %s", {Own("gel\x94scht werden.\n")},
     "konnte nicht gelöscht werden.\n", "konnte nicht gel\x94scht werden.\n"},
    {"OwnAndDataSideBySide", "angeben (Enter -> %s%s): ", {Data("\x94l.txt"), Own(".l\x81rk")},
     "angeben (Enter -> \x94l.txt.lürk): ", "angeben (Enter -> \x94l.txt.l\x81rk): "},
    {"CharactersAreData", "Das Zeichen %c wurde durch %c ersetzt.\n", {DataChar('\x84'), DataChar('\xE1')},
     "Das Zeichen \x84 wurde durch \xE1 ersetzt.\n", "Das Zeichen \x84 wurde durch \xE1 ersetzt.\n"},
    {"NumberWithWidthAndPercentSign", "%3d%%\r", {Number(7)}, "  7%\r", "  7%\r"},
    {"WideNumber", "%3d%%\r", {Number(100)}, "100%\r", "100%\r"},
    {"NegativeNumber", "Zeile %ld ist ", {Number(-2147483648L)}, "Zeile -2147483648 ist ", "Zeile -2147483648 ist "},
    {"ThreeFragments", "-q[...]\talle nicht%s%s%s geschrieben\n",
     {Own(" das Suchmuster enthaltenden Zeilen werden "), Own("nach\n\t<outfile>"), Own(".ohne")},
     "-q[...]\talle nicht das Suchmuster enthaltenden Zeilen werden nach\n\t<outfile>.ohne geschrieben\n",
     "-q[...]\talle nicht das Suchmuster enthaltenden Zeilen werden nach\n\t<outfile>.ohne geschrieben\n"},
    {"DirectiveWithoutArgumentWritesNothing", "a%sb%", {}, "ab", "ab"},
    {"HighBytesOfOwnText", "\x80\x9A\xAE\xB0\xDB\xE1\xFE\xFF", {}, "ÇÜ«░█ß■\u00A0", "\x80\x9A\xAE\xB0\xDB\xE1\xFE\xFF"},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Table, ConsolePrint, ::testing::ValuesIn(kPrintCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConsolePrintData, BytesStayAsTheyAreOnATerminal) {
  lirktest::PseudoTerminal screen;
  if (!screen.Opened()) GTEST_SKIP() << "no pseudo-terminal can be opened here";
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  dup2(screen.terminal(), STDOUT_FILENO);
  StartConsole();
  // The line mixes a code page byte, a UTF-8 pair and 0xFF, so a conversion of either kind would
  // show. The bare line feed is expected back without a carriage return.
  const std::string line = "B\x84r b\xC3\xA4r \xFF\n";
  PrintData(line.data(), line.size());
  // The bar is the only own text here; the two high bytes come in through directives and must
  // arrive as 8E and 99.
  Print("%s|%c", Data("\x8E"), DataChar('\x99'));
  FlushConsole();
  dup2(saved, STDOUT_FILENO);
  close(saved);
  ResetConsole();
  screen.CloseTerminal();
  EXPECT_EQ(Visible(screen.ReadArrived()), Visible(line + "\x8E|\x99"));
}

}  // namespace
