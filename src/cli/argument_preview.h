// Owns the look at the typed arguments before they are carried out: which
// names will be the input files and the output files, so that the console
// and the answers stand where they belong from the first text on.
#pragma once

#include "cli/arguments.h"

struct StreamPreview {
  bool inputIsStandard = false;   ///< an input file will be standard input
  bool outputIsStandard = false;  ///< the output, deleted-lines or side file will be standard output
};

/// Foresees, from the arguments as the run will take them, whether an
/// input will be "-" and whether an output will be standard output. A value
/// that is still to be asked (-j without a number, an output name) is
/// foreseen so that standard input is rather taken for data than for answers.
StreamPreview PreviewStreams(const TypedArguments& arguments);
