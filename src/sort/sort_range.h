// Owns the entry point of sorting: distribution, numeric pass and the final
// ordering pass over the processing range, with messages and progress.
#pragma once

#include <cstdint>

#include "sort/sort_order.h"

/// Sorts the processing range in ascending order; the result is the order
/// the walks after the sort may fetch lines by.
SortOrder SortRange(std::int32_t step, bool secondPass);
