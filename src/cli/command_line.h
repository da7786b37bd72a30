// Owns the carrying out of the command line: every switch and keyword with
// its contradiction test, value and questions, in the order they stand.
#pragma once

#include "cli/arguments.h"
#include "core/settings.h"

/// Carries out the switches, keywords and word options of arguments into the
/// settings, in order; the name behind the keyword to becomes the output name.
void ParseCommandLine(RunSettings& settings, const TypedArguments& arguments);
