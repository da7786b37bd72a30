// Owns the command line: the keyword rewrite, every switch with its
// contradiction test, value and questions; it blanks what it consumes.
#pragma once

/// Carries out all switches and keywords of argv[1..argc-1] into the settings.
void ParseCommandLine(int argc, char** argv);
