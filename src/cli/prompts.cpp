#include "cli/prompts.h"

#include <cstdio>

#include "cli/help.h"
#include "core/line_store.h"
#include "core/messages.h"
#include "core/settings.h"
#include "core/terminate.h"

namespace {

constexpr char MsgNameOf[] = "\nBitte den Namen des ";
constexpr char MsgOutputName[] = "auszugebenden Files\nangeben (Enter -> %s%s): ";
constexpr char MsgFileNumber[] = "%d. ";
constexpr char MsgInputName[] = "zu\nsortierenden Files angeben: ";
constexpr char MsgMinLength[] = "Geben Sie die minimale Zeilenl\x84nge an:";
constexpr char DefaultOutputSuffix[] = ".lirk";

bool LastAnswerAtEnd = false;

// Reads one line from PromptSource into AnswerBuffer. Characters past the
// buffer's capacity are read and dropped, so the next answer starts on the
// next line.
void ReadLine() {
  std::fflush(stdout);
  std::FILE* source = Settings.promptSource;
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

void PrintQuestion(AnswerKind kind, int number) {
  switch (kind) {
    case AskOutputName:
      std::fputs(MsgNameOf, stdout);
      std::printf(MsgOutputName, InputFiles != nullptr ? InputFiles->path : "", DefaultOutputSuffix);
      break;
    case AskInputName:
      std::fputs(MsgNameOf, stdout);
      if (HasFlag(JoinFiles)) std::printf(MsgFileNumber, number);
      std::fputs(MsgInputName, stdout);
      break;
    case AskMinLength:
      std::fputs(MsgMinLength, stdout);
      break;
    case AskPlain:
      break;
  }
}

}  // namespace

char AnswerBuffer[AnswerCapacity];

const char* ReadAnswer(AnswerKind kind, int number) {
  PrintQuestion(kind, number);
  const bool repeats = kind == AskInputName || kind == AskMinLength;
  ReadLine();
  while (repeats && AnswerBuffer[0] == '\0') {
    if (LastAnswerAtEnd) EndAtClosedInput();
    ReadLine();
  }
  if (kind == AskOutputName || kind == AskInputName) {
    if (AnswerBuffer[0] == '?') PrintHelp(0);
    if (AnswerBuffer[0] == '^') Terminate(ExitNormal);
  }
  return AnswerBuffer;
}

bool AnswerAtEnd() { return LastAnswerAtEnd; }

void EndAtClosedInput() {
  std::fputs(MsgEndProgram, stdout);
  Terminate(ExitError);
}
