#include "support/open_temp_files.h"

#include <dirent.h>
#include <unistd.h>

#include <string>

namespace lirktest {

namespace {

// How the system ends the name of an open file that has none any more.
constexpr char RemovedMark[] = " (deleted)";

// True when the link of a descriptor names a temporary file as the program makes them.
bool NamesTempFile(const std::string& shown) {
  const std::string mark = RemovedMark;
  if (shown.size() < mark.size() || shown.compare(shown.size() - mark.size(), mark.size(), mark) != 0) return false;
  const std::size_t slash = shown.rfind('/', shown.size() - mark.size());
  if (slash == std::string::npos) return false;
  const std::string name = shown.substr(slash + 1);
  return name.rfind('#', 0) == 0 || name.rfind("lirk-", 0) == 0;
}

}  // namespace

std::size_t OpenTempFiles() {
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) return 0;
  const int own = dirfd(fds);
  std::size_t count = 0;
  while (dirent* entry = readdir(fds)) {
    const std::string number = entry->d_name;
    if (number == "." || number == ".." || number == std::to_string(own)) continue;
    char shown[4096] = {};
    const std::string link = "/proc/self/fd/" + number;
    const ssize_t length = readlink(link.c_str(), shown, sizeof shown - 1);
    if (length > 0 && NamesTempFile(std::string(shown, static_cast<std::size_t>(length)))) ++count;
  }
  closedir(fds);
  return count;
}

}  // namespace lirktest
