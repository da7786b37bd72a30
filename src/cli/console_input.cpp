#include "cli/console_input.h"

#include <cstdio>

#include "core/console.h"
#include "core/messages.h"
#include "core/settings.h"
#include "core/terminate.h"

char AnswerBuffer[AnswerCapacity];

namespace {

constexpr char MsgNoTerminal[] =
    "\nDie Daten kommen von der Standardeingabe, und es gibt kein Terminal f\x81r die Frage";
constexpr char MsgNoTerminalEnd[] = ".\n";
constexpr char MsgNoAnswer[] = "\nDie Standardeingabe ist zu Ende: keine Antwort auf die Frage";
constexpr char TopicSwitchValueText[] = " nach dem Wert von -%c";
constexpr char TopicInputNameText[] = " nach dem Namen der Eingabedatei";
constexpr char TopicOutputNameText[] = " nach dem Namen der Ausgabedatei";
// The literal is split because a hex escape swallows following hex digits, and the "b" would be
// one.
constexpr char TopicOverwriteText[] =
    ", ob %s \x81"
    "berschrieben werden soll";
constexpr char TopicMissingFileText[] = " nach der fehlenden Datei %s";
constexpr char TopicOtherNameText[] = " nach einem anderen Namen f\x81r %s";
constexpr char TopicHelpPauseText[] = " nach der Enter-Taste in der Hilfe";

// The terminal that answers come from while standard input carries data.
constexpr char TerminalName[] = "/dev/tty";

// The answers are the console's: one reader of the program's questions for
// the whole process, which the help's pauses share with the dialogues, so
// they live beside the run, not in it.
bool LastAnswerAtEnd = false;
std::FILE* Terminal = nullptr;
// Where answers are read from: standard input, the terminal, or the file of
// strings to ignore while it is read.
std::FILE* AnswerSource = stdin;
// The question being answered, named when its source ends without an
// answer: set by each question, written again with each one.
AnswerTopic Topic = TopicSwitchValue;
// Holds the caller's pointer, not a copy, so the name must outlive the question. SetAnswerTopic
// turns null into "" to keep it printable.
const char* TopicName = "";
char TopicLetter = '\0';

// The question named behind the opening of a message.
void PrintTopic() {
  switch (Topic) {
    case TopicSwitchValue:
      Print(TopicSwitchValueText, DataChar(TopicLetter));
      break;
    case TopicInputName:
      Print(TopicInputNameText);
      break;
    case TopicOutputName:
      Print(TopicOutputNameText);
      break;
    case TopicOverwrite:
      Print(TopicOverwriteText, Data(TopicName));
      break;
    case TopicMissingFile:
      Print(TopicMissingFileText, Data(TopicName));
      break;
    case TopicOtherName:
      Print(TopicOtherNameText, Data(TopicName));
      break;
    case TopicHelpPause:
      Print(TopicHelpPauseText);
      break;
  }
  Print(MsgNoTerminalEnd);
}

[[noreturn]] void EndWithoutTerminal() {
  Print(MsgNoTerminal);
  PrintTopic();
  Print(MsgEndProgram);
  Terminate(ExitError);
}

void CloseTerminal() {
  if (Terminal != nullptr) std::fclose(Terminal);
  Terminal = nullptr;
}

constexpr char MsgInputEnded[] = "\nKeine Antwort: die Standardeingabe ist zu Ende.\n";

}  // namespace

void SetAnswerTopic(AnswerTopic topic, const char* name, char letter) {
  Topic = topic;
  TopicName = name != nullptr ? name : "";
  TopicLetter = letter;
}

void TakeAnswersFromTerminal(bool terminal) {
  if (!terminal) {
    CloseTerminal();
    AnswerSource = stdin;
    return;
  }
  if (Terminal == nullptr) Terminal = std::fopen(TerminalName, "r");
  // No terminal: no source at all, so that no question waits on the data.
  AnswerSource = Terminal;
}

void ReadAnswerLine() {
  FlushConsole();
  std::FILE* source = AnswerSource;
  if (source == nullptr) EndWithoutTerminal();
  std::size_t length = 0;
  int c;
  while ((c = std::getc(source)) != EOF && c != '\n') {
    if (length < AnswerCapacity - 1) AnswerBuffer[length++] = static_cast<char>(c);
  }
  // Answers are read as text: the CR of a CR LF line end is not part of it.
  if (c == '\n' && length > 0 && AnswerBuffer[length - 1] == '\r') --length;
  AnswerBuffer[length] = '\0';
  LastAnswerAtEnd = c == EOF;
}

bool AnswerAtEnd() { return LastAnswerAtEnd; }

void ResetAnswers() {
  AnswerBuffer[0] = '\0';
  LastAnswerAtEnd = false;
  CloseTerminal();
  AnswerSource = stdin;
  SetAnswerTopic(TopicSwitchValue);
}

bool AnswerMissing() { return LastAnswerAtEnd && AnswerBuffer[0] == '\0'; }

void SetAnswerSource(std::FILE* source) { AnswerSource = source; }

std::FILE* CurrentAnswerSource() { return AnswerSource; }

void EndWithoutAnswer() {
  Print(MsgNoAnswer);
  PrintTopic();
  Print(MsgEndProgram);
  Terminate(ExitError);
}

void EndAtClosedInput() {
  Print(MsgInputEnded);
  Print(MsgEndProgram);
  Terminate(ExitError);
}
