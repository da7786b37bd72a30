/*
 * Points descriptors 0 and 1 of the test process at /dev/null and a temporary file, calls the
 * program as a function under allocation countdowns, then restores the descriptors and the working
 * folder and reads the console back from the file. Both belong to the whole process, so other
 * threads must not rely on them during a run.
 */
#include "support/in_process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <new>

#include "app/driver.h"
#include "support/allocation_failure.h"

namespace lirktest {

InProcessResult RunInProcess(const TempDir& dir, const std::vector<std::string>& args, long newCalls, long storeBlocks,
                             long workerNewCalls, bool piecesToWorkers) {
  InProcessResult result;
  const std::filesystem::path before = std::filesystem::current_path();
  // Text the test still has buffered must leave before descriptor 1 changes, or it would end up in
  // result.console.
  std::fflush(stdout);
  std::FILE* captured = std::tmpfile();
  const int savedOut = dup(STDOUT_FILENO);
  const int savedIn = dup(STDIN_FILENO);
  const int nothing = open("/dev/null", O_RDONLY);
  dup2(fileno(captured), STDOUT_FILENO);
  dup2(nothing, STDIN_FILENO);
  close(nothing);
  std::clearerr(stdin);
  std::filesystem::current_path(dir.path());
  std::vector<std::string> storage{"./lirk"};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  RunTestSettings testing;
  testing.store.allocationsBeforeFailure = storeBlocks;
  testing.piecesToWorkers = piecesToWorkers;
  {
    // The countdowns live only in this block, so the setup above and the reading of the console
    // below do not use them up.
    const MemoryRunsOut memory(newCalls, workerNewCalls);
    try {
      result.status = ::RunLirk(static_cast<int>(storage.size()), argv.data(), &testing);
    } catch (const std::bad_alloc&) {
      result.escaped = "std::bad_alloc";
    } catch (...) {
      result.escaped = "an exception";
    }
    result.ranOut = MemoryRanOut() || testing.store.allocationsRanOut;
  }
  // Flushed while descriptor 1 still leads to the temporary file; later the rest would go to the
  // test's own output.
  std::fflush(stdout);
  std::filesystem::current_path(before);
  dup2(savedOut, STDOUT_FILENO);
  dup2(savedIn, STDIN_FILENO);
  close(savedOut);
  close(savedIn);
  std::clearerr(stdin);
  std::rewind(captured);
  int c;
  while ((c = std::fgetc(captured)) != EOF) result.console.push_back(static_cast<char>(c));
  std::fclose(captured);
  return result;
}

}  // namespace lirktest
