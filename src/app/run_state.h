// Owns the clean start and the end of a run: one reset of every record a run
// leaves behind, and the release of what it holds when it ends.
#pragma once

/// Settings to their defaults, an empty store and collation table, keys at
/// column 0, no open stream, deleted-lines file or pending answer, and the
/// console writing code page 437 until StartConsole decides.
void ResetRunState();

/// Frees everything the run holds: the open stream (a temporary file is
/// removed), the terminal of answers, the ignore list and the store's blocks.
void ReleaseAll();
