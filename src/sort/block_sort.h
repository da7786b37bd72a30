// Owns the final ordering of a block of lines: a stable sort of the block's
// list order through one array of node numbers, and the relinking.
#pragma once

#include <cstdint>

#include "core/line_store.h"
#include "core/loaded_order.h"
#include "sort/sort_order.h"
#include "sort/sort_tuning.h"

/// The block's number of lines is not known: it is counted.
constexpr std::size_t UncountedBlock = SIZE_MAX;

/// Orders the lines strictly between before and end of run's list (none:
/// from the first line, to the end) stably by LineOrder; the progress counter advances by
/// one line less than the block holds, as the lines are placed (run's counters). lines: the
/// number of lines of the block when it is known.
/// The order is empty when the block needed no array (in order, reversed,
/// merged for want of memory).
/// loaded: the loader's record of the block, when the block is the list
/// exactly as it was loaded; its count and order are then taken from it.
BlockOrder SortTextBlock(const RunSettings& settings, const SortTuning& tuning, RunData& run, LineNode* before,
                         LineNode* end, std::size_t lines = UncountedBlock, const LoadedOrder* loaded = nullptr);

/// The same in list by NumericOrder, without progress.
BlockOrder SortNumericBlock(const RunSettings& settings, const SortTuning& tuning, LineStore& store, LineList& list,
                            LineNode* before, LineNode* end, std::size_t lines = UncountedBlock);

/// The same for the n lines of nodes, whose order is the block order; they
/// are linked in between before and end. The order returned looks at the
/// array, which stays the caller's.
BlockOrder SortTextArray(const RunSettings& settings, const SortTuning& tuning, RunData& run, LineNode* before,
                         LineNode* end, LineNode** nodes, std::size_t n);
