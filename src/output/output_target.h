// Owns the output file names, the questions before existing files are
// overwritten, the opening of the output with its rename dialogue, the side file.
#pragma once

extern char DeletedLinesName[256];
extern char SideFileName[256];

/// Settles OutputName and the side-file names and asks about existing files.
/// interactive: the program was started without arguments.
void SettleOutputNames(bool interactive, int argc, char** argv);

/// Asks before an existing file is overwritten; ends the run when declined.
void CheckOutputTarget(const char* name);

/// Writes the side list to the side file.
void WriteSideFile();

/// Opens the output file, writes the result and ends the program.
[[noreturn]] void WriteOutputFile();

/// Frees the side file's buffer if it exists.
void ReleaseSideFileBuffer();
