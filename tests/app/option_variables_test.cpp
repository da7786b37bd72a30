// The thread count of a run from --parallel= or LIRK_THREADS, the option
// first; every stage asks WorkerCount.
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
  SetWorkerCount(0);
  const unsigned processors = WorkerCount();
  ChooseThreadCount(WithThreads("1"));
  EXPECT_EQ(WorkerCount(), 1u);
  // A count is a maximum: never more than the processors allow, nor more
  // than the stages can share (processors is both limits at once).
  ChooseThreadCount(WithThreads("3"));
  EXPECT_EQ(WorkerCount(), std::min(3u, processors));
  ChooseThreadCount(WithThreads("100"));
  EXPECT_EQ(WorkerCount(), processors);
  EXPECT_LE(WorkerCount(), MaxWorkers);
  setenv(ThreadsVariable, "2", 1);
  ChooseThreadCount(WithThreads(nullptr));
  EXPECT_EQ(WorkerCount(), std::min(2u, processors));
  ChooseThreadCount(WithThreads("1"));
  EXPECT_EQ(WorkerCount(), 1u);
  setenv(ThreadsVariable, "", 1);
  ChooseThreadCount(WithThreads(nullptr));
  EXPECT_EQ(WorkerCount(), processors);
  unsetenv(ThreadsVariable);
  SetWorkerCount(0);
}

}  // namespace
