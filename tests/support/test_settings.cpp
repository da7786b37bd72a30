#include "support/test_settings.h"

#include "cli/console_input.h"
#include "core/console.h"
#include "output/output_stream.h"

RunSettings SettingsRecord = DefaultSettings();

void ResetSettings() { SettingsRecord = DefaultSettings(); }

void FreeIgnoreList() { FreeIgnoreList(SettingsRecord); }

RunData TestRun{};

void ResetTestRun() {
  ReleaseStore(TestRun);
  TestRun = RunData{};
}

void StartTestRun() {
  AbandonOutputStream();
  ResetTestRun();
  ResetAnswers();
  ResetConsole();
}
