// Owns numeric order: the value buckets, the numeric block, its exact order,
// and the deletion of the non-numeric lines under -B.
#pragma once

#include <cstdint>

#include "sort/bucket.h"
#include "sort/sort_order.h"
#include "sort/sort_tuning.h"

/// The class of level 0 that gathers the lines beginning with a digit.
constexpr int NumericClass = 2;
constexpr int NumericBucketCount = 107;

/// The value bucket 0..106 of a number; it never decreases as v grows.
int NumericBucketIndex(std::int32_t v);

/// Takes the lines of digits (class 2 of level 0), empties it, and chains
/// them by value range; returns that chain, the numeric block.
Bucket DistributeNumeric(const RunSettings& settings, Bucket& digits);

/// The range after the distribution: the numeric block in front of the other
/// lines, or the block alone with the other lines deleted under -B (counted
/// in deleted).
Bucket CompleteNumericRange(const RunSettings& settings, const Bucket& block, const Bucket& others,
                            std::int32_t* deleted);

/// Orders the numeric block at the start of range (its list's numericEnd
/// behind it) exactly (by number, then
/// by the rest of the key) and takes its ends anew; returns the order the
/// sort left.
BlockOrder NumericPass(const RunSettings& settings, const SortTuning& tuning, LineStore& store, const ListRange& range,
                       Bucket& block);
