#include "core/console.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/interrupt.h"

namespace {

// The characters of code page 437 from 0x80 on, as Unicode code points.
constexpr std::uint16_t HighHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Every character of the code page takes at most three bytes in UTF-8.
struct Utf8Char {
  char bytes[3];
  unsigned char length;
};

constexpr Utf8Char Encode(std::uint16_t point) {
  if (point < 0x80) return {{static_cast<char>(point), 0, 0}, 1};
  if (point < 0x800) return {{static_cast<char>(0xC0 | (point >> 6)), static_cast<char>(0x80 | (point & 0x3F)), 0}, 2};
  return {{static_cast<char>(0xE0 | (point >> 12)), static_cast<char>(0x80 | ((point >> 6) & 0x3F)),
           static_cast<char>(0x80 | (point & 0x3F))},
          3};
}

constexpr std::array<Utf8Char, 256> MakeUtf8Table() {
  std::array<Utf8Char, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte)
    table[byte] = Encode(byte < 0x80 ? static_cast<std::uint16_t>(byte) : HighHalf[byte - 0x80]);
  return table;
}

constexpr std::array<Utf8Char, 256> Utf8Table = MakeUtf8Table();

constexpr char MsgConsoleFailed[] = "Die Ausgabe auf die Konsole ist fehlgeschlagen.\n";

// Set by StartConsole: own texts go out as UTF-8.
bool OnTerminal = false;
// Chosen by --console= or LIRK_CONSOLE: how own texts go out.
ConsoleCode ChosenCode = ConsoleCode::ByConsole;

// Whether own texts on the console stream go out as UTF-8.
bool AsUtf8(std::FILE* stream) {
  if (ChosenCode != ConsoleCode::ByConsole) return ChosenCode == ConsoleCode::Utf8;
  return isatty(fileno(stream)) == 1;
}
// Where the console goes: standard output, or standard error while the data
// of the run goes to standard output.
std::FILE* ConsoleStream = stdout;
// Standard error is buffered as standard output is while it is the console:
// by line on a terminal, in large writes otherwise.
constexpr std::size_t ErrorsBufferSize = 1 << 16;
char ErrorsBuffer[ErrorsBufferSize];

void BufferErrors(bool buffered) {
  std::fflush(stderr);
  if (buffered) {
    std::setvbuf(stderr, ErrorsBuffer, isatty(STDERR_FILENO) == 1 ? _IOLBF : _IOFBF, sizeof ErrorsBuffer);
  } else {
    std::setvbuf(stderr, nullptr, _IONBF, 0);
  }
}
// Set once the console failure was reported.
bool FailureReported = false;

// Room for the longest number a directive can ask for, its width included.
constexpr std::size_t NumberRoom = 48;
constexpr int MaxWidth = 24;

void PrintOwnBytes(const char* text, std::size_t count) {
  if (!OnTerminal) {
    std::fwrite(text, 1, count, ConsoleStream);
    return;
  }
  const char* end = text + count;
  while (text < end) {
    // Runs below 0x80 are the same in both, and go out whole.
    const char* run = text;
    while (run < end && static_cast<unsigned char>(*run) < 0x80) ++run;
    if (run > text) std::fwrite(text, 1, static_cast<std::size_t>(run - text), ConsoleStream);
    if (run == end) return;
    const Utf8Char& to = Utf8Table[static_cast<unsigned char>(*run)];
    std::fwrite(to.bytes, 1, to.length, ConsoleStream);
    text = run + 1;
  }
}

void PrintArg(const ConsoleArg& arg, int width) {
  switch (arg.kind) {
    case ConsoleArg::OwnText:
      PrintOwnBytes(arg.text, std::strlen(arg.text));
      break;
    case ConsoleArg::DataText:
      PrintData(arg.text, std::strlen(arg.text));
      break;
    case ConsoleArg::DataChar:
      std::fputc(static_cast<int>(arg.value), ConsoleStream);
      break;
    case ConsoleArg::Number: {
      char digits[NumberRoom];
      const int length = std::snprintf(digits, sizeof digits, "%*ld", width, arg.value);
      if (length > 0) PrintData(digits, static_cast<std::size_t>(length));
      break;
    }
  }
}

// Whether own texts go out as UTF-8 on the console as it stands.
void NoteTerminal() { OnTerminal = AsUtf8(ConsoleStream); }

}  // namespace

void SetConsoleCode(ConsoleCode code) {
  ChosenCode = code;
  NoteTerminal();
}

void StartConsole() {
  ResetConsole();
  NoteTerminal();
}

void ResetConsole() {
  ChosenCode = ConsoleCode::ByConsole;
  if (ConsoleStream == stderr) BufferErrors(false);
  ConsoleStream = stdout;
  ConsoleFd = STDOUT_FILENO;
  OnTerminal = false;
  FailureReported = false;
  std::clearerr(stdout);
}

void SendConsoleToErrors(bool errors) {
  std::FILE* wanted = errors ? stderr : stdout;
  if (wanted == ConsoleStream) return;
  std::fflush(ConsoleStream);
  BufferErrors(errors);
  ConsoleStream = wanted;
  ConsoleFd = fileno(wanted);
  NoteTerminal();
}

bool ConsoleOnErrors() { return ConsoleStream == stderr; }

bool ConsoleIsTerminal() { return OnTerminal; }

void PrintArgs(const char* format, const ConsoleArg* args, std::size_t count) {
  std::size_t next = 0;
  const char* text = format;
  for (;;) {
    const char* percent = std::strchr(text, '%');
    if (percent == nullptr) {
      PrintOwnBytes(text, std::strlen(text));
      return;
    }
    PrintOwnBytes(text, static_cast<std::size_t>(percent - text));
    const char* at = percent + 1;
    if (*at == '%') {
      PrintOwnBytes(at, 1);
      text = at + 1;
      continue;
    }
    int width = 0;
    for (; *at >= '0' && *at <= '9'; ++at) width = std::min(width * 10 + (*at - '0'), MaxWidth);
    while (*at == 'l') ++at;
    // A directive without its argument writes nothing.
    if (*at == '\0') return;
    if (next < count) PrintArg(args[next++], width);
    text = at + 1;
  }
}

void PrintData(const char* bytes, std::size_t count) { std::fwrite(bytes, 1, count, ConsoleStream); }

void FlushConsole() { std::fflush(ConsoleStream); }

bool ConsoleFailed() { return std::fflush(ConsoleStream) != 0 || std::ferror(ConsoleStream) != 0; }

void PrintReportArgs(const char* format, const ConsoleArg* args, std::size_t count) {
  PrintArgs(format, args, count);
  if (ConsoleStream == stderr || !ConsoleFailed()) return;
  // The copy takes the form that standard error itself asks for.
  const bool onTerminal = OnTerminal;
  OnTerminal = AsUtf8(stderr);
  ConsoleStream = stderr;
  PrintArgs(format, args, count);
  std::fflush(stderr);
  ConsoleStream = stdout;
  OnTerminal = onTerminal;
}

void ReportConsoleFailure() {
  if (FailureReported) return;
  FailureReported = true;
  std::fputs(MsgConsoleFailed, stderr);
  std::fflush(stderr);
}

std::string_view Cp437AsUtf8(unsigned char byte) {
  const Utf8Char& to = Utf8Table[byte];
  return {to.bytes, to.length};
}
