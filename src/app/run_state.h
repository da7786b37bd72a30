// Owns the clean start of a run: one reset of every record a run leaves
// behind, for the program's start and for tests that run stages in-process.
#pragma once

/// Settings to their defaults, an empty store and collation table, keys at
/// column 0, no open stream, deleted-lines file or pending answer, and the
/// console writing code page 437 until StartConsole decides.
void ResetRunState();
