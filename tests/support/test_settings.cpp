#include "support/test_settings.h"

#include "cli/console_input.h"
#include "core/console.h"

RunSettings SettingsRecord = DefaultSettings();

void ResetSettings() { SettingsRecord = DefaultSettings(); }

void FreeIgnoreList() { FreeIgnoreList(SettingsRecord); }

RunData TestRun{};

void ResetTestRun() {
  ReleaseStore(TestRun);
  TestRun = RunData{};
}

void StartTestRun() {
  ResetTestRun();
  ResetAnswers();
  ResetConsole();
}
