// Owns the path rules of the program's own files: the folder of its real
// file, links resolved, and where its collation table is found from there.
#pragma once

#include <cstdio>
#include <string>

/// The folder, with a trailing '/', of the program's real file with links
/// resolved: that of /proc/self/exe, or, where /proc cannot be read,
/// FolderOfStartedFile of programPath and the PATH it was started through.
/// Empty when neither finds it.
std::string RealProgramFolder(const char* programPath);

/// The folder, with a trailing '/' and links resolved, of the file a program
/// started as programPath runs from: that path itself when it holds a '/',
/// else the first absolute entry of searchPath (a value of PATH) that holds
/// an executable file of that name. Empty and relative entries, which stand
/// for the current folder, are passed over. Empty when none is found.
std::string FolderOfStartedFile(const char* programPath, const char* searchPath);

/// True when folder (with its trailing '/') is named name.
bool FolderIsNamed(const std::string& folder, const char* name);

/// The name of the table file looked for beside the program.
constexpr char CollationFileName[] = "lirk.chr";

/// The path with its last component (after the last '/' or '\\') replaced by
/// name; a path without a separator gives name alone. The whole path is used.
std::string ReplaceFileName(const std::string& path, const char* name);

/// Opens the table found for programPath, the path the program was started
/// by: beside that path when it holds a '/', else beside the program's real
/// file; failing that, for a program whose real file lies in a folder named
/// bin, ../share/lirk/lirk.chr of that folder. None when there is none.
std::FILE* OpenCollationTable(const char* programPath);
