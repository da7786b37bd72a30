#include "cli/prompts.h"

#include "cli/help.h"
#include "core/console.h"
#include "core/settings.h"
#include "core/terminate.h"
#include "output/file_suffixes.h"

namespace {

constexpr char MsgNameOf[] = "\nBitte den Namen des ";
constexpr char MsgOutputName[] = "auszugebenden Files\nangeben (Enter -> %s%s): ";
constexpr char MsgFileNumber[] = "%d. ";
constexpr char MsgInputName[] = "zu\nsortierenden Files angeben: ";
constexpr char MsgMinLength[] = "Geben Sie die minimale Zeilenl\x84nge an:";

void PrintQuestion(const RunSettings& settings, AnswerKind kind, int number, const char* firstInput) {
  switch (kind) {
    case AskOutputName:
      Print(MsgNameOf);
      Print(MsgOutputName, Data(firstInput), Own(DefaultOutputSuffix));
      break;
    case AskInputName:
      Print(MsgNameOf);
      if (settings.Has(JoinFiles) && number > 0) Print(MsgFileNumber, Number(number));
      Print(MsgInputName);
      break;
    case AskMinLength:
      Print(MsgMinLength);
      break;
    case AskPlain:
      break;
  }
}

}  // namespace

const char* ReadAnswer(const RunSettings& settings, AnswerKind kind, int number, const char* firstInput) {
  if (kind == AskInputName) SetAnswerTopic(TopicInputName);
  if (kind == AskOutputName) SetAnswerTopic(TopicOutputName);
  PrintQuestion(settings, kind, number, firstInput);
  const bool repeats = kind == AskInputName || kind == AskMinLength;
  ReadAnswerLine();
  while (repeats && AnswerBuffer[0] == '\0') {
    if (AnswerAtEnd()) EndAtClosedInput();
    ReadAnswerLine();
  }
  // An input that has ended answers nothing: taken as an empty answer, it
  // would decide for the user (a default name, a file not overwritten, a
  // switch without its value) and the run would end as if all went well.
  if (AnswerMissing()) EndWithoutAnswer();
  if (kind == AskOutputName || kind == AskInputName) {
    if (AnswerBuffer[0] == '?') PrintHelp(0);
    if (AnswerBuffer[0] == '^') Terminate(ExitNormal);
  }
  return AnswerBuffer;
}
