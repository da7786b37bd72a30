// Owns the writing of a long stretch of sorted lines on several threads:
// pieces of lines are copied into a few small buffers in parallel, and the
// buffers written in their order as they are complete.
#pragma once

#include "core/line_store.h"
#include "output/output_stream.h"
#include "sort/sort_order.h"

/// Writes the lines from from on, walking in direction, as far as the list
/// follows a block of order from there (and stops before stop), and returns
/// the line behind them. Does nothing and returns from for a short stretch,
/// without threads, or when no block of order starts at from; the walk that
/// follows writes the rest.
LineNode* WriteAlongOrder(const RunSettings& settings, OutputStream& stream, LineNode* from, const LineNode* stop,
                          Direction direction, const SortOrder& order);
