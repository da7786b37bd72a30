// Owns the gathering of identical lines after a sort: within each run of
// equal keys, lines of the same text are made neighbours; knows no deletion.
#pragma once

#include "core/line_store.h"
#include "sort/sort_order.h"

/// The order a sort established between two lines: 0 for equal keys.
using LineOrderRule = int (*)(const LineNode*, const LineNode*);

/// Lines strictly between before and end (none: from the first line, to the
/// end), sorted by order, are regrouped so that within each run of equal keys
/// the lines of one text follow each other; the texts keep the order in which
/// they first appear in the run, and the lines of one text their order. The
/// first line of every run stays first. block: the order the sort left the
/// lines in (may be empty), which is fetched ahead along and kept in step.
void GatherRepeatedTexts(LineNode* before, LineNode* end, LineOrderRule order, BlockOrder& block);

/// True when lines that tie under the text order are always texts that the
/// repeat test takes as equal: among them nothing needs gathering.
bool TextTiesAreRepeats();
