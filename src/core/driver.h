// Owns the fixed sequence of a run and the output order of the lines; the
// stages themselves live in their own units.
#pragma once

/// The whole run; returns the exit status.
int RunLirk(int argc, char** argv);

/// Writes the list in output order to the open output stream, then the range report.
void WriteResult();
