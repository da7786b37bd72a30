// Owns the removal or replacement of one character in the lines of the
// processing range, and its report; the keys of changed lines follow the edit.
#pragma once

#include "core/line_store.h"

/// Removes or replaces removedChar in every line of range, counted in run's
/// counters; the keys of changed lines are set again.
void ReplaceCharacters(const RunSettings& settings, RunData& run, const ListRange& range);

/// The sentence on what the character step did.
void PrintCharacterReport(const RunSettings& settings, const RunCounters& counters);
