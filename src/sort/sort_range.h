// Owns the entry point of sorting: distribution, numeric pass and the final
// ordering pass over the processing range, with messages and progress.
#pragma once

#include <cstdint>
#include <vector>

#include "core/line_store.h"
#include "sort/array_distribution.h"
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

/// Sorts range, a stretch of run's list, in ascending order, showing
/// progress every step lines; the result is the order the walks after the
/// sort may fetch lines by.
SortOrder SortRange(const RunSettings& settings, const SortTuning& tuning, RunData& run, const ListRange& range,
                    SortPass pass, std::int32_t step);

/// Sorts range, the lines of buckets of the distribution over a larger
/// input, one bucket after the other and each in its lines' order there,
/// as that distribution and the final pass order them: every bucket
/// distributed alone from its own key position on (BucketSpan), then the
/// whole range by the final order, equal keys in the order of their
/// buckets. lines: the lines of the range. No message and no progress.
SortOrder SortBuckets(const RunSettings& settings, const SortTuning& tuning, RunData& run, const ListRange& range,
                      const std::vector<BucketSpan>& buckets, std::size_t lines);
