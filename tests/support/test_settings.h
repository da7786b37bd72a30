// Owns the settings and the run data a test builds for itself and hands to
// the stages, as the program builds its own for one run.
#pragma once

#include "core/line_store.h"
#include "core/settings.h"

namespace lirktest {

/// The settings of a run without switches, as a test starts from.
RunSettings DefaultTestSettings();

/// The settings of one test: the defaults until the test sets fields; the
/// entries of its ignore list are freed with it.
struct TestSettings : RunSettings {
  TestSettings() : RunSettings(DefaultTestSettings()) {}
  ~TestSettings() { FreeIgnoreList(*this); }
  /// Frees the ignore list and puts every field back to its default.
  void Reset() {
    FreeIgnoreList(*this);
    static_cast<RunSettings&>(*this) = DefaultTestSettings();
  }
  TestSettings(const TestSettings&) = delete;
  TestSettings& operator=(const TestSettings&) = delete;
};

/// The data of one test's run, with the clean start a run of its own has:
/// an empty store, no pending answer, and the console on standard output in
/// code page 437. The store and the input files are freed with it.
struct TestRunData : RunData {
  TestRunData();
  ~TestRunData();
  TestRunData(const TestRunData&) = delete;
  TestRunData& operator=(const TestRunData&) = delete;
  /// Frees the store and the input files and makes the clean start again,
  /// as a new run has.
  void Restart();
};

}  // namespace lirktest
