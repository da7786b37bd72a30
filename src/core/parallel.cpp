#include "core/parallel.h"

#include <sched.h>

namespace {

unsigned ChosenWorkers = 0;
bool LeftToWorkers = false;
thread_local bool Worker = false;

unsigned ProcessorsAllowed() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 1;
  const int count = CPU_COUNT(&allowed);
  return count > 0 ? static_cast<unsigned>(count) : 1;
}

}  // namespace

unsigned WorkerCount() {
  if (ChosenWorkers == 0) ChosenWorkers = std::min(ProcessorsAllowed(), MaxWorkers);
  return ChosenWorkers;
}

void SetWorkerCount(unsigned count) { ChosenWorkers = std::min(count, MaxWorkers); }

bool OnWorkerThread() { return Worker; }

void BecomeWorker() { Worker = true; }

void LeavePiecesToWorkers(bool leave) { LeftToWorkers = leave; }

bool PiecesLeftToWorkers() { return LeftToWorkers; }
