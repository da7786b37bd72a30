// Owns the entry point of sorting: distribution, numeric pass and the final
// ordering pass over the processing range, with messages and progress.
#pragma once

#include <cstdint>

/// Sorts the processing range in ascending order.
void SortRange(std::int32_t step, bool secondPass);
