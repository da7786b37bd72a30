// Owns the choices that a long option makes or, without it, an environment
// variable: how the console texts are encoded and how many threads run.
#pragma once

#include "cli/arguments.h"
#include "core/settings.h"

/// The environment variable that chooses the console's code without --console=.
constexpr char ConsoleVariable[] = "LIRK_CONSOLE";
/// The environment variable that sets the threads without --parallel=.
constexpr char ThreadsVariable[] = "LIRK_THREADS";

/// Sets the code of the console texts from the last --console= or else
/// LIRK_CONSOLE when it is set and not empty: utf8 or cp437. Any other
/// value is a usage error that names it.
void ChooseConsoleCode(const TypedArguments& arguments);

/// Sets the threads of every stage in settings from the last --parallel= or
/// else LIRK_THREADS when it is set and not empty: a number from 1 on, held
/// to the processors; without either, the processors decide. Any other
/// value is a usage error that names it.
void ChooseThreadCount(RunSettings& settings, const TypedArguments& arguments);
