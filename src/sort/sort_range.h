// Owns the entry point of sorting: distribution, numeric pass and the final
// ordering pass over the processing range, with messages and progress.
#pragma once

#include <cstdint>

#include "core/line_store.h"
#include "sort/sort_order.h"
#include "sort/sort_tuning.h"

/// Which sort a call is: the first or second pass over the range (the second
/// sorts again once the keys have moved), or a part of an input too large for
/// memory, sorted alone to be merged, which shows no message and no progress.
enum class SortPass { First, Second, Part };

/// True when the distribution, not only the final order, decides between
/// lines that the final order finds equal: with letters folded, with a
/// compared key shorter than the positions distributed by, in numeric order.
bool DistributionDecides(const RunSettings& settings);

/// The start message of a sort pass (verbose mode).
void AnnounceSortPass(const RunSettings& settings, SortPass pass);

/// Sorts range in ascending order, showing progress every step lines; the
/// result is the order the walks after the sort may fetch lines by.
SortOrder SortRange(const RunSettings& settings, const SortTuning& tuning, const ListRange& range, SortPass pass,
                    std::int32_t step);

/// Sorts range, the lines of one bucket of the distribution over a larger
/// input in their order there, as that distribution and the final pass
/// order them: distributed from key position on (1 to 6), or, with position
/// 7 (LevelCount) for a bucket that is not split, only by the final order.
/// lines: the lines of the range. No message and no progress.
SortOrder SortBucket(const RunSettings& settings, const SortTuning& tuning, const ListRange& range, int position,
                     std::size_t lines);
