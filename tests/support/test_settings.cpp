#include "support/test_settings.h"

RunSettings SettingsRecord = DefaultSettings();

void ResetSettings() { SettingsRecord = DefaultSettings(); }

void FreeIgnoreList() { FreeIgnoreList(SettingsRecord); }

RunData TestRun{};

void ResetTestRun() {
  ReleaseStore(TestRun);
  TestRun = RunData{};
}
