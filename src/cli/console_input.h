// Owns the reading of answers from the prompt source, line by line, into the
// one answer buffer, and the end of a run whose input has ended.
#pragma once

constexpr int AnswerCapacity = 8192;

/// The last answer, without its line end, NUL-terminated.
extern char AnswerBuffer[AnswerCapacity];

/// Reads one line from the prompt source into AnswerBuffer. Characters past
/// the buffer's capacity are read and dropped, so the next answer starts on
/// the next line.
void ReadAnswerLine();

/// True when the last answer was ended by the end of its source, not by a
/// line feed: a caller that asks again would wait for ever.
bool AnswerAtEnd();

/// Empties the answer buffer and forgets how the last answer ended.
void ResetAnswers();

/// Prints "Beende Programm." and ends the program with status 1; for
/// questions that would be asked again after the input has ended.
[[noreturn]] void EndAtClosedInput();
