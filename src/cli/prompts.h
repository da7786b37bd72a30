// Owns the console reader: the four question kinds and the answer buffer.
// Every answer of the program is read here, from PromptSource.
#pragma once

enum AnswerKind : int {
  AskOutputName = 0,  ///< output file name; "?" and "^" react
  AskInputName = 1,   ///< input file name, read again while empty; "?" and "^" react
  AskPlain = 2,       ///< the caller printed its own question
  AskMinLength = 3,   ///< line length, read again while empty
};

constexpr int AnswerCapacity = 8192;

/// The last answer, without its line end, NUL-terminated.
extern char AnswerBuffer[AnswerCapacity];

/// Prints the question of kind and reads one answer into AnswerBuffer.
/// number is the 1-based input file number, used by AskInputName only.
/// A question that reads again while empty ends the program with status 1
/// when its source has ended.
const char* ReadAnswer(AnswerKind kind, int number = 0);

/// True when the last answer was ended by the end of its source, not by a
/// line feed: a caller that asks again would wait for ever.
bool AnswerAtEnd();

/// Prints "Beende Programm." and ends the program with status 1; for
/// questions that would be asked again after the input has ended.
[[noreturn]] void EndAtClosedInput();
