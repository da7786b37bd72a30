// Owns the worker threads of a run: how many the processors allow, and the
// running of the pieces of one step on them. Only large inputs take them.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <new>
#include <system_error>
#include <thread>

/// Work the threads share at most: more cost memory bandwidth they cannot use.
constexpr unsigned MaxWorkers = 8;

/// The threads a run shares its work among: the processors the program may
/// run on (its affinity, within its control group's CPU quota), at most
/// most and MaxWorkers. A run decides it once, into its settings. With
/// piecesToWorkers (a test's run), most and MaxWorkers alone.
unsigned WorkersAllowed(unsigned most = MaxWorkers, bool piecesToWorkers = false);

/// The processors a CPU quota lets the process keep busy, by the list of its
/// control groups in groupsFile (as /proc/self/cgroup gives it) and the
/// hierarchies mounted under mounts (version 2 there, version 1 in its cpu
/// folder); UINT_MAX where no group has a quota.
unsigned ProcessorsOfQuota(const char* groupsFile, const char* mounts);

/// True on a thread the program started for its work (RunInParallel's, the
/// read ahead, the arrival loader), false on the program's own.
bool OnWorkerThread();

/// Marks the calling thread as a worker (the threads the program starts).
void BecomeWorker();

/// The first failure of the pieces of one RunInParallel: kept by whichever
/// thread fails first, thrown again on the calling thread once all joined.
class PieceFailure {
 public:
  /// Keeps the exception being handled, unless one was kept before.
  void Keep() noexcept {
    if (!failed_.exchange(true)) failure_ = std::current_exception();
  }
  /// Throws the kept exception, if any (after every thread joined).
  void Rethrow() const {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  std::atomic<bool> failed_{false};
  std::exception_ptr failure_;
};

/// Runs piece(0) to piece(pieces - 1), each once, on up to threads threads,
/// the calling one among them, and returns when all have ended. Pieces are
/// handed out in order, one at a time, as threads become free; a thread
/// that cannot be started leaves its pieces to the others. When a piece
/// throws (memory that runs out, an end of the program), no further piece
/// is handed out, the pieces that run end, every thread is joined, and the
/// first exception is thrown on the calling thread, as if the pieces had
/// all run there. With leaveToWorkers (a test's run, piecesToWorkers of its
/// settings), the calling thread leaves the pieces to the threads it started
/// and only waits for them, when any could be started.
template <typename Piece>
void RunInParallel(unsigned threads, std::size_t pieces, const Piece& piece, bool leaveToWorkers) {
  std::atomic<std::size_t> next{0};
  PieceFailure failure;
  auto work = [&next, pieces, &piece, &failure] {
    try {
      for (std::size_t i; (i = next.fetch_add(1)) < pieces;) piece(i);
    } catch (...) {
      failure.Keep();
      // The pieces not yet handed out are never started.
      next.store(pieces);
    }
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
  if (running == 0 || !leaveToWorkers) work();
  for (std::size_t t = 0; t < running; ++t) started[t].join();
  failure.Rethrow();
}
