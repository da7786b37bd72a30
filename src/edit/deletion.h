// Owns the deletion passes, the removal of one line, the filling of the side
// list, the deleted-lines file and the deletion reports; texts are never changed here.
#pragma once

#include <cstddef>

#include "core/line_store.h"
#include "sort/sort_order.h"

enum PassKind : int {
  PatternDeletion,    ///< lines with or without deletePattern
  DuplicateDeletion,  ///< a line equal to its successor
  LengthDeletion,     ///< lines too short or too long
  ContainedDeletion,  ///< a line that is the beginning of its successor
  PatternMove,        ///< lines with or without sidePattern go to the side list
};

/// Empty lines set aside while loading count as deleted under the deleting rules.
void AccountEmptyLines();

/// One walk over range with the rule of kind; order is what the last sort
/// left (empty before sorting), for fetching lines ahead.
void RunDeletionPass(PassKind kind, const ListRange& range, const SortOrder& order);

/// Takes line out of the list: shown or saved (with successor under "+"),
/// unlinked, then appended to the side list (move) or dropped.
void RemoveLine(LineNode* line, LineNode* successor, bool move);

/// True when the neighbours count as a repeat (DuplicateDeletion's test).
bool LinesRepeat(const LineNode* line, const LineNode* successor);

/// True when line is the beginning of successor (ContainedDeletion's test).
bool LineContained(const LineNode* line, const LineNode* successor);

/// Where the lines that the passes show or save go instead of the console
/// or the deleted-lines file: each line as it would go there, the line
/// after it too under "+" (none at the end of the list). While they are
/// redirected no pass opens the deleted-lines file. None: back to normal.
using RemovedLinePut = void (*)(const LineNode* line, const LineNode* successor);
void RedirectRemovedLines(RemovedLinePut put);

/// True when pattern (length bytes) occurs in the text of line.
bool LineHasPattern(const LineNode* line, const char* pattern, std::size_t length);

/// Removed lines gathered elsewhere, each text and a line feed: shown on
/// the console, or saved to the deleted-lines file, which the first call
/// makes (also with count 0) as the first pass that saves would.
void PutRemovedBytes(const char* bytes, std::size_t count);

/// Closes the deleted-lines file that the passes of the run wrote to,
/// without checking it: for a run that ends anyway.
void CloseDeletedLinesFile();

/// After the passes: checks that the lines shown on the console reached it
/// and closes the deleted-lines file; a failed console, write or close is
/// reported and ends the run with status 1.
void FinishDeletedLines();

/// Closes the file without checking it: the state at the start of a run.
void ResetDeletedLinesFile();

/// The count message after the passes (verbose mode).
void PrintDeletionReport();

/// Adds the moved lines to the deleted ones and prints the remaining-lines
/// and nothing-deleted messages.
void PrintRemainingReport();
