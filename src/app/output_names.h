// Owns the output file names and the questions about them: the name asked
// for, the question before an existing file is overwritten, the rename
// dialogue when the output cannot be opened.
#pragma once

#include <functional>

#include "cli/arguments.h"
#include "core/line_store.h"
#include "output/output_stream.h"
#include "sort/sort_order.h"

/// Settles the output name of run and the side-file names and asks about
/// existing files, all before loading. Without any argument the name is
/// asked; otherwise the free name behind the input names (unless the keyword
/// to named it) names the output.
void SettleOutputNames(const RunSettings& settings, RunData& run, const TypedArguments& arguments);

/// Names the output in names, and the side files after it, without a
/// question: the output of one step of a spread run.
void NameOutput(const RunSettings& settings, OutputNames& names, const char* name);

/// Asks before an existing file is overwritten; ends the run when declined.
void CheckOutputTarget(const RunSettings& settings, const char* name);

/// Opens the output file of run (offering another name when it cannot be
/// opened, which then names it) and writes the result; returns the run's
/// exit status.
int WriteOutputFile(const RunSettings& settings, OutputStream& stream, RunData& run, const SortOrder& order);
/// The same for a result held elsewhere: hasLines tells whether there is
/// one, writeOpenFile writes it to the opened file and reports it.
int WriteOutputFileWith(const RunSettings& settings, OutputStream& stream, RunData& run, bool hasLines,
                        const std::function<void()>& writeOpenFile);
