#include "core/parallel.h"

#include <sched.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

// Whether the calling thread is one the program started: an identity of
// each thread, asked where the thread's own work differs (the progress is
// counted on the program's own thread, a test's memory failure strikes
// workers), so it cannot be a value the run hands down.
thread_local bool Worker = false;

// The two numbers at the start of the file at path; false when it cannot be
// read or holds no number first ("max", the word of no quota, included).
bool ReadNumbers(const std::string& path, long long* first, long long* second) {
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return false;
  const int read = std::fscanf(file, "%lld %lld", first, second);
  std::fclose(file);
  return read >= 1;
}

// The processors a CPU quota of quota microseconds a period of period
// allows: a thread beyond them would only wait for the next period.
unsigned QuotaProcessors(long long quota, long long period) {
  if (quota <= 0 || period <= 0) return UINT_MAX;
  return static_cast<unsigned>(std::max<long long>(1, quota / period));
}

// The smallest quota on the group path of the process and the groups above
// it, in the hierarchy mounted at root: the group's own folder may not be
// seen inside a container, where its path starts from the root.
unsigned GroupQuota(const std::string& root, std::string path, bool unified) {
  unsigned fewest = UINT_MAX;
  for (;;) {
    const std::string folder = root + path;
    long long quota = 0;
    long long period = 0;
    if (unified) {
      if (ReadNumbers(folder + "/cpu.max", &quota, &period)) fewest = std::min(fewest, QuotaProcessors(quota, period));
    } else if (ReadNumbers(folder + "/cpu.cfs_quota_us", &quota, &period) &&
               ReadNumbers(folder + "/cpu.cfs_period_us", &period, &period)) {
      fewest = std::min(fewest, QuotaProcessors(quota, period));
    }
    const std::size_t slash = path.find_last_of('/');
    if (path.empty() || slash == std::string::npos) return fewest;
    path.resize(slash);
  }
}

}  // namespace

unsigned ProcessorsOfQuota(const char* groupsFile, const char* mounts) {
  std::FILE* groups = std::fopen(groupsFile, "r");
  if (groups == nullptr) return UINT_MAX;
  unsigned fewest = UINT_MAX;
  char line[4096];
  while (std::fgets(line, sizeof line, groups) != nullptr) {
    // hierarchy:controllers:path
    char* controllers = std::strchr(line, ':');
    char* path = controllers != nullptr ? std::strchr(controllers + 1, ':') : nullptr;
    if (path == nullptr) continue;
    *path++ = '\0';
    path[std::strcspn(path, "\n")] = '\0';
    const std::string listed = std::string(",") + (controllers + 1) + ",";
    std::string group = path;
    if (group == "/") group.clear();
    if (listed == ",,") {
      fewest = std::min(fewest, GroupQuota(mounts, group, true));
    } else if (listed.find(",cpu,") != std::string::npos) {
      fewest = std::min(fewest, GroupQuota(std::string(mounts) + "/cpu", group, false));
    }
  }
  std::fclose(groups);
  return fewest;
}

namespace {

// The processors the program may run on: those of its affinity, and no more
// than its control group's CPU quota lets it keep busy.
unsigned ProcessorsAllowed() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 1;
  const int count = CPU_COUNT(&allowed);
  const unsigned affinity = count > 0 ? static_cast<unsigned>(count) : 1;
  // The count is asked for in the middle of steps that hold memory of their
  // own (a file's buffer being read): it never throws, and a quota that
  // cannot be read for want of memory leaves the affinity alone.
  try {
    return std::min(affinity, ProcessorsOfQuota("/proc/self/cgroup", "/sys/fs/cgroup"));
  } catch (const std::bad_alloc&) {
    return affinity;
  }
}

}  // namespace

// Pieces left to workers (a test's run) need workers even on one processor.
unsigned WorkersAllowed(unsigned most, bool piecesToWorkers) {
  return std::min({most, piecesToWorkers ? MaxWorkers : ProcessorsAllowed(), MaxWorkers});
}

bool OnWorkerThread() { return Worker; }

void BecomeWorker() { Worker = true; }
