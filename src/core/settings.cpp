#include "core/settings.h"

#include <cstring>

RunSettings Settings;

void ResetSettings() {
  Settings.SwitchFlags = DefaultSwitchFlags;
  Settings.SwitchFlags2 = DefaultSwitchFlags2;
  Settings.SortColumn = 0;
  Settings.SortLength = DefaultSortLength;
  Settings.RangeFirst = 0;
  Settings.RangeLast = 0;
  Settings.SkipFirst = 0;
  Settings.SkipOthers = 0;
  Settings.JoinCount = 1;
  Settings.RecordLines = 1;
  Settings.RecordLength = 0;
  Settings.MinLineLength = 0;
  Settings.MaxLineLength = 0;
  Settings.RemovedChar = '\0';
  Settings.ReplacementChar = '\0';
  Settings.DeletePattern[0] = '\0';
  Settings.SidePattern[0] = '\0';
  Settings.SideSuffix[0] = '\0';
  Settings.KeyPattern[0] = '\0';
  std::strcpy(Settings.LineEnd, "\n");
  std::strcpy(Settings.OutputMode, "wb");
  Settings.OutputName[0] = '\0';
  Settings.IgnoreList = nullptr;
  Settings.PromptSource = stdin;
}

void FreeIgnoreList() {
  IgnoreString* entry = Settings.IgnoreList;
  while (entry != nullptr) {
    IgnoreString* next = entry->next;
    delete entry;
    entry = next;
  }
  Settings.IgnoreList = nullptr;
}
