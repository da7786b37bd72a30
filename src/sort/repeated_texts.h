// Owns the gathering of repeated lines after a sort: within each run of
// equal keys, lines that repeat each other are made neighbours; knows no deletion.
#pragma once

#include <cstddef>
#include <string_view>

#include "core/line_store.h"
#include "sort/sort_order.h"

/// The order a sort established between two lines: 0 for equal keys.
using LineOrderRule = int (*)(const RunSettings& settings, const LineNode*, const LineNode*);

/// Whether two whole texts repeat each other: the same bytes, or with
/// IgnoreCase the same but for the case of the letters A to Z.
bool TextsRepeat(const RunSettings& settings, std::string_view a, std::string_view b);
/// An order of texts in which texts that repeat each other are equal.
int RepeatTextOrder(const RunSettings& settings, std::string_view a, std::string_view b);
/// A hash that texts which repeat each other share.
std::size_t RepeatTextHash(const RunSettings& settings, std::string_view text);

/// Lines of run's list strictly between before and end (none: from the first
/// line, to the end), sorted by order, are regrouped so that within each run of equal keys
/// the lines that repeat each other follow each other; the groups keep the
/// order in which they first appear in the run, and their lines their order. The
/// first line of every run stays first. block: the order the sort left the
/// lines in (may be empty), which is fetched ahead along and kept in step.
void GatherRepeatedTexts(const RunSettings& settings, RunData& run, LineNode* before, LineNode* end,
                         LineOrderRule order, BlockOrder& block);

/// True when lines that tie under the text order are always texts that the
/// repeat test takes as equal: among them nothing needs gathering. figures:
/// whether a loaded line has got a sort copy.
bool TextTiesAreRepeats(const RunSettings& settings, const RunFigures& figures);
