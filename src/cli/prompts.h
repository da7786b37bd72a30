// Owns the console questions: the four question kinds, their texts, and the
// answers "?" and "^" at file-name questions.
#pragma once

#include "cli/console_input.h"
#include "core/settings.h"

enum AnswerKind : int {
  AskOutputName = 0,  ///< output file name; "?" and "^" react
  AskInputName = 1,   ///< input file name, read again while empty; "?" and "^" react
  AskPlain = 2,       ///< the caller printed its own question
  AskMinLength = 3,   ///< line length, read again while empty
};

/// Prints the question of kind and reads one answer into AnswerBuffer.
/// number is the 1-based input file number, used by AskInputName only;
/// 0 asks without a number. firstInput is the name of the first input file,
/// which the default name AskOutputName offers starts with.
/// A question that reads again while empty ends the program with status 1
/// when its source has ended; any other question does so when its source
/// ends before the answer has a character or a line end.
const char* ReadAnswer(const RunSettings& settings, AnswerKind kind, int number = 0, const char* firstInput = "");
