// Owns the output file names, the questions before existing files are
// overwritten, the opening of the output with its rename dialogue, the side file.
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

/// Settles OutputName and the side-file names and asks about existing files,
/// all before loading. interactive: the program was started without arguments;
/// otherwise the first argument left over names the output.
void SettleOutputNames(bool interactive, int argc, char** argv);

/// Asks before an existing file is overwritten; ends the run when declined.
void CheckOutputTarget(const char* name);

/// Writes the side list (after -q the set-aside empty lines first) to the side file.
void WriteSideFile();

/// Opens the output file (offering another name when it cannot be opened),
/// writes the result and ends the program.
[[noreturn]] void WriteOutputFile(const SortOrder& order);
