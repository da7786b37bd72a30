// Owns the ways the program ends: the exit statuses and Terminate, by which an
// end from inside the run (error, "^", declined question) unwinds to the entry.
#pragma once

enum ExitStatus : int {
  ExitNormal = 0,  ///< a normal end, also help, "^", declined overwrite, nothing to write
  ExitError = 1,   ///< usage error, missing input, memory, failed output
  ExitBreak = 2,   ///< the user's interrupt
};

/// Thrown by Terminate and caught only at the program entry.
struct ProgramExit {
  int status;
};

/// Flushes the console, then ends the program with status.
[[noreturn]] void Terminate(int status);
