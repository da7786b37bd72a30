#include "cli/console_input.h"

#include <cstdio>

#include "core/console.h"
#include "core/messages.h"
#include "core/settings.h"
#include "core/terminate.h"

char AnswerBuffer[AnswerCapacity];

namespace {

bool LastAnswerAtEnd = false;

constexpr char MsgInputEnded[] = "\nKeine Antwort: die Standardeingabe ist zu Ende.\n";

}  // namespace

void ReadAnswerLine() {
  FlushConsole();
  std::FILE* source = SettingsRecord.promptSource;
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
}

void EndAtClosedInput() {
  Print(MsgInputEnded);
  Print(MsgEndProgram);
  Terminate(ExitError);
}
