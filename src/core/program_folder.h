// Owns where the running program's own file lies: the folder of its real
// file, links resolved. Knows nothing of what is looked for there.
#pragma once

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
