// Owns what the standard streams stand for as file names: "-" for standard
// input or output, and names that lead to the file standard output already is.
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
