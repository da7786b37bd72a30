// Owns the building of the list of strings to ignore at the key start: from
// the switch value, from a file named behind "@", or asked at the console.
#pragma once

#include "core/settings.h"

/// -i (second false) and -I (second true): replaces the ignore list.
void BuildIgnoreList(RunSettings& settings, const char* value, bool second);
