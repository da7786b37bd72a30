// Owns the deletion passes, the removal of one line, the side list filling
// and the deletion reports; texts are never changed here.
#pragma once

#include "core/line_store.h"

enum PassKind : int {
  PatternDeletion,
  DuplicateDeletion,
  LengthDeletion,
  ContainedDeletion,
  PatternMove,
};

/// Empty lines set aside while loading count as deleted under the deleting rules.
void AccountEmptyLines();

/// One walk over the processing range with the rule of kind.
void RunDeletionPass(PassKind kind);

/// Takes line out of the list: shown or saved, then moved to the side list or freed.
void RemoveLine(LineNode* line, LineNode* successor, bool move);

/// Closes the deleted-lines file that the passes of the run wrote to.
void CloseDeletedLinesFile();

/// The count message after the passes (verbose mode).
void PrintDeletionReport();

/// Adds the moved lines to the deleted ones and prints the remaining-lines
/// and nothing-deleted messages.
void PrintRemainingReport();
