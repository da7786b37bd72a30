#include "cli/prompts.h"

#include <cstdio>

#include "cli/help.h"
#include "core/line_store.h"
#include "core/settings.h"
#include "core/terminate.h"
#include "output/file_suffixes.h"

namespace {

constexpr char MsgNameOf[] = "\nBitte den Namen des ";
constexpr char MsgOutputName[] = "auszugebenden Files\nangeben (Enter -> %s%s): ";
constexpr char MsgFileNumber[] = "%d. ";
constexpr char MsgInputName[] = "zu\nsortierenden Files angeben: ";
constexpr char MsgMinLength[] = "Geben Sie die minimale Zeilenl\x84nge an:";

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

const char* ReadAnswer(AnswerKind kind, int number) {
  PrintQuestion(kind, number);
  const bool repeats = kind == AskInputName || kind == AskMinLength;
  ReadAnswerLine();
  while (repeats && AnswerBuffer[0] == '\0') {
    if (AnswerAtEnd()) EndAtClosedInput();
    ReadAnswerLine();
  }
  if (kind == AskOutputName || kind == AskInputName) {
    if (AnswerBuffer[0] == '?') PrintHelp(0);
    if (AnswerBuffer[0] == '^') Terminate(ExitNormal);
  }
  return AnswerBuffer;
}
