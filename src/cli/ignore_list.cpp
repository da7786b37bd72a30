#include "cli/ignore_list.h"

#include <cstdio>
#include <new>

#include "cli/console_input.h"
#include "cli/prompts.h"
#include "cli/switch_values.h"
#include "core/console.h"
#include "core/messages.h"
#include "core/settings.h"
#include "core/terminate.h"

namespace {

constexpr char MsgAskIgnoreString[] = "Bitte den zu ignorierenden String angeben: ";
constexpr char MsgStringsLoaded[] = "%d zu ignorierende Strings geladen.\n";

// The end of the list, where the next entry is linked.
IgnoreString** ListEnd = nullptr;
// The open file of strings while it is read, and the source it stands in for.
std::FILE* StringFile = nullptr;
std::FILE* ConsoleSource = nullptr;

void CloseFileSource() {
  if (StringFile == nullptr) return;
  std::fclose(StringFile);
  StringFile = nullptr;
  SetAnswerSource(ConsoleSource);
}

void Append(const char* text) {
  IgnoreString* entry = new (std::nothrow) IgnoreString;
  if (entry == nullptr) {
    CloseFileSource();
    Print(MsgOutOfMemory);
    Terminate(ExitError);
  }
  CopyCut(entry->text, sizeof entry->text, text);
  entry->length = 0;
  while (entry->text[entry->length] != '\0') ++entry->length;
  entry->next = nullptr;
  *ListEnd = entry;
  ListEnd = &entry->next;
}

// Strings are read one a line up to the first empty line or the end of the
// source; at the console each is asked for.
int ReadStrings() {
  int count = 0;
  for (;;) {
    if (StringFile == nullptr) Print(MsgAskIgnoreString);
    // The end of the source ends the list as an empty line does.
    ReadAnswerLine();
    const char* answer = AnswerBuffer;
    if (answer[0] == '\0') return count;
    Append(answer);
    ++count;
  }
}

}  // namespace

void BuildIgnoreList(RunSettings& settings, const char* value, bool second) {
  FreeIgnoreList(settings);
  ListEnd = &settings.ignoreList;
  if (value[0] != '\0' && value[0] != '@') {
    Append(value);
  } else {
    if (value[0] == '@' && value[1] != '\0') {
      // The name is kept whole: a cut one would name another file.
      const char* name = value + 1;
      std::FILE* file = std::fopen(name, "r");
      if (file == nullptr) {
        Print(MsgFileName, Data(name));
        Print(MsgCouldNot, Own(MsgFound));
      } else {
        StringFile = file;
        ConsoleSource = CurrentAnswerSource();
        SetAnswerSource(file);
      }
    }
    const int count = ReadStrings();
    if (StringFile != nullptr) {
      CloseFileSource();
      Print(MsgStringsLoaded, Number(count));
    }
  }
  if (!SwitchesAreOpen(settings) || settings.ignoreList == nullptr) return;
  if (second) {
    settings.switchFlags |= IgnoreStringsSecond | TrimTrailing | DeleteDuplicates | DeleteEmpty;
  } else {
    settings.switchFlags |= IgnoreStringsFirst;
  }
}
