/*
 * Replaces the global operator new and delete so that a test can make memory run out after a
 * chosen number of allocations. The forms of new go through Allocate or AllocateAligned, which
 * first ask NewRefused whether the call may succeed. Two countdowns are kept, one for calls from
 * any thread and one for worker threads alone, each with a flag that records a refusal. A test
 * sets them through MemoryRunsOut or the two functions that it calls, and reads the flags
 * afterwards.
 */
#include "support/allocation_failure.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "core/parallel.h"

namespace lirktest {

namespace {

// Calls that may still succeed; 0 refuses, and a negative count turns the countdown off.
long NewCallsLeft = -1;
bool NewRanOut = false;
// The countdown of the program's worker threads: several count at once.
std::atomic<long> WorkerNewCallsLeft{-1};
std::atomic<bool> WorkerNewRanOut{false};

// fetch_sub returns the count before the call: from 1 the call passes and leaves 0, and the next
// one is refused. That one leaves -1, which would mean off, so 0 is stored again.
bool WorkerNewRefused() {
  if (WorkerNewCallsLeft.load(std::memory_order_relaxed) < 0 || !OnWorkerThread()) return false;
  if (WorkerNewCallsLeft.fetch_sub(1) > 0) return false;
  WorkerNewCallsLeft.store(0);
  WorkerNewRanOut.store(true);
  return true;
}

// A worker's call that passes its own countdown is counted here as well. Once the count is 0 it
// stays there, so refusals go on until it is set anew.
bool NewRefused() {
  if (WorkerNewRefused()) return true;
  if (NewCallsLeft < 0) return false;
  if (NewCallsLeft == 0) {
    NewRanOut = true;
    return true;
  }
  --NewCallsLeft;
  return false;
}

// malloc may return null for a size of 0, which would look like a refusal, so one byte is asked
// for.
void* Allocate(std::size_t count) { return NewRefused() ? nullptr : std::malloc(count != 0 ? count : 1); }

void* AllocateAligned(std::size_t count, std::align_val_t alignment) {
  if (NewRefused()) return nullptr;
  const auto align = static_cast<std::size_t>(alignment);
  // The size is rounded up to a multiple of the alignment, as aligned_alloc may require: 100 bytes
  // at 64 become 128.
  return std::aligned_alloc(align, (count + align - 1) / align * align);
}

}  // namespace

void FailNewAfter(long count) {
  NewCallsLeft = count;
  NewRanOut = false;
}

void FailWorkerNewAfter(long count) {
  WorkerNewCallsLeft.store(count);
  WorkerNewRanOut.store(false);
}

bool WorkerMemoryRanOut() { return WorkerNewRanOut.load(); }

bool MemoryRanOut() { return NewRanOut || WorkerMemoryRanOut(); }

MemoryRunsOut::MemoryRunsOut(long newCalls, long workerNewCalls) {
  FailNewAfter(newCalls);
  FailWorkerNewAfter(workerNewCalls);
}

// Only the countdowns are turned off; the flags stay, so a test can still ask MemoryRanOut after
// the scope has ended.
MemoryRunsOut::~MemoryRunsOut() {
  NewCallsLeft = -1;
  WorkerNewCallsLeft.store(-1);
}

}  // namespace lirktest

// The test binary's own operator new: the program's code and the tests share it.
void* operator new(std::size_t count) {
  void* block = lirktest::Allocate(count);
  // The throwing forms must not return null, while the nothrow forms hand the null on to the
  // caller.
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
void* operator new[](std::size_t count) { return operator new(count); }
void* operator new(std::size_t count, const std::nothrow_t&) noexcept { return lirktest::Allocate(count); }
void* operator new[](std::size_t count, const std::nothrow_t&) noexcept { return lirktest::Allocate(count); }
void* operator new(std::size_t count, std::align_val_t alignment) {
  void* block = lirktest::AllocateAligned(count, alignment);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
void* operator new[](std::size_t count, std::align_val_t alignment) { return operator new(count, alignment); }
void* operator new(std::size_t count, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return lirktest::AllocateAligned(count, alignment);
}
void* operator new[](std::size_t count, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return lirktest::AllocateAligned(count, alignment);
}
// Blocks from malloc and aligned_alloc are both released with free, so the forms of delete need
// neither size nor alignment.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
