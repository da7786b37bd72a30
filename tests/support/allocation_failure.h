// Lets a test make memory run out: every operator new of the test binary
// counts down, and those of the worker threads alone can (the store's own
// blocks count down in the store).
#pragma once

namespace lirktest {

/// After count more calls of operator new, every further one fails (throws,
/// or returns none in its nothrow form); a negative count lets all succeed.
void FailNewAfter(long count);

/// After count more calls of operator new on the program's worker threads
/// (OnWorkerThread), every further one there fails; the program's own
/// thread is not counted and keeps its memory. Negative: all succeed.
void FailWorkerNewAfter(long count);

/// True when the countdown of the worker threads reached zero since it was set.
bool WorkerMemoryRanOut();

/// True when the countdown of operator new, or that of the worker threads,
/// reached zero since it was set: memory ran out.
bool MemoryRanOut();

/// Arms the countdowns while it lives, and lets every allocation succeed
/// again when it ends.
class MemoryRunsOut {
 public:
  MemoryRunsOut(long newCalls, long workerNewCalls = -1);
  ~MemoryRunsOut();
  MemoryRunsOut(const MemoryRunsOut&) = delete;
  MemoryRunsOut& operator=(const MemoryRunsOut&) = delete;
};

}  // namespace lirktest
