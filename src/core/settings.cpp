#include "core/settings.h"

#include <cstring>

RunSettings SettingsRecord;

void ResetSettings() {
  SettingsRecord.switchFlags = DefaultSwitchFlags;
  SettingsRecord.keyAndFilterFlags = DefaultKeyAndFilterFlags;
  SettingsRecord.sortColumn = 0;
  SettingsRecord.sortLength = DefaultSortLength;
  SettingsRecord.rangeFirst = 0;
  SettingsRecord.rangeLast = 0;
  SettingsRecord.skipFirst = 0;
  SettingsRecord.skipOthers = 0;
  SettingsRecord.joinCount = 1;
  SettingsRecord.recordLines = 1;
  SettingsRecord.recordLength = 0;
  SettingsRecord.minLineLength = 0;
  SettingsRecord.maxLineLength = 0;
  SettingsRecord.removedChar = '\0';
  SettingsRecord.replacementChar = '\0';
  SettingsRecord.deletePattern[0] = '\0';
  SettingsRecord.sidePattern[0] = '\0';
  SettingsRecord.sideSuffix[0] = '\0';
  SettingsRecord.keyPattern[0] = '\0';
  std::strcpy(SettingsRecord.lineEnd, "\n");
  std::strcpy(SettingsRecord.outputMode, "wb");
  SettingsRecord.outputName[0] = '\0';
  SettingsRecord.ignoreList = nullptr;
  SettingsRecord.memoryBudget = 0;
  SettingsRecord.tempDir[0] = '\0';
  SettingsRecord.fieldFirst = 0;
  SettingsRecord.fieldLast = 0;
  SettingsRecord.fieldSeparator = NoSeparator;
  SettingsRecord.collation = nullptr;
}

void FreeIgnoreList() {
  IgnoreString* entry = SettingsRecord.ignoreList;
  while (entry != nullptr) {
    IgnoreString* next = entry->next;
    delete entry;
    entry = next;
  }
  SettingsRecord.ignoreList = nullptr;
}
