// Owns the files a run writes: the output file with its report and the side
// file of the moved lines.
#pragma once

#include <functional>

#include "core/line_store.h"
#include "output/output_stream.h"
#include "sort/sort_order.h"

/// True when the output is appended to ("ab"), not written anew.
bool OutputAppends(const RunSettings& settings);

/// Reports that the file name could not be saved.
void PrintNotSaved(const char* name);

/// Opens the output file of names for the result; false when it cannot be
/// opened. A placed result (settings.placedAt) goes into the existing file
/// in place.
bool OpenOutputFile(const RunSettings& settings, OutputStream& stream, const OutputNames& names);

/// Opens the output file of names anew only through a temporary file beside
/// it, which others may fill in place before it is finished; false, with
/// nothing made or changed, where it cannot be.
bool OpenReplacingOutputFile(OutputStream& stream, const OutputNames& names);

/// Writes run's result to the opened output file, closes it and reports it;
/// a failed write ends the run with status 1.
void WriteOpenOutputFile(const RunSettings& settings, OutputStream& stream, RunData& run, const SortOrder& order);
/// The same with the result written by writeResult to the open stream.
void WriteOpenOutputFileWith(const RunSettings& settings, OutputStream& stream, const OutputNames& names,
                             const std::function<void()>& writeResult);

/// Finishes the opened output file with nothing written to it: it replaces
/// the file at the name with an empty one and reports it; a failure ends
/// the run with status 1.
void WriteEmptyOutputFile(const RunSettings& settings, OutputStream& stream, const OutputNames& names);

/// Writes run's side list (after -q the set-aside empty lines first) to its side file.
void WriteSideFile(const RunSettings& settings, OutputStream& stream, RunData& run);
/// The same with the moved lines written by writeMoved to the open stream.
void WriteSideFileWith(const RunSettings& settings, OutputStream& stream, RunData& run,
                       const std::function<void()>& writeMoved);
