// Owns the settings record the tests fill field by field and hand to the
// stages, as the parser fills a run's; the program keeps its own in the run.
#pragma once

#include <cstdint>

#include "core/line_store.h"
#include "core/settings.h"

/// The settings the tests hand to the stages: the defaults until a test
/// sets fields, and again after ResetSettings.
extern RunSettings SettingsRecord;
/// The same record as the stages see it: fixed.
inline const RunSettings& Settings = SettingsRecord;

/// Puts every field back to its default; the ignore list is dropped, not freed.
void ResetSettings();
/// Frees the entries of the ignore list and empties it.
void FreeIgnoreList();

inline bool HasFlag(std::uint32_t bits) { return SettingsRecord.Has(bits); }
inline bool HasKeyOrFilterFlag(std::uint32_t bits) { return SettingsRecord.HasKeyOrFilter(bits); }

/// The data of the run the tests hand to the stages, as RunLirk hands the
/// stages its own.
extern RunData TestRun;
/// Frees the store and the input files and empties TestRun.
void ResetTestRun();
/// A clean start for a test, as a run of its own has: no open output stream,
/// an empty TestRun, no pending answer, and the console on standard output
/// in code page 437.
void StartTestRun();
