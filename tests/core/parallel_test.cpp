// The processors a control group's CPU quota allows, read from a list of
// groups and the group folders as the system lays them out: version 2 and
// the cpu controller of version 1, a quota on the group or above it, none.
#include "core/parallel.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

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

unsigned AffinityProcessors() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  return sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? static_cast<unsigned>(CPU_COUNT(&allowed)) : 1;
}

// A user's count is a maximum: never more threads than the processors allow.
TEST(WorkerLimit, AtMostTheUsersCountAndTheProcessors) {
  SetWorkerLimit(1);
  EXPECT_EQ(WorkerCount(), 1U);
  SetWorkerLimit(1000);
  EXPECT_GE(WorkerCount(), 1U);
  EXPECT_LE(WorkerCount(), std::min(AffinityProcessors(), MaxWorkers));
  SetWorkerCount(0);
}

}  // namespace
