#include "cli/prompts.h"

#include <cstdio>
#include <cstring>

#include "core/settings.h"

char AnswerBuffer[AnswerCapacity];

// Reads one line from PromptSource into AnswerBuffer. False when the input
// had ended before any character of the line.
static bool ReadLine() {
  std::fflush(stdout);
  std::size_t length = 0;
  bool any = false;
  int c;
  while ((c = std::fgetc(Settings.PromptSource)) != EOF) {
    any = true;
    if (c == '\n') break;
    if (length < AnswerCapacity - 1) AnswerBuffer[length++] = static_cast<char>(c);
  }
  if (c == '\n' && length > 0 && AnswerBuffer[length - 1] == '\r') --length;
  AnswerBuffer[length] = '\0';
  return any;
}

const char* ReadAnswer(AnswerKind, int) {
  ReadLine();
  return AnswerBuffer;
}
