// The processors a control group's CPU quota allows, read from a list of
// groups and the group folders as the system lays them out: version 2 and
// the cpu controller of version 1, a quota on the group or above it, none.
// And the running of pieces on worker threads: a piece that throws, on a worker
// or on the calling thread, ends the step on the calling thread with its
// exception, after every thread has joined and without starting more pieces.
#include "core/parallel.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <filesystem>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "core/terminate.h"
#include "support/lirk_runner.h"

namespace {

struct QuotaCase {
  const char* name;
  std::string groups;                                      ///< the list as /proc/self/cgroup gives it
  std::vector<std::pair<std::string, std::string>> files;  ///< group files under the mounts, and their text
  unsigned processors;
};

void PrintTo(const QuotaCase& row, std::ostream* os) { *os << row.name; }

class Quota : public ::testing::TestWithParam<QuotaCase> {};

TEST_P(Quota, ProcessorsItAllows) {
  const QuotaCase& row = GetParam();
  lirktest::TempDir dir;
  dir.Write("cgroup", row.groups);
  for (const auto& [name, text] : row.files) {
    std::filesystem::create_directories(std::filesystem::path(dir.At("mounts/" + name)).parent_path());
    dir.Write("mounts/" + name, text);
  }
  EXPECT_EQ(ProcessorsOfQuota(dir.At("cgroup").c_str(), dir.At("mounts").c_str()), row.processors);
}

// clang-format off
const QuotaCase kQuotaCases[] = {
    {"UnifiedTwo", "0::/jobs/a\n", {{"jobs/a/cpu.max", "200000 100000\n"}}, 2},
    {"UnifiedNone", "0::/jobs/a\n", {{"jobs/a/cpu.max", "max 100000\n"}}, UINT_MAX},
    {"UnifiedPartKeepsOne", "0::/jobs/a\n", {{"jobs/a/cpu.max", "50000 100000\n"}}, 1},
    {"UnifiedRoundedDown", "0::/jobs/a\n", {{"jobs/a/cpu.max", "350000 100000\n"}}, 3},
    {"UnifiedAboveTheGroup", "0::/jobs/a\n", {{"jobs/a/cpu.max", "max 100000\n"}, {"jobs/cpu.max", "400000 100000\n"}}, 4},
    {"UnifiedSmallestOnThePath", "0::/jobs/a\n", {{"jobs/a/cpu.max", "600000 100000\n"}, {"jobs/cpu.max", "300000 100000\n"}}, 3},
    {"UnifiedGroupUnseenInAContainer", "0::/far/away\n", {{"cpu.max", "200000 100000\n"}}, 2},
    {"VersionOne", "4:memory:/m\n2:cpu,cpuacct:/jobs\n", {{"cpu/jobs/cpu.cfs_quota_us", "300000\n"}, {"cpu/jobs/cpu.cfs_period_us", "100000\n"}}, 3},
    {"VersionOneUnlimited", "2:cpu:/jobs\n", {{"cpu/jobs/cpu.cfs_quota_us", "-1\n"}, {"cpu/jobs/cpu.cfs_period_us", "100000\n"}}, UINT_MAX},
    {"OtherControllersOnly", "4:memory:/m\n3:cpuset:/\n", {{"cpu/m/cpu.cfs_quota_us", "100000\n"}, {"cpu/m/cpu.cfs_period_us", "100000\n"}}, UINT_MAX},
    {"NoGroupFiles", "0::/\n", {}, UINT_MAX},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Groups, Quota, ::testing::ValuesIn(kQuotaCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Quota, WithoutAListOfGroups) {
  const lirktest::TempDir dir;
  EXPECT_EQ(ProcessorsOfQuota(dir.At("cgroup").c_str(), dir.At("mounts").c_str()), UINT_MAX);
}

}  // namespace

namespace {

enum class Thrown { BadAlloc, ProgramEnd };
enum class Thrower { Worker, Caller };

struct FailureCase {
  const char* name;
  Thrown thrown;
  Thrower thrower;
};

void PrintTo(const FailureCase& row, std::ostream* os) { *os << row.name; }

constexpr std::size_t Pieces = 64;

// Set when the worker that threw has ended: its runner has seen the failure.
std::atomic<bool> ThrowerGone{false};
// Set when the calling thread is about to throw.
std::atomic<bool> CallerThrows{false};

struct MarksThrowerGone {
  ~MarksThrowerGone() {
    ThrowerGone.store(true);
    ThrowerGone.notify_all();
  }
};

[[noreturn]] void Throw(Thrown thrown) {
  if (thrown == Thrown::BadAlloc) throw std::bad_alloc();
  throw ProgramExit{ExitError};
}

// What a step saw: the pieces begun and ended (a piece that throws ends
// too), those begun once the worker that threw was gone, and what the
// caller caught.
struct Seen {
  std::atomic<int> begun{0};
  std::atomic<int> ended{0};
  std::atomic<int> begunAfterFailure{0};
  std::string caught;
};

struct EndsPiece {
  Seen& seen;
  ~EndsPiece() { seen.ended.fetch_add(1); }
};

class PieceThrows : public ::testing::TestWithParam<FailureCase> {
 protected:
  void SetUp() override {
    ThrowerGone.store(false);
    CallerThrows.store(false);
  }
};

TEST_P(PieceThrows, CallerGetsTheExceptionAfterAllJoined) {
  const FailureCase& row = GetParam();
  Seen seen;
  // Two threads: the calling one and one worker, whatever the processors.
  try {
    RunInParallel(
        2, Pieces,
        [&](std::size_t) {
          const EndsPiece end{seen};
          seen.begun.fetch_add(1);
          if (ThrowerGone.load()) seen.begunAfterFailure.fetch_add(1);
          const bool worker = OnWorkerThread();
          if (row.thrower == Thrower::Worker) {
            if (worker) {
              // The thread ends after its runner kept the failure.
              static thread_local MarksThrowerGone gone;
              (void)gone;
              Throw(row.thrown);
            }
            // The calling thread waits until the worker's failure is kept: no
            // piece may start after this one.
            ThrowerGone.wait(false);
          } else if (!worker) {
            CallerThrows.store(true);
            CallerThrows.notify_all();
            Throw(row.thrown);
          } else {
            // A worker waits for the caller's failure, so the caller has a piece.
            CallerThrows.wait(false);
          }
        },
        false);
    seen.caught = "nothing";
  } catch (const std::bad_alloc&) {
    seen.caught = "bad_alloc";
  } catch (const ProgramExit& exit) {
    seen.caught = "ProgramExit " + std::to_string(exit.status);
  }
  EXPECT_EQ(seen.caught, row.thrown == Thrown::BadAlloc ? "bad_alloc" : "ProgramExit 1");
  // Every piece begun has ended: the threads were joined before the throw.
  EXPECT_EQ(seen.ended.load(), seen.begun.load());
  if (row.thrower == Thrower::Worker) {
    EXPECT_EQ(seen.begunAfterFailure.load(), 0);
    // The worker's piece, and the caller's where it took one before the
    // failure was kept: nothing after them.
    EXPECT_GE(seen.begun.load(), 1);
    EXPECT_LE(seen.begun.load(), 2);
  }
}

// clang-format off
const FailureCase kFailureCases[] = {
    {"BadAllocOnWorker", Thrown::BadAlloc, Thrower::Worker},
    {"ProgramEndOnWorker", Thrown::ProgramEnd, Thrower::Worker},
    {"BadAllocOnCaller", Thrown::BadAlloc, Thrower::Caller},
    {"ProgramEndOnCaller", Thrown::ProgramEnd, Thrower::Caller},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, PieceThrows, ::testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Without a failure every piece runs once, on threads of more than one.
TEST(RunInParallel, EveryPieceOnce) {
  std::atomic<int> runs[Pieces] = {};
  RunInParallel(
      4, Pieces, [&runs](std::size_t i) { runs[i].fetch_add(1); }, false);
  for (std::size_t i = 0; i < Pieces; ++i) EXPECT_EQ(runs[i].load(), 1) << i;
}

unsigned AffinityProcessors() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  return sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? static_cast<unsigned>(CPU_COUNT(&allowed)) : 1;
}

// A user's count is a maximum: never more threads than the processors allow.
TEST(WorkerLimit, AtMostTheUsersCountAndTheProcessors) {
  EXPECT_EQ(WorkersAllowed(1), 1U);
  EXPECT_GE(WorkersAllowed(1000), 1U);
  EXPECT_LE(WorkersAllowed(1000), std::min(AffinityProcessors(), MaxWorkers));
  EXPECT_EQ(WorkersAllowed(), WorkersAllowed(1000));
}

}  // namespace
