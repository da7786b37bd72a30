// A fixture for units that write temporary files: settings reset before and
// after each test, the folder for temporary files a fresh one of its own.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>

#include "core/settings.h"
#include "support/lirk_runner.h"
#include "support/test_settings.h"

namespace lirktest {

class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    std::snprintf(SettingsRecord.tempDir, sizeof SettingsRecord.tempDir, "%s", folder_.path().c_str());
  }
  void TearDown() override { ResetSettings(); }

  TempDir folder_;  ///< the folder for temporary files
};

}  // namespace lirktest
