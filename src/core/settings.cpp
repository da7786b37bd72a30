#include "core/settings.h"

#include <cstring>

RunSettings Settings;

void ResetSettings() {
  Settings.switchFlags = DefaultSwitchFlags;
  Settings.switchFlags2 = DefaultSwitchFlags2;
  Settings.sortColumn = 0;
  Settings.sortLength = DefaultSortLength;
  Settings.rangeFirst = 0;
  Settings.rangeLast = 0;
  Settings.skipFirst = 0;
  Settings.skipOthers = 0;
  Settings.joinCount = 1;
  Settings.recordLines = 1;
  Settings.recordLength = 0;
  Settings.minLineLength = 0;
  Settings.maxLineLength = 0;
  Settings.removedChar = '\0';
  Settings.replacementChar = '\0';
  Settings.deletePattern[0] = '\0';
  Settings.sidePattern[0] = '\0';
  Settings.sideSuffix[0] = '\0';
  Settings.keyPattern[0] = '\0';
  std::strcpy(Settings.lineEnd, "\n");
  std::strcpy(Settings.outputMode, "wb");
  Settings.outputName[0] = '\0';
  Settings.ignoreList = nullptr;
  Settings.promptSource = stdin;
  Settings.memoryBudget = 0;
  Settings.tempDir[0] = '\0';
}

void FreeIgnoreList() {
  IgnoreString* entry = Settings.ignoreList;
  while (entry != nullptr) {
    IgnoreString* next = entry->next;
    delete entry;
    entry = next;
  }
  Settings.ignoreList = nullptr;
}
