// Owns the entry point of sorting: distribution, numeric pass and the final
// ordering pass over the processing range, with messages and progress.
#pragma once

#include <cstdint>

#include "sort/sort_order.h"

/// True when the distribution, not only the final order, decides between
/// lines that the final order finds equal: with letters folded, with a
/// compared key shorter than the positions distributed by, in numeric order.
bool DistributionDecides();

/// The start message of a sort pass (verbose mode).
void AnnounceSortPass(bool secondPass);

/// Sorts the processing range in ascending order; the result is the order
/// the walks after the sort may fetch lines by.
SortOrder SortRange(std::int32_t step, bool secondPass);
