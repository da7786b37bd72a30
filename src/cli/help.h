// Owns the banner, the help text with its pauses and the usage errors;
// PrintHelp and ReportUsageError always end the program.
#pragma once

enum UsageErrorKind : int {
  Contradictory = 0,    ///< a switch contradicts the settings made before it
  UndefinedSwitch = 1,  ///< a switch letter without meaning
  InvalidValues = 2,    ///< the start of the range lies beyond the loaded lines
};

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

/// A free argument that no input or output name took: its message, the
/// request to check the command line, the usage lines; status 1.
[[noreturn]] void ReportSurplusName(const char* name);
