// Owns the files a run writes: the output file with its report, the side
// file of the moved lines, and the names of the two side files.
#pragma once

#include <cstddef>

#include "core/settings.h"
#include "sort/sort_order.h"

/// An output name with any suffix behind it fits whole: nothing is cut.
constexpr std::size_t SideNameCapacity = sizeof(RunSettings::outputName) + sizeof(RunSettings::sideSuffix);

/// OutputName followed by ".dbl": where -W saves the deleted lines.
extern char DeletedLinesName[SideNameCapacity];
/// OutputName followed by SideSuffix: where -q/-Q write the moved lines.
extern char SideFileName[SideNameCapacity];

/// True when the output is appended to ("ab"), not written anew.
bool OutputAppends();

/// Reports that the file name could not be saved.
void PrintNotSaved(const char* name);

/// Opens OutputName for the result; false when it cannot be opened.
bool OpenOutputFile();

/// Writes the result to the opened output file, closes it and reports it;
/// a failed write ends the run with status 1.
void WriteOpenOutputFile(const SortOrder& order);

/// Writes the side list (after -q the set-aside empty lines first) to the side file.
void WriteSideFile();
