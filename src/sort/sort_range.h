// Owns the entry point of sorting: distribution, numeric pass and the final
// ordering pass over the processing range, with messages and progress.
#pragma once

#include <cstdint>

#include "core/line_store.h"
#include "sort/sort_order.h"

/// The two passes of a run: the second sorts again once the keys have moved.
enum class SortPass { First, Second };

/// Sorts range in ascending order, showing progress every step lines; the
/// result is the order the walks after the sort may fetch lines by.
SortOrder SortRange(const ListRange& range, SortPass pass, std::int32_t step);
