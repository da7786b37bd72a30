// A fixture for units that write temporary files: settings and a run of the
// test's own, the folder for temporary files a fresh one of its own.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>

#include "core/settings.h"
#include "support/lirk_runner.h"
#include "support/test_settings.h"

namespace lirktest {

class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override { std::snprintf(settings.tempDir, sizeof settings.tempDir, "%s", folder_.path().c_str()); }

  TempDir folder_;                  ///< the folder for temporary files
  lirktest::TestSettings settings;  ///< the settings the test hands to the units
  lirktest::TestRunData run;        ///< the run the units work for
};

}  // namespace lirktest
