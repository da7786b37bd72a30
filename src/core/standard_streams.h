// Owns what the standard streams stand for as file names: "-" for standard
// input or output, names that lead to the file standard output already is,
// and the descriptors 0, 1 and 2 kept taken for them.
#pragma once

/// The name that stands for standard input as an input and for standard
/// output as an output.
constexpr char StandardStreamName[] = "-";

/// True when name is "-" exactly.
bool IsStandardStreamName(const char* name);

/// True when writing to name writes to standard output: "-", or a name that
/// leads to the same file (device and inode) as standard output, such as
/// /dev/stdout, /dev/fd/1 or the file the shell redirected it to.
bool NamesStandardOutput(const char* name);

/// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so
/// that no file the run opens later takes the number of a standard stream
/// and receives the console's texts. Runs first, before anything is opened.
void OpenClosedStandardStreams();
