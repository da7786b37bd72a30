// Runs a command line through /bin/sh as a user at a shell would: in a given
// folder, with a given PATH and nothing else in the environment.
#pragma once

#include <string>

namespace lirktest {

struct ShellRun {
  std::string console;
  std::string errors;
  int status = -1;  ///< -1 when ended by a signal or the time limit
  bool timedOut = false;
};

/// True when an executable named tool lies in an entry of this process's PATH.
bool ToolOnPath(const std::string& tool);

/// Runs command in dir with nothing but PATH=path set and standard input
/// from /dev/null; a command that has not ended after a minute is killed.
ShellRun RunShell(const std::string& dir, const std::string& command, const std::string& path);

}  // namespace lirktest
