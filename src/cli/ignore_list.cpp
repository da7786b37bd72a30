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

// The list being built: its end, where the next entry is linked, and the
// open file of strings while it is read, with the source of answers it
// stands in for, which it gives back when it is closed.
struct StringReading {
  IgnoreString** listEnd;
  std::FILE* file = nullptr;
  std::FILE* consoleSource = nullptr;

  explicit StringReading(IgnoreString** end) : listEnd(end) {}
  StringReading(const StringReading&) = delete;
  StringReading& operator=(const StringReading&) = delete;
  ~StringReading() { CloseFile(); }

  void CloseFile() {
    if (file == nullptr) return;
    std::fclose(file);
    file = nullptr;
    SetAnswerSource(consoleSource);
  }
};

void Append(StringReading& reading, const char* text) {
  IgnoreString* entry = new (std::nothrow) IgnoreString;
  if (entry == nullptr) {
    reading.CloseFile();
    Print(MsgOutOfMemory);
    Terminate(ExitError);
  }
  CopyCut(entry->text, sizeof entry->text, text);
  entry->length = 0;
  while (entry->text[entry->length] != '\0') ++entry->length;
  entry->next = nullptr;
  *reading.listEnd = entry;
  reading.listEnd = &entry->next;
}

// Strings are read one a line up to the first empty line or the end of the
// source; at the console each is asked for.
int ReadStrings(StringReading& reading) {
  int count = 0;
  for (;;) {
    if (reading.file == nullptr) Print(MsgAskIgnoreString);
    // The end of the source ends the list as an empty line does.
    ReadAnswerLine();
    const char* answer = AnswerBuffer;
    if (answer[0] == '\0') return count;
    Append(reading, answer);
    ++count;
  }
}

}  // namespace

void BuildIgnoreList(RunSettings& settings, const char* value, bool second) {
  FreeIgnoreList(settings);
  StringReading reading{&settings.ignoreList};
  if (value[0] != '\0' && value[0] != '@') {
    Append(reading, value);
  } else {
    if (value[0] == '@' && value[1] != '\0') {
      // The name is kept whole: a cut one would name another file.
      const char* name = value + 1;
      std::FILE* file = std::fopen(name, "r");
      if (file == nullptr) {
        Print(MsgFileName, Data(name));
        Print(MsgCouldNot, Own(MsgFound));
      } else {
        reading.file = file;
        reading.consoleSource = CurrentAnswerSource();
        SetAnswerSource(file);
      }
    }
    const int count = ReadStrings(reading);
    if (reading.file != nullptr) {
      reading.CloseFile();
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
