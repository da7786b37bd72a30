// Owns the input files of a run: their names, given or asked for, and the
// loading of each in turn with the dialogue about a file that is missing.
#pragma once

/// Takes the input names from the free arguments in order, blanking each
/// one taken, or asks for them; without arguments one name is asked for.
void CollectInputNames(int argc, char** argv);

/// Loads every input file, in order, into the line list. A missing file
/// ends a run of one file; among joined files it is ignored, or in verbose
/// mode the user may rename it, ignore it or end the run.
void LoadInputFiles();
