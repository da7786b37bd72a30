// Owns numeric order: the value buckets, the numeric block with its anchors,
// and the deletion of the non-numeric lines under -B.
#pragma once

#include <cstdint>

#include "sort/bucket_sort.h"
#include "sort/sort_order.h"

/// The class of level 0 that gathers the lines beginning with a digit.
constexpr int NumericClass = 2;
constexpr int NumericBucketCount = 107;

extern Bucket NumericBuckets[NumericBucketCount];
/// The numeric block of the last distribution; first is none without one.
extern Bucket NumericBlock;

/// The value bucket 0..106 of a number; it never decreases as v grows.
int NumericBucketIndex(std::int32_t v);

void EmptyNumericBuckets();

/// Takes the lines of class 2 of level 0 and chains them by value range into
/// the numeric block.
void DistributeNumeric();

/// The range after the distribution: the numeric block in front of the other
/// lines, or the block alone with the other lines deleted under -B.
Bucket CompleteNumericRange(const Bucket& others);

/// Orders the numeric block exactly: by number, then by the rest of the key.
BlockOrder NumericPass();
