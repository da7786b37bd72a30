// Lets a test make memory run out: every operator new of the test binary
// counts down, and the store's own blocks have a countdown of their own.
#pragma once

namespace lirktest {

/// After count more calls of operator new, every further one fails (throws,
/// or returns none in its nothrow form); a negative count lets all succeed.
void FailNewAfter(long count);

/// True when a countdown of either kind reached zero since it was set:
/// memory ran out.
bool MemoryRanOut();

/// Arms both countdowns while it lives, and lets every allocation succeed
/// again when it ends.
class MemoryRunsOut {
 public:
  MemoryRunsOut(long newCalls, long storeBlocks);
  ~MemoryRunsOut();
  MemoryRunsOut(const MemoryRunsOut&) = delete;
  MemoryRunsOut& operator=(const MemoryRunsOut&) = delete;
};

}  // namespace lirktest
