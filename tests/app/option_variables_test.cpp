// The thread count of a run from --parallel= or LIRK_THREADS, the option
// first; every stage asks WorkerCount.
#include "app/option_variables.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "core/parallel.h"

namespace {

TypedArguments WithThreads(const char* value) {
  TypedArguments arguments;
  if (value != nullptr) arguments.threads = value;
  return arguments;
}

TEST(ChooseThreadCount, OptionFirstThenVariableThenProcessors) {
  unsetenv(ThreadsVariable);
  SetWorkerCount(0);
  const unsigned processors = WorkerCount();
  ChooseThreadCount(WithThreads("1"));
  EXPECT_EQ(WorkerCount(), 1u);
  ChooseThreadCount(WithThreads("3"));
  EXPECT_EQ(WorkerCount(), 3u);
  // More than the stages can share is held at their limit.
  ChooseThreadCount(WithThreads("100"));
  EXPECT_EQ(WorkerCount(), MaxWorkers);
  setenv(ThreadsVariable, "2", 1);
  ChooseThreadCount(WithThreads(nullptr));
  EXPECT_EQ(WorkerCount(), 2u);
  ChooseThreadCount(WithThreads("1"));
  EXPECT_EQ(WorkerCount(), 1u);
  setenv(ThreadsVariable, "", 1);
  ChooseThreadCount(WithThreads(nullptr));
  EXPECT_EQ(WorkerCount(), processors);
  unsetenv(ThreadsVariable);
  SetWorkerCount(0);
}

}  // namespace
