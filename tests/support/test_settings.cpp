/*
 * Starts a test's run by freeing the old store before its data is overwritten, then resetting
 * answers and console.
 */
#include "support/test_settings.h"

#include "cli/console_input.h"
#include "core/console.h"

namespace lirktest {

RunSettings DefaultTestSettings() { return DefaultSettings(); }

TestRunData::TestRunData() : RunData{} { Restart(); }

TestRunData::~TestRunData() { ReleaseStore(*this); }

void TestRunData::Restart() {
  ReleaseStore(*this);
  static_cast<RunData&>(*this) = RunData{};
  ResetAnswers();
  ResetConsole();
}

}  // namespace lirktest
