// Owns everything the program writes to the console, standard output or, while
// the data goes there, standard error: its own texts, held in code page 437,
// go out as UTF-8 when the console is a terminal and as they are otherwise,
// or in the one code the run chose;
// data (names, line texts, characters, numbers) always goes out unchanged.
// Knows nothing of what the texts say.
#pragma once

#include <cstddef>
#include <string_view>
#include <type_traits>

/// One argument of Print; its kind, not the directive, decides how it goes out.
struct ConsoleArg {
  enum Kind : unsigned char {
    OwnText,   ///< a piece of the program's own text: converted like the format
    DataText,  ///< a file name, pattern, line text or typed answer: unchanged
    DataChar,  ///< one byte of data, such as the character of -s: unchanged
    Number,    ///< a number, written in decimal
  };
  Kind kind;
  const char* text;  ///< OwnText and DataText
  long value;        ///< Number; DataChar as unsigned char
};

constexpr ConsoleArg Own(const char* text) { return {ConsoleArg::OwnText, text, 0}; }
constexpr ConsoleArg Data(const char* text) { return {ConsoleArg::DataText, text, 0}; }
constexpr ConsoleArg DataChar(char c) { return {ConsoleArg::DataChar, nullptr, static_cast<unsigned char>(c)}; }
constexpr ConsoleArg Number(long value) { return {ConsoleArg::Number, nullptr, value}; }

/// How the program's own texts go out.
enum class ConsoleCode {
  ByConsole,  ///< as UTF-8 on a terminal, as code page 437 elsewhere
  Utf8,       ///< as UTF-8 wherever the console is
  Cp437,      ///< as code page 437 wherever the console is
};

/// Sets how own texts go out from now on, until the console is reset.
void SetConsoleCode(ConsoleCode code);

/// The console's start for a run: standard output, written in code page 437
/// until the run chooses, then whether it is a terminal decides.
void StartConsole();

/// Back to the state at start: the console is standard output, own texts go
/// out as code page 437 until StartConsole decides by the console.
void ResetConsole();

/// Moves the console to standard error (or back to standard output), after
/// everything written so far has gone out; decides again whether it is a
/// terminal.
void SendConsoleToErrors(bool errors);

/// True while the console is standard error.
bool ConsoleOnErrors();

/// True when own texts go out as UTF-8.
bool ConsoleIsTerminal();

/// Writes format, the program's own text, with its directives replaced by
/// args in order: %s, %c, %d and %ld take one argument each (a width, as in
/// %3d, pads a number), %% writes a percent sign.
void PrintArgs(const char* format, const ConsoleArg* args, std::size_t count);

inline void Print(const char* format) { PrintArgs(format, nullptr, 0); }

/// Each argument is made by Own, Data, DataChar or Number.
template <typename... Args>
void Print(const char* format, ConsoleArg first, Args... rest) {
  static_assert((std::is_same_v<Args, ConsoleArg> && ...), "every argument is marked as own text or data");
  const ConsoleArg list[] = {first, rest...};
  PrintArgs(format, list, 1 + sizeof...(Args));
}

/// Writes count bytes of data as they are.
void PrintData(const char* bytes, std::size_t count);

/// Hands everything written so far to the console, before a question waits.
void FlushConsole();

/// Flushes the console; true when any write to it has failed since the
/// start (a full disk behind standard output, a closed pipe).
bool ConsoleFailed();

/// Print for a report of lost data: when the console has failed, the text
/// goes to standard error as well, so the report is not lost with it.
void PrintReportArgs(const char* format, const ConsoleArg* args, std::size_t count);

template <typename... Args>
void PrintReport(const char* format, Args... args) {
  static_assert((std::is_same_v<Args, ConsoleArg> && ...), "every argument is marked as own text or data");
  const ConsoleArg list[] = {args..., Number(0)};
  PrintReportArgs(format, list, sizeof...(Args));
}

/// Reports on standard error that lines of a file shown on the console did
/// not reach it; once per run.
void ReportConsoleFailure();

/// The UTF-8 form of a code page 437 byte; bytes below 0x80 stand for themselves.
std::string_view Cp437AsUtf8(unsigned char byte);
