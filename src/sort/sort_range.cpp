#include "sort/sort_range.h"

void SortRange(std::int32_t, bool) {}
