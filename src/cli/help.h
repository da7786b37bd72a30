// Owns the banner, the help text with its pauses and the usage errors;
// PrintHelp and ReportUsageError always end the program.
#pragma once

#include <cstddef>

#include "core/console.h"

enum UsageErrorKind : int {
  Contradictory = 0,    ///< a switch contradicts the settings made before it
  UndefinedSwitch = 1,  ///< a switch letter without meaning
  InvalidValues = 2,    ///< the start of the range lies beyond the loaded lines
};

/// The line that names a value not allowed: the value, then the option or
/// the environment variable it was given to.
inline constexpr char MsgValueNotAllowed[] = "Der Wert %s von %s ist nicht zul\x84ssig.\n";

/// A line feed, the program name with its version, a line feed.
void PrintBanner();

/// Mode 0: banner, usage lines and switch list, status 0; mode 1: usage lines, status 1.
[[noreturn]] void PrintHelp(int mode);

/// Banner, usage lines, the switch list without its pauses and the names of
/// the standard streams, the long words and the tables; status 0.
[[noreturn]] void PrintLongHelp();

/// "lirk 2005" and a line on what the program is; status 0.
[[noreturn]] void PrintVersion();

/// The message of kind, the request to check the command line, the usage lines; status 1.
[[noreturn]] void ReportUsageError(UsageErrorKind kind);

/// The message of kind, a line naming the argument at fault (culprit, the
/// program's own text, with args), the request to check the command line,
/// the usage lines; status 1.
[[noreturn]] void ReportUsageErrorNamingArgs(UsageErrorKind kind, const char* culprit, const ConsoleArg* args,
                                             std::size_t count);

template <typename... Args>
[[noreturn]] void ReportUsageErrorNaming(UsageErrorKind kind, const char* culprit, Args... args) {
  const ConsoleArg list[] = {args..., Number(0)};
  ReportUsageErrorNamingArgs(kind, culprit, list, sizeof...(Args));
}

/// A free argument that no input or output name took: its message, the
/// request to check the command line, the usage lines; status 1.
[[noreturn]] void ReportSurplusName(const char* name);
