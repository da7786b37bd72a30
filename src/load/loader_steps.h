// Owns the steps that the loading of whole files and the loading in parts
// share: failures, records, where a part ends, the end of a file's load.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/line_store.h"
#include "core/settings.h"

/// Memory for a line, or a read of the file, failed: the run ends.
[[noreturn]] void LineMemoryFailure(const InputFile& file);
/// Memory for a record failed: the run ends.
[[noreturn]] void RecordMemoryFailure(const RunCounters& counters, const InputFile& file);

/// The bytes of a record (1 outside record mode).
std::size_t RecordLength(const RunSettings& settings);
/// Notes the file's size and warns when it is no whole number of records.
void CheckRecordSize(const RunSettings& settings, InputFile& file, std::uint64_t size);
/// Loads the whole records of bytes into run; headerLines counts down the
/// header records still to skip.
void LoadRecordBytes(const RunSettings& settings, RunData& run, const InputFile& file, char* bytes, std::size_t size,
                     std::int32_t& headerLines);
/// Loads the lines of bytes behind the lines of run loaded; headerLines counts
/// down the header lines still to skip. Behind the bytes lie readable ones.
void LoadPartLines(const RunSettings& settings, RunData& run, const InputFile& file, char* bytes, std::size_t size,
                   std::int32_t& headerLines);

/// Where a part of filled bytes ends: behind its last whole record, or
/// behind its last line end whose line end is whole (a CR at the very end
/// may be followed by its LF). 0 when not one line or record ends in it.
std::size_t PartCut(const RunSettings& settings, const char* bytes, std::size_t filled);

/// Ends the load of file: the header lines it gave are added to the total,
/// and its lines are reported when asked.
void EndFileLoad(const RunSettings& settings, RunData& run, const InputFile& file, std::int32_t headerLines,
                 std::int32_t headerLinesLeft);

/// The header lines the next file skips: the first file's, or the others'.
std::int32_t HeaderLinesOfNextFile(const RunSettings& settings, const LineList& lines);
