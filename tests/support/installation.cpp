/*
 * Runs the configured cmake through the shell and sends its output to a log beside the prefix; the
 * log is read back into why only when the command does not exit with 0.
 */
#include "support/installation.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace lirktest {

bool InstallInto(const std::string& prefix, std::string& why) {
  const std::string log = prefix + ".log";
  const std::string line = std::string("'") + LIRK_CMAKE + "' --install '" + LIRK_BUILD_DIR + "' --prefix '" + prefix +
                           "' >'" + log + "' 2>&1 </dev/null";
  const int raw = std::system(line.c_str());
  if (WIFEXITED(raw) && WEXITSTATUS(raw) == 0) return true;
  std::ifstream in(log);
  std::ostringstream all;
  all << in.rdbuf();
  why = line + " failed:\n" + all.str();
  return false;
}

}  // namespace lirktest
