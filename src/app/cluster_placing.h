// Owns the placing of a spread run's sorted key ranges straight into its
// output: when a run allows it, the join's opening of the output first, the
// sort of a key range writing into it at its offset, and the join's finish.
#pragma once

#include <cstdint>
#include <string>

#include "core/line_store.h"
#include "core/settings.h"
#include "output/output_stream.h"

/// Whether the sorted key ranges of a spread run can go straight into the
/// output: the output is written anew to a file, and no step after the
/// sort changes or drops a line, so each range's bytes are known once the
/// input is cut.
bool OutputCanBePlaced(const RunSettings& settings, const OutputNames& names);

/// For the sort of one key range: takes "OFFSET:SIZE:FILE" of --place-at,
/// the result written into FILE (the output of names) from OFFSET on,
/// exactly SIZE bytes. A value
/// of another form ends the run as a usage error.
void TakePlacement(RunSettings& settings, OutputNames& names, const std::string& value);

/// For the join: opens the output first on stream, through a temporary file beside it
/// where the run allows it, writes that file's name and a line feed to the
/// descriptor named by fdText (a line feed alone where it cannot), and waits
/// for a line on standard input, the sign that the ranges are placed. False
/// when standard input ended first: the run's end removes the temporary file.
bool OpenOutputFirst(const RunSettings& settings, OutputStream& stream, const OutputNames& names,
                     const std::string& fdText);

/// For the join: writes the output whose key ranges, placedBytes in all,
/// others have placed in the temporary file opened first, with the empty
/// lines before or behind them; replaces the target once complete. Returns
/// the exit status.
int FinishPlacedOutput(const RunSettings& settings, OutputStream& stream, RunData& run, std::uint64_t placedBytes);
