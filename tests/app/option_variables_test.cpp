// The thread count of a run from --parallel= or LIRK_THREADS, the option
// first, into the settings every stage takes it from.
#include "app/option_variables.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>

#include "core/parallel.h"

namespace {

TypedArguments WithThreads(const char* value) {
  TypedArguments arguments;
  if (value != nullptr) arguments.threads = value;
  return arguments;
}

TEST(ChooseThreadCount, OptionFirstThenVariableThenProcessors) {
  unsetenv(ThreadsVariable);
  RunSettings settings = DefaultSettings();
  const unsigned processors = settings.workers;
  settings.workers = 0;
  ChooseThreadCount(settings, WithThreads("1"));
  EXPECT_EQ(settings.workers, 1u);
  // A count is a maximum: never more than the processors allow, nor more
  // than the stages can share (processors is both limits at once).
  ChooseThreadCount(settings, WithThreads("3"));
  EXPECT_EQ(settings.workers, std::min(3u, processors));
  ChooseThreadCount(settings, WithThreads("100"));
  EXPECT_EQ(settings.workers, processors);
  EXPECT_LE(settings.workers, MaxWorkers);
  setenv(ThreadsVariable, "2", 1);
  ChooseThreadCount(settings, WithThreads(nullptr));
  EXPECT_EQ(settings.workers, std::min(2u, processors));
  ChooseThreadCount(settings, WithThreads("1"));
  EXPECT_EQ(settings.workers, 1u);
  setenv(ThreadsVariable, "", 1);
  ChooseThreadCount(settings, WithThreads(nullptr));
  EXPECT_EQ(settings.workers, processors);
  unsetenv(ThreadsVariable);
}

}  // namespace
