// Runs lirk once in memory and once in runs on disk on the same inputs and
// compares output, side files and console, the parts that must agree.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/lirk_runner.h"

namespace lirktest {

/// The console line of a run that sorts in runs on disk, as a pattern.
inline const std::string InRunsLine = "Die Zeilen werden in \\d+ Teilen sortiert und zusammengef\x81hrt\\.\n";

/// The files a run may write for out.txt: output, deleted lines, side files.
inline const char* const OutputNames[] = {"out.txt", "out.txt.dbl", "out.txt.ohne", "out.txt.mit"};

/// Input files by name and bytes.
using Inputs = std::vector<std::pair<std::string, std::string>>;

struct Outcome {
  RunResult result;
  std::vector<std::string> files;  ///< OutputNames in order; kAbsent where missing
};

/// The collation table of the sources.
std::string Collation();

/// The console without the progress and the line on the runs, which the run
/// in memory prints at other places or not at all.
std::string Comparable(const std::string& console);

/// Runs args as they are, with the collation table and a closed standard
/// input, in a fresh folder holding inputs, and reads the files of out.txt.
/// No temporary file may be left behind.
Outcome RunWithFiles(const std::vector<std::string>& args, const Inputs& inputs);

/// Runs budget (unless empty), the switches, the names of inputs and out.txt.
Outcome RunIn(const std::vector<std::string>& switches, const Inputs& inputs, const std::string& budget);

/// The files of out.txt, the console apart from progress and the runs line,
/// and no error output: runs as memory.
void ExpectSameFilesAndConsole(const Outcome& runs, const Outcome& memory);

/// Runs switches on inputs in memory and in runs under budget and compares
/// everything; the run in memory must succeed, and a verbose run in runs
/// says that it sorted in runs.
void ExpectRunsEqualMemory(const std::vector<std::string>& switches, const Inputs& inputs, const std::string& budget);

}  // namespace lirktest
