// Owns the worker threads of a run: how many the processors allow, and the
// running of the pieces of one step on them. Only large inputs take them.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <new>
#include <system_error>
#include <thread>

/// Work the threads share at most: more cost memory bandwidth they cannot use.
constexpr unsigned MaxWorkers = 8;

/// Processors the program may run on (its affinity, within its control
/// group's CPU quota), at most MaxWorkers.
unsigned WorkerCount();

/// The processors a CPU quota lets the process keep busy, by the list of its
/// control groups in groupsFile (as /proc/self/cgroup gives it) and the
/// hierarchies mounted under mounts (version 2 there, version 1 in its cpu
/// folder); UINT_MAX where no group has a quota.
unsigned ProcessorsOfQuota(const char* groupsFile, const char* mounts);

/// A user's maximum: the workers from now on are as many as the processors
/// allow, and no more than most.
void SetWorkerLimit(unsigned most);

/// For tests: the number of workers from now on (0: the processors decide).
void SetWorkerCount(unsigned count);

/// True on a thread that RunInParallel started, false on the program's own.
bool OnWorkerThread();

/// Marks the calling thread as a worker (RunInParallel's threads only).
void BecomeWorker();

/// Runs piece(0) to piece(pieces - 1), each once, on up to threads threads,
/// the calling one among them, and returns when all have ended. Pieces are
/// handed out in order, one at a time, as threads become free; a thread
/// that cannot be started leaves its pieces to the others. piece must not
/// throw.
template <typename Piece>
void RunInParallel(unsigned threads, std::size_t pieces, const Piece& piece) {
  std::atomic<std::size_t> next{0};
  auto work = [&next, pieces, &piece] {
    for (std::size_t i; (i = next.fetch_add(1)) < pieces;) piece(i);
  };
  std::thread started[MaxWorkers];
  const std::size_t count = std::min<std::size_t>({threads, pieces, MaxWorkers});
  std::size_t running = 0;
  for (std::size_t t = 1; t < count; ++t, ++running) {
    try {
      started[running] = std::thread([&work] {
        BecomeWorker();
        work();
      });
    } catch (const std::system_error&) {
      break;
    } catch (const std::bad_alloc&) {
      break;
    }
  }
  work();
  for (std::size_t t = 0; t < running; ++t) started[t].join();
}
