/*
 * Builds the settings record a run starts from and releases the one thing in it that is held on
 * the heap, the linked list of ignore strings.
 */
#include "core/settings.h"

#include <cstring>

#include "core/parallel.h"

RunSettings DefaultSettings() {
  // The braces zero the whole record, so the text arrays are zero beyond their first byte too.
  RunSettings settings{};
  settings.switchFlags = DefaultSwitchFlags;
  settings.keyAndFilterFlags = DefaultKeyAndFilterFlags;
  settings.sortColumn = 0;
  settings.tieColumn = 0;
  settings.sortLength = DefaultSortLength;
  settings.rangeFirst = 0;
  settings.rangeLast = 0;
  settings.skipFirst = 0;
  settings.skipOthers = 0;
  settings.joinCount = 1;
  settings.recordLines = 1;
  settings.recordLength = 0;
  settings.minLineLength = 0;
  settings.maxLineLength = 0;
  settings.removedChar = '\0';
  settings.replacementChar = '\0';
  settings.deletePattern[0] = '\0';
  settings.sidePattern[0] = '\0';
  settings.sideSuffix[0] = '\0';
  settings.keyPattern[0] = '\0';
  std::strcpy(settings.lineEnd, "\n");
  std::strcpy(settings.outputMode, "wb");
  settings.outputName[0] = '\0';
  settings.ignoreList = nullptr;
  settings.memoryBudget = 0;
  settings.tempDir[0] = '\0';
  settings.fieldFirst = 0;
  settings.fieldLast = 0;
  settings.fieldSeparator = NoSeparator;
  settings.collation = nullptr;
  // Not 0, which is a valid offset: a result may be placed at the very start of the output file.
  settings.placedAt = -1;
  settings.placedSize = 0;
  settings.workers = WorkersAllowed();
  settings.piecesToWorkers = false;
  return settings;
}

void FreeIgnoreList(RunSettings& settings) {
  IgnoreString* entry = settings.ignoreList;
  while (entry != nullptr) {
    // Read before the delete, since the entry's link goes with it.
    IgnoreString* next = entry->next;
    delete entry;
    entry = next;
  }
  // Without this the settings would keep a dangling pointer; with it, a second call finds an empty
  // list and does nothing.
  settings.ignoreList = nullptr;
}
