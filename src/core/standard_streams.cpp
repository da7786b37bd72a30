#include "core/standard_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

bool IsStandardStreamName(const char* name) { return std::strcmp(name, StandardStreamName) == 0; }

bool NamesStandardOutput(const char* name) {
  if (IsStandardStreamName(name)) return true;
  if (name[0] == '\0') return false;
  struct stat out {};
  struct stat named {};
  // Inode numbers are unique only within one device, so both must match.
  return fstat(STDOUT_FILENO, &out) == 0 && stat(name, &named) == 0 && out.st_dev == named.st_dev &&
         out.st_ino == named.st_ino;
}

namespace {
// What a closed standard stream stands on instead: it reads nothing and
// takes every byte, as the stream would have gone nowhere.
constexpr char NullDevice[] = "/dev/null";
}  // namespace

void OpenClosedStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0) continue;
    // The lowest free number is fd itself: the ones below it are open.
    const int opened = open(NullDevice, fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) close(opened);
  }
}
