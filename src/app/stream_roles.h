// Owns the roles of the standard streams in a run: whether standard input
// carries data (answers then come from the terminal) and whether an output
// is standard output (the console then goes to standard error).
#pragma once

#include "cli/arguments.h"
#include "core/line_store.h"
#include "core/settings.h"

/// From the typed arguments before they are carried out: the console and the
/// answers stand where the names will want them before the first text goes out.
void ForeseeStreamRoles(const TypedArguments& arguments);

/// Once the input names are known: answers come from the terminal when an
/// input is standard input. Standard input named twice ends the run.
void SettleInputRoles(const RunData& run);

/// Once the output names are known: the console goes to standard error when
/// an output is standard output. Two outputs there end the run.
void SettleOutputRoles(const RunSettings& settings, const OutputNames& names);
