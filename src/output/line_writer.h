// Owns the writing of lines to the stream it is handed: the walks forward and
// backward, the bare line ends, and the output order with its range report.
#pragma once

#include <cstdint>

#include "core/line_store.h"
#include "output/output_stream.h"
#include "sort/sort_order.h"

/// Writes the lines from from on, walking in direction, up to stop (not
/// written; none: the list's end) to stream, fetching them ahead
/// along order.
void WriteLines(const RunSettings& settings, OutputStream& stream, LineNode* from, const LineNode* stop,
                Direction direction, const SortOrder& order);

/// Writes the line end n times; n of 0 or less writes nothing.
void WriteLineEnds(const RunSettings& settings, OutputStream& stream, std::int64_t n);

/// The range the operations worked on, as one sentence (nothing without a
/// bound in force), as figures hold it.
void PrintRangeReport(const RunFigures& figures);

/// Writes run's list in output order to stream, then the
/// range report (verbose mode).
void WriteResult(const RunSettings& settings, OutputStream& stream, RunData& run, const SortOrder& order);
