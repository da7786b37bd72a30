// Owns where a line's key starts and ends: at load, at the sort column of its
// sort copy or text; moved on behind a pattern or past strings to ignore;
// set again after an edit. Also where texts, keys and records end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/line_store.h"
#include "core/settings.h"

/// No limit on the bytes a key or a comparison reads.
constexpr std::size_t NoLimit = SIZE_MAX;

/// Bytes of a line's text: RecordLength for records, else up to its NUL.
inline std::size_t TextLength(const RunSettings& settings, const LineNode* node) {
  if (settings.Has(FixedRecords)) return static_cast<std::size_t>(settings.recordLength);
  return std::strlen(node->text);
}

/// One past the last byte of a line's key: its NUL, or the end of the record.
inline const char* KeyEnd(const RunSettings& settings, const LineNode* node) {
  if (settings.Has(FixedRecords)) return node->text + settings.recordLength;
  return node->key + std::strlen(node->key);
}

/// Bytes of the line that exist from from on: the rest of the record in
/// fixed-record mode, NoLimit in line mode (a key ends at its NUL).
inline std::size_t KeyRoom(const RunSettings& settings, const LineNode* node, const char* from) {
  if (!settings.Has(FixedRecords)) return NoLimit;
  const char* end = node->text + (settings.recordLength > 0 ? settings.recordLength : 0);
  return from < end ? static_cast<std::size_t>(end - from) : 0;
}

/// True when keys are fields (--field): where they start and end depends on
/// the blanks or separators of each line.
bool FieldKeys(const RunSettings& settings);

/// Starts the keys of a run (figures): no line has a sort copy yet. Every
/// key the load sets, and every key set again after an edit, starts at the
/// sort column.
void StartKeys(RunFigures& figures);

/// True when the key of every line the load stores is its text itself:
/// records, or lines without a column and without sort copies.
bool KeysAreTexts(const RunSettings& settings);

/// The same after the fact: no column, and no line loaded has got a
/// sort copy (the table may have had no entry for any of their bytes).
bool KeysStayTexts(const RunSettings& settings, const RunFigures& figures);

/// Sets the key of a stored line at the sort column of its sort string:
/// its sort copy, built here when the line is in range and the collation
/// table rewrites it, or its text. A line shorter than the column has the
/// empty key. False when memory for the copy could not be had. A copy is
/// noted in figures.
bool SetKey(const RunSettings& settings, RunFigures& figures, LineStore& store, LineNode* node, bool inRange);

enum KeyMode : int {
  AfterPattern = 1,       ///< behind the first occurrence of keyPattern
  SkipIgnoreStrings = 2,  ///< past leading ignore strings and control characters
};

/// Moves the keys of the processing range of lines on; mode is a union of KeyMode
/// bits, the pattern step first. True when the strings to ignore were swept
/// over as a list of two or more on at least one line.
bool PositionKeys(const RunSettings& settings, LineList& lines, int mode);

/// Moves the key of one line as PositionKeys does for each line of the range.
void PositionLineKey(const RunSettings& settings, LineNode* line, int mode);

/// Sets the key of a line whose text was edited as the load and the first
/// key positioning set it. False when memory for its sort copy is out.
bool SetKeyAgain(const RunSettings& settings, RunFigures& figures, LineStore& store, LineNode* line);
