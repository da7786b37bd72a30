// Owns the choice of the collation table of a run: the one named by
// --table= or LIRK_TABLE, as a file there is or else among the installed
// tables, or the one found beside the program. A named table that cannot be
// read ends the run.
#pragma once

#include "cli/arguments.h"
#include "sort/collation.h"

/// The word that chooses no table: lines sort by their byte values.
constexpr char NoTableWord[] = "none";
/// The environment variable that names a table when --table= does not.
constexpr char TableVariable[] = "LIRK_TABLE";

/// Loads the table of the run: the one of the last --table=; without one, the
/// one LIRK_TABLE names when it is set and not empty; else the one beside
/// the program; into table, which starts empty. A name is the file it names
/// when there is one, relative to the current folder or as a path; a bare
/// name without such a file is looked up among the installed tables.
void LoadRunTable(const TypedArguments& arguments, Collation& table);
