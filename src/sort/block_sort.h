// Owns the final ordering of a block of lines: a stable sort of the block's
// list order through one array of node pointers, and the relinking.
#pragma once

#include "core/line_store.h"

/// Orders the lines strictly between before and end (none: from the first
/// line, to the end) stably by LineOrder; the progress counter advances by
/// one line less than the block holds, as the lines are placed.
void SortTextBlock(LineNode* before, LineNode* end);

/// The same by NumericOrder, without progress.
void SortNumericBlock(LineNode* before, LineNode* end);
