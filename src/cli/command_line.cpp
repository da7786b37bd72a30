#include "cli/command_line.h"

void ParseCommandLine(int, char**) {}
