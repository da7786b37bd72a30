/*
 * Defines the single shared state behind the inline key comparisons and placed-line counting.
 */
#include "sort/key_cache.h"

PassRules Pass;
std::atomic<std::int64_t> PlacedInParallel{0};
