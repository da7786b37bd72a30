// Owns the reading of answers from the prompt source, line by line, into the
// one answer buffer: from standard input, or from the terminal while standard
// input carries data; and the ends of a run that has no answer to read.
#pragma once

#include <cstdio>

constexpr int AnswerCapacity = 8192;

/// The last answer, without its line end, NUL-terminated.
extern char AnswerBuffer[AnswerCapacity];

/// What the next question asks for, named when no answer can be had.
enum AnswerTopic : int {
  TopicSwitchValue,  ///< the value of a switch; letter names it
  TopicInputName,    ///< the name of an input file
  TopicOutputName,   ///< the name of the output file
  TopicOverwrite,    ///< whether file name is to be overwritten
  TopicMissingFile,  ///< what to do about the missing file name
  TopicOtherName,    ///< another name for the output file name
  TopicHelpPause,    ///< the Enter key in the help
};

/// Sets what the next questions ask for; name and letter as the topic needs.
void SetAnswerTopic(AnswerTopic topic, const char* name = nullptr, char letter = '\0');

/// Standard input carries data (terminal true): answers come from /dev/tty,
/// or, where there is none, a question ends the run. terminal false: answers
/// come from standard input again.
void TakeAnswersFromTerminal(bool terminal);

/// Reads one line from the prompt source into AnswerBuffer. Characters past
/// the buffer's capacity are read and dropped, so the next answer starts on
/// the next line. Without a source the run ends, with a message naming the
/// topic, and status 1.
void ReadAnswerLine();

/// True when the last answer was ended by the end of its source, not by a
/// line feed: a caller that asks again would wait for ever.
bool AnswerAtEnd();

/// True when the source ended before any character of the last answer:
/// nobody answered, not even with an empty line.
bool AnswerMissing();

/// Prints that the input ended without an answer to the question of the
/// topic, and "Beende Programm."; ends the program with status 1, before
/// anything of the run is written.
[[noreturn]] void EndWithoutAnswer();

/// Empties the answer buffer, forgets how the last answer ended, closes the
/// terminal of answers and reads answers from standard input again.
void ResetAnswers();

/// Reads the answers from source from now on (none: no source at all).
void SetAnswerSource(std::FILE* source);
/// Where answers are read from now.
std::FILE* CurrentAnswerSource();

/// Prints "Beende Programm." and ends the program with status 1; for
/// questions that would be asked again after the input has ended.
[[noreturn]] void EndAtClosedInput();
